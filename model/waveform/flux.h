/* flux.h - the energy flux that drives the radiation reaction: the factorized quasi-circular sum,
 * its eccentric form and the closed-form post-Newtonian flux of a general orbit. Part of the
 * exported C interface, declared with C linkage; the chief header ZUD_ODEZEVA.h includes it. */
#ifndef ZIVERER_MODEL_WAVEFORM_FLUX_H
#define ZIVERER_MODEL_WAVEFORM_FLUX_H

#include "core/records.h"

ZIVERER_EXTERN_C_BEGIN

/* Quasi-circular energy flux (1/(8 pi)) sum_{l=2..lMax} sum_{m=1..l} (m omega)^2 |h_lm|^2 of the
 * factorized modes, the (2,2) mode with its NQC factor. state: EOB state (r, phi, p_r, p_phi);
 * omega = M omega; H = Hamiltonian / M. The flux is in the modes' normalization (callers divide it
 * by eta). -1.0 when lMax < 2. */
REAL8 VAREInspiralSpinFactorizedFlux(REAL8Vector *state, const REAL8 omega,
                                     DynamicsParams *params, const REAL8 H, const INT4 lMax);

/* As VAREInspiralSpinFactorizedFlux, with the eccentric correction added to the NQC-corrected
 * (2,2) mode, evaluated on the planar orbit r = values[0], phi = values[1], rdot = dvalues[0],
 * phidot = dvalues[1]. */
REAL8 VAREInspiralSpinFactorizedFlux_elip(REAL8Vector *state, const REAL8 *values,
                                          const REAL8 *dvalues, const REAL8 omega,
                                          DynamicsParams *params, const REAL8 H, const INT4 lMax);

/* Closed-form post-Newtonian energy flux of a general orbit: the circular part through relative
 * order x^6 in x = (M omega)^(2/3) plus a radial-velocity part. Masses m1, m2 (M = m1 + m2),
 * spin vectors (unused), relative position and velocity in geometric units. out may be null
 * and is never written. */
REAL8 EOBPNflux(REAL8 *out, REAL8 m1, REAL8 m2, REAL8 s1x, REAL8 s1y, REAL8 s1z, REAL8 s2x,
                REAL8 s2y, REAL8 s2z, REAL8 x, REAL8 y, REAL8 z, REAL8 vx, REAL8 vy, REAL8 vz);

ZIVERER_EXTERN_C_END

#endif
