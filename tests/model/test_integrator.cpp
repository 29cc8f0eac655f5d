// The adaptive integrator on toy systems with known solutions, and the two EOB stop tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "ZUD_ODEZEVA.h"
#include "core/cancellation.h"
#include "core/owners.h"
#include "core/constants.h"
#include "model/dynamics/integrator_internal.h"

namespace {

// Toy bookkeeping passed as the parameters: counts derivative calls, can fail a window of
// calls, and carries the time at which a toy stop test fires.
struct Toy {
    long calls = 0;
    long failFrom = -1;  // calls with index in [failFrom, failUntil) fail
    long failUntil = -1;
    double stopAt = std::numeric_limits<double>::infinity();
    double nanAfter = std::numeric_limits<double>::infinity();
};

// Harmonic oscillator y0' = y1, y1' = -y0: y = (cos t, -sin t) from (1, 0).
int oscillator(double t, const double y[], double dydt[], void *p)
{
    Toy *toy = static_cast<Toy *>(p);
    const long call = toy->calls++;
    if (call >= toy->failFrom && call < toy->failUntil)
        return GSL_EBADFUNC;
    dydt[0] = y[1];
    dydt[1] = -y[0];
    if (t > toy->nanAfter)
        dydt[0] = std::nan("");
    return 0;
}

int stop_at_time(double t, const double *, double *, void *p)
{
    return t >= static_cast<Toy *>(p)->stopAt ? 1 : 0;
}

int never_stop(double, const double *, double *, void *) { return 0; }

struct IntegratorDeleter {
    void operator()(RungeKuttaIntegrator *i) const { VAREAdaptiveRungeKutta4Free(i); }
};
using IntegratorOwner = std::unique_ptr<RungeKuttaIntegrator, IntegratorDeleter>;

IntegratorOwner make(int (*stop)(double, const double *, double *, void *))
{
    return IntegratorOwner(VAREAdaptiveRungeKutta4Init(2, oscillator, stop, 1e-10, 1e-9));
}

double at(const REAL8Array *a, UINT4 row, UINT4 col) { return a->data[row * a->dims->data[1] + col]; }

// Every resampled point lies on the exact solution.
void expect_on_oscillator(const REAL8Array *a, UINT4 length, double tol)
{
    for (UINT4 j = 0; j < length; ++j) {
        const double t = at(a, 0, j);
        ASSERT_NEAR(at(a, 1, j), std::cos(t), tol) << "t = " << t;
        ASSERT_NEAR(at(a, 2, j), -std::sin(t), tol) << "t = " << t;
    }
}

} // namespace

TEST(AdaptiveRungeKutta4, CreatedWithDocumentedDefaults)
{
    IntegratorOwner rk = make(nullptr);
    ASSERT_TRUE(rk);
    EXPECT_EQ(rk->retryLimit, 6);
    EXPECT_EQ(rk->stopOnConditionOnly, 0);
    EXPECT_EQ(rk->lastStatus, 0);
    EXPECT_TRUE(rk->stepper && rk->stepControl && rk->evolveWorkspace && rk->odeSystem);
    EXPECT_EQ(rk->odeSystem->dimension, 2u);
    EXPECT_EQ(rk->odeSystem->jacobian, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(VAREAdaptiveRungeKutta4Init(0, oscillator, nullptr, 1e-10, 1e-9), nullptr);
    EXPECT_EQ(VAREAdaptiveRungeKutta4Init(2, nullptr, nullptr, 1e-10, 1e-9), nullptr);
    EXPECT_EQ(VAREAdaptiveRungeKutta4Init(2, oscillator, nullptr, -1e-10, 1e-9), nullptr);
    EXPECT_EQ(VAREAdaptiveRungeKutta4Init(2, oscillator, nullptr, 1e-10, std::nan("")), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("tolerances"), std::string::npos);
    VAREAdaptiveRungeKutta4Free(nullptr);
}

TEST(AdaptiveRungeKutta4, EndTimeHonouredWithoutStopTest)
{
    IntegratorOwner rk = make(nullptr);
    Toy toy;
    double y[2] = {1.0, 0.0};
    REAL8Array *out = nullptr;
    const INT4 L = VAREAdaptiveRungeKutta4(rk.get(), &toy, y, 0.0, 10.0, 0.1, &out);
    zv::REAL8ArrayOwner own(out);
    ASSERT_EQ(L, (INT4)std::trunc(10.0 / 0.1) + 1);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->dims->data[0], 3u);
    EXPECT_EQ(out->dims->data[1], (UINT4)L);
    EXPECT_EQ(rk->lastStatus, 0);
    for (INT4 j = 0; j < L; ++j)
        EXPECT_EQ(at(out, 0, j), j * 0.1);
    // The last step is shortened to end exactly at tEnd: the final state is the solution there.
    EXPECT_NEAR(y[0], std::cos(10.0), 1e-8);
    EXPECT_NEAR(y[1], -std::sin(10.0), 1e-8);
    EXPECT_DOUBLE_EQ(at(out, 1, L - 1), y[0]);
    expect_on_oscillator(out, L, 2e-4);
}

