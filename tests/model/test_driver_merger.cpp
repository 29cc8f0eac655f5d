// labels: physics
// The merger of complete waveforms: the peak of |h22| against the fitted peak amplitude and the
// matching time, its independence of where the inspiral starts, the continuity of the strain where
// the fine stretch joins the inspiral, and no amplitude growing after the attachment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ZUD_ODEZEVA.h"
#include "model/driver/driver_stages.h"
#include "model/face_on_mode.h"

namespace {

// Peak of |h22| (parabola through the loudest sample and its neighbours) and its time in M from
// the orbital-frequency peak (time zero of the output).
struct Peak {
    double amplitude = 0.0, time = 0.0;
    size_t index = 0;
};

Peak peak_of(const Mode22 &m)
{
    size_t k = 1;
    for (size_t j = 1; j + 1 < m.h.size(); j++)
        if (std::abs(m.h[j]) > std::abs(m.h[k]))
            k = j;
    const double y0 = std::abs(m.h[k - 1]), y1 = std::abs(m.h[k]), y2 = std::abs(m.h[k + 1]);
    const double d = 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2);
    Peak p;
    p.index = k;
    p.amplitude = y1 - 0.25 * (y0 - y2) * d;
    p.time = (m.epoch + ((double)k + d) * m.deltaT) / m.Msec;
    return p;
}

// The fitted peak amplitude and the matching time t* (M, from the orbital-frequency peak).
void fits_of(const Binary &b, double *amplitude, double *tStar)
{
    double eta = 0.0, a = 0.0;
    zv::nqc_calibration_point(b.m1 * MSUN_KG, b.m2 * MSUN_KG, b.spin1z, b.spin2z, &eta, &a);
    *amplitude = GetNRSpinPeakAmplitude(2, 2, eta, a);
    *tStar = -VARESimIMREOBGetNRSpinPeakDeltaT(2, 2, eta, a);
}

TEST(Merger, PeakDoesNotDependOnTheStartingFrequency)
{
    // The inspiral before the fine stretch sets the phase alignment; the merger must not see it.
    std::vector<Peak> peaks;
    for (double fMin : {10.0, 11.0, 13.0, 20.0}) {
        Binary b;
        b.fMin = fMin;
        const Mode22 m = generate(b);
        ASSERT_EQ(m.status, 0) << m.err;
        peaks.push_back(peak_of(m));
    }
    for (const Peak &p : peaks) {
        EXPECT_NEAR(p.amplitude / peaks[0].amplitude, 1.0, 5e-4);
        EXPECT_NEAR(p.time, peaks[0].time, 0.02);
    }
}

TEST(Merger, PeakMeetsTheFitsForMassRatiosAndSpins)
{
    // Quasi-circular binaries of 60 Msun from 20 Hz: the calibrated NQC correction puts the peak of
    // |h22| at the fitted peak amplitude, at the matching time before the orbital-frequency peak.
    for (double q : {1.0, 4.0}) {
        for (double chi : {-0.5, 0.0, 0.5}) {
            Binary b;
            b.m1 = 60.0 * q / (1.0 + q);
            b.m2 = 60.0 / (1.0 + q);
            b.spin1z = b.spin2z = chi;
            const Mode22 m = generate(b);
            ASSERT_EQ(m.status, 0) << m.err;
            double fit = 0.0, tStar = 0.0;
            fits_of(b, &fit, &tStar);
            const Peak p = peak_of(m);
            EXPECT_NEAR(p.amplitude / fit, 1.0, 0.04) << "q " << q << " chi " << chi;
            EXPECT_NEAR(p.time, tStar, 2.0) << "q " << q << " chi " << chi;
        }
    }
}

TEST(Merger, CornersOfTheCalibrationGrid)
{
    // Where the calibration keeps its own values instead of the quoted entries: equal masses, and
    // the extreme mass ratio eta = 0.005 with counter-rotating spins (from 40 Hz: from 45 Hz it
    // would start inside the innermost stable orbit of its counter-rotating dynamics).
    const struct {
        double m1, m2, chi, fMin;
    } cases[] = {
        {30.0, 30.0, 0.0, 20.0}, {59.6984, 0.3016, -1.0, 40.0}, {59.6984, 0.3016, 0.0, 45.0}};
    for (const auto &c : cases) {
        Binary b;
        b.m1 = c.m1;
        b.m2 = c.m2;
        b.spin1z = b.spin2z = c.chi;
        b.fMin = c.fMin;
        const Mode22 m = generate(b);
        ASSERT_EQ(m.status, 0) << m.err;
        double fit = 0.0, tStar = 0.0;
        fits_of(b, &fit, &tStar);
        const Peak p = peak_of(m);
        EXPECT_NEAR(p.amplitude / fit, 1.0, 0.02) << c.m2 << " " << c.chi;
        EXPECT_NEAR(p.time, tStar, 1.0) << c.m2 << " " << c.chi;
    }
}

