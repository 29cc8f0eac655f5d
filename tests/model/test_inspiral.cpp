// labels: physics
// A whole quasi-circular inspiral of the default binary, 10 + 1.4 solar masses from 40 Hz at
// the output step 1/4096 s, as the driver runs it: the coarse run to the turn of the orbital
// frequency inside r = 6 M, then the last 50 M again at the fine step down to the horizon.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "test_inspiral_setup.h"
#include "core/constants.h"
#include "core/owners.h"
#include "model/driver/inspiral_run.h"
#include "model/driver/prepare.h"
#include "model/dynamics/integrator_internal.h"

using zvtest::InspiralBinary;
using zvtest::row;

TEST(Inspiral, DefaultBinaryCoarseAndFine)
{
    InspiralBinary b(10.0, 1.4);
    const double deltaT = 1.0 / 4096.0;
    double state[4];
    ASSERT_EQ(b.start_state(40.0, 0.0, state), 0);
    const double r0 = state[0];
    EXPECT_NEAR(r0, std::pow(zv::SOLAR_MASS_S * b.M * zv::PI * 40.0, -2.0 / 3.0), 0.05 * r0);
    EXPECT_LT(state[2], 0.0);

    INT4 N = 0, status = 0;
    zv::REAL8ArrayOwner coarse(
        zvtest::run_inspiral(b, state, deltaT, XQEVEOBSpinAlignedStopCondition, &N, &status));
    ASSERT_TRUE(coarse);
    EXPECT_EQ(status, 1);
    // Several seconds of signal: the quadrupole estimate from 40 Hz is about 5 s.
    EXPECT_GT(N * deltaT, 3.0);
    EXPECT_LT(N * deltaT, 8.0);
    EXPECT_EQ(row(coarse.get(), 1, 0), r0);

    // r shrinks at every sample, the orbital frequency grows, and the run stops inside r = 6.
    double prevOmega = 0.0;
    for (INT4 j = 0; j < N; ++j) {
        const double s[4] = {row(coarse.get(), 1, j), row(coarse.get(), 2, j),
                             row(coarse.get(), 3, j), row(coarse.get(), 4, j)};
        if (j > 0) {
            ASSERT_LT(s[0], row(coarse.get(), 1, j - 1)) << "sample " << j;
        }
        const double omega = VARESimIMRSpinAlignedEOBCalcOmega(s, &b.params);
        if (j > 0 && j < N - 3) {
            ASSERT_GT(omega, prevOmega) << "sample " << j << " r " << s[0];
        }
        prevOmega = omega;
    }
    const double rEnd = row(coarse.get(), 1, N - 1);
    EXPECT_LT(rEnd, 6.0);
    EXPECT_GT(rEnd, 2.0);
    // The caller's state is the final one, just past the turn.
    EXPECT_LE(state[0], rEnd);
    EXPECT_GT(b.binary.omega, 0.1);

    // The fine run from 50 M before the end: the stop radius near the horizon.
    const double Msec = b.Msec;
    const int stepBack = (int)std::ceil(50.0 * Msec / deltaT);
    EXPECT_EQ(stepBack, 12);
    const double fineStep = deltaT / 256.0;
    double fineState[4];
    for (int k = 0; k < 4; ++k)
        fineState[k] = row(coarse.get(), (UINT4)k + 1, (UINT4)(N - stepBack));
    INT4 Nf = 0;
    zv::REAL8ArrayOwner fine(zvtest::run_inspiral(b, fineState, fineStep,
                                                  VARESpinAlignedHiSRStopCondition, &Nf, &status));
    ASSERT_TRUE(fine);
    EXPECT_EQ(status, 1);
    const double K = 1.4467 - 1.7152360250654402 * b.eta - 3.246255899738242 * b.eta * b.eta;
    const double rStop = 0.3 + 2.0 * (1.0 - K * b.eta);
    EXPECT_LE(fineState[0], rStop);
    EXPECT_GT(fineState[0], rStop - 0.05);
    EXPECT_GT(row(fine.get(), 1, Nf - 1), rStop - 0.05);
    EXPECT_LT(row(fine.get(), 1, Nf - 1), rStop + 0.05);
    // Over 50 M and more at the fine step: many more samples than the coarse run had there.
    EXPECT_GT(Nf, 50.0 / (fineStep / Msec));
    // Both runs agree where they overlap (the fine one restarts from a coarse sample).
    const double overlap = row(coarse.get(), 0, N - 1) - row(coarse.get(), 0, N - stepBack);
    const UINT4 jf = (UINT4)std::lround(overlap / (fineStep / Msec));
    ASSERT_LT(jf, (UINT4)Nf);
    EXPECT_NEAR(row(fine.get(), 1, jf), rEnd, 1e-3);
    EXPECT_NEAR(row(fine.get(), 2, jf), row(coarse.get(), 2, N - 1), 1e-3);
}

