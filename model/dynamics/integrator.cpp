// Adaptive Runge-Kutta-Fehlberg 4(5) integration of the EOB variables with every accepted step
// kept, resampled at the end on a uniform grid by natural cubic splines, and the two stop tests
// of the inspiral: the coarse one (orbital frequency turning over inside r = 6 M) and the fine
// one (close to the horizon of the deformed Kerr metric).

#include "model/dynamics/integrator.h"
#include "model/dynamics/integrator_gsl.h"
#include "core/records.h"
#include "core/cancellation.h"
#include "core/messages.h"
#include "model/dynamics/calibration_parameter.h"
#include "core/progress.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_spline.h>

#include "core/owners.h"
#include "model/dynamics/integrator_internal.h"

namespace {

// Largest first capacity of the trajectory buffer, in accepted steps. The first capacity follows
// from (tEnd - tInit) / deltat, the output samples up to tEnd; but the buffer holds accepted
// steps, a few per orbit, far fewer than output samples at a fine output step (a 2^25 cap took
// 1.3 GB before the first step of a request at 1e7 Hz). Capping it changes nothing but the
// number of later doublings.
constexpr double MAX_FIRST_CAPACITY = 65536.0; // 2^16
// Step attempts between two looks at whether the request was cancelled (a few milliseconds).
constexpr UINT8 CANCEL_POLL_ATTEMPTS = 64;

// Memory of a trajectory buffer of rows x columns doubles, in bytes.
double buffer_bytes(UINT4 rows, double columns)
{
    return (double)rows * columns * (double)sizeof(REAL8);
}

// An allocation of the trajectory that failed: the integration ends with VARE_RK_STATUS_NO_MEMORY.
INT4 trajectory_memory_exhausted(RungeKuttaIntegrator *integrator, double bytes)
{
    integrator->lastStatus = VARE_RK_STATUS_NO_MEMORY;
    zv::report("Error!");
    zv::report("\nVARE Error - : memory exhausted: the integration could not allocate %.0f bytes "
               "(%.3g GB) for its trajectory\n",
               bytes, bytes / 1e9);
    return 0;
}

// Row-major element (row, col) of a (rows, cols) array.
inline REAL8 &element(REAL8Array *a, UINT4 row, UINT4 col)
{
    return a->data[(size_t)row * a->dims->data[1] + col];
}

// True when (rows x cols) fits the 32-bit element count of our arrays.
bool fits_array(UINT4 rows, double cols)
{
    return cols >= 1.0 && (double)rows * cols <= (double)UINT32_MAX;
}

bool all_finite(const REAL8 *y, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(y[i]))
            return false;
    return true;
}

// Record sample `index`: time in row 0, the state in rows 1..n.
void record_sample(REAL8Array *buffer, UINT4 index, double t, const REAL8 *y, int n)
{
    element(buffer, 0, index) = t;
    for (int k = 1; k <= n; ++k)
        element(buffer, (UINT4)k, index) = y[k - 1];
}

// The four EOB variables are physical while finite with a positive separation.
bool eob_state_physical(const REAL8 values[], const REAL8 dvalues[])
{
    return all_finite(values, 4) && values[0] > 0.0 && std::isfinite(dvalues[1]);
}

} // namespace

extern "C" RungeKuttaIntegrator *VAREAdaptiveRungeKutta4Init(
    int dim, int (*dydt)(double t, const REAL8 y[], REAL8 dydt[], void *params),
    int (*stop)(double t, const REAL8 y[], REAL8 dydt[], void *params), double eps_abs,
    double eps_rel)
{
    // GSL's control refuses negative tolerances through its error handler: check first.
    if (dim <= 0 || !dydt || !(eps_abs >= 0.0) || !(eps_rel >= 0.0) || !std::isfinite(eps_abs) ||
        !std::isfinite(eps_rel)) {
        zv::report("VARE Error - : integrator needs a positive dimension, a derivative and "
                   "non-negative tolerances (dimension %d, tolerances %g, %g)\n",
                   dim, eps_abs, eps_rel);
        return nullptr;
    }

    zv::GslOdeivStep stepper(gsl_odeiv_step_alloc(gsl_odeiv_step_rkf45, (size_t)dim));
    zv::GslOdeivControl control(gsl_odeiv_control_y_new(eps_abs, eps_rel));
    zv::GslOdeivEvolve evolve(gsl_odeiv_evolve_alloc((size_t)dim));
    gsl_odeiv_system *system =
        static_cast<gsl_odeiv_system *>(std::calloc(1, sizeof(gsl_odeiv_system)));
    RungeKuttaIntegrator *integrator =
        static_cast<RungeKuttaIntegrator *>(std::calloc(1, sizeof(RungeKuttaIntegrator)));
    if (!stepper || !control || !evolve || !system || !integrator) {
        std::free(system);
        std::free(integrator);
        return nullptr;
    }

    system->function = dydt;
    system->jacobian = nullptr;
    system->dimension = (size_t)dim;
    system->params = nullptr;

    integrator->stepper = stepper.release();
    integrator->stepControl = control.release();
    integrator->evolveWorkspace = evolve.release();
    integrator->odeSystem = system;
    integrator->derivative = dydt;
    integrator->stopTest = stop;
    integrator->retryLimit = 6;
    integrator->stopOnConditionOnly = 0;
    integrator->lastStatus = 0;
    integrator->timeLimit = 0.0;
    return integrator;
}

