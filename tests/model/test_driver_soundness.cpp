// labels: physics
// Every waveform the driver writes is physically sound: along the inspiral |h22| keeps at least
// 0.2 of its largest value over the surrounding 1.5 orbits (a Newtonian orbit of e <= 0.5 does)
// and never exceeds the merger's peak; the merger has one maximum and the ringdown decays after it
// without rising again. Requests that cannot give such a waveform are refused with a message.
// The checks here are written afresh on the output samples, apart from the driver's own.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ZUD_ODEZEVA.h"
#include "model/driver/driver_stages.h"
#include "model/face_on_mode.h"

namespace {

constexpr double PI = 3.141592653589793;

// A binary of the tests: masses (solar masses), spins, e0, start (Hz) and sampling rate (Hz).
Binary binary(double m1, double m2, double spin1z, double spin2z, double e0, double fMin = 20.0,
              double sampleRate = 4096.0)
{
    Binary b;
    b.m1 = m1;
    b.m2 = m2;
    b.spin1z = spin1z;
    b.spin2z = spin2z;
    b.e0 = e0;
    b.fMin = fMin;
    b.sampleRate = sampleRate;
    return b;
}

// The fitted matching time t* before the orbital-frequency peak (M, negative).
double matching_time(const Binary &r)
{
    double eta = 0.0, a = 0.0;
    zv::nqc_calibration_point(r.m1 * MSUN_KG, r.m2 * MSUN_KG, r.spin1z, r.spin2z, &eta, &a);
    return -VARESimIMREOBGetNRSpinPeakDeltaT(2, 2, eta, a);
}

// What is wrong with a written waveform's amplitude, or "" when nothing is.
std::string amplitude_fault(const Mode22 &w, const Binary &r)
{
    size_t n = w.h.size();
    while (n > 0 && std::abs(w.h[n - 1]) == 0.0)
        n--;
    if (n < 10)
        return "too few samples";
    std::vector<double> amp(n), t(n), orbit(n);
    double unwrapped = 0.0;
    for (size_t j = 0; j < n; j++) {
        amp[j] = std::abs(w.h[j]);
        t[j] = (w.epoch + (double)j * w.deltaT) / w.Msec;
        // The orbital phase: half the mode's unwrapped phase, which turns clockwise (every rise
        // from one sample to the next is a wrap), made non-decreasing.
        if (j > 0) {
            double step = std::arg(w.h[j]) - std::arg(w.h[j - 1]);
            while (step > 0.0)
                step -= 2 * PI;
            unwrapped += step;
        }
        orbit[j] = std::fmax(j > 0 ? orbit[j - 1] : 0.0, -0.5 * unwrapped);
    }
    size_t peak = 0;
    for (size_t j = 0; j < n; j++)
        if (amp[j] > amp[peak])
            peak = j;
    char what[200];
    // The loudest sample is the merger's: within 40 M of the matching time.
    const double tStar = matching_time(r);
    if (std::fabs(t[peak] - tStar) > 40.0) {
        std::snprintf(what, sizeof what, "the loudest sample lies at %.1f M, %.1f M from t*",
                      t[peak], t[peak] - tStar);
        return what;
    }
    // The inspiral, up to 10 M before t* or the peak: no collapse against 1.5 orbits around.
    const double tEnd = std::fmin(tStar, t[peak]) - 10.0;
    size_t end = 0;
    while (end < n && t[end] < tEnd)
        end++;
    size_t lo = 0, hi = 0;
    for (size_t j = 0; j < end; j++) {
        while (orbit[lo] < orbit[j] - 1.5 * PI)
            lo++;
        while (hi < end && orbit[hi] <= orbit[j] + 1.5 * PI)
            hi++;
        double largest = 0.0;
        for (size_t k = lo; k < hi; k++)
            largest = std::fmax(largest, amp[k]);
        if (amp[j] < 0.2 * largest) {
            std::snprintf(what, sizeof what, "|h22| falls to %.3g of its largest value around at "
                                             "%.1f M",
                          amp[j] / largest, t[j]);
            return what;
        }
    }
    // The merger: a rise to one maximum over the 20 M before it, a decay after it.
    double highest = 0.0;
    for (size_t j = 0; j <= peak; j++) {
        if (t[j] < t[peak] - 20.0)
            continue;
        highest = std::fmax(highest, amp[j]);
        if (highest - amp[j] > 0.005 * amp[peak]) {
            std::snprintf(what, sizeof what, "a dip of %.3g of the peak at %.1f M before it",
                          (highest - amp[j]) / amp[peak], t[peak] - t[j]);
            return what;
        }
    }
    double lowest = amp[peak];
    for (size_t j = peak; j < n && amp[j] > 0.01 * amp[peak]; j++) {
        lowest = std::fmin(lowest, amp[j]);
        if (amp[j] - lowest > 0.005 * amp[peak]) {
            std::snprintf(what, sizeof what, "a rise of %.3g of the peak at %.1f M after it",
                          (amp[j] - lowest) / amp[peak], t[j] - t[peak]);
            return what;
        }
    }
    return "";
}

bool refused_clearly(const Mode22 &w)
{
    return w.status == -1 && w.err.find("no waveform is given") != std::string::npos;
}

std::string describe(const Binary &r)
{
    char s[160];
    std::snprintf(s, sizeof s, "--m1 %.6f --m2 %.6f --spin1z %.4f --spin2z %.4f --e0 %.4f", r.m1,
                  r.m2, r.spin1z, r.spin2z, r.e0);
    return s;
}

TEST(Soundness, ReproducersAreSoundOrRefused)
{
    // Requests that once wrote a collapsing or bursting eccentric inspiral, two merger peaks or a
    // notch in the ringdown, reported as success.
    const struct {
        const char *what;
        Binary r;
    } cases[] = {
        {"eccentric inspiral through zero twice per orbit", binary(48, 12, 0.6, 0.6, 0.3, 20, 8192)},
        {"inspiral burst above the merger", binary(53.333333, 6.666667, 0.65, 0.65, 0.4)},
        {"two merger maxima at equal spins 0.63", binary(30, 30, 0.63, 0.63, 0.0, 20, 8192)},
        {"two merger maxima at equal spins 0.65", binary(30, 30, 0.65, 0.65, 0.0, 20, 8192)},
        {"ringdown notch", binary(48, 12, 0.6, 0.3, 0.4, 20, 16384)},
        {"late peak at equal spins 0.6", binary(48, 12, 0.6, 0.6, 0.0, 20, 8192)},
    };
    for (const auto &c : cases) {
        const Mode22 w = generate(c.r);
        if (w.status == 0)
            EXPECT_EQ(amplitude_fault(w, c.r), "") << c.what;
        else
            EXPECT_TRUE(refused_clearly(w)) << c.what << ": " << w.err;
    }
}

TEST(Soundness, EccentricInspiralsNoLongerCollapse)
{
    // The NQC factor is a correction of the plunge; on these eccentric inspirals it once swung
    // |h22| through zero (1e-4 of the orbit's maximum) or above the merger (1.54 times the fit).
    // They now generate, and soundly.
    const Binary mended[] = {binary(48, 12, 0.6, 0.6, 0.3, 20, 8192),
                             binary(53.333333, 6.666667, 0.65, 0.65, 0.4)};
    for (const Binary &r : mended) {
        const Mode22 w = generate(r);
        ASSERT_EQ(w.status, 0) << describe(r) << ": " << w.err;
        EXPECT_EQ(amplitude_fault(w, r), "") << describe(r);
    }
}

TEST(Soundness, QuasiCircularRequestsKeepTheFactorAlongTheInspiral)
{
    // e0 = 0 applies the NQC factor everywhere, as before; an eccentric start applies it in the
    // plunge only. The tiny eccentricity differs from the circular start by the factor's
    // inspiral part alone, which is 1 to a part in 1e3 there: the same merger within 0.1 %.
    const Binary circular = binary(30, 25, 0.3, 0.2, 0.0, 25, 4096);
    Binary nearly = circular;
    nearly.e0 = 1e-9;
    const Mode22 a = generate(circular), b = generate(nearly);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    double peakA = 0.0, peakB = 0.0;
    for (const auto &x : a.h)
        peakA = std::fmax(peakA, std::abs(x));
    for (const auto &x : b.h)
        peakB = std::fmax(peakB, std::abs(x));
    EXPECT_NEAR(peakB / peakA, 1.0, 1e-3);
    EXPECT_NEAR(a.epoch, b.epoch, 0.5 * a.Msec);
}

// splitmix64: the same sequence on every machine and standard library.
struct Sequence {
    uint64_t state;
    double uniform(double lo, double hi)
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z = z ^ (z >> 31);
        return lo + (hi - lo) * (double)(z >> 11) * 0x1p-53;
    }
};