// A start that can never reach the stop test ends as a failure instead of running on.
TEST(Inspiral, UnphysicalStateIsAFailure)
{
    InspiralBinary b(10.0, 1.4);
    // Deep inside the horizon: the potentials are negative and the derivatives not finite.
    double state[4] = {0.5, 0.0, 0.0, 1.0};
    INT4 N = 0, status = 0;
    testing::internal::CaptureStderr();
    zv::REAL8ArrayOwner out(zvtest::run_inspiral(b, state, 1.0 / 4096.0,
                                                 XQEVEOBSpinAlignedStopCondition, &N, &status));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(out);
    EXPECT_EQ(N, 0);
    EXPECT_EQ(status, VARE_RK_STATUS_UNPHYSICAL);
}

namespace {
// The coarse trajectory of one binary, flattened.
std::vector<double> coarse_run(double m1, double m2, double fMin, double e0)
{
    InspiralBinary b(m1, m2);
    double state[4];
    if (b.start_state(fMin, e0, state) != 0)
        return {};
    INT4 N = 0;
    zv::REAL8ArrayOwner out(zvtest::run_inspiral(b, state, 1.0 / 4096.0,
                                                 XQEVEOBSpinAlignedStopCondition, &N));
    if (!out)
        return {};
    return std::vector<double>(out->data, out->data + 5 * (size_t)N);
}
} // namespace

// Two requests on two threads do not interfere, and every run gives the same numbers.
TEST(Inspiral, ReproducibleAndIndependentAcrossThreads)
{
    const std::vector<double> a = coarse_run(10.0, 1.4, 40.0, 0.0);
    const std::vector<double> b = coarse_run(10.0, 10.0, 30.0, 0.2);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    std::vector<double> a2, b2;
    std::thread ta([&] { a2 = coarse_run(10.0, 1.4, 40.0, 0.0); });
    std::thread tb([&] { b2 = coarse_run(10.0, 10.0, 30.0, 0.2); });
    ta.join();
    tb.join();
    ASSERT_EQ(a2.size(), a.size());
    ASSERT_EQ(b2.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), a2.data(), sizeof(double) * a.size()), 0);
    EXPECT_EQ(std::memcmp(b.data(), b2.data(), sizeof(double) * b.size()), 0);
}

// The driver's coarse run ends where the exported stop test ends the same integration, with the
// same samples, but keeps the previous orbital frequency in a record of its own: the binary's
// records are left as they were, and the integrator has its right-hand side and stop test back
// for the fine run.
TEST(Inspiral, TheDriversCoarseRunWritesNoSharedRecord)
{
    zv::stage::RequestInput in;
    in.deltaT = 1.0 / 4096;
    in.m1SI = 10.0 * zv::SOLAR_MASS_KG;
    in.m2SI = 1.4 * zv::SOLAR_MASS_KG;
    in.fMin = 40.0;
    in.e0 = 0.1;
    in.distance = 100 * zv::MEGAPARSEC_M;
    zv::stage::Setup setup;
    zv::BinaryModel model;
    REAL8 state[4];
    ASSERT_EQ(zv::stage::prepare(in, &setup, model, state), 0);
    REAL8 start[4];
    std::memcpy(start, state, sizeof start);
    const zvtest::IntegratorOwner integrator(zv::stage::new_integrator(in));
    ASSERT_TRUE(integrator);
    zv::stage::CoarseRun coarse;
    ASSERT_EQ(zv::stage::coarse_run(in, setup, model, integrator.get(), state, &coarse), 0);
    EXPECT_EQ(model.binary()->omega, 0.0);
    EXPECT_EQ(integrator->derivative, VARESpinAlignedHcapDerivative);
    EXPECT_EQ(integrator->odeSystem->function, VARESpinAlignedHcapDerivative);
    EXPECT_EQ(integrator->stopTest, XQEVEOBSpinAlignedStopCondition);

    // The exported stop test on the binary's bundle, from the same start.
    zv::ResampledTrajectory exported;
    const INT4 L = zv::adaptive_runge_kutta_steps(integrator.get(), model.dynamics(), start, 0.0,
                                                  20.0 / setup.Msec, in.deltaT / setup.Msec,
                                                  &exported);
    EXPECT_GT(model.binary()->omega, 0.0);
    ASSERT_EQ((UINT4)L, coarse.length);
    zv::GslInterpAccel a(gsl_interp_accel_alloc()), b(gsl_interp_accel_alloc());
    for (UINT4 j = 0; j < coarse.length; j += coarse.length / 7)
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(coarse.trajectory.value(k, j, a.get()), exported.value(k, j, b.get()))
                << j << " " << k;
}