extern "C" void VAREAdaptiveRungeKutta4Free(RungeKuttaIntegrator *integrator)
{
    if (!integrator)
        return;
    if (integrator->evolveWorkspace)
        gsl_odeiv_evolve_free(integrator->evolveWorkspace);
    if (integrator->stepControl)
        gsl_odeiv_control_free(integrator->stepControl);
    if (integrator->stepper)
        gsl_odeiv_step_free(integrator->stepper);
    std::free(integrator->odeSystem);
    std::free(integrator);
}

namespace zv {

void ResampledTrajectory::adopt(REAL8ArrayOwner steps, std::unique_ptr<GslSpline[]> splines, int n,
                                UINT4 length, REAL8 deltat, REAL8 tinit, REAL8 lastTime)
{
    steps_ = std::move(steps);
    splines_ = std::move(splines);
    n_ = n;
    length_ = length;
    deltat_ = deltat;
    tinit_ = tinit;
    lastTime_ = lastTime;
}

REAL8 ResampledTrajectory::value(int k, UINT4 j, gsl_interp_accel *accel) const
{
    // A grid time that rounding puts a hair beyond the last step is read at the last step, so
    // that no sample falls outside the spline's range.
    double at = j * deltat_ + tinit_;
    if (at > lastTime_)
        at = lastTime_;
    double y = 0.0;
    gsl_spline_eval_e(splines_[k].get(), at, accel, &y);
    return y;
}

namespace {

// adaptive_runge_kutta_steps, with the leading samples `lead` (or none) before the accepted steps.
INT4 integrate_steps(const LeadingSamples *lead, RungeKuttaIntegrator *integrator, void *params,
                     REAL8 *yinit, REAL8 tinit, REAL8 tend, REAL8 deltat,
                     ResampledTrajectory *trajectory)
{
    if (!integrator || !yinit || !trajectory || !integrator->odeSystem || !integrator->stepper ||
        !integrator->stepControl) {
        zv::report("VARE Error - : integrator, initial values or result slot absent\n");
        return 0;
    }
    const int n = (int)integrator->odeSystem->dimension;
    const UINT4 rows = (UINT4)n + 1;

    // The output grid needs a positive step and finite ends.
    if (!(deltat > 0.0) || !std::isfinite(deltat) || !std::isfinite(tinit) ||
        !std::isfinite(tend)) {
        zv::report("VARE Error - : integration needs a positive output step and finite times "
                   "(tinit = %g, tend = %g, step = %g)\n",
                   tinit, tend, deltat);
        integrator->lastStatus = VARE_RK_STATUS_BAD_INPUT;
        return 0;
    }

    // 1. Trajectory buffer and work vectors.
    double firstCapacity = std::trunc((tend - tinit) / deltat) + 2.0;
    if (!(firstCapacity >= 2.0))
        firstCapacity = 2.0; // an end time before the start: only the first sample is kept
    if (firstCapacity > MAX_FIRST_CAPACITY)
        firstCapacity = MAX_FIRST_CAPACITY;
    // The leading samples come first; the last of them is the integration's start.
    const UINT4 first = lead ? lead->count - 1 : 0;
    if (lead)
        firstCapacity += (double)first;
    UINT4 capacity = (UINT4)firstCapacity;

    zv::REAL8ArrayOwner buffer;
    if (fits_array(rows, (double)capacity))
        buffer.reset(VARECreateREAL8ArrayL(2, rows, capacity));
    zv::REAL8VectorOwner yv(VARECreateREAL8Vector((UINT4)n));
    zv::REAL8VectorOwner ySaved(VARECreateREAL8Vector((UINT4)n));
    zv::REAL8VectorOwner dIn(VARECreateREAL8Vector((UINT4)n));
    zv::REAL8VectorOwner dInSaved(VARECreateREAL8Vector((UINT4)n));
    zv::REAL8VectorOwner dOut(VARECreateREAL8Vector((UINT4)n));
    zv::REAL8VectorOwner yErr(VARECreateREAL8Vector((UINT4)n));
    if (!buffer || !yv || !ySaved || !dIn || !dInSaved || !dOut || !yErr)
        return trajectory_memory_exhausted(integrator, buffer_bytes(rows, (double)capacity));
    REAL8 *y = yv->data;
    const size_t bytes = sizeof(REAL8) * (size_t)n;

    // 2. Start.
    gsl_odeiv_system *system = integrator->odeSystem;
    system->params = params;
    integrator->lastStatus = 0;
    INT4 retries = integrator->retryLimit;
    double t = tinit;
    double h = deltat;
    std::memcpy(y, yinit, bytes);
    if (lead)
        for (UINT4 i = 0; i < first; ++i)
            for (int k = 0; k <= n; ++k)
                element(buffer.get(), (UINT4)k, i) =
                    k == 0 ? lead->time[i] : lead->values[(size_t)(k - 1) * lead->count + i];
    UINT4 count = first;
    record_sample(buffer.get(), count, t, y, n);

    // 3. Derivative at the start.
    int status = integrator->derivative(t, y, dIn->data, params);
    if (status != 0) {
        integrator->lastStatus = status;
        return 0;
    }

    // 4. Main loop. Besides the stop test and the end time, three guards end a run that could
    // otherwise go on for ever: a non-finite state, a step that no longer advances the time,
    // and a bound on the number of step attempts, VARE_RK_MAX_STEP_ATTEMPTS = 2e7. The EOB
    // inspiral takes about three accepted steps per orbit, so the bound allows some 6e6 orbits:
    // 1 + 1 solar masses from 1 Hz, far below anything the model is meant for, complete in
    // about 2e6 orbits, while a run whose stop test can never fire is ended after a finite
    // (if long) time. The caller's time limit ends such a run much sooner, and the request's
    // cancellation at once. Each guard is a failure without trajectory.
    const double tLimit = integrator->timeLimit > 0.0 ? tinit + integrator->timeLimit : INFINITY;
    UINT8 attempts = 0;
    INT4 failure = 0;
    while (integrator->stopOnConditionOnly || t < tend) {
        if (integrator->stopTest) {
            status = integrator->stopTest(t, y, dIn->data, params);
            if (status != 0) {
                integrator->lastStatus = status;
                if (status == VARE_RK_STATUS_UNPHYSICAL)
                    failure = VARE_RK_STATUS_UNPHYSICAL;
                break;
            }
        }
        if (t > tLimit) {
            failure = VARE_RK_STATUS_TIME_LIMIT;
            break;
        }

        bool stepFailed = false;
        double newTime = t;
        for (;;) {
            if (!integrator->stopOnConditionOnly && t + h > tend)
                h = tend - t;
            std::memcpy(ySaved->data, y, bytes);
            std::memcpy(dInSaved->data, dIn->data, bytes);
            if (++attempts > (UINT8)VARE_RK_MAX_STEP_ATTEMPTS) {
                failure = VARE_RK_STATUS_STEP_BOUND;
                break;
            }
            if (attempts % CANCEL_POLL_ATTEMPTS == 0 && zv::request_cancelled()) {
                failure = VARE_RK_STATUS_CANCELLED;
                break;
            }
            status = gsl_odeiv_step_apply(integrator->stepper, t, h, y, yErr->data, dIn->data,
                                          dOut->data, system);
            if (status != GSL_SUCCESS) {
                std::memcpy(y, ySaved->data, bytes);
                std::memcpy(dIn->data, dInSaved->data, bytes);
                if (retries <= 0) {
                    integrator->lastStatus = status;
                    stepFailed = true;
                    break;
                }
                --retries;
                h = h / 10.0;
                continue;
            }
            retries = integrator->retryLimit;
            newTime = h + t;
            const int adjust = gsl_odeiv_control_hadjust(integrator->stepControl,
                                                         integrator->stepper, y, yErr->data,
                                                         dOut->data, &h);
            if (adjust == GSL_ODEIV_HADJ_DEC) {
                std::memcpy(y, ySaved->data, bytes);
                std::memcpy(dIn->data, dInSaved->data, bytes);
                continue;
            }
            break;
        }
        if (failure || stepFailed)
            break;

        if (!(newTime > t)) {
            failure = VARE_RK_STATUS_STALLED;
            break;
        }
        t = newTime;
        std::memcpy(dIn->data, dOut->data, bytes);
        if (!all_finite(y, n)) {
            failure = VARE_RK_STATUS_UNPHYSICAL;
            break;
        }
        count += 1;

        if (count == capacity) {
            const double grown = 2.0 * (double)capacity;
            zv::REAL8ArrayOwner bigger;
            if (fits_array(rows, grown))
                bigger.reset(VARECreateREAL8ArrayL(2, rows, (UINT4)grown));
            if (!bigger)
                return trajectory_memory_exhausted(integrator, buffer_bytes(rows, grown));
            for (UINT4 k = 0; k < rows; ++k)
                std::memcpy(&element(bigger.get(), k, 0), &element(buffer.get(), k, 0),
                            sizeof(REAL8) * (size_t)count);
            buffer = std::move(bigger);
            capacity = (UINT4)grown;
        }
        record_sample(buffer.get(), count, t, y, n);
    }

    if (failure) {
        integrator->lastStatus = failure;
        switch (failure) {
        case VARE_RK_STATUS_UNPHYSICAL:
            zv::report("VARE Error - : integration stopped at t = %.17g: the state is no "
                       "longer physical (non-finite, or r <= 0)\n",
                       t);
            break;
        case VARE_RK_STATUS_STALLED:
            zv::report("VARE Error - : integration stopped at t = %.17g: the step no longer "
                       "advances the time\n",
                       t);
            break;
        case VARE_RK_STATUS_TIME_LIMIT:
        case VARE_RK_STATUS_CANCELLED:
            break; // the caller that set the limit or cancelled says what it means

        default:
            zv::report("VARE Error - : integration stopped at t = %.17g after %u step "
                       "attempts without its stop condition\n",
                       t, (unsigned)VARE_RK_MAX_STEP_ATTEMPTS);
            break;
        }
        return 0;
    }

    // 5. Final state to the caller.
    std::memcpy(yinit, y, bytes);

    // 6. Nothing integrated.
    if (count == first)
        return 0;
    // A cubic spline needs three points; a single accepted step leaves two.
    if (count < 2) {
        integrator->lastStatus = VARE_RK_STATUS_TOO_FEW_STEPS;
        zv::report("VARE Error - : integration ended after a single step; too few points to "
                   "resample the trajectory\n");
        return 0;
    }

    // 7. Output grid from tinit (or the leading samples' grid start) up to the final time, and
    // the splines through the steps.
    const double gridStart = lead ? lead->gridStart : tinit;
    const double gridSteps = std::trunc((t - gridStart) / deltat);
    if (!(gridSteps >= 0.0) || gridSteps + 1.0 > (double)INT32_MAX ||
        !fits_array(rows, gridSteps + 1.0)) {
        integrator->lastStatus = VARE_RK_STATUS_NO_MEMORY;
        zv::report("Error!");
        zv::report("\nVARE Error - : the integration's output grid of %.17g samples is more than "
                   "an array can hold\n",
                   gridSteps + 1.0);
        return 0;
    }
    const UINT4 length = (UINT4)gridSteps + 1;
    std::unique_ptr<GslSpline[]> splines(new (std::nothrow) GslSpline[n]);
    bool allocated = splines != nullptr;
    for (int k = 0; allocated && k < n; ++k) {
        splines[k].reset(gsl_spline_alloc(gsl_interp_cspline, (size_t)count + 1));
        allocated = splines[k] != nullptr;
    }
    if (!allocated)
        return trajectory_memory_exhausted(integrator, 4.0 * buffer_bytes((UINT4)n, count + 1.0));
    const double *times = &element(buffer.get(), 0, 0);
    for (int k = 0; k < n; ++k)
        gsl_spline_init(splines[k].get(), times, &element(buffer.get(), (UINT4)k + 1, 0),
                        (size_t)count + 1);

    // 8. The steps and their splines pass to the caller.
    const REAL8 lastTime = times[count];
    trajectory->adopt(std::move(buffer), std::move(splines), n, length, deltat, gridStart,
                      lastTime);
    return (INT4)length;
}

} // namespace

INT4 adaptive_runge_kutta_steps(RungeKuttaIntegrator *integrator, void *params, REAL8 *yinit,
                                REAL8 tinit, REAL8 tend, REAL8 deltat,
                                ResampledTrajectory *trajectory)
{
    return integrate_steps(nullptr, integrator, params, yinit, tinit, tend, deltat, trajectory);
}

INT4 adaptive_runge_kutta_steps_after(const LeadingSamples &lead, RungeKuttaIntegrator *integrator,
                                      void *params, REAL8 *yinit, REAL8 tend, REAL8 deltat,
                                      ResampledTrajectory *trajectory)
{
    if (!lead.time || !lead.values || lead.count < 2)
        return 0;
    for (UINT4 i = 1; i < lead.count; ++i)
        if (!(lead.time[i] > lead.time[i - 1]))
            return 0;
    if (!(lead.gridStart >= lead.time[0] && lead.gridStart <= lead.time[lead.count - 1]))
        return 0;
    return integrate_steps(&lead, integrator, params, yinit, lead.time[lead.count - 1], tend,
                           deltat, trajectory);
}

} // namespace zv

