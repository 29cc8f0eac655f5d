// The calibration parameter K(eta) of the effective Hamiltonian: a quadratic fit in the
// symmetric mass ratio, K = c0 + c1 eta + c2 eta^2, whose coefficients live here alone. Both the
// Hamiltonian's coefficients and the plunge's stop radius read it.
#ifndef ZIVERER_MODEL_DYNAMICS_CALIBRATION_PARAMETER_H
#define ZIVERER_MODEL_DYNAMICS_CALIBRATION_PARAMETER_H

namespace zv {

constexpr double CALIBRATION_K_C0 = 1.4467;
constexpr double CALIBRATION_K_C1 = -1.7152360250654402;
constexpr double CALIBRATION_K_C2 = -3.246255899738242;

// K(eta) summed from the highest power down, ((c2 eta) eta + c1 eta) + c0: the Hamiltonian's
// coefficients (k0 .. k5, beta) take it so.
inline double calibration_K(double eta)
{
    return CALIBRATION_K_C2 * eta * eta + CALIBRATION_K_C1 * eta + CALIBRATION_K_C0;
}

// The same fit summed from the constant term up, (c0 + c1 eta) + (c2 eta) eta: the plunge's
// stop radius takes it so. The two sums round differently for about a third of the mass ratios
// (by one unit in the last place), and each caller keeps the rounding it has always had, so
// that the stop and the dynamics are the same to the bit.
inline double calibration_K_from_constant(double eta)
{
    return (CALIBRATION_K_C0 + CALIBRATION_K_C1 * eta) + (CALIBRATION_K_C2 * eta) * eta;
}

} // namespace zv

#endif
