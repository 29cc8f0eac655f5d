// The (2,2) mode along the coarse trajectory for the fast mode. C++ only.
#ifndef ZIVERER_MODEL_DRIVER_FAST_COARSE_MODE_H
#define ZIVERER_MODEL_DRIVER_FAST_COARSE_MODE_H

#include "ZUD_ODEZEVA.h"
#include "model/dynamics/integrator_internal.h"

namespace zv {

// The coarse trajectory as the driver holds it: N output samples of r, phi, p_r, p_phi a step
// dtM apart (units of M), the phase shift that aligns it with the reference phase, and whether
// the orbit started circular (e0 = 0): its mode's modulus and orbit-relative phase then change
// on the scale of the inspiral only, and fewer knots serve.
struct CoarseTrajectory {
    const ResampledTrajectory *samples;
    UINT4 N;
    REAL8 dtM;
    REAL8 phaseShift;
    bool circular;
};

// Knots per orbit of the coarse-rate mode: on an eccentric orbit, and on a circular one.
constexpr REAL8 KNOTS_PER_ORBIT = 32.0;
constexpr REAL8 CIRCULAR_KNOTS_PER_ORBIT = 8.0;

// re[j] + i im[j] = amp0 (h22 c + h22_ecc) at every coarse sample, with the state's phase
// phi_j - phaseShift, as the faithful computation defines them: h22 the factorized (2,2) mode, c
// its NQC factor, h22_ecc the eccentric post-Newtonian correction at the same shifted phase. The
// sum is evaluated exactly only at knots a fixed fraction of an orbit apart (every sample where
// the orbit is faster than that): in between, its modulus and its phase plus 2 phi (which vary on
// the scale of the orbit's shape and of the inspiral, not of the orbital phase) are cubic splines
// through the knots, and the mode takes the trajectory's own phase of each sample. The knots and
// the samples are spread over `threads` threads, the same numbers for any count. omega (may be
// null) receives the orbital frequency of every sample. 0, or -1 after an allocation failure.
// The bundle's spins must lie along the orbital axis (aligned_gradient_applies).
INT4 fast_coarse_rate_mode(const CoarseTrajectory &trajectory, DynamicsParams *params,
                           NqcCoeffs *nqc, REAL8 amp0, unsigned threads, REAL8 *re, REAL8 *im,
                           REAL8 *omega);

// The fine-rate quantities of the fast mode at the state s (r, phi, p_r, p_phi) from the
// closed-form gradient of the Hamiltonian instead of central differences: the orbital frequency
// *omega, and the bare (2,2) mode *h (0 when the frequency is not positive). 0, or -1 when the
// mode failed (*h then 0). The bundle's spins must lie along the orbital axis.
INT4 fast_fine_sample(const REAL8 s[4], DynamicsParams *params, REAL8 *omega, COMPLEX16 *h);

} // namespace zv

#endif