extern "C" INT4 VAREAdaptiveRungeKutta4(RungeKuttaIntegrator *integrator, void *params,
                                        REAL8 *yinit, REAL8 tinit, REAL8 tend, REAL8 deltat,
                                        REAL8Array **yout)
{
    if (yout)
        *yout = nullptr;
    if (!yout) {
        zv::report("VARE Error - : integrator, initial values or result slot absent\n");
        return 0;
    }
    zv::ResampledTrajectory trajectory;
    const INT4 length =
        zv::adaptive_runge_kutta_steps(integrator, params, yinit, tinit, tend, deltat, &trajectory);
    if (length == 0)
        return 0;

    // The trajectory resampled on the output grid: row 0 the times, rows 1..n the variables.
    const int n = trajectory.variables();
    const UINT4 rows = (UINT4)n + 1;
    zv::REAL8ArrayOwner result(VARECreateREAL8ArrayL(2, rows, (UINT4)length));
    zv::GslInterpAccel accel(gsl_interp_accel_alloc());
    if (!result || !accel)
        return trajectory_memory_exhausted(integrator, buffer_bytes(rows, (double)length));
    for (UINT4 j = 0; j < (UINT4)length; ++j)
        element(result.get(), 0, j) = trajectory.time(j);
    for (int k = 0; k < n; ++k)
        for (UINT4 j = 0; j < (UINT4)length; ++j)
            element(result.get(), (UINT4)k + 1, j) = trajectory.value(k, j, accel.get());
    *yout = result.release();
    return length;
}

