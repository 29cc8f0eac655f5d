// The early inspiral of a quasi-circular binary without time integration: the post-adiabatic
// solution of the aligned-spin EOB equations of motion on a radial grid. C++ only.
//
// Far from the merger the radiation reaction is slow against the orbit, and the momenta follow the
// separation: p_phi(r) and p_r(r) solve Hamilton's equations order by order in that slowness,
//     p_r:    dr/dt = tf dH/dp_r = -(F / (eta omega)) / (dp_phi/dr)         (odd orders)
//     p_phi:  tf dH/dr + (p_r / p_phi) F / (eta omega) + (dp_r/dr) dr/dt = 0  (even orders)
// from the circular orbit dH/dr = 0, with the same Hamiltonian (closed-form gradient) and the same
// energy flux as the fast mode's right-hand side, the derivatives along r by finite differences
// on the grid. Time and orbital phase follow by quadrature, t(r) = int dr / (dr/dt) and
// phi(r) = int omega dr / (dr/dt).
#ifndef ZIVERER_MODEL_DYNAMICS_POST_ADIABATIC_H
#define ZIVERER_MODEL_DYNAMICS_POST_ADIABATIC_H

#include <memory>

#include "ZUD_ODEZEVA.h"
#include "model/dynamics/integrator_internal.h"

namespace zv {

// The inspiral from a little outside the start radius (negative times) to the hand-over radius,
// where the integration takes over, sampled SAMPLES_PER_EPICYCLE times per radial oscillation:
// times (M, zero at the start) and the state (r, phi, p_r, p_phi), variable-major, phi zero at
// the start. When the start state is given (the initial conditions, whose momenta are those of
// the circular orbit and of the adiabatic inflow, not the post-adiabatic ones), its departure
// from the solution is carried along: the part along the solution as a shift of time and phase,
// the rest as the radial oscillation of the linearised equations about it (an epicycle, its
// frequency, damping and shape from their Jacobian at each node, its phase and amplitude by
// quadrature), so that the samples follow the orbit that the integration from that start would
// give.
struct PostAdiabaticInspiral {
    std::unique_ptr<REAL8[]> time, values;
    UINT4 count = 0;
    // The samples as the integrator takes them, its output grid starting at t = 0.
    LeadingSamples leading() const { return {time.get(), values.get(), count, 0.0}; }
    // The state at the hand-over (the last sample).
    void handover_state(REAL8 state[4]) const;
};

// Order of the solution and spacing of the grid in w = r^(5/8): uniform in w, the interpolation
// error of phi(t) between nodes (the step's fourth power times a constant of the inspiral) is the
// same everywhere. At 0.06 the waveforms agree with those of the integration to a mismatch of
// 1e-9 (with spins of -0.9: 5e-8).
constexpr int POST_ADIABATIC_ORDER = 6;
constexpr REAL8 POST_ADIABATIC_GRID_STEP = 0.06;

// The post-adiabatic inspiral from the start radius r0 to the hand-over radius rHandover (M) for
// the binary of params (aligned spins, aligned_gradient_applies), from the start state
// startState (r0, phi, p_r, p_phi), or from the solution's own state at r0 when it is null. 0 with
// *out filled; 1 when the start lies too close to the hand-over for a grid or the orbit has no
// radial oscillation there (the whole inspiral is then integrated); -1 when memory ran out or the
// solution failed (not finite).
INT4 post_adiabatic_inspiral(DynamicsParams *params, REAL8 r0, REAL8 rHandover,
                             PostAdiabaticInspiral *out, const REAL8 *startState = nullptr);

// The radius (M) from which the integration takes over for the Kerr parameter a of the binary:
// twice the innermost stable circular orbit of a test mass around a Kerr black hole of spin a,
// and at least 12 M. There the post-adiabatic orbit agrees with the integrated one to a waveform
// mismatch below 1e-7; at 8-10 M the expansion breaks down for some binaries (mismatches up to
// 1e-2 for spins of -0.9).
REAL8 post_adiabatic_handover_radius(REAL8 a);

// The inspiral from state (its r the start radius, t = 0) as adaptive_runge_kutta_steps gives it
// (same arguments, tinit = 0), with the post-adiabatic solution down to rHandover and the
// integration from there (state: out, the final state); the whole integration when the start
// lies too close to the hand-over. 0 after a failure, with a message. The integrator's
// right-hand side and stop test take stepParams (which lead to params).
INT4 post_adiabatic_then_steps(RungeKuttaIntegrator *integrator, DynamicsParams *params,
                               void *stepParams, REAL8 state[4], REAL8 rHandover, REAL8 tend,
                               REAL8 deltat, ResampledTrajectory *trajectory);

} // namespace zv

#endif