TEST(Soundness, EveryWrittenWaveformOfASweepIsSound)
{
    // 200 binaries of 60 Msun from 20 Hz: mass ratios 1-20, spins -0.9 to 0.6, e0 0 to 0.5.
    Sequence random{20261231};
    int written = 0, refused = 0;
    for (int i = 0; i < 200; i++) {
        const double q = random.uniform(1.0, 20.0);
        const double chi1 = random.uniform(-0.9, 0.6), chi2 = random.uniform(-0.9, 0.6);
        const Binary r = binary(60.0 * q / (1.0 + q), 60.0 / (1.0 + q), chi1, chi2,
                                random.uniform(0.0, 0.5));
        const Mode22 w = generate(r);
        if (w.status != 0) {
            refused++;
            EXPECT_TRUE(refused_clearly(w)) << describe(r) << ": " << w.err;
            continue;
        }
        written++;
        EXPECT_EQ(amplitude_fault(w, r), "") << describe(r);
    }
    // Inside the stated range nearly every request generates (one in 200 here: a mass ratio of 19,
    // e0 = 0.38, whose merger rises with a dip of 0.5 %).
    EXPECT_LE(refused, 2);
    EXPECT_GE(written, 198);
}

// ---- the driver's judge on synthetic modes ---------------------------------------------------

