// labels: physics
// The fast mode: its flux and right-hand side against the faithful ones over a table of states,
// its waveforms against the faithful ones by their mismatch in the design noise of Advanced
// LIGO, and how a request selects it (off by default; the C entry with fast = 0 gives the
// faithful bytes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "ZUD_ODEZEVA.h"
#include "bench/mismatch.h"
#include "core/owners.h"
#include "eob_fixture.h"
#include "model/driver/request.h"
#include "model/dynamics/fast_equations_of_motion.h"
#include "model/dynamics/hamiltonian_gradient.h"
#include "model/dynamics/post_adiabatic.h"
#include "model/waveform/fast_flux.h"
#include "model/waveform/flux_internal.h"

namespace {

constexpr double MSUN_KG = 1.98892e30;
constexpr double MPC_M = 1e6 * 3.0856775807e16;

// A binary with every record the flux reads, filled as the driver fills them.
struct Binary {
    zvtest::EobBinary eob;
    FactorizedWaveformCoeffs waveform{};
    NewtonPrefixTable prefixes{};

    Binary(double m1, double m2, double chi1, double chi2)
        : eob(zvtest::EobBinary::aligned(m1, m2, chi1, chi2))
    {
        const double eta = eob.binary.eta;
        VARESimIMREOBCalcSpinFacWaveformCoefficients(&waveform, m1, m2, eta, 0.0,
                                                     0.5 * (chi1 + chi2), 0.5 * (chi1 - chi2));
        VARESimIMREOBComputeNewtonMultipolePrefixes(&prefixes, m1, m2);
        eob.binary.waveformCoeffs = &waveform;
        eob.binary.newtonPrefixes = &prefixes;
    }
    Binary(const Binary &) = delete;
    DynamicsParams *params() { return &eob.params; }
};

struct BinaryCase {
    double m1, m2, chi1, chi2;
};

const BinaryCase BINARIES[] = {
    {10.0, 1.4, 0.0, 0.0},   {10.0, 10.0, 0.0, 0.0}, {10.0, 10.0, 0.3, 0.3},
    {20.0, 10.0, 0.6, -0.9}, {50.0, 5.0, -0.9, 0.6},
};

// States (r, phi, p_r, p_phi / sqrt(r)): wide, eccentric with either sign of p_r, close.
const double STATES[][4] = {
    {30.0, 0.3, 0.0, 1.0},  {15.0, 2.0, 0.01, 1.03}, {10.0, -1.0, -0.03, 0.98},
    {7.0, 4.0, 0.06, 1.05}, {4.5, 1.0, -0.1, 0.95},
};

TEST(FastMode, FluxAgreesWithTheFaithfulFlux)
{
    for (const BinaryCase &c : BINARIES) {
        Binary b(c.m1, c.m2, c.chi1, c.chi2);
        for (const auto &s : STATES) {
            double values[4] = {s[0], s[1], s[2], s[3] * std::sqrt(s[0])};
            const double omega = VARESimIMRSpinAlignedEOBCalcOmega(values, b.params());
            const double x[3] = {values[0], 0, 0}, p[3] = {values[2], values[3] / values[0], 0};
            const double H = b.eob.H(x, p);
            const double nonKepler = VARESimIMRSpinAlignedEOBNonKeplerCoeff(values, b.params());
            const double dvalues[4] = {0.02 * s[2], omega, 0, 0};
            REAL8Vector state = {4, values};
            const double faithful = VAREInspiralSpinFactorizedFlux_elip(&state, values, dvalues,
                                                                        omega, b.params(), H, 8);
            const double fast =
                zv::fast_eccentric_flux(values, dvalues, omega, b.params(), H, nonKepler);
            EXPECT_LT(std::fabs(fast - faithful), 1e-13 * faithful) << c.m1 << " " << s[0];
        }
    }
}

TEST(FastMode, RightHandSideAgreesWithTheFaithfulOne)
{
    for (const BinaryCase &c : BINARIES) {
        Binary b(c.m1, c.m2, c.chi1, c.chi2);
        for (const auto &s : STATES) {
            const double values[4] = {s[0], s[1], s[2], s[3] * std::sqrt(s[0])};
            double faithful[4], fast[4];
            ASSERT_EQ(VARESpinAlignedHcapDerivative(0.0, values, faithful, b.params()), 0);
            ASSERT_EQ(zv::fast_spin_aligned_hcap_derivative(0.0, values, fast, b.params()), 0);
            // Each rate against the scale of its equation: dr/dt and dp_r/dt against the orbital
            // velocity, the frequency and dp_phi/dt against themselves.
            const double scale = std::fabs(faithful[1]) * values[0];
            EXPECT_LT(std::fabs(fast[0] - faithful[0]), 1e-8 * scale) << c.m1 << " " << s[0];
            EXPECT_LT(std::fabs(fast[1] - faithful[1]), 1e-9 * std::fabs(faithful[1]));
            EXPECT_LT(std::fabs(fast[2] - faithful[2]), 1e-8 * scale) << c.m1 << " " << s[0];
            EXPECT_LT(std::fabs(fast[3] - faithful[3]), 1e-8 * std::fabs(faithful[3]));
        }
    }
}

// Spins off the orbital axis are not what the closed forms describe: the faithful equations.
TEST(FastMode, RightHandSideOfTiltedSpinsIsTheFaithfulOne)
{
    const double S1[3] = {3.0, 0.0, 10.0};
    const double S2[3] = {0.0, 0.0, 0.5};
    zvtest::EobBinary eob(10.0, 2.0, S1, S2);
    FactorizedWaveformCoeffs waveform{};
    NewtonPrefixTable prefixes{};
    VARESimIMREOBCalcSpinFacWaveformCoefficients(&waveform, 10.0, 2.0, eob.binary.eta, 0.0, 0.1,
                                                 0.0);
    VARESimIMREOBComputeNewtonMultipolePrefixes(&prefixes, 10.0, 2.0);
    eob.binary.waveformCoeffs = &waveform;
    eob.binary.newtonPrefixes = &prefixes;
    const double values[4] = {12.0, 0.5, 0.0, std::sqrt(12.0)};
    double faithful[4], fast[4];
    VARESpinAlignedHcapDerivative(0.0, values, faithful, &eob.params);
    zv::fast_spin_aligned_hcap_derivative(0.0, values, fast, &eob.params);
    EXPECT_EQ(std::memcmp(faithful, fast, sizeof fast), 0);
}

zv::Request request(double m1, double m2, double chi1, double chi2, double e0, double fLower,
                    bool fast)
{
    zv::Request r;
    r.mass1 = m1;
    r.mass2 = m2;
    r.spin1z = chi1;
    r.spin2z = chi2;
    r.eccentricity = e0;
    r.f_lower = fLower;
    r.fast = fast;
    return r;
}

double mismatch_of(const zv::Waveform &a, const zv::Waveform &b, bool cross)
{
    const zv::REAL8TimeSeriesOwner &sa = cross ? a.hcross : a.hplus;
    const zv::REAL8TimeSeriesOwner &sb = cross ? b.hcross : b.hplus;
    const zvbench::Series A{sa->data->data, sa->data->length, a.epoch, a.delta_t};
    const zvbench::Series B{sb->data->data, sb->data->length, b.epoch, b.delta_t};
    return zvbench::mismatch(A, B, 20.0, 2048.0, 5 * a.delta_t);
}

// Short requests (high masses, 25 Hz) across mass ratio, spins and eccentricity, chosen where
// the faithful waveform itself is stable: for some requests (a periastron inside r = 6 M at the
// end of the inspiral, or a steep merger) it moves by a mismatch of 1e-5 when m1 changes by one
// part in 1e13, and there no other computation can come closer to it than that.
TEST(FastMode, WaveformsMatchTheFaithfulOnesToAMismatchOf1e6)
{
    struct Case {
        double m1, m2, chi1, chi2, e0;
    };
    const Case cases[] = {
        {30.0, 30.0, 0.0, 0.0, 0.0},
        {40.0, 10.0, -0.3, 0.6, 0.2},
        {50.0, 5.0, 0.5, -0.9, 0.0},
        {30.0, 15.0, 0.3, -0.2, 0.4},
    };
    for (const Case &c : cases) {
        zv::Waveform faithful, fast;
        ASSERT_EQ(zv::generate(request(c.m1, c.m2, c.chi1, c.chi2, c.e0, 25.0, false), &faithful),
                  0);
        ASSERT_EQ(zv::generate(request(c.m1, c.m2, c.chi1, c.chi2, c.e0, 25.0, true), &fast), 0);
        // The same grid: the output samples, and time zero at the same orbital-frequency peak.
        EXPECT_LE(std::fabs((double)fast.length() - (double)faithful.length()), 1.0);
        EXPECT_LT(std::fabs(fast.epoch - faithful.epoch), 1e-6);
        const double plus = mismatch_of(faithful, fast, false);
        const double cross = mismatch_of(faithful, fast, true);
        EXPECT_LT(plus, 1e-6) << c.m1 << " " << c.m2;
        EXPECT_LT(cross, 1e-6) << c.m1 << " " << c.m2;
        std::printf("%g + %g, spins %g %g, e0 %g: mismatch %.2e (h+), %.2e (hx)\n", c.m1, c.m2,
                    c.chi1, c.chi2, c.e0, plus, cross);
    }
}

TEST(FastMode, IsOffByDefaultAndAvailable)
{
    EXPECT_FALSE(zv::Request().fast);
    EXPECT_TRUE(zv::fast_mode_available());
}

// The C entry: fast = 0 is the faithful computation to the bit; fast = 1 the fast mode.
TEST(FastMode, CEntrySelectsTheMode)
{
    const double m1 = 40.0 * MSUN_KG, m2 = 10.0 * MSUN_KG;
    REAL8TimeSeries *hp = nullptr, *hc = nullptr;
    ASSERT_EQ(VARESimInspiralChooseTDWaveform(&hp, &hc, 0.3, 1.0 / 4096, m1, m2, 0, 0, 0.2, 0, 0,
                                              -0.1, 25.0, 0.1, 100 * MPC_M, 0.4, 0.0, "None"),
              0);
    zv::REAL8TimeSeriesOwner hplus(hp), hcross(hc);
    for (INT4 fast : {0, 1}) {
        REAL8TimeSeries *p = nullptr, *c = nullptr;
        ASSERT_EQ(VARESimInspiralChooseTDWaveformMode(&p, &c, 0.3, 1.0 / 4096, m1, m2, 0, 0, 0.2, 0,
                                                      0, -0.1, 25.0, 0.1, 100 * MPC_M, 0.4, 0.0,
                                                      "None", fast),
                  0);
        zv::REAL8TimeSeriesOwner modePlus(p), modeCross(c);
        const bool same = modePlus->data->length == hplus->data->length &&
                          std::memcmp(modePlus->data->data, hplus->data->data,
                                      sizeof(REAL8) * hplus->data->length) == 0 &&
                          std::memcmp(modeCross->data->data, hcross->data->data,
                                      sizeof(REAL8) * hcross->data->length) == 0;
        EXPECT_EQ(same, fast == 0);
    }
    // Refusals are those of the faithful entry.
    REAL8TimeSeries *p = nullptr, *c = nullptr;
    EXPECT_EQ(VARESimInspiralChooseTDWaveformMode(&p, &c, 0.0, 1.0 / 4096, -m1, m2, 0, 0, 0, 0, 0,
                                                  0, 25.0, 0.0, 100 * MPC_M, 0.0, 0.0, "None", 1),
              -1);
    EXPECT_EQ(p, nullptr);
}

// The dynamics file of the fast mode: one line per coarse sample as in the faithful mode, with
// the same trajectory to the integrators' accuracy and the orbital frequency in closed form.
TEST(FastMode, WritesTheDynamicsFile)
{
    const std::string tag = "fast_mode_test_" + std::to_string((long)getpid());
    std::vector<std::vector<double>> rows[2];
    for (int fast = 0; fast < 2; ++fast) {
        zv::Request r = request(40.0, 10.0, 0.3, 0.0, 0.1, 25.0, fast == 1);
        r.dynamics_tag = tag;
        zv::Waveform w;
        ASSERT_EQ(zv::generate(r, &w), 0);
        const std::string name = "dynamic_v1_" + tag + ".txt";
        FILE *f = std::fopen(name.c_str(), "r");
        ASSERT_NE(f, nullptr);
        double c[6];
        while (std::fscanf(f, "%lf %lf %lf %lf %lf %lf", &c[0], &c[1], &c[2], &c[3], &c[4],
                           &c[5]) == 6)
            rows[fast].push_back(std::vector<double>(c, c + 6));
        std::fclose(f);
        std::remove(name.c_str());
    }
    // Each inspiral ends at the first of its own accepted steps past the turnover of the orbital
    // frequency; the fast stepper's steps are longer, so its last sample may come one or two
    // output steps away (the fine stretch, restarted 50 M before, covers either end).
    const size_t common = std::min(rows[0].size(), rows[1].size());
    ASSERT_LE(std::max(rows[0].size(), rows[1].size()) - common, 2u);
    ASSERT_GT(common, 100u);
    for (size_t j = 0; j < common; j += 37) {
        const std::vector<double> &a = rows[0][j], &b = rows[1][j];
        // The fast inspiral's orbital phase drifts from the faithful one by about 2e-4 rad over
        // its 60 orbits, which moves the eccentric orbit's radial oscillation by as much.
        EXPECT_NEAR(b[0], a[0], 1e-6);                          // time, s
        EXPECT_NEAR(b[1], a[1], 1e-4 * a[1]) << j;              // omega
        EXPECT_NEAR(b[2], a[2], 1e-4 * a[2]) << j;              // r
        EXPECT_NEAR(b[3], a[3], 1e-3 * a[2] * a[1]) << j;       // p_r, against r omega
        EXPECT_NEAR(b[4], a[4], 1e-3) << j;                     // phi
        EXPECT_NEAR(b[5], a[5], 1e-5 * a[5]) << j;              // p_phi
    }
}

} // namespace

