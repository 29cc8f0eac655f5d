// The coarse run (see inspiral_run.h).
#include "model/driver/inspiral_run.h"

#include <memory>

#include "core/inspiral_time.h"
#include "core/messages.h"
#include "core/parallel.h"
#include "model/driver/start_search.h"
#include "model/driver/stage_support.h"
#include "model/dynamics/fast_equations_of_motion.h"
#include "model/dynamics/fast_integration.h"
#include "model/dynamics/hamiltonian_gradient.h"
#include "model/dynamics/integrator_internal.h"
#include "model/dynamics/post_adiabatic.h"

namespace zv::stage {

namespace {

// The inspiral's integration ends after INSPIRAL_TIME_FACTOR times the Newtonian time to
// coalescence from the start, plus INSPIRAL_TIME_FLOOR_M: a binary still going then moves
// outwards (a start at or inside the innermost stable orbit, whose radial momentum points out)
// or does not approach its merger. Every inspiral of the model takes a fraction of this: an
// eccentric one is shorter than the circular one from the same start, the post-Newtonian and
// spin terms change the time well below a factor of three before the last orbits, and the last
// orbits of the most aligned spins take a few hundred M.
constexpr REAL8 INSPIRAL_TIME_FACTOR = 10.0;
constexpr REAL8 INSPIRAL_TIME_FLOOR_M = 1e4;

// Longest time (M) the inspiral's integration may take: see INSPIRAL_TIME_FACTOR.
REAL8 inspiral_time_limit(const Setup &s, REAL8 eta)
{
    return INSPIRAL_TIME_FACTOR * zv::newtonian_time_to_merger(s.fMinEcc, s.Msec, eta) / s.Msec +
           INSPIRAL_TIME_FLOOR_M;
}

// What the coarse run's right-hand side and stop test take: the request's right-hand side with
// its parameters, and the orbital frequency of the stop test's previous call, kept here rather
// than in the binary's shared records.
struct CoarseStepParams {
    int (*equations)(double t, const REAL8 y[], REAL8 dydt[], void *params) = nullptr;
    void *equationsParams = nullptr;
    REAL8 previousOmega = 0.0;
};

int coarse_equations(double t, const REAL8 y[], REAL8 dydt[], void *params)
{
    const CoarseStepParams *p = static_cast<const CoarseStepParams *>(params);
    return p->equations(t, y, dydt, p->equationsParams);
}

// XQEVEOBSpinAlignedStopCondition with the previous frequency in the coarse run's own record.
int coarse_stop_test(double /*t*/, const REAL8 y[], REAL8 dydt[], void *params)
{
    return zv::orbital_frequency_turnover(y, dydt,
                                          &static_cast<CoarseStepParams *>(params)->previousOmega);
}

// For the lifetime of the object, the integrator steps coarse_equations with coarse_stop_test on
// a CoarseStepParams that leads to the right-hand side it had; that one (and the stop test it
// had) is back afterwards, for the fine run.
class CoarseStepping {
public:
    CoarseStepping(RungeKuttaIntegrator *integrator, void *equationsParams)
        : integrator_(integrator), stopTest_(integrator->stopTest)
    {
        params_.equations = integrator->derivative;
        params_.equationsParams = equationsParams;
        integrator->derivative = coarse_equations;
        integrator->odeSystem->function = coarse_equations;
        integrator->stopTest = coarse_stop_test;
    }
    ~CoarseStepping()
    {
        integrator_->derivative = params_.equations;
        integrator_->odeSystem->function = params_.equations;
        integrator_->stopTest = stopTest_;
    }
    CoarseStepping(const CoarseStepping &) = delete;
    CoarseStepping &operator=(const CoarseStepping &) = delete;
    CoarseStepParams *params() { return &params_; }

private:
    RungeKuttaIntegrator *integrator_;
    int (*stopTest_)(double t, const REAL8 y[], REAL8 dydt[], void *params);
    CoarseStepParams params_;
};

} // namespace

RungeKuttaIntegrator *new_integrator(const RequestInput &in)
{
    RungeKuttaIntegrator *integrator = VAREAdaptiveRungeKutta4Init(
        STATE_SIZE, in.equations ? in.equations : VARESpinAlignedHcapDerivative,
        XQEVEOBSpinAlignedStopCondition, ABS_TOLERANCE, REL_TOLERANCE);
    if (integrator) {
        integrator->stopOnConditionOnly = 1;
        integrator->retryLimit = 1;
    }
    return integrator;
}

INT4 coarse_run(const RequestInput &in, const Setup &s, BinaryModel &model,
                RungeKuttaIntegrator *integrator, REAL8 state[STATE_SIZE], CoarseRun *coarse)
{
    const zv::FastParts &fast = in.settings.parts;
    if (in.settings.fast && zv::use_fast_integration(
                                integrator, zv::hcap_derivative_for(fast.gradient, fast.fluxModuli),
                                fast.eighthOrderSteps && fast.gradient) != 0)
        return allocation_failed();
    const std::unique_ptr<zv::TaskPartner> partner = task_partner(in);
    const zv::ScopedTaskPartner sharing(partner.get());
    const REAL8 timeLimit = inspiral_time_limit(s, model.eta());
    integrator->timeLimit = timeLimit;
    INT4 count;
    {
        CoarseStepping stepping(integrator, equations_params(in, model));
        count = in.settings.fast && fast.postAdiabatic && in.e0 == 0.0 && fast.gradient &&
                        zv::aligned_gradient_applies(model.dynamics())
                    ? zv::post_adiabatic_then_steps(
                          integrator, model.dynamics(), stepping.params(), state,
                          fast.handoverRadius > 0.0 ? fast.handoverRadius
                                                    : zv::post_adiabatic_handover_radius(model.a()),
                          INTEGRATION_END_S / s.Msec, in.deltaT / s.Msec, &coarse->trajectory)
                    : zv::adaptive_runge_kutta_steps(integrator, stepping.params(), state, 0.0,
                                                     INTEGRATION_END_S / s.Msec,
                                                     in.deltaT / s.Msec, &coarse->trajectory);
    }
    integrator->timeLimit = 0.0;
    coarse->length =
        count > 0 && coarse->trajectory.variables() == (int)STATE_SIZE ? (UINT4)count : 0;
    switch (integrator->lastStatus) {
    case VARE_RK_STATUS_CANCELLED:
        return request_interrupted();
    case VARE_RK_STATUS_NO_MEMORY:
        return -1; // the integration has said how much it needed
    case VARE_RK_STATUS_TIME_LIMIT:
        if (!in.trial) {
            zv::report("VARE Error -: the inspiral did not approach its merger within %.4g M "
                       "(%.4g s, %g times its Newtonian duration from the start and %g M): the "
                       "binary moves outwards or stays in orbit; no waveform is given for this "
                       "start.\n",
                       timeLimit, timeLimit * s.Msec, INSPIRAL_TIME_FACTOR, INSPIRAL_TIME_FLOOR_M);
            report_largest_working_fmin(in);
        }
        return -1;
    default:
        break;
    }
    // The fine run restarts stepBackCount output samples before the end.
    if ((REAL8)coarse->length < s.fineRate.stepBackCount) {
        if (!in.trial) {
            zv::report("VARE Error -: the inspiral integration gave %u samples, fewer than the "
                       "%.0f needed to restart its last %g M at the fine step.\n",
                       coarse->length, s.fineRate.stepBackCount, FINE_STRETCH_M);
            report_largest_working_fmin(in);
        }
        return -1;
    }
    coarse->restartIndex = coarse->length - (UINT4)s.fineRate.stepBackCount;
    return 0;
}

} // namespace zv::stage
