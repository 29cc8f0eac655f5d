// Internal interface of the aligned-spin equations of motion. C++ only.
#ifndef ZIVERER_MODEL_DYNAMICS_EQUATIONS_OF_MOTION_H
#define ZIVERER_MODEL_DYNAMICS_EQUATIONS_OF_MOTION_H

#include "ZUD_ODEZEVA.h"
#include "core/messages.h"
#include "model/dynamics/hamiltonian_internal.h"

#include <gsl/gsl_errno.h>

namespace zv {

// Step of the central differences of the Hamiltonian in Hamilton's equations, in the units of
// each Cartesian entry (M for the position, mu for the momentum).
constexpr REAL8 EOM_HAMILTONIAN_STEP = 1.0e-4;

// Partial derivative of H/mu with respect to Cartesian entry `index` of the aligned point
// (x, p), by a central difference of the equations' step; a failure of the difference is
// reported and its partial result returned. Inline: two of these per right-hand side.
inline REAL8 hamiltonian_partial(const REAL8 cartValues[6], DynamicsParams *params, UINT4 index)
{
    REAL8 result = 0.0;
    if (aligned_hamiltonian_derivative(cartValues, params, index, EOM_HAMILTONIAN_STEP, &result) !=
        GSL_SUCCESS)
        report("VARE Error : Failure in GSL function\n");
    return result;
}

// The right-hand side of VARESpinAlignedHcapDerivative (which is this with the eccentric flux and
// the tabulated NQC coefficients). eccentricFlux false drives the orbit with the quasi-circular
// flux; nqcCoeffs, when given, replaces the table lookup of the (2,2) NQC factor in the flux
// (for the calibration of those tables). 0 on success; GSL_EFAULT for missing inputs.
int spin_aligned_hcap_derivative(const REAL8 values[], REAL8 dvalues[], DynamicsParams *params,
                                 bool eccentricFlux, const NqcCoeffs *nqcCoeffs);

} // namespace zv

#endif