namespace {

using RkOwner = zv::Owner<RungeKuttaIntegrator, VAREAdaptiveRungeKutta4Free>;

} // namespace

// The post-adiabatic inspiral is the orbit of the fast right-hand side without the radial
// oscillation of an inexact start: integrated from its state at the start radius for its
// duration, that right-hand side arrives at its hand-over state.
TEST(FastMode, PostAdiabaticInspiralIsTheIntegratedOrbit)
{
    for (const BinaryCase &c : {BinaryCase{10.0, 10.0, 0.0, 0.0}, BinaryCase{30.0, 10.0, -0.9, 0.0},
                                BinaryCase{12.0, 12.0, 0.6, 0.6}}) {
        Binary b(c.m1, c.m2, c.chi1, c.chi2);
        zv::PostAdiabaticInspiral pa;
        ASSERT_EQ(zv::post_adiabatic_inspiral(b.params(), 20.0, 12.0, &pa), 0);
        const UINT4 n = pa.count;
        UINT4 start = 0;
        while (start < n && pa.time[start] != 0.0)
            ++start;
        ASSERT_LT(start + 8, n);
        for (UINT4 i = 1; i < n; ++i) {
            EXPECT_GT(pa.time[i], pa.time[i - 1]);
            EXPECT_LT(pa.values[i], pa.values[i - 1]);                   // r falls
            EXPECT_LT(pa.values[2 * n + i], 0.0);                         // p_r < 0
            EXPECT_GT(pa.values[n + i], pa.values[n + i - 1]);           // phi grows
        }
        EXPECT_DOUBLE_EQ(pa.values[start], 20.0);
        REAL8 handover[4];
        pa.handover_state(handover);
        EXPECT_LE(handover[0], 12.0);

        RkOwner rk(VAREAdaptiveRungeKutta4Init(4, zv::fast_spin_aligned_hcap_derivative, nullptr,
                                               1e-12, 1e-11));
        ASSERT_TRUE(rk);
        REAL8 y[4] = {pa.values[start], 0.0, pa.values[2 * n + start], pa.values[3 * n + start]};
        REAL8Array *out = nullptr;
        const REAL8 duration = pa.time[n - 1];
        ASSERT_GT(VAREAdaptiveRungeKutta4(rk.get(), b.params(), y, 0.0, duration, duration / 64,
                                          &out),
                  0);
        zv::REAL8ArrayOwner own(out);
        EXPECT_NEAR(y[0], handover[0], 1e-4) << c.m1 << " " << c.m2;
        EXPECT_NEAR(y[1], handover[1], 1e-3) << c.m1 << " " << c.m2;
        EXPECT_NEAR(y[2], handover[2], 1e-3 * std::fabs(handover[2]));
        EXPECT_NEAR(y[3], handover[3], 1e-6 * handover[3]);
    }
    // A start off the solution (the initial conditions' momenta): the samples carry its radial
    // oscillation and its shift along the solution, and arrive where the integration from that
    // start arrives.
    for (const BinaryCase &c : {BinaryCase{10.0, 10.0, 0.0, 0.0}, BinaryCase{30.0, 10.0, -0.9, 0.0}}) {
        Binary b(c.m1, c.m2, c.chi1, c.chi2);
        zv::PostAdiabaticInspiral own;
        ASSERT_EQ(zv::post_adiabatic_inspiral(b.params(), 20.0, 12.0, &own), 0);
        UINT4 start = 0;
        while (start < own.count && own.time[start] != 0.0)
            ++start;
        const UINT4 n = own.count;
        const REAL8 offStart[4] = {20.0, 0.0, 1.05 * own.values[2 * n + start],
                                   (1. + 5e-6) * own.values[3 * n + start]};
        zv::PostAdiabaticInspiral off;
        ASSERT_EQ(zv::post_adiabatic_inspiral(b.params(), 20.0, 12.0, &off, offStart), 0);
        REAL8 handover[4], plain[4];
        off.handover_state(handover);
        own.handover_state(plain);
        RkOwner rk(VAREAdaptiveRungeKutta4Init(4, zv::fast_spin_aligned_hcap_derivative, nullptr,
                                               1e-12, 1e-11));
        ASSERT_TRUE(rk);
        REAL8 y[4] = {offStart[0], offStart[1], offStart[2], offStart[3]};
        REAL8Array *out = nullptr;
        const REAL8 duration = off.time[off.count - 1];
        ASSERT_GT(VAREAdaptiveRungeKutta4(rk.get(), b.params(), y, 0.0, duration, duration / 64,
                                          &out),
                  0);
        zv::REAL8ArrayOwner owned(out);
        std::printf("off start %g + %g: r %.3e (own %.3e), phi %.3e (own %.3e), p_r %.3e (own "
                    "%.3e)\n",
                    c.m1, c.m2, y[0] - handover[0], y[0] - plain[0], y[1] - handover[1],
                    y[1] - plain[1], y[2] - handover[2], y[2] - plain[2]);
        // Without the start's departure the hand-over would miss by the shift along the
        // solution (r about 1e-4 M here, phi 1e-2 rad) and the epicycle (p_r 1e-6).
        EXPECT_LT(std::fabs(y[0] - handover[0]), 4e-5) << c.m1 << " " << c.m2;
        EXPECT_LT(std::fabs(y[1] - handover[1]), 2e-4) << c.m1 << " " << c.m2;
        EXPECT_LT(std::fabs(y[2] - handover[2]), 1e-3 * std::fabs(handover[2]));
        EXPECT_GT(std::fabs(y[1] - plain[1]), 1e-3) << "the departure changes the orbit";
    }
    // A start next to the hand-over: no grid.
    Binary b(10.0, 10.0, 0.0, 0.0);
    zv::PostAdiabaticInspiral pa;
    EXPECT_EQ(zv::post_adiabatic_inspiral(b.params(), 12.1, 12.0, &pa), 1);
}

// The orbital phase turns every mode, and the eccentric terms of the (2,2) one, by e^{-i m phi},
// which leaves the flux: the fast right-hand side is the same for every phase, to the bit.
TEST(FastMode, RightHandSideDoesNotDependOnTheOrbitalPhase)
{
    for (const BinaryCase &c : BINARIES) {
        Binary b(c.m1, c.m2, c.chi1, c.chi2);
        for (const double *s : STATES) {
            const double r = s[0], pr = s[2], pphi = s[3] * std::sqrt(r);
            REAL8 at0[4] = {r, 0.0, pr, pphi}, d0[4];
            ASSERT_EQ(zv::fast_spin_aligned_hcap_derivative(0.0, at0, d0, b.params()), 0);
            for (double phi : {1.3, -2.0, 1234.5}) {
                REAL8 values[4] = {r, phi, pr, pphi}, d[4];
                ASSERT_EQ(zv::fast_spin_aligned_hcap_derivative(0.0, values, d, b.params()), 0);
                EXPECT_EQ(std::memcmp(d, d0, sizeof d), 0) << c.m1 << " " << r << " " << phi;
            }
        }
    }
}
