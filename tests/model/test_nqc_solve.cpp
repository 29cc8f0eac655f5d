#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ZUD_ODEZEVA.h"
#include "core/owners.h"

namespace {

using zv::REAL8VectorOwner;

REAL8VectorOwner make_vector(const std::vector<double> &v)
{
    REAL8VectorOwner out(VARECreateREAL8Vector((UINT4)v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        out->data[i] = v[i];
    return out;
}

// A plunge-like stretch: r falls from 6 M, p_r grows in magnitude, omega is Keplerian. On it a
// phase (and amplitude) is built so that, with chosen NQC coefficients, the corrected mode has
// exactly the fitted frequency (and amplitude) behaviour at the matching time. The solves must
// return the chosen coefficients.
struct Stretch {
    double deltaT = 0.1;
    double timePeak = 30.0;
    std::vector<double> t, r, pr, omega, amp, phase;
    std::vector<double> p1, p2, pNS, q1, q2, q3, qNS;
};

Stretch make_stretch(double eta, double a, double b3, double b4, size_t n = 400)
{
    Stretch s;
    NqcCoeffs tab;
    EXPECT_EQ(VARESimIMRGetEOBCalibratedSpinNQC(&tab, 2, 2, eta, a), 0);
    for (size_t i = 0; i < n; ++i) {
        const double t = i * s.deltaT;
        const double r = 6.0 - 0.09 * t;
        const double pr = -0.02 - 0.004 * t - 0.0001 * t * t;
        const double om = 1.0 / (r * std::sqrt(r)) * (1.0 + 0.001 * t);
        const double rOm = r * om;
        const double q = pr * pr / (rOm * rOm);
        const double p = pr / rOm;
        const double p3 = pr * pr * p;
        s.t.push_back(t);
        s.r.push_back(r);
        s.pr.push_back(pr);
        s.omega.push_back(om);
        s.q1.push_back(q / (r * std::sqrt(r)));
        s.q2.push_back(q / (r * r));
        s.q3.push_back(q / (r * r * std::sqrt(r)));
        s.qNS.push_back(tab.a1 * q + tab.a2 * q / r + tab.a3 * q / (r * std::sqrt(r)));
        s.p1.push_back(p3 / std::sqrt(r));
        s.p2.push_back(p3 / r);
        s.pNS.push_back(tab.b1 * p + tab.b2 * p3);
    }
    const double tm = s.timePeak - VARESimIMREOBGetNRSpinPeakDeltaT(2, 2, eta, a);
    const double w = GetNRSpinPeakOmega(2, 2, eta, a);
    const double wd = GetNRSpinPeakOmegaDot(2, 2, eta, a);
    for (size_t i = 0; i < n; ++i) {
        const double x = s.t[i] - tm;
        // The corrected phase runs at w with rate wd at the matching time.
        const double psi = 1.3 + w * x + 0.5 * wd * x * x;
        s.phase.push_back(psi + s.pNS[i] + b3 * s.p1[i] + b4 * s.p2[i]);
        s.amp.push_back(0.3 + 0.001 * s.t[i]);
    }
    return s;
}

struct SolveCase {
    double eta, a, b3, b4;
};

} // namespace

TEST(NqcSolve, RecoversPhaseCoefficientsOfSyntheticSignal)
{
    const SolveCase cases[] = {
        {0.2, 0.0, 3.0, -5.0}, {0.25, -0.4, -12.0, 20.0}, {0.1, 0.3, 0.5, 1.5}, {0.16, 0.0, 0.0, 0.0}};
    for (const SolveCase &c : cases) {
        SCOPED_TRACE("eta " + std::to_string(c.eta) + " a " + std::to_string(c.a));
        const Stretch s = make_stretch(c.eta, c.a, c.b3, c.b4);
        auto amp = make_vector(s.amp), phase = make_vector(s.phase), r = make_vector(s.r),
             pr = make_vector(s.pr);
        // The orbital-frequency vector may be longer than the stretch; only n entries are read.
        std::vector<double> om = s.omega;
        om.resize(om.size() + 50, NAN);
        auto omega = make_vector(om);
        NqcCoeffs coeffs;
        ASSERT_EQ(VARESimIMRSpinEOBCalculateNQCCoefficients(amp.get(), phase.get(), r.get(),
                                                            pr.get(), omega.get(), 2, 2,
                                                            s.timePeak, s.deltaT, c.eta, c.a,
                                                            &coeffs),
                  0);
        EXPECT_NEAR(coeffs.b3, c.b3, 1e-7 * (1.0 + std::fabs(c.b3)));
        EXPECT_NEAR(coeffs.b4, c.b4, 1e-7 * (1.0 + std::fabs(c.b4)));
        // Everything else stays as tabulated.
        NqcCoeffs tab;
        ASSERT_EQ(VARESimIMRGetEOBCalibratedSpinNQC(&tab, 2, 2, c.eta, c.a), 0);
        EXPECT_EQ(coeffs.a1, tab.a1);
        EXPECT_EQ(coeffs.a2, tab.a2);
        EXPECT_EQ(coeffs.a3, tab.a3);
        EXPECT_EQ(coeffs.a3Spin, tab.a3Spin);
        EXPECT_EQ(coeffs.a4, tab.a4);
        EXPECT_EQ(coeffs.a5, tab.a5);
        EXPECT_EQ(coeffs.b1, tab.b1);
        EXPECT_EQ(coeffs.b2, tab.b2);
    }
}

TEST(NqcSolve, PhaseRunningBackwardsGivesTheSameFrequencyMatch)
{
    // With h = A e^{+i phi} the phase decreases: phi = -(psi + N), N the full NQC phase. The
    // mode frequency is |phi'| = w + N' and its growth keeps its sign, so the same coefficients
    // must come back.
    const double eta = 0.2, a = 0.0, b3 = 3.0, b4 = -5.0;
    Stretch s = make_stretch(eta, a, b3, b4);
    for (double &ph : s.phase)
        ph = -ph;
    auto amp = make_vector(s.amp), phase = make_vector(s.phase), r = make_vector(s.r),
         pr = make_vector(s.pr), omega = make_vector(s.omega);
    NqcCoeffs coeffs;
    ASSERT_EQ(VARESimIMRSpinEOBCalculateNQCCoefficients(amp.get(), phase.get(), r.get(), pr.get(),
                                                        omega.get(), 2, 2, s.timePeak, s.deltaT,
                                                        eta, a, &coeffs),
              0);
    EXPECT_NEAR(coeffs.b3, b3, 1e-7 * (1.0 + std::fabs(b3)));
    EXPECT_NEAR(coeffs.b4, b4, 1e-7 * (1.0 + std::fabs(b4)));
}

TEST(NqcSolve, RecoversAmplitudeCoefficientsOfSyntheticSignal)
{
    const double eta = 0.2, a = 0.1;
    Stretch s = make_stretch(eta, a, 0.0, 0.0);
    const double x[3] = {4.0, -9.0, 6.0};
    const double tm = s.timePeak - VARESimIMREOBGetNRSpinPeakDeltaT(2, 2, eta, a);
    const double aNR = GetNRSpinPeakAmplitude(2, 2, eta, a);
    // A peak: zero slope and the fitted (negative) curvature.
    const double aDDotNR = GetNRSpinPeakADDot(2, 2, eta, a);
    ASSERT_LT(aDDotNR, 0.0);
    // The non-spinning amplitude part comes from the caller: modest values of our own, so the
    // corrected amplitude stays positive on the whole stretch.
    NqcCoeffs tab{};
    tab.a1 = 0.5;
    tab.a2 = -1.0;
    tab.a3 = 0.8;
    for (size_t i = 0; i < s.t.size(); ++i) {
        const double dt = s.t[i] - tm;
        const double target = aNR + 0.5 * aDDotNR * dt * dt + 1e-5 * dt * dt * dt;
        const double q = s.q2[i] * s.r[i] * s.r[i];
        const double qNS = tab.a1 * q + tab.a2 * q / s.r[i] + tab.a3 * s.q1[i];
        s.amp[i] = target / (1.0 + qNS + x[0] * s.q1[i] + x[1] * s.q2[i] + x[2] * s.q3[i]);
    }
    auto amp = make_vector(s.amp), r = make_vector(s.r), pr = make_vector(s.pr),
         omega = make_vector(s.omega);
    double sol[3] = {0, 0, 0};
    ASSERT_EQ(VARESimIMRSpinEOBCalculateNQCAmplitudeCoefficients(
                  amp.get(), r.get(), pr.get(), omega.get(), 2, 2, s.timePeak, s.deltaT, eta, a,
                  &tab, sol),
              0);
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(sol[j], x[j], 1e-5 * std::fabs(x[j])) << j;
}

namespace {

struct Inputs {
    REAL8VectorOwner amp, phase, r, pr, omega;
};

Inputs inputs_of(const Stretch &s)
{
    return {make_vector(s.amp), make_vector(s.phase), make_vector(s.r), make_vector(s.pr),
            make_vector(s.omega)};
}

int solve(const Inputs &in, double timePeak, double deltaT, NqcCoeffs *c, std::string *err)
{
    testing::internal::CaptureStderr();
    const int rc = VARESimIMRSpinEOBCalculateNQCCoefficients(in.amp.get(), in.phase.get(),
                                                             in.r.get(), in.pr.get(),
                                                             in.omega.get(), 2, 2, timePeak,
                                                             deltaT, 0.2, 0.0, c);
    *err = testing::internal::GetCapturedStderr();
    return rc;
}

} // namespace

TEST(NqcSolve, RefusesMatchingTimeOutsideTheStretch)
{
    const Stretch s = make_stretch(0.2, 0.0, 1.0, 1.0);
    const Inputs in = inputs_of(s);
    const double tLast = s.t.back();
    NqcCoeffs c;
    std::string err;
    // Matching 2.5 M before the peak: a peak at 2.4 M matches before the first sample.
    EXPECT_EQ(solve(in, 2.4, s.deltaT, &c, &err), -1);
    EXPECT_NE(err.find("matching time"), std::string::npos) << err;
    EXPECT_EQ(c.b3, 0.0);
    EXPECT_EQ(c.b4, 0.0);
    EXPECT_EQ(solve(in, tLast + 2.6, s.deltaT, &c, &err), -1);
    EXPECT_NE(err.find("outside the sampled range"), std::string::npos) << err;
    EXPECT_EQ(solve(in, NAN, s.deltaT, &c, &err), -1);
    // At the ends a natural spline has no curvature: the frequency-derivative row vanishes and
    // the singular system is reported rather than handed to the solver.
    EXPECT_EQ(solve(in, 2.5, s.deltaT, &c, &err), -1);
    EXPECT_NE(err.find("singular"), std::string::npos) << err;
    // One sample inside, the solve goes through.
    EXPECT_EQ(solve(in, 2.5 + s.deltaT, s.deltaT, &c, &err), 0) << err;
    EXPECT_EQ(solve(in, tLast + 2.5 - s.deltaT, s.deltaT, &c, &err), 0) << err;
}

TEST(NqcSolve, RefusesBadSizesSpacingAndSingularSystems)
{
    Stretch s = make_stretch(0.2, 0.0, 1.0, 1.0);
    NqcCoeffs c;
    std::string err;
    {
        Inputs in = inputs_of(s);
        in.phase.reset(VARECreateREAL8Vector((UINT4)s.t.size() - 1));
        EXPECT_EQ(solve(in, 30.0, s.deltaT, &c, &err), -1);
        EXPECT_NE(err.find("Error(129)"), std::string::npos) << err;
    }
    {
        Inputs in = inputs_of(s);
        in.omega.reset(VARECreateREAL8Vector((UINT4)s.t.size() - 1));
        EXPECT_EQ(solve(in, 30.0, s.deltaT, &c, &err), -1);
        EXPECT_NE(err.find("Error(129)"), std::string::npos) << err;
    }
    {
        Inputs in = inputs_of(s);
        EXPECT_EQ(solve(in, 30.0, 0.0, &c, &err), -1);
        EXPECT_EQ(solve(in, 30.0, -0.1, &c, &err), -1);
        EXPECT_NE(err.find("spacing"), std::string::npos) << err;
    }
    {
        const Stretch tiny = make_stretch(0.2, 0.0, 1.0, 1.0, 2);
        const Inputs in = inputs_of(tiny);
        EXPECT_EQ(solve(in, 2.55, tiny.deltaT, &c, &err), -1);
        EXPECT_NE(err.find("Error(128)"), std::string::npos) << err;
    }
    {
        // Without radial motion the phase corrections vanish and b3, b4 are undetermined.
        for (double &p : s.pr)
            p = 0.0;
        const Inputs in = inputs_of(s);
        EXPECT_EQ(solve(in, 30.0, s.deltaT, &c, &err), -1);
        EXPECT_NE(err.find("singular"), std::string::npos) << err;
        EXPECT_NE(err.find("Error(1024)"), std::string::npos) << err;
    }
    {
        s.r[100] = NAN;
        s.pr[100] = -0.1;
        const Inputs in = inputs_of(s);
        EXPECT_EQ(solve(in, 30.0, s.deltaT, &c, &err), -1);
        EXPECT_NE(err.find("non-finite"), std::string::npos) << err;
    }
    {
        Inputs in = inputs_of(s);
        testing::internal::CaptureStderr();
        EXPECT_EQ(VARESimIMRSpinEOBCalculateNQCCoefficients(in.amp.get(), nullptr, in.r.get(),
                                                            in.pr.get(), in.omega.get(), 2, 2,
                                                            30.0, 0.1, 0.2, 0.0, &c),
                  -1);
        double sol[3];
        EXPECT_EQ(VARESimIMRSpinEOBCalculateNQCAmplitudeCoefficients(
                      in.amp.get(), in.r.get(), in.pr.get(), in.omega.get(), 2, 2, 1.0, 0.1, 0.2,
                      0.0, &c, sol),
                  -1);
        testing::internal::GetCapturedStderr();
    }
}

TEST(NqcSolve, CorrectedModeRunsAtTheFittedFrequency)
{
    // Independent of the solve's algebra: multiply h = A e^{-i phi} by the NQC factor with the
    // solved coefficients and measure the corrected mode's frequency and its rate by finite
    // differences at the matching time.
    const double eta = 0.2, a = 0.0;
    Stretch s = make_stretch(eta, a, 0.0, 0.0);
    // A phase that does not run at the fitted frequency: the solve must make up the difference.
    for (size_t i = 0; i < s.phase.size(); ++i)
        s.phase[i] += 0.02 * s.t[i] + 0.0004 * s.t[i] * s.t[i];
    auto amp = make_vector(s.amp), phase = make_vector(s.phase), r = make_vector(s.r),
         pr = make_vector(s.pr), omega = make_vector(s.omega);
    NqcCoeffs c;
    ASSERT_EQ(VARESimIMRSpinEOBCalculateNQCCoefficients(amp.get(), phase.get(), r.get(), pr.get(),
                                                        omega.get(), 2, 2, s.timePeak, s.deltaT,
                                                        eta, a, &c),
              0);
    EXPECT_NE(c.b3, 0.0);
    const double tm = s.timePeak - VARESimIMREOBGetNRSpinPeakDeltaT(2, 2, eta, a);
    const size_t k = (size_t)std::lround(tm / s.deltaT);
    ASSERT_NEAR(s.t[k], tm, 1e-12);
    double corrected[5];
    for (int j = -2; j <= 2; ++j) {
        const size_t i = k + j;
        REAL8Vector *state = VARECreateREAL8Vector(4);
        state->data[0] = s.r[i];
        state->data[1] = 0.0;
        state->data[2] = s.pr[i];
        state->data[3] = 0.0;
        // Only the phase of the factor matters here; without the amplitude part its sign cannot
        // flip the argument by pi.
        NqcCoeffs phaseOnly = c;
        phaseOnly.a1 = phaseOnly.a2 = phaseOnly.a3 = phaseOnly.a3Spin = phaseOnly.a4 =
            phaseOnly.a5 = 0.0;
        COMPLEX16 nqc;
        EXPECT_EQ(VARESimIMREOBNonQCCorrection(&nqc, state, s.omega[i], &phaseOnly), 0);
        VAREDestroyREAL8Vector(state);
        // Phase of the corrected mode: -phi + arg(nqc).
        corrected[j + 2] = -s.phase[i] + std::atan2(nqc.imag(), nqc.real());
    }
    const double h = s.deltaT;
    const double freq = -(corrected[3] - corrected[1]) / (2 * h);
    const double rate = -(corrected[3] - 2 * corrected[2] + corrected[1]) / (h * h);
    EXPECT_NEAR(freq, GetNRSpinPeakOmega(2, 2, eta, a), 1e-5);
    EXPECT_NEAR(rate, GetNRSpinPeakOmegaDot(2, 2, eta, a), 1e-4);
}
