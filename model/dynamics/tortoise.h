// The tortoise factor of the EOB metric, tf = dr/dr_* = sqrt(Delta_t Delta_r) / (r^2 + a^2):
// the radial momentum conjugate to the tortoise radius r_* is p_r* = tf p_r (in the radial
// direction), and dr/dt = tf dH/dp_r* when the state carries p_r*. It tends to 1 far from the hole
// and to 0 at the horizon, which keeps p_r* finite through the plunge. C++ only.
#ifndef ZIVERER_MODEL_DYNAMICS_TORTOISE_H
#define ZIVERER_MODEL_DYNAMICS_TORTOISE_H

#include "ZUD_ODEZEVA.h"

namespace zv {

// tf at the radius r (in M) for the symmetric mass ratio eta and the Kerr spin a of sigmaKerr,
// with the Hamiltonian coefficients that define Delta_t and Delta_r.
REAL8 tortoise_factor(const HamiltonianCoeffs *coeffs, REAL8 r, REAL8 eta, REAL8 a);

} // namespace zv

#endif
