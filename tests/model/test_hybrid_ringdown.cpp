/*
 * Checks the ringdown attachment in three stages: spline values and rates of a signal at six comb
 * times, synthesis of damped modes from those records, and the full attachment that overwrites the
 * end of a signal. Reference signals are sums of damped modes with known amplitudes, so the
 * correct continuation is known at each sample. Times in the time and range vectors are in units
 * of M, while dt, the mode frequencies and the rates use seconds; msec converts between them. A
 * range holds comb start, attachment time and end of the usable data, in that order. Refused input
 * must return -1, and a refused attachment must leave its signals unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ZUD_ODEZEVA.h"
#include "core/owners.h"
#include "core/constants.h"

namespace {

using zv::COMPLEX16VectorOwner;
using zv::REAL8VectorOwner;
using zv::REAL8VectorSequenceOwner;

// The returned owner holds the library vector, so it has to outlive every call that is given its
// get() pointer. That is why the tests keep these in named variables.
REAL8VectorOwner make_vector(const std::vector<double> &v)
{
    REAL8VectorOwner out(VARECreateREAL8Vector((UINT4)v.size()));
    std::copy(v.begin(), v.end(), out->data);
    return out;
}

// Copies the samples out, so the result stays valid after the owning vector is released.
std::vector<double> to_std(const REAL8Vector *v) { return {v->data, v->data + v->length}; }

// A sum of damped complex exponentials h(t) = sum c_n exp(-(wI + i wR) t), t in seconds.
struct ModeSum {
    // freqs and amps are parallel: entry n of both describes one mode, and the loops below take
    // their length from freqs. Swapping the real and imaginary parts of a frequency builds the
    // exponent, so a positive wI means decay forward in time and growth backwards.
    std::vector<COMPLEX16> freqs; // wR + i wI
    std::vector<COMPLEX16> amps;
    COMPLEX16 at(double t) const
    {
        COMPLEX16 h(0.0, 0.0);
        for (size_t n = 0; n < freqs.size(); ++n)
            h += amps[n] * std::exp(-COMPLEX16(freqs[n].imag(), freqs[n].real()) * t);
        return h;
    }
    // The exact time derivative of at(): each mode is multiplied by its own exponent s. With
    // frequencies in radians per second the result is a rate per second, the unit the synthesis
    // expects.
    COMPLEX16 rate(double t) const
    {
        COMPLEX16 h(0.0, 0.0);
        for (size_t n = 0; n < freqs.size(); ++n) {
            const COMPLEX16 s = -COMPLEX16(freqs[n].imag(), freqs[n].real());
            h += amps[n] * s * std::exp(s * t);
        }
        return h;
    }
};

// Amplitudes that keep every mode of comparable size over the comb (the overtones grow fast
// backwards in time).
std::vector<COMPLEX16> comb_amplitudes(const std::vector<COMPLEX16> &freqs, double combSec)
{
    std::vector<COMPLEX16> amps;
    // Half of the growth across the comb is divided out, so a mode has the factor exp(+wI T / 2)
    // at the comb start and exp(-wI T / 2) at the attachment. For wI = 1.285 per M and T = 7.5 M
    // these are about 124 and 0.008; otherwise the comb start alone would carry a factor of about
    // 15000.
    for (size_t n = 0; n < freqs.size(); ++n)
        amps.push_back(COMPLEX16(0.4 - 0.03 * n, 0.1 + 0.05 * n) *
                       std::exp(-0.5 * freqs[n].imag() * combSec));
    return amps;
}

// The eight ringdown frequencies the attachment uses for this binary: seven (2,2) overtones and
// the pseudo-mode between the fundamental and the peak frequency of the effective spin.
std::vector<COMPLEX16> ringdown_frequencies(double m1, double m2, double s1z, double s2z)
{
    COMPLEX16VectorOwner f(VARECreateCOMPLEX16Vector(8));
    REAL8 spin1[3] = {0, 0, s1z}, spin2[3] = {0, 0, s2z};
    // These checks are EXPECT and not ASSERT because the fatal form can only be used in a function
    // that returns void.
    EXPECT_EQ(VARESimIMREOBGenerateQNMFreqV2_re(f.get(), m1, m2, spin1, spin2, 2, 2, 8), 0);
    REAL8 mf = 0, af = 0;
    EXPECT_EQ(VARESimIMREOBFinalMassSpin_re(&mf, &af, m1, m2, spin1, spin2), 0);
    const double eta = m1 * m2 / ((m1 + m2) * (m1 + m2));
    // The effective spin mixes the mean spin and the spin difference. For equal masses the
    // difference drops out: spins 0.6 and 0.2 with eta = 0.25 give 0.4 * 0.5 = 0.2.
    const double chi = (s1z + s2z) / 2.0 * (1.0 - 2.0 * eta) + (m1 - m2) * ((s1z - s2z) / 2.0) / (m1 + m2);
    const double msec = zv::SOLAR_MASS_S * (m1 + m2);
    const double wPeak = GetNRSpinPeakOmega(2, 2, eta, chi) / msec;
    // Replaces the eighth generated frequency. Its real part is the mean of the fundamental and
    // the peak frequency rescaled by the final mass, and it damps 10/3 times as fast as the
    // fundamental. The tests that reproduce a mode sum hold only while this matches the
    // attachment's own choice.
    f->data[7] = COMPLEX16((f->data[0].real() + wPeak / mf) / 2.0, 3.3333333333333335 * f->data[0].imag());
    return {f->data, f->data + 8};
}

// A fine-grid signal: sample k at time k dt / Msec (units of M).
struct FineSignal {
    // msec and dt start at zero and are filled in by mode_sum_signal, which derives them from
    // these default masses. The three tau values are in units of M, like time.
    double m1 = 10.0, m2 = 10.0, s1z = 0.0, s2z = 0.0;
    double msec = 0, dt = 0;
    std::vector<double> time, re, im;
    double tauStart = 0, tauAttach = 0, tauEnd = 0;
};

FineSignal mode_sum_signal(const ModeSum &h, double stepM, double tauStart, double tauAttach,
                           size_t n)
{
    FineSignal s;
    s.msec = zv::SOLAR_MASS_S * (s.m1 + s.m2);
    s.dt = stepM * s.msec;
    for (size_t k = 0; k < n; ++k) {
        const double tau = k * s.dt / s.msec;
        s.time.push_back(tau);
        // The mode sum has its time origin at the attachment, so samples before it are evaluated
        // at negative times, where the modes are larger.
        const COMPLEX16 v = h.at((tau - tauAttach) * s.msec);
        s.re.push_back(v.real());
        s.im.push_back(v.imag());
    }
    s.tauStart = tauStart;
    s.tauAttach = tauAttach;
    // By default the usable range covers the whole signal. Tests that pass fewer time samples have
    // to lower tauEnd to match.
    s.tauEnd = s.time.back();
    return s;
}

struct AttachResult {
    int rc;
    std::string err;
    std::vector<double> re, im;
};

AttachResult attach(const FineSignal &s, size_t timeSamples, int l = 2, int m = 2)
{
    // The call changes its signal vectors in place, so it is given copies and s remains the
    // reference to compare with. timeSamples must not exceed the length of s.time; the signals may
    // be longer, which leaves room for the ringdown.
    auto re = make_vector(s.re), im = make_vector(s.im);
    std::vector<double> t(s.time.begin(), s.time.begin() + timeSamples);
    auto time = make_vector(t);
    auto range = make_vector({s.tauStart, s.tauAttach, s.tauEnd});
    // Only one stderr capture can be active at a time, so it is closed right after the call,
    // before any check can leave the function.
    testing::internal::CaptureStderr();
    AttachResult r;
    r.rc = VARESimIMREOBHybridAttachRingdown(re.get(), im.get(), l, m, s.dt, s.m1, s.m2, 0, 0,
                                             s.s1z, 0, 0, s.s2z, time.get(), range.get());
    r.err = testing::internal::GetCapturedStderr();
    r.re = to_std(re.get());
    r.im = to_std(im.get());
    return r;
}

} // namespace

TEST(HybridDerivatives, SplineValuesAndRatesAtTheComb)
{
    const double m1 = 12.0, m2 = 8.0, msec = zv::SOLAR_MASS_S * 20.0, dt = 0.02 * msec;
    std::vector<double> t, w;
    for (int k = 0; k < 2000; ++k) {
        t.push_back(k * dt / msec);
        w.push_back(std::cos(0.3 * t.back() + 0.002 * t.back() * t.back()) *
                    std::exp(-0.01 * t.back()));
    }
    auto f = [](double x) { return std::cos(0.3 * x + 0.002 * x * x) * std::exp(-0.01 * x); };
    auto df = [](double x) {
        const double ph = 0.3 * x + 0.002 * x * x, e = std::exp(-0.01 * x);
        return e * (-std::sin(ph) * (0.3 + 0.004 * x) - 0.01 * std::cos(ph));
    };
    // Second derivative by the product and chain rules, where w is the instantaneous frequency and
    // 0.004 its constant slope.
    auto ddf = [](double x) {
        const double ph = 0.3 * x + 0.002 * x * x, e = std::exp(-0.01 * x), w = 0.3 + 0.004 * x;
        return e * (-std::cos(ph) * w * w - std::sin(ph) * 0.004 + 0.02 * std::sin(ph) * w +
                    0.0001 * std::cos(ph));
    };
    auto time = make_vector(t), wave = make_vector(w);
    // The comb runs from 20 to 27.5 in five steps of 1.5. The last entry, t[1500] = 30, ends the
    // usable data well before the last sample near 40.
    auto range = make_vector({20.0, 27.5, t[1500]});
    REAL8VectorOwner rv(VARECreateREAL8Vector(6)), dv(VARECreateREAL8Vector(6)),
        ddv(VARECreateREAL8Vector(6));
    ASSERT_EQ(VAREGenerateHybridWaveDerivatives(rv.get(), dv.get(), ddv.get(), time.get(),
                                                wave.get(), range.get(), dt, m1, m2),
              0);
    for (int k = 0; k < 6; ++k) {
        const double tau = 20.0 + 1.5 * k;
        EXPECT_NEAR(rv->data[k], f(tau), 1e-9);
        // Rates per second.
        EXPECT_NEAR(dv->data[k] * msec, df(tau), 1e-7);
        // Two factors of msec turn a second derivative per second squared into one per M squared.
        // The tolerance grows a hundredfold with each derivative, because differentiating a spline
        // loses accuracy.
        EXPECT_NEAR(ddv->data[k] * msec * msec, ddf(tau), 1e-5);
    }
}

TEST(HybridRingdown, SynthesisReturnsTheAmplitudesOfAModeSum)
{
    // Eight generic damped modes in units of the time scale Msec.
    const double msec = zv::SOLAR_MASS_S * 20.0;
    ModeSum h;
    for (int n = 0; n < 7; ++n)
        h.freqs.push_back(COMPLEX16(0.55 - 0.04 * n, 0.085 + 0.2 * n) / msec);
    h.freqs.push_back(COMPLEX16(0.45, 0.28) / msec);
    h.amps = comb_amplitudes(h.freqs, 7.5 * msec);

    const double tau0 = 22.5, tau5 = 30.0137; // the attachment between two samples
    const double dt = 0.05 * msec;
    REAL8VectorSequenceOwner rec1(VARECreateREAL8VectorSequence(3, 6)),
        rec2(VARECreateREAL8VectorSequence(3, 6));
    for (int k = 0; k < 6; ++k) {
        // The last comb point is set to tau5 itself, since the sum tau0 + 5 * step may miss it by
        // a rounding error and the record must end exactly at the attachment.
        const double tau = k == 5 ? tau5 : tau0 + k * (tau5 - tau0) / 5.0;
        const COMPLEX16 v = h.at((tau - tau5) * msec), d = h.rate((tau - tau5) * msec);
        // A record is three rows of six: values in 0 to 5, rates in 6 to 11, second derivatives in
        // 12 to 17. NaN in the last row would spread into the output if the synthesis ever read
        // it.
        rec1->data[k] = v.real();
        rec2->data[k] = v.imag();
        rec1->data[6 + k] = d.real();
        rec2->data[6 + k] = d.imag();
        rec1->data[12 + k] = rec2->data[12 + k] = NAN; // second derivatives are not used
    }
    COMPLEX16VectorOwner freqs(VARECreateCOMPLEX16Vector(8));
    std::copy(h.freqs.begin(), h.freqs.end(), freqs->data);
    auto range = make_vector({tau0, tau5, 100.0});
    REAL8VectorOwner rd1(VARECreateREAL8Vector(400)), rd2(VARECreateREAL8Vector(400));
    ASSERT_EQ(VARESimIMREOBHybridRingdownWave(rd1.get(), rd2.get(), rec1.get(), rec2.get(),
                                              freqs.get(), range.get(), dt, 10.0, 10.0),
              0);
    // Output sample 0 lies on the grid point at or before the attachment. Here 30.0137 / 0.05 =
    // 600.27 truncates to 600, that is 30.0, so the output starts 0.0137 M before tau5 and sample
    // j belongs to time j dt - tOff.
    const double tOff = (tau5 - std::trunc(tau5 / 0.05) * 0.05) * msec;
    const double scale = std::abs(h.at(0.0));
    for (int j = 0; j < 400; ++j) {
        const COMPLEX16 want = h.at(j * dt - tOff);
        EXPECT_NEAR(rd1->data[j], want.real(), 1e-9 * scale) << j;
        EXPECT_NEAR(rd2->data[j], want.imag(), 1e-9 * scale) << j;
    }
}

TEST(HybridRingdown, AttachmentOnASampleStartsTheRingdownThere)
{
    // A single slow mode, attached exactly on sample 600: the ringdown sample j lies j dt after
    // the attachment, with no offset of a whole step.
    const double msec = zv::SOLAR_MASS_S * 20.0;
    ModeSum h;
    for (int n = 0; n < 8; ++n)
        h.freqs.push_back(COMPLEX16(0.5 - 0.03 * n, 0.08 + 0.15 * n) / msec);
    h.amps = comb_amplitudes(h.freqs, 7.5 * msec);
    const double dt = 0.1 * msec;
    // Several indices are tried because tau5 = idx dt / msec rounds differently for each of them.
    for (int idx : {501, 505, 600, 777}) {
        const double tau5 = idx * dt / msec;
        const double tau0 = tau5 - 7.5;
        REAL8VectorSequenceOwner rec1(VARECreateREAL8VectorSequence(3, 6)),
            rec2(VARECreateREAL8VectorSequence(3, 6));
        for (int k = 0; k < 6; ++k) {
            const double tau = k == 5 ? tau5 : tau0 + k * 1.5;
            const COMPLEX16 v = h.at((tau - tau5) * msec), d = h.rate((tau - tau5) * msec);
            rec1->data[k] = v.real();
            rec2->data[k] = v.imag();
            rec1->data[6 + k] = d.real();
            rec2->data[6 + k] = d.imag();
            rec1->data[12 + k] = rec2->data[12 + k] = 0.0;
        }
        COMPLEX16VectorOwner freqs(VARECreateCOMPLEX16Vector(8));
        std::copy(h.freqs.begin(), h.freqs.end(), freqs->data);
        auto range = make_vector({tau0, tau5, tau5 + 100.0});
        REAL8VectorOwner rd1(VARECreateREAL8Vector(50)), rd2(VARECreateREAL8Vector(50));
        ASSERT_EQ(VARESimIMREOBHybridRingdownWave(rd1.get(), rd2.get(), rec1.get(), rec2.get(),
                                                  freqs.get(), range.get(), dt, 10.0, 10.0),
                  0);
        const double kept = std::trunc(tau5 * msec / dt);
        const double tOff = tau5 * msec - kept * dt;
        // Confirms that the truncation above found the sample itself. Had the quotient rounded to
        // just below idx, kept would be one less and tOff nearly a whole dt, and the expected
        // values below would describe a different start.
        EXPECT_LT(std::fabs(tOff), 1e-3 * dt) << idx;
        const double scale = std::abs(h.at(0.0));
        for (int j = 0; j < 50; ++j) {
            const COMPLEX16 want = h.at(j * dt - tOff);
            EXPECT_NEAR(rd1->data[j], want.real(), 1e-9 * scale) << idx << " " << j;
            EXPECT_NEAR(rd2->data[j], want.imag(), 1e-9 * scale) << idx << " " << j;
        }
    }
}

TEST(HybridRingdown, ContinuesAGenericSignalWithMatchingValueAndRate)
{
    // For any signal the ringdown starts from the signal's spline value and rate at the
    // attachment time.
    const double m1 = 10.0, m2 = 10.0, msec = zv::SOLAR_MASS_S * 20.0, dt = 0.01 * msec;
    std::vector<double> t, re, im;
    for (int k = 0; k < 4000; ++k) {
        const double x = k * dt / msec;
        t.push_back(x);
        const double amp = 0.1 + 0.3 * std::exp(-0.5 * (x - 25.0) * (x - 25.0) / 30.0);
        const double ph = 0.25 * x + 0.004 * x * x;
        re.push_back(amp * std::cos(ph));
        // The minus sign makes the signal amp * exp(-i ph), which turns in the same direction as
        // the ringdown modes exp(-i wR t).
        im.push_back(-amp * std::sin(ph));
    }
    auto time = make_vector(t), w1 = make_vector(re), w2 = make_vector(im);
    const double tau5 = 25.0;
    auto range = make_vector({tau5 - 7.5, tau5, t.back()});
    REAL8VectorSequenceOwner rec[2] = {REAL8VectorSequenceOwner(VARECreateREAL8VectorSequence(3, 6)),
                                       REAL8VectorSequenceOwner(VARECreateREAL8VectorSequence(3, 6))};
    const REAL8Vector *waves[2] = {w1.get(), w2.get()};
    for (int s = 0; s < 2; ++s) {
        REAL8VectorOwner v(VARECreateREAL8Vector(6)), d(VARECreateREAL8Vector(6)),
            dd(VARECreateREAL8Vector(6));
        ASSERT_EQ(VAREGenerateHybridWaveDerivatives(v.get(), d.get(), dd.get(), time.get(),
                                                    waves[s], range.get(), dt, m1, m2),
                  0);
        // Packs the three outputs into the row layout the synthesis reads. Index 5 is then the
        // value at the attachment and 6 + 5 the rate there, which the final checks use.
        for (int k = 0; k < 6; ++k) {
            rec[s]->data[k] = v->data[k];
            rec[s]->data[6 + k] = d->data[k];
            rec[s]->data[12 + k] = dd->data[k];
        }
    }
    const std::vector<COMPLEX16> f = ringdown_frequencies(m1, m2, 0.0, 0.0);
    COMPLEX16VectorOwner freqs(VARECreateCOMPLEX16Vector(8));
    std::copy(f.begin(), f.end(), freqs->data);
    REAL8VectorOwner rd1(VARECreateREAL8Vector(10)), rd2(VARECreateREAL8Vector(10));
    ASSERT_EQ(VARESimIMREOBHybridRingdownWave(rd1.get(), rd2.get(), rec[0].get(), rec[1].get(),
                                              freqs.get(), range.get(), dt, m1, m2),
              0);
    // tau5 = 2500 samples; the offset is (re-referred to) zero.
    const REAL8VectorSequence *r1 = rec[0].get(), *r2 = rec[1].get();
    EXPECT_NEAR(rd1->data[0], r1->data[5], 1e-9);
    EXPECT_NEAR(rd2->data[0], r2->data[5], 1e-9);
    // One-sided second-order rate at t = 0 against the matched rate.
    const double rate1 = (-3 * rd1->data[0] + 4 * rd1->data[1] - rd1->data[2]) / (2 * dt);
    const double rate2 = (-3 * rd2->data[0] + 4 * rd2->data[1] - rd2->data[2]) / (2 * dt);
    // Multiplying by msec compares rates per M, which are of order one or less. The absolute term
    // keeps the check meaningful when the rate itself is near zero and a purely relative bound
    // would be too strict.
    EXPECT_NEAR(rate1 * msec, r1->data[6 + 5] * msec, 1e-3 * std::fabs(r1->data[6 + 5] * msec) + 1e-5);
    EXPECT_NEAR(rate2 * msec, r2->data[6 + 5] * msec, 1e-3 * std::fabs(r2->data[6 + 5] * msec) + 1e-5);
}

TEST(HybridAttach, ReproducesASignalMadeOfTheRingdownModes)
{
    FineSignal proto;
    const std::vector<COMPLEX16> f = ringdown_frequencies(proto.m1, proto.m2, proto.s1z, proto.s2z);
    const double msec = zv::SOLAR_MASS_S * (proto.m1 + proto.m2);
    ModeSum h{f, comb_amplitudes(f, 7.5 * msec)};
    const double stepM = 0.01, dt = stepM * msec;
    // Between two samples, and on a sample whose time the remainder by the step rounds to a
    // whole step rather than zero.
    double onSample = 0.0;
    for (int idx = 1200; idx < 1300 && onSample == 0.0; ++idx) {
        const double tau = idx * dt / msec;
        if (msec * std::fmod(tau, dt / msec) > 0.5 * dt && std::trunc(tau * msec / dt) == idx)
            onSample = tau;
    }
    // If no index shows this rounding the test stops here, because the second pass would otherwise
    // attach at time zero.
    ASSERT_GT(onSample, 0.0);
    for (double tauAttach : {12.0037, onSample}) {
        SCOPED_TRACE("attachment at " + std::to_string(tauAttach));
        const double nrd = std::trunc(10.0 / f[0].imag() / dt);
        const size_t nFine = 1400; // time samples: the stretch before the ringdown
        // The signals extend past the time vector so that the ringdown fits and a tail remains.
        // The attachment index is at most 1299, so at least 1440 - 1299 = 141 samples are left to
        // be checked for zero.
        const size_t n = nFine + (size_t)nrd + 40;
        FineSignal s = mode_sum_signal(h, stepM, tauAttach - 7.5, tauAttach, n);
        // Brings the usable end back to the last time sample passed to the call, 13.99 M.
        s.tauEnd = s.time[nFine - 1];
        const AttachResult r = attach(s, nFine);
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const size_t attachIdx = (size_t)(tauAttach * msec / s.dt);
        // Untouched up to the attachment sample, the mode sum after it, zero after Nrd samples.
        for (size_t k = 0; k <= attachIdx; ++k) {
            ASSERT_EQ(r.re[k], s.re[k]) << k;
            ASSERT_EQ(r.im[k], s.im[k]) << k;
        }
        const double scale = std::abs(h.at(0.0));
        double worst = 0.0;
        // Starts at 1 because the attachment sample itself keeps its input value, as the loop
        // above has checked exactly. The bound is wider than in the synthesis tests since here the
        // rates are derived from samples and are not exact.
        for (size_t j = 1; j < (size_t)nrd; ++j) {
            const size_t k = attachIdx + j;
            worst = std::max({worst, std::fabs(r.re[k] - s.re[k]), std::fabs(r.im[k] - s.im[k])});
        }
        EXPECT_LT(worst, 1e-5 * scale);
        for (size_t k = attachIdx + (size_t)nrd; k < n; ++k) {
            ASSERT_EQ(r.re[k], 0.0) << k;
            ASSERT_EQ(r.im[k], 0.0) << k;
        }
    }
}

namespace {

// A short ringdown-mode signal for the error paths (coarse step of 0.5 M).
FineSignal small_signal(size_t n = 700)
{
    FineSignal proto;
    const double msec = zv::SOLAR_MASS_S * (proto.m1 + proto.m2);
    ModeSum h;
    h.freqs = {COMPLEX16(0.5, 0.08) / msec};
    h.amps = {COMPLEX16(0.3, 0.0)};
    // With a step of 0.5 M the comb starts at sample 20, the attachment is sample 35 and the
    // usable data end at sample 200, or 100 M. Callers therefore pass 201 time samples.
    FineSignal s = mode_sum_signal(h, 0.5, 10.0, 17.5, n);
    s.tauEnd = s.time[200];
    return s;
}

} // namespace

TEST(HybridAttach, CombRoomCheck)
{
    FineSignal s = small_signal();
    // Comb start four samples into the grid: refused, signals untouched.
    s.tauStart = 2.0;
    s.tauAttach = 9.5;
    AttachResult r = attach(s, 201);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.err, "More inspiral points needed for ringdown matching.\nError(128)");
    EXPECT_EQ(r.re, s.re);
    EXPECT_EQ(r.im, s.im);
    // Exactly five samples in (to the last bit): accepted.
    s.tauStart = 2.5;
    // In floating point 2.5 * msec / dt can come out just under 5, which would be refused. Moving
    // up by the smallest possible step finds the first start time that meets the limit.
    while (s.tauStart * s.msec / s.dt < 5.0)
        s.tauStart = std::nextafter(s.tauStart, 10.0);
    s.tauAttach = 10.0;
    r = attach(s, 201);
    EXPECT_EQ(r.rc, 0) << r.err;
    // Attachment fewer than two samples before the last usable one: refused.
    s.tauStart = 90.0;
    // The usable end is 100 M, so 0.75 M is 1.5 steps and is refused, while the 1.0 M used next is
    // exactly two steps and is accepted. The two calls pin the limit from both sides.
    s.tauAttach = s.tauEnd - 0.75;
    r = attach(s, 201);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.err, "More inspiral points needed for ringdown matching.\nError(128)");
    s.tauAttach = s.tauEnd - 1.0;
    r = attach(s, 201);
    EXPECT_EQ(r.rc, 0) << r.err;
}

TEST(HybridAttach, RefusesInconsistentInput)
{
    // Each case damages one aspect of a valid signal. The lambdas capture nothing, which lets them
    // convert to the plain function pointer stored here.
    struct Case {
        const char *what;
        void (*spoil)(FineSignal *s, size_t *timeSamples, int *l);
        const char *expect;
    };
    const Case cases[] = {
        {"signals of different lengths", [](FineSignal *s, size_t *, int *) { s->im.pop_back(); },
         "Error(129)"},
        {"unsupported mode", [](FineSignal *, size_t *, int *l) { *l = 7; }, "Error(1024)"},
        {"extremal spins: no finite peak frequency",
         [](FineSignal *s, size_t *, int *) { s->s1z = s->s2z = 1.0; }, "Error(1024)"},
        {"NaN attachment time",
         [](FineSignal *s, size_t *, int *) { s->tauAttach = NAN; }, "Error(22)"},
        {"comb after the attachment",
         [](FineSignal *s, size_t *, int *) { s->tauStart = 20.0; }, "Error(22)"},
        {"signals too short for the ringdown",
         [](FineSignal *s, size_t *, int *) {
             // The ringdown lasts about 234 samples from sample 35 on, so 230 samples cannot hold
             // it. They still cover the 201 time samples, so this case is refused for the missing
             // room alone.
             s->re.resize(230);
             s->im.resize(230);
         },
         "Error(128)"},
        {"time vector shorter than the usable range",
         [](FineSignal *, size_t *n, int *) { *n = 150; }, "Error!(128)Error(1024)"},
        {"time vector not increasing",
         [](FineSignal *s, size_t *, int *) { s->time[50] = s->time[49]; }, "Error!(22)Error(1024)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh signal per case keeps the damage of one from reaching the next.
        FineSignal s = small_signal();
        size_t timeSamples = 201;
        int l = 2;
        c.spoil(&s, &timeSamples, &l);
        const AttachResult r = attach(s, timeSamples, l);
        EXPECT_EQ(r.rc, -1);
        // Searches for a substring because a failure in an inner step can add its own message
        // ahead of the outer one, as in the last two cases.
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
        EXPECT_EQ(r.re, s.re);
        EXPECT_EQ(r.im, s.im);
    }
}

TEST(HybridRingdown, SynthesisRefusesBadRecordsAndSingularCombs)
{
    const double msec = zv::SOLAR_MASS_S * 20.0, dt = 0.1 * msec;
    COMPLEX16VectorOwner freqs(VARECreateCOMPLEX16Vector(8));
    for (int n = 0; n < 8; ++n)
        freqs->data[n] = COMPLEX16(0.5 - 0.03 * n, 0.08 + 0.15 * n) / msec;
    REAL8VectorSequenceOwner rec(VARECreateREAL8VectorSequence(3, 6)),
        rec2(VARECreateREAL8VectorSequence(2, 6));
    for (int i = 0; i < 18; ++i)
        rec->data[i] = 0.01 * i;
    for (int i = 0; i < 12; ++i)
        rec2->data[i] = 0.0;
    REAL8VectorOwner rd1(VARECreateREAL8Vector(20)), rd2(VARECreateREAL8Vector(20)),
        rd3(VARECreateREAL8Vector(19));
    auto range = make_vector({10.0, 17.5, 50.0});
    // Start and attachment coincide, so the six comb times are the same and the matching
    // conditions repeat each other. The equations for the amplitudes are then singular, which has
    // to be reported and not solved.
    auto flat = make_vector({17.5, 17.5, 50.0});
    COMPLEX16VectorOwner seven(VARECreateCOMPLEX16Vector(7));
    std::copy(freqs->data, freqs->data + 7, seven->data);

    // Holds plain pointers into the owners declared above, which must therefore outlive the table.
    // Each row replaces one valid argument by a wrong one.
    struct Case {
        const char *what;
        REAL8Vector *rd2;
        const REAL8VectorSequence *rec2;
        const COMPLEX16Vector *f;
        const REAL8Vector *range;
        const char *expect;
    };
    const Case cases[] = {
        {"two-row record", rd2.get(), rec2.get(), freqs.get(), range.get(), "Error(129)"},
        {"seven modes", rd2.get(), rec.get(), seven.get(), range.get(), "Error(129)"},
        {"ringdown vectors differ", rd3.get(), rec.get(), freqs.get(), range.get(), "Error(129)"},
        {"comb of zero length", rd2.get(), rec.get(), freqs.get(), flat.get(), "singular"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        const int rc = VARESimIMREOBHybridRingdownWave(rd1.get(), c.rd2, rec.get(), c.rec2, c.f,
                                                       c.range, dt, 10.0, 10.0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, -1);
        EXPECT_NE(err.find(c.expect), std::string::npos) << err;
    }
}

TEST(HybridDerivatives, RefusesTooFewSamplesAndCombsOutsideTheData)
{
    const double msec = zv::SOLAR_MASS_S * 20.0, dt = 0.5 * msec;
    std::vector<double> t, w;
    for (int k = 0; k < 100; ++k) {
        t.push_back(k * 0.5);
        w.push_back(std::sin(0.1 * k));
    }
    auto time = make_vector(t), wave = make_vector(w);
    REAL8VectorOwner v(VARECreateREAL8Vector(6)), d(VARECreateREAL8Vector(6)),
        dd(VARECreateREAL8Vector(6)), small(VARECreateREAL8Vector(5));
    struct Case {
        const char *what;
        std::vector<double> range;
        REAL8Vector *out;
        const char *expect;
    };
    // The samples run from 0 to 49.5 in steps of 0.5. An end of 0.5 leaves only samples 0 and 1,
    // an end of 50.0 is one step beyond the data, and the comb cases put one of its ends just
    // outside the usable stretch.
    const Case cases[] = {
        {"short output", {10.0, 17.5, 40.0}, small.get(), "Error!(129)"},
        {"two samples", {0.0, 0.4, 0.5}, v.get(), "Error!(128)"},
        {"range beyond the data", {10.0, 17.5, 50.0}, v.get(), "Error!(128)"},
        {"negative range", {10.0, 17.5, -1.0}, v.get(), "Error!(128)"},
        {"comb before the data", {-1.0, 17.5, 40.0}, v.get(), "Error!(128)"},
        {"comb after the usable range", {10.0, 41.0, 40.0}, v.get(), "Error!(128)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto range = make_vector(c.range);
        testing::internal::CaptureStderr();
        const int rc = VAREGenerateHybridWaveDerivatives(c.out, d.get(), dd.get(), time.get(),
                                                         wave.get(), range.get(), dt, 10.0, 10.0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, -1);
        EXPECT_NE(err.find(c.expect), std::string::npos) << err;
    }
}

TEST(HybridAttach, RingdownLastsTenDampingTimesOfTheFundamental)
{
    // 10 + 10 solar masses at 16384 Hz: Im(omega_0) is about 867 per second, so the ringdown
    // holds trunc(10 / 867 * 16384) = 188 samples before the signal is set to zero.
    const std::vector<COMPLEX16> f = ringdown_frequencies(10.0, 10.0, 0.0, 0.0);
    EXPECT_NEAR(f[0].imag(), 867.0, 2.0);
    const double msec = zv::SOLAR_MASS_S * 20.0;
    // Expresses one sampling interval in units of M, about 0.62, because mode_sum_signal
    // multiplies by msec again to get dt = 1/16384 s.
    const double stepM = 1.0 / 16384 / msec;
    ModeSum h{{f[0]}, {COMPLEX16(0.3, 0.1)}};
    FineSignal s = mode_sum_signal(h, stepM, 20.0, 27.5, 400);
    s.tauEnd = s.time[100];
    const AttachResult r = attach(s, 101);
    ASSERT_EQ(r.rc, 0) << r.err;
    const size_t attachIdx = (size_t)(27.5 * msec / s.dt);
    const size_t nrd = (size_t)(10.0 / f[0].imag() / s.dt);
    // The quotient is close to 189 before truncation, so a fundamental damping rate below about
    // 866.9 per second would already give 189. This makes it a tighter check than the tolerance of
    // 2 on the frequency.
    EXPECT_EQ(nrd, 188u);
    // The attachment falls on sample 44, so the last ringdown sample is 44 + 187 = 231 and the
    // zeros begin at 232. Checking both neighbours fixes the length exactly.
    EXPECT_NE(r.re[attachIdx + nrd - 1], 0.0);
    for (size_t k = attachIdx + nrd; k < r.re.size(); ++k) {
        ASSERT_EQ(r.re[k], 0.0) << k;
        ASSERT_EQ(r.im[k], 0.0) << k;
    }
}