namespace zv {

int orbital_frequency_turnover(const REAL8 values[], const REAL8 dvalues[], REAL8 *previousOmega)
{
    if (!eob_state_physical(values, dvalues))
        return VARE_RK_STATUS_UNPHYSICAL;
    const double r = values[0];
    const double omega = dvalues[1];
    if (r < 6 && omega < *previousOmega)
        return 1;
    *previousOmega = omega;
    zv::note_inspiral_progress(omega);
    return 0;
}

} // namespace zv

extern "C" int XQEVEOBSpinAlignedStopCondition(double /*t*/, const REAL8 values[],
                                               REAL8 dvalues[], void *funcParams)
{
    DynamicsParams *params = static_cast<DynamicsParams *>(funcParams);
    return zv::orbital_frequency_turnover(values, dvalues, &params->binary->omega);
}

extern "C" int VARESpinAlignedHiSRStopCondition(double /*t*/, const REAL8 values[],
                                                REAL8 dvalues[], void *funcParams)
{
    const DynamicsParams *params = static_cast<const DynamicsParams *>(funcParams);
    const double eta = params->binary->eta;
    const double a = params->a;
    const double K = zv::calibration_K_from_constant(eta);
    const double rStop = 0.3 + (1 + std::sqrt(1 - a * a)) * (1 - K * eta);
    if (values[0] <= rStop)
        return 1;
    if (!eob_state_physical(values, dvalues))
        return VARE_RK_STATUS_UNPHYSICAL;
    return 0;
}
