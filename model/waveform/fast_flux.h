// The energy flux of the eccentric dynamics with fewer operations, for the fast mode. C++ only;
// nothing here allocates or keeps state beyond a constant table.
#ifndef ZIVERER_MODEL_WAVEFORM_FAST_FLUX_H
#define ZIVERER_MODEL_WAVEFORM_FAST_FLUX_H

#include "ZUD_ODEZEVA.h"

namespace zv {

// The flux of VAREInspiralSpinFactorizedFlux_elip with lMax = 8 at the state values = (r, phi,
// p_r, p_phi) with rates dvalues[0] = dr/dt, dvalues[1] = omega, the real Hamiltonian per unit
// total mass H and the state's non-Keplerian coefficient nonKeplerCoeff (as the factorized modes
// use it). The same sum; only the modes other than (2,2) are computed through their moduli,
// which is all the sum needs:
//     |h_lm|^2 = |N_lm|^2 x^(l+eps) P_lm^2  S^2  |T_lm|^2  (rho^l + f)^2,
// with the tail's modulus in closed form, |Gamma(l + 1 - 2 i khat)|^2 = (2 pi khat /
// sinh(2 pi khat)) prod_{j=1..l} (j^2 + 4 khat^2), so that
//     |T_lm|^2 = (4 pi khat / (1 - e^{-4 pi khat})) prod_{j=1..l} (1 + 4 khat^2 / j^2),
// one exponential for all m and no complex Gamma function, exponential or phase. The (2,2) mode
// keeps its complex value: its NQC factor multiplies it and the eccentric terms add to it, both
// evaluated at phi = 0 in the orbit's frame. A state that the modes refuse is handed to the
// faithful flux, which reports why.
REAL8 fast_eccentric_flux(const REAL8 values[4], const REAL8 dvalues[2], REAL8 omega,
                          DynamicsParams *params, REAL8 H, REAL8 nonKeplerCoeff);

} // namespace zv

#endif