// Lines of a text file.
size_t line_count(const std::string &name)
{
    std::ifstream in(name);
    size_t n = 0;
    std::string line;
    while (std::getline(in, line))
        n++;
    return n;
}

// Cubic extrapolation to sample j from the four samples on one side (step -1 or +1).
double extrapolated(const std::vector<double> &v, size_t j, int side)
{
    auto at = [&](int k) { return v[(size_t)((long)j + side * k)]; };
    return 4 * at(1) - 6 * at(2) + 4 * at(3) - at(4);
}

TEST(Merger, StrainIsContinuousWhereTheFineStretchTakesOver)
{
    // The fine samples replace the coarse ones from output sample N - ceil(50 M / deltaT) on
    // (N coarse samples: the lines of the dynamics file). Across that join the amplitude and the
    // phase of h22 follow their cubic extrapolation from either side as closely as elsewhere.
    for (double e0 : {0.0, 0.3}) {
        Binary b;
        b.e0 = e0;
        b.jobtag = "merger_join_test";
        const Mode22 m = generate(b);
        ASSERT_EQ(m.status, 0) << m.err;
        const std::string file = "dynamic_v1_" + b.jobtag + ".txt";
        const size_t N = line_count(file);
        std::remove(file.c_str());
        const size_t join = N - (size_t)std::ceil(50 * m.Msec / m.deltaT);
        ASSERT_GT(join, 100u);
        std::vector<double> amp(m.h.size()), phase(m.h.size());
        for (size_t j = 0; j < m.h.size(); j++) {
            amp[j] = std::abs(m.h[j]);
            phase[j] = std::arg(m.h[j]);
            if (j > 0)
                phase[j] = phase[j - 1] + std::remainder(phase[j] - phase[j - 1], 2 * M_PI);
        }
        // Steps across the join: the first fine sample from the coarse side, the last coarse
        // sample from the fine side.
        const double ampStep =
            std::max(std::fabs(amp[join] / extrapolated(amp, join, -1) - 1),
                     std::fabs(amp[join - 1] / extrapolated(amp, join - 1, 1) - 1));
        const double phaseStep =
            std::max(std::fabs(phase[join] - extrapolated(phase, join, -1)),
                     std::fabs(phase[join - 1] - extrapolated(phase, join - 1, 1)));
        // The same measure on the inspiral before the join.
        double ampSmooth = 0.0, phaseSmooth = 0.0;
        for (size_t j = join - 60; j < join - 10; j++) {
            ampSmooth = std::max(ampSmooth, std::fabs(amp[j] / extrapolated(amp, j, -1) - 1));
            phaseSmooth = std::max(phaseSmooth, std::fabs(phase[j] - extrapolated(phase, j, -1)));
        }
        EXPECT_LT(ampStep, 1e-5) << "e0 " << e0;
        EXPECT_LT(phaseStep, 1e-4) << "e0 " << e0;
        EXPECT_LT(ampStep, 20 * ampSmooth + 1e-6) << "e0 " << e0;
        EXPECT_LT(phaseStep, 20 * phaseSmooth + 1e-5) << "e0 " << e0;
    }
}

// A waveform given as a success does not grow after its peak: past the loudest sample |h22|
// stays below it, and the peak itself within a factor 2 of the fitted peak amplitude. A refusal
// says why.
void expect_no_growth_or_clear_refusal(const Binary &b)
{
    const Mode22 m = generate(b);
    const std::string what = std::to_string(b.m1) + " + " + std::to_string(b.m2) + ", spins " +
                             std::to_string(b.spin1z) + " " + std::to_string(b.spin2z) + ", e0 " +
                             std::to_string(b.e0);
    if (m.status != 0) {
        EXPECT_NE(m.err.find("VARE Error -: "), std::string::npos) << what << ": " << m.err;
        return;
    }
    double fit = 0.0, tStar = 0.0;
    fits_of(b, &fit, &tStar);
    const Peak p = peak_of(m);
    EXPECT_LT(p.amplitude, 2 * fit) << what;
    // The ringdown decays: from 20 M after the peak on (the fundamental mode damps in about 12 M)
    // it stays below 0.8 of the peak; its last sample before the silence is 1e-3 of the peak.
    size_t end = m.h.size();
    while (end > p.index && std::abs(m.h[end - 1]) == 0.0)
        end--;
    ASSERT_GT(end, p.index + 1) << what;
    const double peakAmp = std::abs(m.h[p.index]);
    for (size_t j = p.index + 1; j < end; j++) {
        if ((double)(j - p.index) * m.deltaT > 20 * m.Msec) {
            ASSERT_LT(std::abs(m.h[j]), 0.8 * peakAmp) << what << " sample " << j;
        }
    }
    EXPECT_LT(std::abs(m.h[end - 1]), 1e-3 * peakAmp) << what;
}