TEST(AdaptiveRungeKutta4, StopOnConditionOnlyRunsPastEndTimeAndGrowsBuffer)
{
    IntegratorOwner rk = make(stop_at_time);
    rk->stopOnConditionOnly = 1;
    Toy toy;
    toy.stopAt = 15.0;
    double y[2] = {1.0, 0.0};
    REAL8Array *out = nullptr;
    // tEnd = 1 with step 0.5 gives a first capacity of 4 samples: many doublings follow.
    const INT4 L = VAREAdaptiveRungeKutta4(rk.get(), &toy, y, 0.0, 1.0, 0.5, &out);
    zv::REAL8ArrayOwner own(out);
    ASSERT_TRUE(out);
    EXPECT_EQ(rk->lastStatus, 1);
    // The final time is the first accepted step at or beyond 15.
    const double tFinal = std::atan2(-y[1], y[0]) + 4 * zv::PI;
    EXPECT_GE(tFinal, 15.0 - 1e-6);
    EXPECT_LT(tFinal, 17.0);
    EXPECT_EQ(L, (INT4)std::trunc(tFinal / 0.5 + 1e-9) + 1);
    expect_on_oscillator(out, L, 2e-3);
}

TEST(AdaptiveRungeKutta4, NonZeroStartKeepsTheGridInsideTheRun)
{
    IntegratorOwner rk = make(nullptr);
    Toy toy;
    double y[2] = {std::cos(2.0), -std::sin(2.0)};
    REAL8Array *out = nullptr;
    const INT4 L = VAREAdaptiveRungeKutta4(rk.get(), &toy, y, 2.0, 5.0, 0.25, &out);
    zv::REAL8ArrayOwner own(out);
    ASSERT_EQ(L, 13);
    EXPECT_EQ(at(out, 0, 0), 2.0);
    EXPECT_EQ(at(out, 0, 12), 5.0);
    expect_on_oscillator(out, L, 2e-4);
}

// Failed step attempts: each failure costs one derivative call (the stepper gives up at its
// first failing evaluation), so failing calls [k, k + f) make f consecutive failed attempts.
TEST(AdaptiveRungeKutta4, RetryLimit)
{
    struct Case {
        INT4 retryLimit;
        long failures;
        bool completes;
    } cases[] = {{6, 3, true}, {6, 6, true}, {6, 7, false}, {1, 1, true}, {1, 2, false},
                 {0, 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "retryLimit " << c.retryLimit << ", failures "
                                        << c.failures);
        IntegratorOwner rk = make(nullptr);
        rk->retryLimit = c.retryLimit;
        Toy toy;
        toy.failFrom = 40;
        toy.failUntil = 40 + c.failures;
        double y[2] = {1.0, 0.0};
        REAL8Array *out = nullptr;
        const INT4 L = VAREAdaptiveRungeKutta4(rk.get(), &toy, y, 0.0, 10.0, 0.1, &out);
        zv::REAL8ArrayOwner own(out);
        ASSERT_TRUE(out);
        if (c.completes) {
            EXPECT_EQ(rk->lastStatus, 0);
            EXPECT_EQ(L, 101);
        } else {
            // Ended early, normally: the samples so far are interpolated and returned.
            EXPECT_EQ(rk->lastStatus, GSL_EBADFUNC);
            EXPECT_LT(L, 101);
            EXPECT_GT(L, 1);
            const double tFinal = at(out, 0, L - 1);
            EXPECT_LT(tFinal, 10.0);
        }
        expect_on_oscillator(out, L, 2e-4);
    }
}

