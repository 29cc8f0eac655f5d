// The rates of the aligned-spin equations of motion (see orbital_rates.h).
#include "model/driver/orbital_rates.h"

#include "model/driver/binary_model.h"
#include "model/dynamics/equations_of_motion.h"
#include "model/dynamics/hamiltonian_internal.h"
#include "model/dynamics/tortoise.h"

namespace zv {

// Both rates are momentum derivatives of the Hamiltonian with the orbit placed on the x axis:
// position (r, 0, 0), momentum (p_r, p_phi / r, 0). The tortoise factor scales the radial rate
// alone, and r must be nonzero.
REAL8 radial_rate(const REAL8 values[4], DynamicsParams *params)
{
    const REAL8 r = values[STATE_R];
    const REAL8 tf =
        tortoise_factor(params->hamCoeffs, r, params->binary->eta, params->sigmaKerr->data[2]);
    const REAL8 cartValues[6] = {r, 0.0, 0.0, values[STATE_PR], values[STATE_PPHI] / r, 0.0};
    return tf * hamiltonian_partial(cartValues, params, 3);
}

void orbital_rates(const REAL8 values[4], DynamicsParams *params, REAL8 *rDot, REAL8 *phiDot)
{
    const REAL8 r = values[STATE_R];
    // Entry 4 is p_phi / r, so the derivative by it is a tangential velocity, which needs the
    // division by r.
    const REAL8 cartValues[6] = {r, 0.0, 0.0, values[STATE_PR], values[STATE_PPHI] / r, 0.0};
    *rDot = radial_rate(values, params);
    *phiDot = hamiltonian_partial(cartValues, params, 4) / r;
}

} // namespace zv
