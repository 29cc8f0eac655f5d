// Initial conditions: the circular orbit of the target frequency, the adiabatic radial
// momentum, its tortoise form and the eccentric start.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "test_inspiral_setup.h"
#include "model/initial/initial_conditions_gsl.h"
#include "core/constants.h"

using zvtest::InspiralBinary;

namespace {

double derivative(const std::function<double(double)> &f, double x, double h)
{
    auto D = [&](double s) { return (f(x + s) - f(x - s)) / (2.0 * s); };
    const double d1 = D(h), d2 = D(h / 2.0), d4 = D(h / 4.0);
    return (16.0 * (4.0 * d4 - d2) / 3.0 - (4.0 * d2 - d1) / 3.0) / 15.0;
}

// H_real / mu with the ordinary radial momentum at position (r, 0, 0), momentum
// (pr, pphi / r, 0), for the binary's aligned spins.
double h_over_mu(InspiralBinary &b, double r, double pr, double pphi)
{
    double x[3] = {r, 0.0, 0.0};
    double p[3] = {pr, pphi / r, 0.0};
    REAL8Vector xv{3, x}, pv{3, p};
    return VARESimIMRSpinEOBHamiltonian(b.eta, &xv, &pv, b.sigmaKerr, b.sigmaStar, 0,
                                        &b.hamCoeffs) /
           b.eta;
}

struct Case {
    double m1, m2, chi1, chi2, fGW;
};
const Case cases[] = {
    {10.0, 1.4, 0.0, 0.0, 40.0},  // the default binary
    {10.0, 10.0, 0.0, 0.0, 20.0 / std::pow(0.99, 1.5)},
    {5.0, 3.0, 0.5, -0.4, 30.0},
    {1.4, 1.3, 0.05, 0.0, 40.0},
};
// Beyond r ~ 100 M the second radial derivative behind dE/dr (a difference of step 1e-5 of a
// difference of step 1e-3) is dominated by rounding, and the adiabatic radial momentum with
// it; the cases above stay inside r = 75 M, where it is accurate to a few per cent.

} // namespace