// A mode of n samples turning clockwise by dphi per sample with amplitude amp(j).
template <class F> std::vector<std::complex<double>> synthetic(size_t n, double dphi, F amp)
{
    std::vector<std::complex<double>> h(n);
    for (size_t j = 0; j < n; j++)
        h[j] = std::polar(amp(j), -dphi * (double)j);
    return h;
}

zv::AmplitudeVerdict judge(const std::vector<std::complex<double>> &h, UINT4 mergerStart)
{
    std::vector<double> re(h.size()), im(h.size());
    for (size_t j = 0; j < h.size(); j++) {
        re[j] = h[j].real();
        im[j] = h[j].imag();
    }
    zv::AmplitudeVerdict v;
    EXPECT_EQ(zv::judge_mode_amplitude(re.data(), im.data(), (UINT4)h.size(), mergerStart, 60, &v),
              0);
    return v;
}

TEST(Soundness, JudgeTellsEachFault)
{
    // 40 orbits of 200 samples (the mode turns twice per orbit), the merger from sample 8000: a
    // rise to the peak at 8100 and an exponential decay.
    const size_t n = 8400, start = 8000, peakAt = 8100;
    const double dphi = 2 * PI / 100.0;
    auto merger = [&](size_t j) {
        return j <= peakAt ? 1.0 + 2.0 * (double)(j - start) / (peakAt - start)
                           : 3.0 * std::exp(-((double)j - peakAt) / 20.0);
    };
    // An eccentric modulation down to 0.3 of the orbit's largest value: sound.
    auto eccentric = [&](size_t j) {
        return j < start ? 0.65 + 0.35 * std::cos(2 * PI * (double)j / 200.0) : merger(j);
    };
    zv::AmplitudeVerdict v = judge(synthetic(n, dphi, eccentric), start);
    EXPECT_EQ(v.fault, zv::AmplitudeFault::none);
    EXPECT_EQ(v.peak, peakAt);
    // Through 0.05 once per orbit: a collapse.
    auto collapsing = [&](size_t j) {
        return j < start ? 0.525 + 0.475 * std::cos(2 * PI * (double)j / 200.0) : merger(j);
    };
    v = judge(synthetic(n, dphi, collapsing), start);
    EXPECT_EQ(v.fault, zv::AmplitudeFault::collapse);
    EXPECT_NEAR(v.ratio, 0.05, 0.01);
    // One inspiral sample above the merger's peak: a burst.
    auto bursting = [&](size_t j) { return j == 5000 ? 3.5 : eccentric(j); };
    v = judge(synthetic(n, dphi, bursting), start);
    EXPECT_EQ(v.fault, zv::AmplitudeFault::burst);
    EXPECT_EQ(v.index, 5000u);
    // A 2 % dip on the way up: two maxima.
    auto twoPeaks = [&](size_t j) { return j >= 8050 && j < 8060 ? 0.98 * merger(8049) : eccentric(j); };
    v = judge(synthetic(n, dphi, twoPeaks), start);
    EXPECT_EQ(v.fault, zv::AmplitudeFault::second_peak);
    // A rise after the peak: a notch in the ringdown.
    auto notch = [&](size_t j) { return j >= 8130 && j < 8140 ? 3.0 * std::exp(-1.0) : eccentric(j); };
    v = judge(synthetic(n, dphi, notch), start);
    EXPECT_EQ(v.fault, zv::AmplitudeFault::notch);
    // A rounding-level wiggle in the decay is no notch.
    auto wiggle = [&](size_t j) { return eccentric(j) * (j > peakAt ? 1.0 + 1e-6 * (double)(j % 2) : 1.0); };
    v = judge(synthetic(n, dphi, wiggle), start);
    EXPECT_EQ(v.fault, zv::AmplitudeFault::none);
}

} // namespace
