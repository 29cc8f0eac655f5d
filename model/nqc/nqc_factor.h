// The NQC factor of the (2,2) mode as the model applies it: a correction of the plunge. Internal
// to the library (C++).
//
// The factor 1 + (p_r / (r omega))^2 (a1 + ...) with phase b1 p_r / (r omega) + ... is calibrated
// on quasi-circular plunges, where p_r / (r omega) grows from nearly zero at the innermost stable
// orbit to order one at the merger; its spin coefficients are of order 1e3. Along an eccentric
// inspiral p_r / (r omega) is of the order of the eccentricity on every orbit, and the factor,
// applied there, swings the amplitude through zero and the phase by tenths of a radian twice per
// orbit: it is no part of the eccentric inspiral, whose radial motion the eccentric
// post-Newtonian correction of the mode describes. For an eccentric orbit the factor therefore
// acts once the orbit has lost the angular momentum of the innermost stable circular orbit of
// the Kerr background, L_ISCO(a), from where it plunges, and fades in smoothly while p_phi falls
// from (1 + NQC_PLUNGE_FADE) L_ISCO to L_ISCO. p_phi only decreases under radiation reaction, so
// the factor comes in once, not at every periastron as a window in the separation would. At the
// matching time before the merger p_phi lies 1.4-26 % below L_ISCO on the quasi-circular plunges
// tried (mass ratios 1-120, spins -1 to 0.7). A quasi-circular orbit keeps the factor along its
// whole inspiral, where it stays close to 1 (p_r / (r omega) is the slow radial drift there).
#ifndef ZIVERER_MODEL_NQC_NQC_FACTOR_H
#define ZIVERER_MODEL_NQC_NQC_FACTOR_H

#include "ZUD_ODEZEVA.h"

namespace zv {

// Relative width of the angular-momentum range above L_ISCO over which the factor fades in.
constexpr REAL8 NQC_PLUNGE_FADE = 0.05;

// Radius (M) and orbital angular momentum per unit reduced mass (units of M) of the innermost
// stable circular equatorial orbit of a Kerr black hole of dimensionless spin a (-1 <= a <= 1;
// prograde for a > 0): r = 6, L = 2 sqrt(3) at a = 0; r = 9, L = 22 / (3 sqrt(3)) at a = -1.
REAL8 kerr_isco_radius(REAL8 a);
REAL8 kerr_isco_angular_momentum(REAL8 a);

// The plunge momentum of an orbit with eccentricity e0 at its start around the background spin a:
// L_ISCO(a) for e0 > 0, and 0 (the factor acts everywhere) for e0 = 0.
REAL8 nqc_plunge_momentum(REAL8 e0, REAL8 a);

// The weight of the factor's correction at the angular momentum pphi (mu M): 1 up to
// plungeMomentum, 0 from (1 + NQC_PLUNGE_FADE) plungeMomentum on, a quintic smooth step
// (continuous to the second derivative) between; 1 everywhere when plungeMomentum is 0.
REAL8 nqc_plunge_weight(REAL8 pphi, REAL8 plungeMomentum);

// The factor at the state values (r = values[0], p_r = values[2]) and orbital frequency omega
// with its correction weighted by w: amplitude 1 + w (A - 1), phase w Phi. For w = 1 exactly
// VARESimIMREOBNonQCCorrection, bit for bit. 0, or -1 with a message for missing inputs.
INT4 weighted_nqc_factor(COMPLEX16 *nqc, REAL8Vector *values, REAL8 omega, const NqcCoeffs *coeffs,
                         REAL8 w);

// The factor of a request's model at the state values = (r, phi, p_r, p_phi): weighted by
// nqc_plunge_weight at its p_phi with the plunge momentum of params.
INT4 plunge_nqc_factor(COMPLEX16 *nqc, REAL8Vector *values, REAL8 omega, const NqcCoeffs *coeffs,
                       const DynamicsParams *params);

// VARESimIMRSpinEOBCalculateNQCCoefficients for a factor weighted along the stretch by
// nqc_plunge_weight(p_phi, plungeMomentum), with pphiVec the p_phi of the samples: the phase
// series that b1 ... b4 multiply carry the weight of each sample, so that the solved factor meets
// the fitted frequency and its rate as it is applied. plungeMomentum = 0 (pphiVec may then be
// null): the same as VARESimIMRSpinEOBCalculateNQCCoefficients, bit for bit.
INT4 calculate_plunge_nqc_coefficients(const REAL8Vector *amplitude, const REAL8Vector *phase,
                                       const REAL8Vector *rVec, const REAL8Vector *prVec,
                                       const REAL8Vector *pphiVec, const REAL8Vector *orbOmegaVec,
                                       INT4 l, INT4 m, REAL8 timePeak, REAL8 deltaT, REAL8 eta,
                                       REAL8 a, NqcCoeffs *coeffs, REAL8 plungeMomentum);

} // namespace zv

#endif
