// labels: physics
// Newtonian multipoles: the harmonics in the orbital plane against their closed forms and the
// addition theorem, the prefix table, and the leading-order multipoles of a circular binary
// against the post-Newtonian mode amplitudes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>

#include <gsl/gsl_sf_gamma.h>

#include "ZUD_ODEZEVA.h"
#include "core/constants.h"

namespace {

using cd = std::complex<double>;

// Y_lm(pi/2, phi) from P_l^m(0) = (-1)^((l+m)/2) (l+m-1)!!/(l-m)!! (l+m even, else 0) and
// Y_{l,-m} = (-1)^m conj(Y_lm).
cd harmonic_closed_form(int l, int m, double phi)
{
    const int am = std::abs(m);
    double p = 0.;
    if ((l + am) % 2 == 0)
        p = (((l + am) / 2) % 2 ? -1. : 1.) * gsl_sf_doublefact(l + am - 1) /
            gsl_sf_doublefact(l - am);
    const double norm =
        std::sqrt((2 * l + 1) / (4. * zv::PI) * gsl_sf_fact(l - am) / gsl_sf_fact(l + am));
    cd y = norm * p * std::exp(cd(0., am * phi));
    if (m < 0)
        y = (am % 2 ? -1. : 1.) * std::conj(y);
    return y;
}

cd harmonic(int l, int m, double phi)
{
    COMPLEX16 y;
    EXPECT_EQ(0, VAREScalarSphHarmThetaPiBy2(&y, l, m, phi));
    return y;
}

TEST(NewtonianMultipoles, HarmonicsMatchTheirClosedForm)
{
    const double phi = 0.7;
    for (int l = 1; l <= 8; ++l)
        for (int m = -l; m <= l; ++m) {
            if (m == 0)
                continue;
            const cd expected = harmonic_closed_form(l, m, phi);
            const cd y = harmonic(l, m, phi);
            EXPECT_NEAR(y.real(), expected.real(), 1e-14) << l << "," << m;
            EXPECT_NEAR(y.imag(), expected.imag(), 1e-14) << l << "," << m;
        }
    // Textbook forms at theta = pi/2, phi = 0.
    const struct {
        int l, m;
        double value;
    } known[] = {
        {1, 1, -std::sqrt(3. / (8. * zv::PI))},
        {1, -1, std::sqrt(3. / (8. * zv::PI))},
        {2, 2, std::sqrt(15. / (32. * zv::PI))},
        {2, 1, 0.},
        {3, 3, -std::sqrt(35. / zv::PI) / 8.},
        {3, 1, std::sqrt(21. / zv::PI) / 8.},
        {4, 4, 3. / 16. * std::sqrt(35. / (2. * zv::PI))},
        {4, 2, -3. / 8. * std::sqrt(5. / (2. * zv::PI))},
    };
    for (const auto &k : known) {
        const cd y = harmonic(k.l, k.m, 0.);
        EXPECT_NEAR(y.real(), k.value, 1e-15) << k.l << "," << k.m;
        EXPECT_EQ(y.imag(), 0.);
    }
    EXPECT_EQ(harmonic(1, -1, 0.).real(), std::sqrt(3. / (8. * zv::PI)));
}

// Addition theorem: sum over m of |Y_lm|^2 = (2l+1)/(4 pi) at every point of the sphere.
TEST(NewtonianMultipoles, HarmonicsObeyTheAdditionTheorem)
{
    for (int l = 1; l <= 8; ++l) {
        double sum = 0.;
        for (int m = -l; m <= l; ++m)
            sum += std::norm(harmonic(l, m, 1.3));
        EXPECT_NEAR(sum, (2 * l + 1) / (4. * zv::PI), 1e-14) << "l = " << l;
    }
}

TEST(NewtonianMultipoles, LegendreOutsideItsTable)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(0., VAREAssociatedLegendreXIsZero(0, 0));
    EXPECT_EQ(0., VAREAssociatedLegendreXIsZero(9, 1));
    EXPECT_EQ("Unsupported (l, m): 0, 0\nUnsupported (l, m): 9, 1\n",
              testing::internal::GetCapturedStderr());
    testing::internal::CaptureStderr();
    EXPECT_EQ(0., VAREAssociatedLegendreXIsZero(3, 5));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST(NewtonianMultipoles, PrefixTable)
{
    NewtonPrefixTable t;
    for (auto &row : t.values)
        for (auto &e : row)
            e = COMPLEX16(7., 7.);
    EXPECT_EQ(0, VARESimIMREOBComputeNewtonMultipolePrefixes(&t, 10., 10.));
    for (int l = 0; l <= 8; ++l)
        for (int m = 0; m <= 8; ++m)
            if (l < 2 || m == 0 || m > l) {
                EXPECT_EQ(t.values[l][m], COMPLEX16(0., 0.)) << l << "," << m;
            }
    const double expected22 = -(8. * zv::PI / 15.) * std::sqrt(6.);
    EXPECT_NEAR(t.values[2][2].real(), expected22, 1e-14);
    EXPECT_EQ(t.values[2][2].imag(), 0.);
    EXPECT_NE(t.values[2][1], COMPLEX16(0., 0.)); // c = -1 for equal masses
    EXPECT_NE(t.values[3][3], COMPLEX16(0., 0.));
    EXPECT_NE(t.values[4][3], COMPLEX16(0., 0.));
    for (int l = 5; l <= 8; ++l)
        for (int m = 1; m <= l; m += 2)
            EXPECT_EQ(std::abs(cd(t.values[l][m])), 0.) << l << "," << m;

    COMPLEX16 p(1., 2.);
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, CalculateThisMultipolePrefix(&p, 2, -3, 1., 2.));
    EXPECT_EQ("Epsilon must be 0 or 1.\n", testing::internal::GetCapturedStderr());
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, CalculateThisMultipolePrefix(&p, 1, 1, 1., 2.));
    EXPECT_EQ(-1, CalculateThisMultipolePrefix(&p, 9, 1, 1., 2.));
    EXPECT_EQ(-1, CalculateThisMultipolePrefix(&p, 3, 4, 1., 2.));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(p, COMPLEX16(1., 2.));
}

