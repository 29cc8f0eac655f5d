// The eccentric post-Newtonian correction of the (2,2) mode from the polar state of a planar
// orbit and its rates: the one place where the driver, the flux and the tools turn (r, phi, dr/dt,
// dphi/dt) into the position and velocity the correction takes. C++ only.
#ifndef ZIVERER_MODEL_WAVEFORM_ECCENTRIC_CORRECTION_H
#define ZIVERER_MODEL_WAVEFORM_ECCENTRIC_CORRECTION_H

#include "ZUD_ODEZEVA.h"

namespace zv {

// The correction at the state (r, phi, p_r, p_phi) with the rates dr/dt, dphi/dt (t in M), from
// the planar position (r cos phi, r sin phi) and velocity, for the symmetric mass ratio eta.
COMPLEX16 eccentric_mode_correction(const REAL8 state[4], REAL8 rDot, REAL8 phiDot, REAL8 eta);

// The same correction at phi = 0 (the position along x), at separation r with the rates dr/dt and
// dphi/dt; at any other phase it is this value times e^{-2 i phi}. In the orbital plane the
// tensors have no z components, which leaves three of the eight terms (those of no angular
// factor, of (N.n)^2 and of (N.n)(N.v)) and three entries of their weights: a few products in
// place of the general contraction. It agrees with eccentric_mode_correction to rounding, not
// to the bit (the fast flux, which needs the modulus only).
COMPLEX16 eccentric_mode_correction_in_orbit_frame(REAL8 r, REAL8 rDot, REAL8 phiDot, REAL8 eta);

} // namespace zv

#endif