TEST(SpinEOBInitialConditions, CircularOrbitOfTheTargetFrequency)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.m1 << " + " << c.m2 << " at " << c.fGW << " Hz");
        InspiralBinary b(c.m1, c.m2, c.chi1, c.chi2);
        double ic[14];
        ASSERT_EQ(b.initial_conditions(c.fGW, 0.0, ic), 0);
        EXPECT_EQ(b.params.tortoise, 1);
        // On the x-axis, moving along y, in the x-y plane; spins passed through.
        EXPECT_GT(ic[0], 0.0);
        EXPECT_EQ(ic[1], 0.0);
        EXPECT_EQ(ic[2], 0.0);
        EXPECT_LT(std::fabs(ic[5]), 1e-15 * ic[4]); // p_z: zero up to the solver's rounding
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ic[6 + i], b.S1[i]);
            EXPECT_EQ(ic[9 + i], b.S2[i]);
        }
        EXPECT_EQ(ic[12], 0.0);
        EXPECT_EQ(ic[13], 0.0);

        // The initial conditions leave the Hamiltonian coefficients filled for a = |sigmaKerr|;
        // for aligned spins that is the driver's a up to its sign.
        VARESimIMRCalculateSpinEOBHCoeffs(&b.hamCoeffs, b.eta, b.params.a);
        const double r = ic[0], pphi = ic[0] * ic[4];
        const double omega = zv::SOLAR_MASS_S * b.M * zv::PI * c.fGW;
        // dH/dr = 0 at p_r = 0, and dH/dp_phi is the target frequency.
        const double dHdr = derivative([&](double q) { return h_over_mu(b, q, 0.0, pphi); }, r, 1e-3);
        const double dHdL = derivative([&](double q) { return h_over_mu(b, r, 0.0, q); }, pphi, 1e-3);
        // The solver stops once the summed residual is below 1e-10.
        EXPECT_NEAR(dHdr, 0.0, 1e-10);
        EXPECT_NEAR(dHdL, omega, 1e-10);
        // Near the Newtonian orbit of that frequency.
        EXPECT_NEAR(r * std::pow(omega, 2.0 / 3.0), 1.0, 0.1);

        // A small inward tortoise radial momentum: tf times the ordinary one.
        const double prTortoise = ic[3];
        EXPECT_LT(prTortoise, 0.0);
        EXPECT_GT(prTortoise, -1e-2);
        b.params.tortoise = 0;
        double plain[14];
        ASSERT_EQ(b.initial_conditions(c.fGW, 0.0, plain), 0);
        EXPECT_EQ(b.params.tortoise, 0);
        EXPECT_EQ(plain[0], ic[0]);
        EXPECT_EQ(plain[4], ic[4]);
        const double a = b.sigmaKerr->data[2];
        VARESimIMRCalculateSpinEOBHCoeffs(&b.hamCoeffs, b.eta, std::fabs(a));
        const double dT = VARESimIMRSpinEOBHamiltonianDeltaT(&b.hamCoeffs, r, b.eta, std::fabs(a));
        const double dR = VARESimIMRSpinEOBHamiltonianDeltaR(&b.hamCoeffs, r, b.eta, std::fabs(a));
        const double tf = std::sqrt(dT * dR) / (a * a + r * r);
        EXPECT_LT(tf, 1.0);
        EXPECT_NEAR(prTortoise, tf * plain[3], 1e-14 * std::fabs(plain[3]));
        EXPECT_LT(std::fabs(prTortoise), std::fabs(plain[3]));

        // The ordinary radial momentum drives the quadrupole inspiral rate
        // dr/dt = -(64/5) eta / r^3 up to post-Newtonian corrections.
        VARESimIMRCalculateSpinEOBHCoeffs(&b.hamCoeffs, b.eta, std::fabs(a));
        const double rDot = derivative([&](double q) { return h_over_mu(b, r, q, pphi); }, plain[3], 1e-4);
        EXPECT_NEAR(rDot / (-12.8 * b.eta / (r * r * r)), 1.0, 0.3);
    }
}

TEST(SpinEOBInitialConditions, EccentricStartKeepsTheAngularMomentum)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.m1 << " + " << c.m2);
        InspiralBinary b(c.m1, c.m2, c.chi1, c.chi2);
        double circ[14];
        ASSERT_EQ(b.initial_conditions(c.fGW, 0.0, circ), 0);
        for (double e0 : {0.1, 0.3}) {
            double ecc[14];
            ASSERT_EQ(b.initial_conditions(c.fGW, e0, ecc), 0);
            EXPECT_EQ(ecc[0], circ[0] / (1.0 + e0));
            EXPECT_EQ(ecc[4], circ[4] * (1.0 + e0));
            EXPECT_EQ(ecc[3], circ[3]);
            EXPECT_NEAR(ecc[0] * ecc[4], circ[0] * circ[4], 4e-16 * circ[0] * circ[4]);
        }
    }
}

// A tilted orbital plane: the same orbit, rotated into the caller's frame.
TEST(SpinEOBInitialConditions, InclinedPlaneWithoutSpins)
{
    InspiralBinary b(10.0, 10.0);
    double flat[14];
    ASSERT_EQ(b.initial_conditions(20.0, 0.0, flat), 0);
    const double inc = 0.6;
    zv::REAL8VectorOwner ic(VARECreateREAL8Vector(14));
    ASSERT_EQ(VARESimIMRSpinEOBInitialConditions(ic.get(), 10.0, 10.0, 20.0, 0.0, inc, b.S1, b.S2,
                                                 &b.params), 0);
    const double *x = ic->data, *p = ic->data + 3;
    const double L[3] = {std::sin(inc), 0.0, std::cos(inc)};
    const double rNorm = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    EXPECT_NEAR(rNorm, flat[0], 1e-9 * flat[0]);
    EXPECT_NEAR(x[0] * L[0] + x[1] * L[1] + x[2] * L[2], 0.0, 1e-9 * rNorm);
    EXPECT_NEAR(p[0] * L[0] + p[1] * L[1] + p[2] * L[2], 0.0, 1e-9);
    // Angular momentum x cross p along the tilted axis.
    const double Lz = x[0] * p[1] - x[1] * p[0];
    const double Lx = x[1] * p[2] - x[2] * p[1];
    EXPECT_NEAR(Lx / Lz, L[0] / L[2], 1e-7);
}