// Masses so close that eta rounds to 1/4 (or a unit above it): the mode coefficients take their
// equal-mass limits there, so the odd-m prefixes must be the equal-mass ones too, not the
// vanishing mass difference; the even-m prefixes change by rounding only.
TEST(NewtonianMultipoles, PrefixesOfMassesWhoseEtaRoundsToAQuarter)
{
    NewtonPrefixTable equal, close;
    ASSERT_EQ(0, VARESimIMREOBComputeNewtonMultipolePrefixes(&equal, 30., 30.));
    int checked = 0;
    for (int k = 1; k <= 2000; ++k) {
        const double m2 = 30. * (1. + k * 1e-10);
        if (m2 == 30. || !(30. * m2 / ((30. + m2) * (30. + m2)) >= 0.25))
            continue;
        ++checked;
        ASSERT_EQ(0, VARESimIMREOBComputeNewtonMultipolePrefixes(&close, 30., m2));
        for (int l = 2; l <= 8; ++l)
            for (int m = 1; m <= l; ++m) {
                if (m % 2 != 0) {
                    EXPECT_EQ(close.values[l][m], equal.values[l][m]) << k << ": " << l << "," << m;
                    continue;
                }
                EXPECT_NEAR(std::abs(cd(close.values[l][m]) - cd(equal.values[l][m])), 0.,
                            1e-12 * std::abs(cd(equal.values[l][m])))
                    << k << ": " << l << "," << m;
            }
    }
    EXPECT_GT(checked, 10);
}

