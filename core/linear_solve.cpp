/*
 * Solves a dense square system in the caller's storage: the input entries are checked, m is
 * factored in place, its pivots are checked, and only then is x filled and checked.
 */
#include "core/linear_solve.h"

#include <cmath>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>

#include "core/owners.h"

namespace zv {

LinearSolveStatus solve_linear_system(gsl_matrix *m, const gsl_vector *rhs, gsl_vector *x)
{
    const size_t n = m->size1;
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(gsl_vector_get(rhs, i)))
            return LinearSolveStatus::non_finite_system;
        for (size_t j = 0; j < n; ++j)
            if (!std::isfinite(gsl_matrix_get(m, i, j)))
                return LinearSolveStatus::non_finite_system;
    }
    GslPermutation perm(gsl_permutation_alloc(n));
    if (!perm)
        return LinearSolveStatus::no_memory;
    int signum = 0;
    // Row swaps are recorded in perm, so the solve below needs it together with the overwritten m.
    if (gsl_linalg_LU_decomp(m, perm.get(), &signum) != GSL_SUCCESS)
        return LinearSolveStatus::decomposition_failed;
    // GSL's solve treats a zero pivot as an error condition; find it first.
    for (size_t i = 0; i < n; ++i)
        if (gsl_matrix_get(m, i, i) == 0.0)
            return LinearSolveStatus::singular;
    if (gsl_linalg_LU_solve(m, perm.get(), rhs, x) != GSL_SUCCESS)
        return LinearSolveStatus::solve_failed;
    // Finite input can still overflow: a right-hand side of 1e10 over a pivot of 1e-300 gives
    // infinity.
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(gsl_vector_get(x, i)))
            return LinearSolveStatus::non_finite_solution;
    return LinearSolveStatus::solved;
}

} // namespace zv
