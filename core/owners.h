// RAII owners for our containers and for GSL objects, so that every early `return -1`
// releases what a function holds. C++ only.
#ifndef ZIVERER_CORE_OWNERS_H
#define ZIVERER_CORE_OWNERS_H

#include <memory>

#include <gsl/gsl_interp.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multiroots.h>
#include <gsl/gsl_odeiv.h>
#include <gsl/gsl_permutation.h>
#include <gsl/gsl_spline.h>
#include <gsl/gsl_vector.h>

#include "core/containers.h"

namespace zv {

// Binds each C-style destroy function to its record type at compile time, so that a
// std::unique_ptr calls it when the owner leaves scope. The function is a template argument, not a
// stored pointer: the deleter has no state, an owner is built from the raw pointer alone, and two
// types with different destroy functions cannot be mixed up.
template <typename T, void (*Destroy)(T *)>
struct Deleter {
    void operator()(T *p) const
    {
        // unique_ptr already skips its deleter when empty; the test keeps null from Destroy when
        // the deleter is called directly.
        if (p)
            Destroy(p);
    }
};

// Move-only: release() hands the object on without destroying it, while reset() destroys the one
// held.
template <typename T, void (*Destroy)(T *)>
using Owner = std::unique_ptr<T, Deleter<T, Destroy>>;

using REAL8VectorOwner = Owner<REAL8Vector, VAREDestroyREAL8Vector>;
using COMPLEX16VectorOwner = Owner<COMPLEX16Vector, VAREDestroyCOMPLEX16Vector>;
using UINT4VectorOwner = Owner<UINT4Vector, VAREDestroyUINT4Vector>;
using REAL8ArrayOwner = Owner<REAL8Array, VAREDestroyREAL8Array>;
using REAL8VectorSequenceOwner = Owner<REAL8VectorSequence, VAREDestroyREAL8VectorSequence>;
using REAL8TimeSeriesOwner = Owner<REAL8TimeSeries, VAREDestroyREAL8TimeSeries>;

using GslSpline = Owner<gsl_spline, gsl_spline_free>;
using GslInterpAccel = Owner<gsl_interp_accel, gsl_interp_accel_free>;
using GslMatrix = Owner<gsl_matrix, gsl_matrix_free>;
using GslVector = Owner<gsl_vector, gsl_vector_free>;
using GslPermutation = Owner<gsl_permutation, gsl_permutation_free>;
using GslMultirootFsolver = Owner<gsl_multiroot_fsolver, gsl_multiroot_fsolver_free>;
using GslOdeivStep = Owner<gsl_odeiv_step, gsl_odeiv_step_free>;
using GslOdeivControl = Owner<gsl_odeiv_control, gsl_odeiv_control_free>;
using GslOdeivEvolve = Owner<gsl_odeiv_evolve, gsl_odeiv_evolve_free>;

} // namespace zv

#endif