TEST(AdaptiveRungeKutta4, NoTrajectoryCases)
{
    // Stop before the first step: nothing recorded, the caller's values kept.
    {
        IntegratorOwner rk = make(stop_at_time);
        rk->stopOnConditionOnly = 1;
        Toy toy;
        toy.stopAt = 0.0;
        double y[2] = {0.3, -0.7};
        REAL8Array *out = reinterpret_cast<REAL8Array *>(&toy); // must be overwritten
        EXPECT_EQ(VAREAdaptiveRungeKutta4(rk.get(), &toy, y, 0.0, 10.0, 0.1, &out), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(rk->lastStatus, 1);
        EXPECT_EQ(y[0], 0.3);
        EXPECT_EQ(y[1], -0.7);
    }
    // A single accepted step leaves two points, too few for a cubic spline.
    {
        IntegratorOwner rk = make(stop_at_time);
        rk->stopOnConditionOnly = 1;
        Toy toy;
        toy.stopAt = 1e-12;
        double y[2] = {1.0, 0.0};
        REAL8Array *out = nullptr;
        testing::internal::CaptureStderr();
        EXPECT_EQ(VAREAdaptiveRungeKutta4(rk.get(), &toy, y, 0.0, 10.0, 0.1, &out), 0);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("single step"), std::string::npos);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(rk->lastStatus, VARE_RK_STATUS_TOO_FEW_STEPS);
    }
    // A derivative failing at the start.
    {
        IntegratorOwner rk = make(nullptr);
        Toy toy;
        toy.failFrom = 0;
        toy.failUntil = 1;
        double y[2] = {0.3, -0.7};
        REAL8Array *out = nullptr;
        EXPECT_EQ(VAREAdaptiveRungeKutta4(rk.get(), &toy, y, 0.0, 10.0, 0.1, &out), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(rk->lastStatus, GSL_EBADFUNC);
        EXPECT_EQ(y[0], 0.3);
    }
    // Unusable output step or times.
    for (double step : {0.0, -0.1, std::nan(""), std::numeric_limits<double>::infinity()}) {
        IntegratorOwner rk = make(nullptr);
        Toy toy;
        double y[2] = {1.0, 0.0};
        REAL8Array *out = nullptr;
        testing::internal::CaptureStderr();
        EXPECT_EQ(VAREAdaptiveRungeKutta4(rk.get(), &toy, y, 0.0, 10.0, step, &out), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(rk->lastStatus, VARE_RK_STATUS_BAD_INPUT);
    }
}

TEST(AdaptiveRungeKutta4, NonFiniteStateEndsAStopOnConditionRunAsFailure)
{
    IntegratorOwner rk = make(never_stop);
    rk->stopOnConditionOnly = 1;
    Toy toy;
    toy.nanAfter = 2.0;
    double y[2] = {0.3, -0.7};
    REAL8Array *out = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(VAREAdaptiveRungeKutta4(rk.get(), &toy, y, 0.0, 10.0, 0.1, &out), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no longer physical"),
              std::string::npos);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(rk->lastStatus, VARE_RK_STATUS_UNPHYSICAL);
    EXPECT_EQ(y[0], 0.3);
    EXPECT_EQ(y[1], -0.7);
}

namespace {
struct EobRecords {
    BinaryParams binary{};
    DynamicsParams dyn{};
    EobRecords(double eta, double a)
    {
        binary.eta = eta;
        dyn.binary = &binary;
        dyn.a = a;
    }
};
} // namespace

TEST(EOBStopConditions, CoarseStopsWhereTheFrequencyFallsInsideSixM)
{
    EobRecords rec(0.25, 0.0);
    double y[4] = {10.0, 0.0, 0.0, 3.0};
    double dy[4] = {0.0, 0.05, 0.0, 0.0};
    // Outside r = 6 it never stops, whatever the frequency does, and records it every time.
    for (double w : {0.05, 0.01, 0.2, 0.1}) {
        dy[1] = w;
        EXPECT_EQ(XQEVEOBSpinAlignedStopCondition(0.0, y, dy, &rec.dyn), 0);
        EXPECT_EQ(rec.binary.omega, w);
    }
    y[0] = 5.9;
    dy[1] = 0.12; // grows: go on
    EXPECT_EQ(XQEVEOBSpinAlignedStopCondition(0.0, y, dy, &rec.dyn), 0);
    EXPECT_EQ(rec.binary.omega, 0.12);
    dy[1] = 0.12; // equal: go on
    EXPECT_EQ(XQEVEOBSpinAlignedStopCondition(0.0, y, dy, &rec.dyn), 0);
    dy[1] = 0.11; // falls inside r = 6: stop, stored value unchanged
    EXPECT_EQ(XQEVEOBSpinAlignedStopCondition(0.0, y, dy, &rec.dyn), 1);
    EXPECT_EQ(rec.binary.omega, 0.12);
    // Non-physical states are reported, not stored.
    for (double bad : {std::nan(""), 0.0, -1.0}) {
        y[0] = bad;
        EXPECT_EQ(XQEVEOBSpinAlignedStopCondition(0.0, y, dy, &rec.dyn),
                  VARE_RK_STATUS_UNPHYSICAL);
    }
    y[0] = 5.0;
    dy[1] = std::nan("");
    EXPECT_EQ(XQEVEOBSpinAlignedStopCondition(0.0, y, dy, &rec.dyn), VARE_RK_STATUS_UNPHYSICAL);
    EXPECT_EQ(rec.binary.omega, 0.12);
}

TEST(EOBStopConditions, FineStopsNearTheHorizon)
{
    struct Case {
        double eta, a;
    } cases[] = {{0.25, 0.0}, {0.25, 0.5}, {0.1, -0.3}, {0.0777, 0.9}};
    for (const Case &c : cases) {
        EobRecords rec(c.eta, c.a);
        const double K = 1.4467 - c.eta * 1.7152360250654402 -
                         c.eta * c.eta * 3.246255899738242;
        const double rStop = 0.3 + (1 + std::sqrt(1 - c.a * c.a)) * (1 - K * c.eta);
        double y[4] = {rStop * (1 + 1e-12), 0.0, 0.0, 1.0};
        double dy[4] = {0.0, 0.2, 0.0, 0.0};
        EXPECT_EQ(VARESpinAlignedHiSRStopCondition(0.0, y, dy, &rec.dyn), 0);
        y[0] = rStop * (1 - 1e-12);
        EXPECT_EQ(VARESpinAlignedHiSRStopCondition(0.0, y, dy, &rec.dyn), 1);
        EXPECT_EQ(rec.binary.omega, 0.0);
    }
    // The documented equal-mass, non-spinning radius.
    EobRecords rec(0.25, 0.0);
    const double K = 1.4467 - 0.25 * 1.7152360250654402 - 0.0625 * 3.246255899738242;
    double y[4] = {0.3 + 2 * (1 - 0.25 * K), 0.0, 0.0, 1.0};
    double dy[4] = {0.0, 0.2, 0.0, 0.0};
    EXPECT_EQ(VARESpinAlignedHiSRStopCondition(0.0, y, dy, &rec.dyn), 1);
    y[0] = std::nan("");
    EXPECT_EQ(VARESpinAlignedHiSRStopCondition(0.0, y, dy, &rec.dyn), VARE_RK_STATUS_UNPHYSICAL);
}

// The driver reads long trajectories sample by sample from the accepted steps instead of from
// the resampled array: the same numbers, bit for bit, with the same length, final state and
// status, here for a run ending on its end time, one ending on its stop test and a late start.
TEST(ResampledTrajectory, SameBitsAsTheResampledArray)
{
    struct Case {
        int stopOnConditionOnly;
        double tinit, tend, step, stopAt;
    };
    for (const Case c : {Case{0, 0.0, 10.0, 0.1, 1e300}, Case{1, 0.0, 1.0, 0.5, 15.0},
                         Case{0, 2.5, 30.0, 0.07, 1e300}}) {
        IntegratorOwner rkArray = make(stop_at_time), rkSteps = make(stop_at_time);
        rkArray->stopOnConditionOnly = rkSteps->stopOnConditionOnly = c.stopOnConditionOnly;
        Toy toyArray, toySteps;
        toyArray.stopAt = toySteps.stopAt = c.stopAt;
        double yArray[2] = {1.0, 0.0}, ySteps[2] = {1.0, 0.0};
        REAL8Array *out = nullptr;
        const INT4 L = VAREAdaptiveRungeKutta4(rkArray.get(), &toyArray, yArray, c.tinit, c.tend,
                                               c.step, &out);
        zv::REAL8ArrayOwner own(out);
        zv::ResampledTrajectory trajectory;
        const INT4 Ls = zv::adaptive_runge_kutta_steps(rkSteps.get(), &toySteps, ySteps, c.tinit,
                                                       c.tend, c.step, &trajectory);
        ASSERT_GT(L, 0);
        ASSERT_EQ(Ls, L);
        EXPECT_EQ(trajectory.length(), (UINT4)L);
        EXPECT_EQ(trajectory.variables(), 2);
        EXPECT_EQ(rkSteps->lastStatus, rkArray->lastStatus);
        EXPECT_EQ(toySteps.calls, toyArray.calls);
        EXPECT_EQ(std::memcmp(ySteps, yArray, sizeof ySteps), 0);
        zv::GslInterpAccel accel(gsl_interp_accel_alloc());
        // Read backwards, so that the accelerator's search differs from the array's.
        for (INT4 j = L - 1; j >= 0; --j) {
            const double t = trajectory.time((UINT4)j), t0 = at(out, 0, (UINT4)j);
            ASSERT_EQ(std::memcmp(&t, &t0, sizeof t), 0) << j;
            for (int k = 0; k < 2; ++k) {
                const double v = trajectory.value(k, (UINT4)j, accel.get());
                const double a = at(out, (UINT4)k + 1, (UINT4)j);
                ASSERT_EQ(std::memcmp(&v, &a, sizeof v), 0) << "variable " << k << ", sample " << j;
            }
        }
    }
}

TEST(ResampledTrajectory, NoTrajectoryWhereTheArrayHasNone)
{
    IntegratorOwner rk = make(stop_at_time);
    Toy toy;
    toy.stopAt = 0.0; // fires before the first step
    double y[2] = {1.0, 0.0};
    zv::ResampledTrajectory trajectory;
    EXPECT_EQ(zv::adaptive_runge_kutta_steps(rk.get(), &toy, y, 0.0, 10.0, 0.1, &trajectory), 0);
    EXPECT_EQ(trajectory.length(), 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(zv::adaptive_runge_kutta_steps(nullptr, &toy, y, 0.0, 10.0, 0.1, &trajectory), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

// A run whose stop test never fires ends at its time limit, and at once when its request is
// cancelled; neither leaves a trajectory.
namespace {

int harmonic(double, const REAL8 y[], REAL8 dydt[], void *)
{
    dydt[0] = y[1];
    dydt[1] = -y[0];
    return 0;
}

class CancelAtOnce final : public zv::Cancellation {
    void look() override { cancel(); }
};

} // namespace

TEST(Integrator, TimeLimitAndCancellationEndARunThatNeverStops)
{
    RungeKuttaIntegrator *integrator =
        VAREAdaptiveRungeKutta4Init(2, harmonic, never_stop, 1e-10, 1e-9);
    ASSERT_NE(integrator, nullptr);
    EXPECT_EQ(integrator->timeLimit, 0.0);
    integrator->stopOnConditionOnly = 1;
    integrator->timeLimit = 1000.0;
    REAL8 y[2] = {1.0, 0.0};
    REAL8Array *out = nullptr;
    EXPECT_EQ(VAREAdaptiveRungeKutta4(integrator, nullptr, y, 0.0, 10.0, 0.1, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(integrator->lastStatus, VARE_RK_STATUS_TIME_LIMIT);

    integrator->timeLimit = 0.0;
    CancelAtOnce cancellation;
    const zv::ScopedCancellation cancelling(&cancellation);
    REAL8 z[2] = {1.0, 0.0};
    EXPECT_EQ(VAREAdaptiveRungeKutta4(integrator, nullptr, z, 0.0, 10.0, 0.1, &out), 0);
    EXPECT_EQ(integrator->lastStatus, VARE_RK_STATUS_CANCELLED);
    VAREAdaptiveRungeKutta4Free(integrator);
}

// Samples known before the integration (here the exact oscillator, from t = -1.5) lead the
// accepted steps: the output grid starts at their grid start, the splines run through both, and
// the values agree with the exact solution on both sides of the start of the integration.
TEST(ResampledTrajectory, LeadingSamplesComeBeforeTheSteps)
{
    const int m = 31; // t = -1.5 ... 1.5
    std::vector<double> time(m), values(2 * m);
    for (int i = 0; i < m; ++i) {
        time[i] = -1.5 + 0.1 * i;
        values[i] = std::cos(time[i]);
        values[m + i] = -std::sin(time[i]);
    }
    IntegratorOwner rk = make(stop_at_time);
    rk->stopOnConditionOnly = 1;
    Toy toy;
    toy.stopAt = 6.0;
    double y[2] = {values[m - 1], values[2 * m - 1]};
    zv::ResampledTrajectory trajectory;
    const zv::LeadingSamples lead{time.data(), values.data(), (UINT4)m, 0.0};
    const INT4 L = zv::adaptive_runge_kutta_steps_after(lead, rk.get(), &toy, y, 20.0, 0.05,
                                                        &trajectory);
    ASSERT_GT(L, 0);
    EXPECT_EQ(trajectory.time(0), 0.0);
    EXPECT_NEAR(trajectory.time((UINT4)L - 1), 6.0, 0.05 + 1e-9);
    zv::GslInterpAccel accel(gsl_interp_accel_alloc());
    for (INT4 j = 0; j < L; ++j) {
        const double t = trajectory.time((UINT4)j);
        EXPECT_NEAR(trajectory.value(0, (UINT4)j, accel.get()), std::cos(t), 1e-4) << t;
        EXPECT_NEAR(trajectory.value(1, (UINT4)j, accel.get()), -std::sin(t), 1e-4) << t;
    }
    // Leading samples out of order, or a grid start outside them: no trajectory.
    std::swap(time[3], time[4]);
    zv::ResampledTrajectory none;
    EXPECT_EQ(zv::adaptive_runge_kutta_steps_after(lead, rk.get(), &toy, y, 20.0, 0.05, &none), 0);
    std::swap(time[3], time[4]);
    const zv::LeadingSamples late{time.data(), values.data(), (UINT4)m, 2.0};
    EXPECT_EQ(zv::adaptive_runge_kutta_steps_after(late, rk.get(), &toy, y, 20.0, 0.05, &none), 0);
}