TEST(Merger, GrowingRingdownsAreRefused)
{
    // The two requests that once gave a ringdown growing to 48,000 times the inspiral level and a
    // spike 230 times the level before the merger.
    Binary r1;
    r1.m1 = 195.89231654145684;
    r1.m2 = 98.41953827839532;
    r1.spin1z = 0.699890077494681;
    r1.spin2z = -0.307541;
    r1.fMin = 13.01405058;
    Binary r2;
    r2.m1 = 73.085775005;
    r2.m2 = 5.254006232484234;
    r2.spin1z = 0.7005790106809213;
    r2.spin2z = 0.0020541731832;
    r2.e0 = 0.425812;
    r2.fMin = 22.329441715579083;
    r2.sampleRate = 2048;
    expect_no_growth_or_clear_refusal(r1);
    expect_no_growth_or_clear_refusal(r2);
    // Both spins lie above the stated range of 0.6. The first rises to its merger with a dip of
    // 0.5 % (two maxima); the second, a high-spin orbit still eccentric, lingers below the
    // innermost stable angular momentum, where the NQC factor of the plunge acts, and its |h22|
    // collapses there: the amplitude check refuses both.
    for (const Binary &b : {r1, r2}) {
        const Mode22 m = generate(b);
        EXPECT_EQ(m.status, -1);
        EXPECT_NE(m.err.find("no waveform is given"), std::string::npos) << m.err;
    }
}

TEST(Merger, NoGrowthAfterThePeakOverASweep)
{
    // Heavy binaries (short runs) across mass ratio, spins and eccentricity.
    const struct {
        double m1, m2, s1, s2, e0, fMin;
    } cases[] = {
        {89.3, 27.4, 0.05, 0.10, 0.40, 15.1}, {63.9, 10.8, 0.63, -0.89, 0.39, 20.4},
        {122.1, 41.9, 0.55, 0.64, 0.0, 20.2}, {178.2, 64.3, 0.64, -0.29, 0.0, 28.7},
        {66.9, 23.3, 0.67, 0.0, 0.0, 13.4},   {180.0, 20.0, 0.6, 0.6, 0.3, 10.0},
        {100.0, 25.0, -0.9, -0.9, 0.2, 15.0}, {60.0, 60.0, 0.3, -0.6, 0.5, 12.0},
    };
    for (const auto &c : cases) {
        Binary b;
        b.m1 = c.m1;
        b.m2 = c.m2;
        b.spin1z = c.s1;
        b.spin2z = c.s2;
        b.e0 = c.e0;
        b.fMin = c.fMin;
        b.sampleRate = 4096;
        expect_no_growth_or_clear_refusal(b);
    }
}

TEST(Merger, StillEccentricSpinningBinaryReachesItsMerger)
{
    // The orbit still oscillates in the last orbits: the orbital frequency turns over at an
    // earlier periastron before it peaks at the merger, and |h22| has periastron maxima before
    // the merger's peak.
    Binary b;
    b.m1 = b.m2 = 45.0;
    b.spin1z = b.spin2z = 0.6;
    b.e0 = 0.25;
    b.fMin = 20.0;
    b.sampleRate = 4096;
    const Mode22 m = generate(b);
    ASSERT_EQ(m.status, 0) << m.err;
    double fit = 0.0, tStar = 0.0;
    fits_of(b, &fit, &tStar);
    const Peak p = peak_of(m);
    EXPECT_NEAR(p.amplitude / fit, 1.0, 0.3);
    EXPECT_LT(std::fabs(p.time), 15.0); // at the merger, which is time zero
    expect_no_growth_or_clear_refusal(b);
}

TEST(Merger, CounterRotatingOrbitThrownBackKeepsItsMerger)
{
    // After its merger the orbit of these counter-rotating spins is thrown outwards near the
    // horizon, where its orbital frequency climbs above the merger's peak once more: the merger
    // is still the first turnover.
    Binary b;
    b.m1 = 36.262;
    b.m2 = 23.638;
    b.spin1z = -0.812;
    b.spin2z = -0.630;
    b.fMin = 20.92;
    b.sampleRate = 2048;
    const Mode22 m = generate(b);
    ASSERT_EQ(m.status, 0) << m.err;
    double fit = 0.0, tStar = 0.0;
    fits_of(b, &fit, &tStar);
    const Peak p = peak_of(m);
    EXPECT_NEAR(p.amplitude / fit, 1.0, 0.04);
    EXPECT_NEAR(p.time, tStar, 2.0);
    expect_no_growth_or_clear_refusal(b);
}

} // namespace
