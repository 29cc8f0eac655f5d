// Internal interface of the aligned-spin equations of motion. C++ only.
#ifndef ZIVERER_MODEL_DYNAMICS_EQUATIONS_OF_MOTION_H
#define ZIVERER_MODEL_DYNAMICS_EQUATIONS_OF_MOTION_H

#include "ZUD_ODEZEVA.h"

namespace zv {

// The right-hand side of VARESpinAlignedHcapDerivative (which is this with the eccentric flux and
// the tabulated NQC coefficients). eccentricFlux false drives the orbit with the quasi-circular
// flux; nqcCoeffs, when given, replaces the table lookup of the (2,2) NQC factor in the flux
// (for the calibration of those tables). 0 on success; GSL_EFAULT for missing inputs.
int spin_aligned_hcap_derivative(const REAL8 values[], REAL8 dvalues[], DynamicsParams *params,
                                 bool eccentricFlux, const NqcCoeffs *nqcCoeffs);

} // namespace zv

#endif
