// Spin-weight -2 spherical harmonics: closed forms, completeness, orthonormality, poles, messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <gsl/gsl_sf_gamma.h>
#include <gsl/gsl_sf_legendre.h>

#include "ZUD_ODEZEVA.h"
#include "core/constants.h"

namespace {

// Tests the harmonic function at spin weight -2 against results obtained in other ways: closed
// forms, a Legendre form for m = 0, sums over m, a numerical integral over the sphere and the
// behaviour at the poles. Y fixes the spin weight for these numeric tests, while call also
// captures stderr so that the last test can check what a refused mode prints. The l = 2 forms are
// compared with exact equality, so merely reordering the arithmetic on either side can fail them.
COMPLEX16 Y(double theta, double phi, int l, int m) { return VARESpinWeightedSphericalHarmonic(theta, phi, -2, l, m); }

struct Captured {
    COMPLEX16 value;
    std::string err;
};

// The evaluation has to sit between the two capture calls, because GetCapturedStderr ends the
// capture and hands back what was written since it began.
Captured call(double theta, double phi, int s, int l, int m)
{
    testing::internal::CaptureStderr();
    const COMPLEX16 v = VARESpinWeightedSphericalHarmonic(theta, phi, s, l, m);
    return {v, testing::internal::GetCapturedStderr()};
}

} // namespace

TEST(SpinWeightedHarmonics, L2ClosedForms)
{
    for (double th : {0.0, 0.3, 1.1, zv::PI / 2, 2.5, zv::PI}) {
        const double c = cos(th), s = sin(th);
        const double phi = 0.7;
        // Ordered by m from -2 to 2, hence the index m + 2 below. The phase in phi is left out and
        // multiplied in afterwards.
        const double fac[5] = {0.15769578262626002 * (1.0 - c) * (1.0 - c), 0.31539156525252005 * s * (1.0 - c),
                               0.3862742020231896 * s * s, 0.31539156525252005 * s * (1.0 + c),
                               0.15769578262626002 * (1.0 + c) * (1.0 + c)};
        for (int m = -2; m <= 2; ++m) {
            const COMPLEX16 y = Y(th, phi, 2, m);
            const double f = fac[m + 2];
            // For m = 0 the phase factor is 1, so the value must be exactly real.
            if (m == 0) {
                EXPECT_EQ(y.real(), f);
                EXPECT_EQ(y.imag(), 0.0);
            } else {
                EXPECT_EQ(y.real(), f * cos(m * phi)) << th << " " << m;
                EXPECT_EQ(y.imag(), f * sin(m * phi)) << th << " " << m;
            }
        }
    }
    // The l = 3, m = 3 closed form.
    for (double th : {0.2, 1.0, 2.0}) {
        const double ref = -1.828183197857863 * pow(cos(th / 2), 5) * sin(th / 2);
        EXPECT_NEAR(Y(th, 0.0, 3, 3).real(), ref, 1e-15);
    }
}

// An independent form of the m = 0 harmonics for every l: d^l_{0,2} = d^l_{2,0}
// = sqrt((l-2)!/(l+2)!) P_l^2(cos theta), with the associated Legendre function from GSL.
TEST(SpinWeightedHarmonics, ZeroMAgainstLegendre)
{
    for (int l = 2; l <= 8; ++l)
        for (double th : {0.3, 1.2, 2.2, 3.0}) {
            // For l = 2 the factorial ratio is 1/24 and P_2^2 = 3 sin^2(theta), so ref = sqrt(5/(4
            // pi)) * 3/sqrt(24) * sin^2(theta), about 0.38627 sin^2(theta), which agrees with the
            // m = 0 entry of the closed forms above.
            const double ref = sqrt((2 * l + 1) / (4 * zv::PI)) *
                               sqrt(gsl_sf_fact(l - 2) / gsl_sf_fact(l + 2)) *
                               gsl_sf_legendre_Plm(l, 2, cos(th));
            EXPECT_NEAR(Y(th, 0.5, l, 0).real(), ref, 1e-14) << l << " " << th;
            EXPECT_EQ(Y(th, 0.5, l, 0).imag(), 0.0);
        }
}

TEST(SpinWeightedHarmonics, Completeness)
{
    // The sum of |Y|^2 over m is the same in every direction; for l = 2 it is 5/(4 pi), about
    // 0.398. A wrong normalisation of a single m would break it wherever that mode is not zero.
    for (int l = 2; l <= 8; ++l)
        for (double th : {0.0, 0.4, 1.3, 2.0, 2.9, zv::PI}) {
            double sum = 0;
            for (int m = -l; m <= l; ++m)
                sum += std::norm(Y(th, 1.9, l, m));
            EXPECT_NEAR(sum, (2 * l + 1) / (4 * zv::PI), 1e-13) << l << " " << th;
        }
}

