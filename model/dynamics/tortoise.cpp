/*
 * Combines two metric functions, evaluated at the same point, into one scale factor.
 */
#include "model/dynamics/tortoise.h"

#include <cmath>

namespace zv {

REAL8 tortoise_factor(const HamiltonianCoeffs *coeffs, REAL8 r, REAL8 eta, REAL8 a)
{
    const REAL8 DeltaT = VARESimIMRSpinEOBHamiltonianDeltaT(coeffs, r, eta, a);
    const REAL8 DeltaR = VARESimIMRSpinEOBHamiltonianDeltaR(coeffs, r, eta, a);
    // A negative product makes the result NaN, with no message.
    return std::sqrt(DeltaT * DeltaR) / (a * a + r * r);
}

} // namespace zv
