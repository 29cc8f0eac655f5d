// The start of a request (see start_search.h).
#include "model/driver/start_search.h"

#include <cmath>
#include <memory>
#include <new>

#include "core/cancellation.h"
#include "core/messages.h"
#include "core/progress.h"
#include "model/driver/inspiral_run.h"
#include "model/driver/prepare.h"
#include "model/driver/stage_support.h"

namespace zv::stage {

namespace {

// The search for the largest starting frequency that gives an inspiral: steps down by this
// factor (at most FMIN_STEPS_DOWN of them), then halvings of the last step.
constexpr REAL8 FMIN_STEP_DOWN = 0.9;
constexpr int FMIN_STEPS_DOWN = 22;
constexpr int FMIN_HALVINGS = 10;
// The inspiral a trial start must give, in multiples of the samples the fine run restarts from.
constexpr REAL8 FMIN_SAMPLES_ROOM = 1.1;
// Close to the innermost orbit the radial momentum of the initial conditions is the quotient
// of two vanishing quantities, and starts that work and starts that recede can lie side by side:
// the named start is tried, and lowered by this factor (at most FMIN_CHECKS times) until it works.
constexpr REAL8 FMIN_CHECK_STEP = 0.998;
constexpr int FMIN_CHECKS = 40;

// Whether the start state is bound: its energy H below the rest mass M. Close to the innermost
// stable circular orbit of the binary's own dynamics the radial momentum that the initial
// conditions give the adiabatic inspiral, -F / (dE/dr) through dH/dp_r, grows without bound
// (dE/dr vanishes there; inside, it points outwards), and a start that it makes unbound recedes
// for ever instead of merging.
bool start_is_bound(const BinaryModel &model, const REAL8 state[STATE_SIZE])
{
    const REAL8 H = model.H(state);
    return H < 1.0;
}

// Whether the start's radial momentum points outwards: inside the innermost stable circular
// orbit of the binary's dynamics the adiabatic radial momentum changes sign with dE/dr, and a
// bound start there first recedes (its frequency falls far below fMin) before it merges.
bool start_recedes(const REAL8 state[STATE_SIZE])
{
    return state[STATE_PR] > 0.0;
}

// Whether a start at fMin (the request's other inputs) gives the model its inspiral: a bound
// start, and a coarse run that ends on its stop test within its time limit with the samples the
// fine run restarts from (and FMIN_SAMPLES_ROOM to spare). Its messages are dropped.
bool start_gives_inspiral(const RequestInput &request, REAL8 fMin)
{
    RequestInput in = request;
    in.fMin = fMin;
    in.trial = true;
    zv::CapturedMessages dropped;
    const zv::ScopedMessageSink quiet(&dropped);
    const zv::ScopedProgressObserver unobserved(nullptr);
    struct Records {
        Setup setup;
        BinaryModel model;
        CoarseRun coarse;
    };
    std::unique_ptr<Records> w(new (std::nothrow) Records());
    REAL8 state[STATE_SIZE] = {0.0, 0.0, 0.0, 0.0};
    if (!w || prepare(in, &w->setup, w->model, state) != 0 || !start_is_bound(w->model, state) ||
        start_recedes(state))
        return false;
    IntegratorOwner integrator(new_integrator(in));
    // Where the run ends moves by a step of the integrator from one start to the next, so the
    // samples near the limit do not fall steadily with the start: some room above it.
    return integrator &&
           coarse_run(in, w->setup, w->model, integrator.get(), state, &w->coarse) == 0 &&
           w->coarse.length >= FMIN_SAMPLES_ROOM * w->setup.fineRate.stepBackCount + 2.0;
}

// f to four significant digits, rounded down: a lower start gives a longer inspiral.
REAL8 four_digits_below(REAL8 f)
{
    const REAL8 unit = std::pow(10.0, std::floor(std::log10(f)) - 3.0);
    return std::floor(f / unit) * unit;
}

// The largest starting frequency below the request's that gives the binary its inspiral (see
// start_gives_inspiral), to about 1e-4 of itself: steps down by FMIN_STEP_DOWN, then halvings
// of the last step; 0 when none does down to FMIN_STEP_DOWN^FMIN_STEPS_DOWN of it.
REAL8 largest_working_fmin(const RequestInput &in)
{
    REAL8 high = in.fMin, low = 0.0;
    for (int k = 0; k < FMIN_STEPS_DOWN && low == 0.0 && !zv::request_cancelled(); ++k) {
        const REAL8 f = high * FMIN_STEP_DOWN;
        if (start_gives_inspiral(in, f))
            low = f;
        else
            high = f;
    }
    if (low == 0.0)
        return 0.0;
    for (int k = 0; k < FMIN_HALVINGS && !zv::request_cancelled(); ++k) {
        const REAL8 mid = 0.5 * (low + high);
        if (start_gives_inspiral(in, mid))
            low = mid;
        else
            high = mid;
    }
    for (int k = 0; k < FMIN_CHECKS && !zv::request_cancelled(); ++k) {
        const REAL8 named = four_digits_below(low);
        if (start_gives_inspiral(in, named))
            return named;
        low = named * FMIN_CHECK_STEP;
    }
    return 0.0;
}

} // namespace

void report_largest_working_fmin(const RequestInput &in)
{
    const REAL8 f = largest_working_fmin(in);
    if (zv::request_cancelled())
        return;
    if (f > 0.0)
        zv::report("Start lower: the largest starting frequency (--f-min, f_lower) that gives "
                   "this binary an inspiral at e0 = %g and this sampling interval is %g Hz.\n",
                   in.e0, f);
    else
        zv::report("No starting frequency down to %g Hz gives this binary an inspiral at e0 = "
                   "%g: give a smaller e0.\n",
                   in.fMin * std::pow(FMIN_STEP_DOWN, FMIN_STEPS_DOWN), in.e0);
}

// The start's own check, before the integrations: a bound start that does not recede.
INT4 check_start(const RequestInput &in, const BinaryModel &model, const REAL8 state[STATE_SIZE])
{
    const bool bound = start_is_bound(model, state);
    if (bound && !start_recedes(state))
        return 0;
    if (bound) {
        zv::report("VARE Error -: the start at fMin = %g Hz with e0 = %g lies inside the "
                   "innermost stable circular orbit of this binary's dynamics: the radial "
                   "momentum of its initial conditions, p_r = %.4g, points outwards, and the "
                   "binary would first recede, its frequency falling far below fMin, before "
                   "merging.\n",
                   in.fMin, in.e0, state[STATE_PR]);
        report_largest_working_fmin(in);
        return -1;
    }
    zv::report("VARE Error -: the start at fMin = %g Hz with e0 = %g lies at the innermost "
               "stable circular orbit of this binary's dynamics, where the radial momentum of "
               "its initial conditions grows without bound: the start's energy %.6g M is not "
               "below the binary's rest mass, and the binary would recede instead of merging.\n",
               in.fMin, in.e0, model.H(state));
    report_largest_working_fmin(in);
    return -1;
}

} // namespace zv::stage
