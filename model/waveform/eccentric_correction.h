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

} // namespace zv

#endif