TEST(SpinEOBInitialConditions, BadInputFailsWithMessage)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Bad {
        double m1, m2, f, e0;
    } bad[] = {{10.0, 1.4, 0.0, 0.0}, {10.0, 1.4, -5.0, 0.0}, {10.0, 1.4, std::nan(""), 0.0},
               {10.0, 1.4, inf, 0.0}, {-1.0, 1.4, 40.0, 0.0}, {10.0, 1.4, 40.0, std::nan("")}};
    for (const Bad &c : bad) {
        InspiralBinary b(10.0, 1.4);
        double ic[14];
        testing::internal::CaptureStderr();
        zv::REAL8VectorOwner v(VARECreateREAL8Vector(14));
        EXPECT_EQ(VARESimIMRSpinEOBInitialConditions(v.get(), c.m1, c.m2, c.f, c.e0, 0.0, b.S1,
                                                     b.S2, &b.params), -1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("VARE Error"), std::string::npos);
        EXPECT_EQ(b.params.tortoise, 1);
        (void)ic;
    }
    InspiralBinary b(10.0, 1.4);
    zv::REAL8VectorOwner shortVec(VARECreateREAL8Vector(6));
    testing::internal::CaptureStderr();
    EXPECT_EQ(VARESimIMRSpinEOBInitialConditions(shortVec.get(), 10.0, 1.4, 40.0, 0.0, 0.0, b.S1,
                                                 b.S2, &b.params), -1);
    testing::internal::GetCapturedStderr();
}

// The root function is zero at the orbit found, and reports the target mismatch elsewhere.
TEST(FindSphericalOrbit, ResidualAtTheOrbit)
{
    InspiralBinary b(10.0, 1.4);
    double ic[14];
    b.params.tortoise = 0;
    ASSERT_EQ(b.initial_conditions(40.0, 0.0, ic), 0);
    SphericalOrbitRootParams rp{};
    for (int i = 0; i < 3; ++i) {
        rp.values[6 + i] = b.S1[i];
        rp.values[9 + i] = b.S2[i];
    }
    rp.params = &b.params;
    rp.omega = zv::SOLAR_MASS_S * b.M * zv::PI * 40.0;
    zv::GslVector x(gsl_vector_alloc(3)), f(gsl_vector_alloc(3));
    gsl_vector_set(x.get(), 0, ic[0]);
    gsl_vector_set(x.get(), 1, ic[4]);
    gsl_vector_set(x.get(), 2, 0.0);
    ASSERT_EQ(VAREFindSphericalOrbit(x.get(), &rp, f.get()), 0);
    EXPECT_EQ(rp.values[0], ic[0]);
    EXPECT_EQ(rp.values[4], ic[4]);
    const double sum = std::fabs(gsl_vector_get(f.get(), 0)) + std::fabs(gsl_vector_get(f.get(), 1)) +
                       std::fabs(gsl_vector_get(f.get(), 2));
    EXPECT_LT(sum, 1e-10);
    // Twice the target: the last component is minus the target.
    rp.omega *= 2.0;
    VAREFindSphericalOrbit(x.get(), &rp, f.get());
    EXPECT_NEAR(gsl_vector_get(f.get(), 2), -rp.omega / 2.0, 1e-10);
}