// Orthonormality on the sphere for fixed m: integral over theta of Y_lm Y_l'm sin(theta) times 2 pi.
TEST(SpinWeightedHarmonics, Orthonormality)
{
    // Simpson's rule needs an even number of intervals. The 2001 points get weights 1, 4, 2, ...,
    // 2, 4, 1.
    const int N = 2000;  // Simpson in theta
    // Keeping |m| <= 2 lets l start at 2 for every m. The pairs are symmetric, so l2 starts at l1.
    for (int m = -2; m <= 2; ++m)
        for (int l1 = 2; l1 <= 8; ++l1)
            for (int l2 = l1; l2 <= 8; ++l2) {
                double sum = 0;
                for (int i = 0; i <= N; ++i) {
                    const double th = zv::PI * i / N;
                    const double w = (i == 0 || i == N) ? 1 : (i % 2 ? 4 : 2);
                    sum += w * (Y(th, 0, l1, m) * std::conj(Y(th, 0, l2, m))).real() * sin(th);
                }
                // The step over 3 completes Simpson's rule. The factor 2 pi is the integral over
                // phi, where the phases of two modes with equal m cancel.
                sum *= 2 * zv::PI * (zv::PI / N) / 3;
                EXPECT_NEAR(sum, l1 == l2 ? 1.0 : 0.0, 1e-9) << m << " " << l1 << " " << l2;
            }
}

TEST(SpinWeightedHarmonics, PolesAndPhase)
{
    // At a pole only one m survives for spin weight -2: m = 2 in the north and m = -2 in the
    // south. The surviving modes are left out of the zero checks and tested by magnitude after the
    // loop.
    for (int l = 2; l <= 8; ++l)
        for (int m = -l; m <= l; ++m) {
            const COMPLEX16 north = Y(0.0, 0.4, l, m);
            const COMPLEX16 south = Y(zv::PI, 0.4, l, m);
            if (m != 2) {
                EXPECT_NEAR(std::abs(north), 0.0, 1e-15) << l << " " << m;
            }
            if (m != -2) {
                EXPECT_NEAR(std::abs(south), 0.0, 1e-15) << l << " " << m;
            }
            // |Y| does not depend on phi.
            EXPECT_NEAR(std::abs(Y(1.1, 0.0, l, m)), std::abs(Y(1.1, 2.3, l, m)), 1e-15);
        }
    // At theta = 0 the factor (1 + cos theta)^2 is 4, and the phase angle is m * phi = 2 * 0.8 =
    // 1.6.
    const COMPLEX16 y = Y(0.0, 0.8, 2, 2);
    EXPECT_EQ(y.real(), 4 * 0.15769578262626002 * cos(1.6));
    EXPECT_EQ(y.imag(), 4 * 0.15769578262626002 * sin(1.6));
    // With a single surviving mode, the whole sum over m falls on it, so |Y|^2 = (2 * 5 + 1)/(4
    // pi).
    EXPECT_NEAR(std::abs(Y(0.0, 0.8, 5, 2)), sqrt(11 / (4 * zv::PI)), 1e-14);
    EXPECT_NEAR(std::abs(Y(zv::PI, 0.8, 5, -2)), sqrt(11 / (4 * zv::PI)), 1e-14);
}

TEST(SpinWeightedHarmonics, Messages)
{
    struct Case {
        int s, l, m;
        const char *err;
    };
    const Case cases[] = {
        {-2, 2, 3,
         "VARE Error -: Invalid mode s=-2, l=2, m=3 - require |m| <= l\n"
         "VARE Error -: Invalid mode s=-2, l=2, m=3 - require |m| <= l\n"},
        {-2, 3, -4,
         "VARE Error -: Invalid mode s=-2, l=3, m=-4 - require |m| <= l\n"
         "VARE Error -: Invalid mode s=-2, l=3, m=-4 - require |m| <= l\n"},
        {-2, 4, 5,
         "VARE Error -: Invalid mode s=-2, l=4, m=5 - require |m| <= l\n"
         "VARE Error -: Invalid mode s=-2, l=4, m=5 - require |m| <= l\n"},
        {-2, 5, 6,
         "VARE Error -: Invalid mode s=-2, l=5, m=6 - require |m| <= l\n"
         "VARE Error - nvalid mode s=-2, l=5, m=6 - require |m| <= l\n"},
        {-2, 6, 7,
         "VARE Error -: Invalid mode s=-2, l=6, m=7 - require |m| <= l\n"
         "VARE Error : Invalid mode s=-2, l=6, m=7 - require |m| <= l\n"},
        {-2, 7, -8,
         "VARE Error -: Invalid mode s=-2, l=7, m=-8 - require |m| <= l\n"
         "VARE Error : Invalid mode s=-2, l=7, m=-8 - require |m| <= l\n"},
        {-2, 8, 9,
         "VARE Error -: Invalid mode s=-2, l=8, m=9 - require |m| <= l\n"
         "VARE Error -: Invalid mode s=-2, l=8, m=9 - require |m| <= l\n"},
        {-2, 9, 0, "VARE Error -: Unsupported mode l=9 (only l in [2,8] implemented)\n"},
        {0, 2, 0, "VARE Error -: Unsupported mode s=0 (only s=-2 implemented)\n"},
        {-2, 1, 0,
         "VARE Error - : Invalid mode s=-2, l=1, m=0 - require |s| <= l\n"
         "VARE Error -: Unsupported mode l=1 (only l in [2,8] implemented)\n"},
        {2, 2, 1, "VARE Error -: Unsupported mode s=2 (only s=-2 implemented)\n"},
    };
    for (const Case &c : cases) {
        const Captured r = call(0.7, 0.3, c.s, c.l, c.m);
        // The text must match in full, including line breaks and the number of messages.
        EXPECT_EQ(r.err, c.err) << c.s << " " << c.l << " " << c.m;
        EXPECT_EQ(std::abs(r.value), 0.0);
    }
    // The edge of the supported range, l = 8 with |m| = l, is still accepted and prints nothing.
    EXPECT_EQ(call(0.7, 0.3, -2, 8, -8).err, "");
}
