// The waveform driver's bookkeeping on synthetic data, its rates against the equations of
// motion, and the requests it must refuse, with the caller's slots left untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ZUD_ODEZEVA.h"
#include "model/driver/driver_stages.h"
#include "model/test_inspiral_setup.h"
#include "core/constants.h"

namespace {

TEST(DriverFineRate, StepBackAndResampleFactor)
{
    struct Case {
        double mtot, deltaT;
        double stepBack;
        unsigned factor;
    };
    const Case cases[] = {
        {11.4, 1.0 / 4096, 12, 256},   // resampleEstimate about 217
        {1000.0, 1.0 / 4096, 1009, 4}, // resampleEstimate about 2.48
        {20.0, 1.0 / 16384, 81, 32},
        // Output step already finer than M/50: no resampling.
        {1e5, 1.0 / 4096, std::ceil(50 * zv::SOLAR_MASS_S * 1e5 * 4096), 1},
    };
    for (const Case &c : cases) {
        zv::FineRateSetup s{};
        ASSERT_EQ(zv::fine_rate_setup(zv::SOLAR_MASS_S * c.mtot, c.deltaT, &s), 0);
        EXPECT_EQ(s.stepBackCount, c.stepBack) << c.mtot;
        EXPECT_EQ(s.resampleFactor, c.factor) << c.mtot;
        EXPECT_EQ(s.fineStep, c.deltaT / c.factor);
        // When resampling, the smallest power of two that brings the step to at most M/50.
        if (c.factor > 1) {
            const double limit = zv::SOLAR_MASS_S * c.mtot / 50;
            EXPECT_LE(s.fineStep, limit * (1 + 1e-12));
            EXPECT_GT(2 * s.fineStep, limit);
        }
    }
    zv::FineRateSetup s{};
    testing::internal::CaptureStderr();
    EXPECT_EQ(zv::fine_rate_setup(zv::SOLAR_MASS_S * 1e-6, 10.0, &s), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("VARE Error"), std::string::npos);
}

// A smooth frequency that peaks at t0, sampled on [0, tEnd] at step dt.
struct Samples {
    std::vector<double> t, omega;
    unsigned p = 0; // first sample at which the frequency stops growing
};

Samples peaked_frequency(double t0, double tEnd, double dt)
{
    Samples s;
    double prev = 0;
    const unsigned n = (unsigned)std::lround(tEnd / dt) + 1;
    for (unsigned i = 0; i < n; i++) {
        const double t = i * dt;
        const double om = 0.3 - 0.01 * (t - t0) * (t - t0) + 0.001 * std::pow(t - t0, 3);
        if (prev >= om && s.p == 0)
            s.p = i;
        prev = om;
        s.t.push_back(t);
        s.omega.push_back(om);
    }
    return s;
}

TEST(DriverPeakSearch, FindsTheTurningPointOfTheFrequency)
{
    // The bracket is [t[p-1], t[p]] (or [t[p], t[p+1]] while the spline still grows at t[p]).
    // When the samples straddle the peak so that the frequency still grew up to t[p-1] (the
    // peaks at 2.05 and 1.77 on a 0.1 grid), the spline already falls at t[p-1] and the search
    // moves one interval to the left: every case finds the spline's turning point.
    struct Case {
        double t0;
        bool straddled; // the turn lies before t[p-1]
    };
    const Case cases[] = {{1.2345, false}, {0.31, false}, {2.05, true}, {1.77, true}};
    for (const Case &c : cases) {
        const Samples s = peaked_frequency(c.t0, 3.0, 0.1);
        ASSERT_GT(s.p, 1u);
        double peak = 0;
        ASSERT_EQ(zv::orbital_frequency_peak(s.t.data(), s.omega.data(), (unsigned)s.t.size(), s.p,
                                             &peak),
                  0);
        // The spline of a cubic sampled at 0.1 has its turn within 1e-3 of the cubic's.
        EXPECT_NEAR(peak, c.t0, 1e-3) << c.t0;
        EXPECT_EQ(peak < s.t[s.p - 1], c.straddled) << c.t0;
        EXPECT_GE(peak, s.t[s.p - 2]);
        EXPECT_LE(peak, s.t[s.p]);
    }
}

TEST(DriverPeakSearch, ATurnPastARisingSplineIsFoundFurtherRight)
{
    // Samples that dip at t[p] (so that p marks a drop) while the spline rises at t[p] and
    // t[p+1]: the search looks right of p and moves on to the turn at t = 1.5.
    std::vector<double> t, om;
    for (int i = 0; i <= 30; i++) {
        t.push_back(0.1 * i);
        om.push_back(1.0 - (t.back() - 1.5) * (t.back() - 1.5));
    }
    om[10] = om[9] - 1e-3; // the drop that sets p = 10
    unsigned p = 10;
    double peak = 0;
    ASSERT_EQ(zv::orbital_frequency_peak(t.data(), om.data(), (unsigned)t.size(), p, &peak), 0);
    EXPECT_NEAR(peak, 1.5, 2e-2);
}

TEST(DriverPeakSearch, RefusesAFrequencyThatDoesNotTurnOver)
{
    // Growing over the whole run: p stays 0.
    const Samples growing = peaked_frequency(10.0, 3.0, 0.1);
    ASSERT_EQ(growing.p, 0u);
    // Turn reported at the last sample while the spline still grows there: the bracket would
    // need a sample beyond the data.
    Samples late = peaked_frequency(10.0, 3.0, 0.1);
    late.p = (unsigned)late.omega.size() - 1;
    const double sentinel = -123.0;
    struct Case {
        const Samples *s;
        unsigned n;
    };
    const Case cases[] = {{&growing, (unsigned)growing.t.size()}, {&late, (unsigned)late.t.size()},
                          {&growing, 2u}};
    for (const Case &c : cases) {
        double peak = sentinel;
        testing::internal::CaptureStderr();
        EXPECT_EQ(zv::orbital_frequency_peak(c.s->t.data(), c.s->omega.data(), c.n, c.s->p, &peak),
                  -1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("does not turn over"),
                  std::string::npos);
        EXPECT_EQ(peak, sentinel);
    }
}

TEST(DriverPeakSearch, TurnAtTheLastSampleWithAFallingSplineIsBracketedFromTheLeft)
{
    const Samples s = peaked_frequency(2.94, 3.0, 0.1);
    ASSERT_EQ(s.p, s.t.size() - 1);
    double peak = 0;
    ASSERT_EQ(zv::orbital_frequency_peak(s.t.data(), s.omega.data(), (unsigned)s.t.size(), s.p,
                                         &peak),
              0);
    EXPECT_GE(peak, s.t[s.p - 1]);
    EXPECT_LE(peak, s.t[s.p]);
    EXPECT_NEAR(peak, 2.94, 0.02); // natural spline end: zero curvature
}

TEST(DriverAttachment, AmplitudePeakOrFittedTime)
{
    const double fineStep = 1e-4, Msec = 1e-3; // 0.1 M per sample
    const double peakTime = 20.0, nrPeakDelta = 2.5;
    struct Case {
        std::vector<int> maxima; // samples of the local maxima of q; empty: q grows throughout
        std::vector<double> heights;
        double expected;
    };
    const Case cases[] = {
        {{150}, {100}, 15.0},                   // maximum at 15 M, before the fitted time 17.5 M
        {{190}, {100}, peakTime - nrPeakDelta}, // maximum after the fitted time: the fit wins
        {{0}, {100}, peakTime},                 // drop right after the first sample
        {{}, {}, peakTime - nrPeakDelta},       // no maximum at all
        // A periastron passage at 12 M, then the merger's higher peak at 16 M.
        {{120, 160}, {90, 100}, 16.0},
        // A lower second maximum: the first is the merger's peak.
        {{120, 160}, {100, 90}, 12.0},
        // A maximum at 2 M leaves no room for the comb before it; the next one is taken.
        {{20, 150}, {100, 90}, 15.0},
        // ... and when there is none, the fitted time.
        {{20}, {100}, peakTime - nrPeakDelta},
    };
    for (const Case &c : cases) {
        zv::AttachmentSearch search(nrPeakDelta);
        for (unsigned i = 0; i < 300; i++) {
            double q = 1.0 + i;
            if (!c.maxima.empty()) {
                // Tents of slope 1 around each maximum, the higher tent where they overlap.
                q = -1e9;
                for (size_t k = 0; k < c.maxima.size(); k++)
                    q = std::max(q, c.heights[k] - 0.1 * std::fabs((double)i - c.maxima[k]));
            }
            search.sample(i, q, fineStep, Msec, peakTime);
        }
        EXPECT_NEAR(search.attachment_time(peakTime), c.expected, 1e-12)
            << (c.maxima.empty() ? -1 : c.maxima[0]);
    }
}

TEST(DriverComb, RangeAndWarning)
{
    struct Case {
        double tAttach;
        double start;
        bool warns;
    };
    const Case cases[] = {{10.0, 2.5, false}, {7.5, 0.0, false}, {5.0, 0.0, true}};
    for (const Case &c : cases) {
        double range[3] = {-1, -1, -1};
        testing::internal::CaptureStderr();
        zv::ringdown_comb(c.tAttach, 42.0, range);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(range[0], c.start);
        EXPECT_EQ(range[1], c.tAttach);
        EXPECT_EQ(range[2], 42.0);
        EXPECT_EQ(err == "The comb size looks to be too big!!!\n", c.warns) << err;
        EXPECT_EQ(err.empty(), !c.warns);
    }
}

TEST(DriverComb, RoomForTheRingdownMatching)
{
    const double Msec = 1.0, dt = 0.125; // 8 samples per M, every time below exact
    struct Case {
        double start, attach, end;
        int fits;
    };
    const Case cases[] = {
        {0.625, 8.0, 10.0, 1}, // comb start exactly 5 samples in
        {0.5, 8.0, 10.0, 0},   // 4 samples in
        {0.0, 5.0, 10.0, 0},   // comb longer than the stretch before the attachment
        {2.5, 9.75, 10.0, 1},  // exactly two samples after the attachment
        {2.5, 9.875, 10.0, 0}, // one sample after it
        {2.5, 12.0, 10.0, 0},  // attachment beyond the data
    };
    for (const Case &c : cases) {
        const double range[3] = {c.start, c.attach, c.end};
        EXPECT_EQ(zv::comb_fits_fine_data(range, Msec, dt), c.fits) << c.start << " " << c.attach;
    }
}

TEST(DriverDynamicsFile, NameFitsIn255Characters)
{
    char name[256];
    ASSERT_EQ(zv::dynamics_file_name("run7", name, stderr), 0);
    EXPECT_STREQ(name, "dynamic_v1_run7.txt");
    const std::string longest(255 - 15, 'x');
    ASSERT_EQ(zv::dynamics_file_name(longest.c_str(), name, stderr), 0);
    EXPECT_EQ(std::string(name).size(), 255u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(zv::dynamics_file_name((longest + "y").c_str(), name, stderr), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("255"), std::string::npos);
}

// The rates the eccentric correction uses are those of the equations of motion, to the bit, from
// the early inspiral to inside the light ring, with and without spins.
TEST(DriverOrbitalRates, MatchTheEquationsOfMotion)
{
    struct Case {
        double m1, m2, chi1, chi2;
    };
    const Case binaries[] = {
        {10.0, 1.4, 0.0, 0.0}, {10.0, 10.0, 0.5, -0.3}, {20.0, 2.0, -0.9, -0.9}};
    for (const Case &b : binaries) {
        zvtest::InspiralBinary binary(b.m1, b.m2, b.chi1, b.chi2);
        for (double r : {30.0, 12.0, 6.0, 4.0, 2.5}) {
            for (double pr : {0.0, -0.01, -0.3}) {
                const double values[4] = {r, 1.2345, pr, 1.05 * std::sqrt(r)};
                double dvalues[4] = {0, 0, 0, 0};
                testing::internal::CaptureStderr();
                VARESpinAlignedHcapDerivative(0.0, values, dvalues, &binary.params);
                double rDot = -1, phiDot = -1;
                zv::orbital_rates(values, &binary.params, &rDot, &phiDot);
                testing::internal::GetCapturedStderr();
                EXPECT_EQ(std::memcmp(&rDot, &dvalues[0], sizeof rDot), 0) << r << " " << pr;
                EXPECT_EQ(std::memcmp(&phiDot, &dvalues[1], sizeof phiDot), 0) << r << " " << pr;
            }
        }
    }
}

// Refused requests, early or after the integrations, leave the caller's slots as they were.
TEST(DriverRefusals, SlotsUntouched)
{
    const std::string tooLong(250, 'x');
    struct Case {
        const char *what;
        double deltaT, m1, m2, fMin;
        const char *jobtag;
        const char *message;
        double spin1 = 0.0, e0 = 0.0, spin2 = 0.0;
    };
    const Case cases[] = {
        // 10 + 1.4 rings down near 1.3 kHz: 1024 Hz sampling cannot carry it.
        {"nyquist", 1.0 / 1024, 10.0, 1.4, 40.0, "None", "Ringdown frequency > Nyquist frequency"},
        {"dynamics name", 1.0 / 4096, 10.0, 1.4, 40.0, tooLong.c_str(), "255"},
        {"zero step", 0.0, 10.0, 1.4, 40.0, "None", "positive and finite"},
        {"nan mass", 1.0 / 4096, std::nan(""), 1.4, 40.0, "None", "positive and finite"},
        {"negative mass", 1.0 / 4096, 10.0, -1.4, 40.0, "None", "positive and finite"},
        // 100 + 100 from 30 Hz starts a few M outside the plunge: the whole inspiral is shorter
        // than the 50 M that the fine step would redo (807 samples at 16384 Hz).
        {"short inspiral", 1.0 / 16384, 100.0, 100.0, 30.0, "None", "fewer than the 807"},
        // A high-spin orbit still eccentric below the innermost stable angular momentum, where
        // the NQC factor of the plunge swings its |h22| through zero: refused after the whole run.
        {"collapsing inspiral", 1.0 / 2048, 73.085775005, 5.254006232484234, 22.329441715579083,
         "None", "a collapse", 0.7005790106809213, 0.425812, 0.0020541731832},
    };
    for (const Case &c : cases) {
        REAL8TimeSeries *sentinelPlus = reinterpret_cast<REAL8TimeSeries *>(0x1);
        REAL8TimeSeries *sentinelCross = reinterpret_cast<REAL8TimeSeries *>(0x2);
        REAL8TimeSeries *hp = sentinelPlus, *hc = sentinelCross;
        testing::internal::CaptureStderr();
        const INT4 status = VARESimZIVERER(&hp, &hc, 0.0, c.deltaT, c.m1 * zv::SOLAR_MASS_KG,
                                           c.m2 * zv::SOLAR_MASS_KG, c.fMin, c.e0,
                                           100 * zv::MEGAPARSEC_M, 0.0, c.spin1, c.spin2, c.jobtag);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, -1) << c.what;
        EXPECT_EQ(hp, sentinelPlus) << c.what;
        EXPECT_EQ(hc, sentinelCross) << c.what;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(VARESimZIVERER(nullptr, nullptr, 0.0, 1.0 / 4096, 10 * zv::SOLAR_MASS_KG,
                             1.4 * zv::SOLAR_MASS_KG, 40.0, 0.0, 100 * zv::MEGAPARSEC_M, 0.0, 0.0,
                             0.0, "None"),
              -1);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}

} // namespace

TEST(DriverPeak, MergerTurnoverAfterAnEarlierPeriastron)
{
    // Samples of the orbital frequency: a periastron turnover at sample 3, the merger's peak at
    // sample 8 (higher), then the plunge's fall, r falling throughout.
    const double eccentric[] = {0.10, 0.11, 0.12, 0.125, 0.124, 0.13, 0.15, 0.18, 0.20, 0.17, 0.1};
    const double falling[] = {6.0, 5.8, 5.6, 5.4, 5.2, 5.0, 4.6, 4.0, 3.2, 2.4, 1.9};
    EXPECT_EQ(zv::merger_turnover_index(eccentric, falling, 11, 4), 9u);
    // The same frequency where r turns outwards after the later maximum (an orbit thrown back
    // near the horizon): the first turnover stays.
    const double bouncing[] = {6.0, 5.8, 5.6, 5.4, 5.2, 5.0, 4.6, 4.0, 3.2, 3.3, 3.6};
    EXPECT_EQ(zv::merger_turnover_index(eccentric, bouncing, 11, 4), 4u);
    // Quasi-circular: the first turnover is the highest sample; it stays.
    const double circular[] = {0.10, 0.11, 0.13, 0.16, 0.20, 0.19, 0.15, 0.10};
    EXPECT_EQ(zv::merger_turnover_index(circular, falling, 8, 5), 5u);
    // The frequency rises again to the end of the run: its peak lies beyond, the turnover stays.
    const double unfinished[] = {0.10, 0.12, 0.11, 0.13, 0.15, 0.18};
    EXPECT_EQ(zv::merger_turnover_index(unfinished, falling, 6, 2), 2u);
    // No turnover at all.
    EXPECT_EQ(zv::merger_turnover_index(unfinished + 2, falling, 4, 0), 0u);
    // A later local maximum lower than the first turnover does not move it.
    const double lower[] = {0.10, 0.20, 0.15, 0.18, 0.12};
    EXPECT_EQ(zv::merger_turnover_index(lower, falling, 5, 2), 2u);
}

TEST(DriverPeak, PlungeEndsWhereRStopsFallingNearTheHorizon)
{
    // Kerr horizon 1 + sqrt(1 - a^2): 2 for a = 0, 1.8678 for a = 0.497.
    EXPECT_TRUE(zv::plunge_has_ended(1.86186, 0.0, 0.497));    // creeping at the horizon
    EXPECT_TRUE(zv::plunge_has_ended(2.3, 1e-3, 0.497));       // thrown back
    EXPECT_FALSE(zv::plunge_has_ended(1.86186, -1e-6, 0.497)); // still falling
    EXPECT_FALSE(zv::plunge_has_ended(2.4, 0.0, 0.497));       // a turning point further out
    EXPECT_TRUE(zv::plunge_has_ended(2.45, 0.0, 0.0));
    EXPECT_FALSE(zv::plunge_has_ended(2.55, 0.0, 0.0));
}

TEST(DriverRingdown, GrowingOrTooLoudRingdownsAreNotSound)
{
    // A mode of amplitude 1 up to the attachment at sample 100, then a ringdown.
    const unsigned n = 400;
    std::vector<double> re(n), im(n, 0.0);
    auto with_ringdown = [&](double rise, double decay) {
        for (unsigned j = 0; j < n; j++) {
            const double t = j > 100 ? (double)(j - 100) : 0.0;
            re[j] = j <= 100 ? 1.0 : (1.0 + rise * t * std::exp(-t / 10.0)) * std::exp(-t / decay);
        }
    };
    testing::internal::CaptureStderr();
    with_ringdown(0.0, 20.0); // decays
    EXPECT_TRUE(zv::ringdown_is_bounded(re.data(), im.data(), n, 100.3, 1.0));
    with_ringdown(0.05, 1e9); // rises by 18 % first, as when attached before the peak
    EXPECT_TRUE(zv::ringdown_is_bounded(re.data(), im.data(), n, 100.3, 1.0));
    with_ringdown(1.0, 1e9); // grows to 4.7 times the attachment value
    EXPECT_FALSE(zv::ringdown_is_bounded(re.data(), im.data(), n, 100.3, 1.0));
    with_ringdown(0.0, 20.0);
    EXPECT_FALSE(zv::ringdown_is_bounded(re.data(), im.data(), n, 100.3, 0.4)); // 2.5 x the fit
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the ringdown grows after the attachment"), std::string::npos) << err;
    EXPECT_NE(err.find("times the fitted peak amplitude"), std::string::npos) << err;
}
