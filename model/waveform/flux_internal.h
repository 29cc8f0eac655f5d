// Internal interface of the energy flux: the flux sum with its two speed-ups switchable, so that
// tests and benchmarks can compare the fast path with the plain evaluation. C++ only.
#ifndef ZIVERER_MODEL_WAVEFORM_FLUX_INTERNAL_H
#define ZIVERER_MODEL_WAVEFORM_FLUX_INTERNAL_H

#include "ZUD_ODEZEVA.h"

namespace zv {

enum class FluxEvaluation {
    // The exported functions: the state's non-Keplerian coefficient computed once for all modes,
    // the NQC coefficients taken from the per-thread cache of the last (eta, a).
    Shared,
    // Every mode through VARESimIMRSpinEOBGetSpinFactorizedWaveform (one non-Keplerian
    // coefficient per mode) and a fresh NQC table lookup: the same numbers, bit for bit.
    Plain,
};

// The flux sum of VAREInspiralSpinFactorizedFlux; with values and dvalues both non-null that of
// VAREInspiralSpinFactorizedFlux_elip (the eccentric terms added to the (2,2) mode). nqcCoeffs,
// when given, is the (2,2) NQC factor's coefficients in place of the table lookup at (eta, a),
// for the calibration of those tables. nonKeplerCoeff, when given (Shared evaluation, aligned
// spins), is VARESimIMRSpinAlignedEOBNonKeplerCoeff(state) computed beforehand.
REAL8 spin_factorized_flux(REAL8Vector *state, const REAL8 *values, const REAL8 *dvalues,
                           REAL8 omega, DynamicsParams *params, REAL8 H, INT4 lMax,
                           FluxEvaluation how, const NqcCoeffs *nqcCoeffs = nullptr,
                           const REAL8 *nonKeplerCoeff = nullptr);

} // namespace zv

#endif
