/*
 * Checks the closed-form fits for the waveform peak, which are functions of the symmetric mass
 * ratio eta and a spin a. Reference values computed in higher precision cover general arguments.
 * Other tests rebuild special cases by hand: zero spin, the fourth-power growth of the time shift,
 * and the logarithmic divergence as chi = a / (1 - 2 eta) approaches 1. Each test calls the fits
 * directly and shares no mutable state with the others.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ZUD_ODEZEVA.h"

namespace {

// Values of the five fits evaluated independently in 40-digit arithmetic.
struct FitCase {
    // The first two fields are the arguments and the rest the expected results, in the order the
    // test compares them.
    double eta, a;
    double amp, aDDot, omega, omegaDot, deltaT;
};

const FitCase kCases[] = {
    // Equal masses, no spin: the fits reproduce the round numerical-relativity values.
    {0.25, 0.0, 0.3961109999999999875, -0.0010073300000000000875, 0.3604399999999999817, 0.01132,
     2.5},
    {0.1, 0.3, 0.14466257177846368254, -0.00027851696846538296781, 0.34166534413005973546,
     0.0071154423492058020423, 3.4637455084966825707},
    {0.2, -0.5, 0.30770091451897579512, -0.0010333548456435887777, 0.28676009484510580432,
     0.0097903285880208502453, 2.5},
    {0.16, 0.4, 0.24028048490732512933, -0.00042598177302088530236, 0.39205229689053206954,
     0.0080511445689313369393, 8.3350100799701490108},
};

void expect_rel(double got, double want, double tol)
{
    // The tolerance is relative to the expected value, so an expected zero would demand exact
    // equality.
    EXPECT_NEAR(got, want, tol * std::fabs(want)) << "want " << want;
}

} // namespace

TEST(PeakFits, MatchIndependentEvaluation)
{
    for (const FitCase &c : kCases) {
        SCOPED_TRACE("eta " + std::to_string(c.eta) + " a " + std::to_string(c.a));
        // A relative 4e-16 is less than two double-precision epsilons, so even a small change in
        // the order of operations may fail here.
        expect_rel(GetNRSpinPeakAmplitude(2, 2, c.eta, c.a), c.amp, 4e-16);
        expect_rel(GetNRSpinPeakADDot(2, 2, c.eta, c.a), c.aDDot, 1e-15);
        expect_rel(GetNRSpinPeakOmega(2, 2, c.eta, c.a), c.omega, 1e-15);
        expect_rel(GetNRSpinPeakOmegaDot(2, 2, c.eta, c.a), c.omegaDot, 1e-15);
        expect_rel(VARESimIMREOBGetNRSpinPeakDeltaT(2, 2, c.eta, c.a), c.deltaT, 1e-15);
    }
}

TEST(PeakFits, NonSpinningLimit)
{
    for (double eta : {0.05, 0.16, 0.2222, 0.25}) {
        // The logarithms vanish at a = 0.
        EXPECT_DOUBLE_EQ(GetNRSpinPeakOmega(2, 2, eta, 0.0),
                         0.27581190323955274 + 0.19347381066059993 * eta +
                             1.78832 * 0.2690779744133912 * 1.2056469070395925 * eta * eta);
        EXPECT_DOUBLE_EQ(GetNRSpinPeakADDot(2, 2, eta, 0.0),
                         eta * (-0.0024971911410897156 - 0.006128515435641139 * eta));
        EXPECT_DOUBLE_EQ(GetNRSpinPeakOmegaDot(2, 2, eta, 0.0),
                         0.006075014646800278 + 0.012040017219351778 * eta +
                             0.03575969677378844 * eta * eta);
    }
}

TEST(PeakFits, AmplitudeIgnoresSpinAndModeIndices)
{
    const double ref = GetNRSpinPeakAmplitude(2, 2, 0.2, 0.0);
    // Exact equality shows that the spin does not enter at all, not just that its effect is small.
    for (double a : {-0.9, -0.3, 0.4, 0.6})
        EXPECT_EQ(GetNRSpinPeakAmplitude(2, 2, 0.2, a), ref);
    EXPECT_EQ(GetNRSpinPeakAmplitude(3, 1, 0.2, 0.0), ref);
    EXPECT_EQ(GetNRSpinPeakOmega(4, 4, 0.2, 0.3), GetNRSpinPeakOmega(2, 2, 0.2, 0.3));
}

TEST(PeakFits, DeltaTIsFlatForAntiAlignedAndGrowsAsFourthPowerOfChi)
{
    for (double a : {-0.9, -0.2, 0.0})
        EXPECT_EQ(VARESimIMREOBGetNRSpinPeakDeltaT(2, 2, 0.2, a), 2.5);
    // 1.77 chi^4 / 0.43655^4 above 2.5, with chi = a / (1 - 2 eta).
    const double eta = 0.2;
    // For chi = 0.35, a is 0.21 and the expected value is 2.5 + 1.77 * 0.4132, about 3.231.
    for (double chi : {0.1, 0.35, 0.7}) {
        const double a = chi * (1.0 - 2.0 * eta);
        const double expect = 2.5 + 1.77 * std::pow(chi / 0.43655, 4);
        EXPECT_NEAR(VARESimIMREOBGetNRSpinPeakDeltaT(2, 2, eta, a), expect, 1e-13 * expect);
    }
    const double d1 = VARESimIMREOBGetNRSpinPeakDeltaT(2, 2, eta, 0.1) - 2.5;
    const double d2 = VARESimIMREOBGetNRSpinPeakDeltaT(2, 2, eta, 0.2) - 2.5;
    // Doubling a at fixed eta doubles chi, so the excess grows by 2^4 = 16. Subtracting 2.5 costs
    // a few digits, which the tolerance allows for.
    EXPECT_NEAR(d2 / d1, 16.0, 1e-12);
}

TEST(PeakFits, DeltaTForOtherModesReportsAndGivesZero)
{
    testing::internal::CaptureStderr();
    const double v = VARESimIMREOBGetNRSpinPeakDeltaT(2, 1, 0.2, 0.1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(v, 0.0);
    // The whole message is compared, so rewording it or changing its line breaks fails this test.
    EXPECT_EQ(err, "Error(22)VARE Error - We should never get here!!\nError(22)");
}

TEST(PeakFits, DivergeAtExtremalReducedSpin)
{
    const double eta = 0.2;
    // Close to chi = 1 only the logarithms change: their coefficient times ln(1e-12 / 1e-6).
    const double a12 = (1.0 - 1e-12) * (1.0 - 2.0 * eta);
    const double a6 = (1.0 - 1e-6) * (1.0 - 2.0 * eta);
    // At eta = 0.2 the slope is about -0.0320, and ln(1e-6) is about -13.8, so the frequency rises
    // by about 0.443 between the two spins.
    const double slope = -0.08898338208573725 + 1.423734113371796 * eta * eta;
    EXPECT_NEAR(GetNRSpinPeakOmega(2, 2, eta, a12) - GetNRSpinPeakOmega(2, 2, eta, a6),
                slope * std::log(1e-6), 1e-5);
    // At chi = 1.1 the argument 1 - chi of the logarithm is negative, which gives NaN.
    const double aBeyond = 1.1 * (1.0 - 2.0 * eta);
    EXPECT_TRUE(std::isnan(GetNRSpinPeakOmega(2, 2, eta, aBeyond)));
    EXPECT_TRUE(std::isnan(GetNRSpinPeakOmegaDot(2, 2, eta, aBeyond)));
}
