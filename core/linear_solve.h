// The small dense linear systems of the merger (NQC coefficients, ringdown amplitudes): LU
// decomposition with partial pivoting, with every condition that would make GSL raise an error
// (a zero pivot) or give a meaningless answer (non-finite entries) found first. C++ only.
#ifndef ZIVERER_CORE_LINEAR_SOLVE_H
#define ZIVERER_CORE_LINEAR_SOLVE_H

#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

namespace zv {

enum class LinearSolveStatus {
    solved,
    non_finite_system, // an entry of the matrix or of the right-hand side is not finite
    no_memory,         // the permutation could not be allocated
    decomposition_failed,
    singular, // a zero pivot
    solve_failed,
    non_finite_solution,
};

// Solves m x = rhs for a square m, which is overwritten by its LU factors; x is written only
// when the status is `solved` or `non_finite_solution`. Reports nothing: the caller words the
// failure.
LinearSolveStatus solve_linear_system(gsl_matrix *m, const gsl_vector *rhs, gsl_vector *x);

} // namespace zv

#endif