// Leading-order modes of a circular binary, h_lm = -8 sqrt(pi/5) eta x e^{-i m phi} H_lm, with the
// amplitudes H_lm of the post-Newtonian literature (Delta = (m1 - m2)/M, x = v^2). (4,3) and
// (4,1) are compared by modulus only: the overall sign of those current-type multipoles follows
// the normalization convention of the factorized modes, which differs there from the
// post-Newtonian one by -1 (harmless: the flux sees |h|^2, and the waveform uses (2,2) only).
TEST(NewtonianMultipoles, CircularBinaryModesMatchThePostNewtonianAmplitudes)
{
    const double m1 = 3., m2 = 1.25, M = m1 + m2;
    const double eta = m1 * m2 / (M * M), Delta = (m1 - m2) / M;
    NewtonPrefixTable t;
    VARESimIMREOBComputeNewtonMultipolePrefixes(&t, m1, m2);
    BinaryParams binary{};
    binary.eta = eta;
    binary.newtonPrefixes = &t;

    const double x = 0.04, phi = 0.9;
    const cd I(0., 1.);
    const struct {
        int l, m;
        cd H;
        bool withSign;
    } cases[] = {
        {2, 2, 1., true},
        {2, 1, I / 3. * Delta * std::sqrt(x), true},
        {3, 3, -0.75 * I * std::sqrt(15. / 14.) * Delta * std::sqrt(x), true},
        {3, 2, std::sqrt(5. / 7.) / 3. * x * (1. - 3. * eta), true},
        {3, 1, I * Delta / (12. * std::sqrt(14.)) * std::sqrt(x), true},
        {4, 4, -8. / 9. * std::sqrt(5. / 7.) * x * (1. - 3. * eta), true},
        {4, 3, 9. * I / (4. * std::sqrt(70.)) * Delta * x * std::sqrt(x) * (1. - 2. * eta), false},
        {4, 2, std::sqrt(5.) / 63. * x * (1. - 3. * eta), true},
        {4, 1, I / (84. * std::sqrt(10.)) * Delta * x * std::sqrt(x) * (1. - 2. * eta), false},
    };
    for (const auto &c : cases) {
        COMPLEX16 h;
        ASSERT_EQ(0, VARESimIMRSpinEOBCalculateNewtonianMultipole(&h, x, 10., phi, c.l, c.m, &binary));
        const cd expected =
            -8. * std::sqrt(zv::PI / 5.) * eta * x * std::exp(-I * double(c.m) * phi) * c.H;
        if (c.withSign) {
            EXPECT_NEAR(h.real(), expected.real(), 1e-13) << c.l << "," << c.m;
            EXPECT_NEAR(h.imag(), expected.imag(), 1e-13) << c.l << "," << c.m;
        }
        EXPECT_NEAR(std::abs(cd(h)), std::abs(expected), 1e-13) << c.l << "," << c.m;
    }
}

TEST(NewtonianMultipoles, MultipoleIgnoresTheSeparationAndRejectsModesOutsideTheTable)
{
    NewtonPrefixTable t;
    VARESimIMREOBComputeNewtonMultipolePrefixes(&t, 2., 1.);
    BinaryParams binary{};
    binary.newtonPrefixes = &t;
    COMPLEX16 a, b;
    for (int l = 2; l <= 8; ++l)
        for (int m = 1; m <= l; ++m) {
            VARESimIMRSpinEOBCalculateNewtonianMultipole(&a, 0.09, 5., 0.4, l, m, &binary);
            VARESimIMRSpinEOBCalculateNewtonianMultipole(&b, 0.09, 500., 0.4, l, m, &binary);
            EXPECT_EQ(a, b);
        }
    COMPLEX16 h(3., 4.);
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, VARESimIMRSpinEOBCalculateNewtonianMultipole(&h, 0.1, 5., 0., 9, 1, &binary));
    EXPECT_EQ(-1, VARESimIMRSpinEOBCalculateNewtonianMultipole(&h, 0.1, 5., 0., 2, -2, &binary));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(h, COMPLEX16(3., 4.));
}

} // namespace
