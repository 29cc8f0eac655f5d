// labels: physics
// The closed-form post-Newtonian flux of general orbits.
#include <gtest/gtest.h>

#include <cmath>

#include "ZUD_ODEZEVA.h"
#include "core/constants.h"

namespace {

// Flux of a planar state: separation r along x, radial velocity vr, tangential velocity vt.
double pn_flux(double m1, double m2, double r, double vr, double vt)
{
    return EOBPNflux(nullptr, m1, m2, 0, 0, 0, 0, 0, 0, r, 0, 0, vr, vt, 0);
}

// The quasi-circular flux through 3.5PN relative order with its exact constants (Euler's gamma,
// pi^2, logarithms), written independently of the stored decimal coefficients.
double circular_flux_35pn(double eta, double x)
{
    const double pi = zv::PI, gammaE = 0.57721566490153286;
    const double c1 = -1247.0 / 336 - 35.0 / 12 * eta;
    const double c15 = 4 * pi;
    const double c2 = -44711.0 / 9072 + 9271.0 / 504 * eta + 65.0 / 18 * eta * eta;
    const double c25 = (-8191.0 / 672 - 583.0 / 24 * eta) * pi;
    const double c3 = 6643739519.0 / 69854400 + 16.0 / 3 * pi * pi - 1712.0 / 105 * gammaE -
                      856.0 / 105 * std::log(16 * x) + (-134543.0 / 7776 + 41.0 / 48 * pi * pi) * eta -
                      94403.0 / 3024 * eta * eta - 775.0 / 324 * eta * eta * eta;
    const double c35 = (-16285.0 / 504 + 214745.0 / 1728 * eta + 193385.0 / 3024 * eta * eta) * pi;
    return 32.0 / 5 * eta * eta * std::pow(x, 5) *
           (1 + c1 * x + c15 * std::pow(x, 1.5) + c2 * x * x + c25 * std::pow(x, 2.5) +
            c3 * x * x * x + c35 * std::pow(x, 3.5));
}

// On a circular orbit the flux is the circular series alone; at small x it agrees with the
// independent 3.5PN expression up to the 4PN remainder, and its leading term is the quadrupole
// flux (32/5) eta^2 x^5.
TEST(PostNewtonianFlux, CircularSeriesMatchesIndependentExpansion)
{
    for (double q : {1.0, 2.0, 7.0}) {
        const double m1 = q / (1 + q), m2 = 1 / (1 + q);
        const double eta = m1 * m2;
        for (double r : {1000.0, 300.0, 100.0}) {
            const double vt = 1 / std::sqrt(r); // Kepler: omega = r^(-3/2)
            const double x = std::pow(std::pow(r, -1.5), 2.0 / 3.0);
            const double f = pn_flux(m1, m2, r, 0.0, vt);
            const double ref = circular_flux_35pn(eta, x);
            const double newtonian = 32.0 / 5 * eta * eta * std::pow(x, 5);
            EXPECT_NEAR(f / ref, 1.0, 2000 * std::pow(x, 4)) << q << " " << r;
            // leading order, with the 1PN coefficient setting the approach
            EXPECT_NEAR((f / newtonian - 1) / x, -1247.0 / 336 - 35.0 / 12 * eta, 20 * std::sqrt(x));
        }
    }
}

TEST(PostNewtonianFlux, ReferenceOrbit)
{
    // x = (10, 0, 0), v = (0, 10^(-1/2), 0), equal masses: omega = 10^(-3/2), x_PN = 0.1, no
    // radial part.
    const double f = pn_flux(0.5, 0.5, 10, 0, 1 / std::sqrt(10.0));
    const double newtonian = 6.4 * 0.0625 * 1e-5;
    EXPECT_GT(f, 0.0);
    EXPECT_NEAR(f / newtonian, circular_flux_35pn(0.25, 0.1) / newtonian, 0.2);
    // The same angular velocity at twice the separation: the circular part depends on omega only.
    const double f2 = pn_flux(0.5, 0.5, 20, 0, 20 * std::pow(10.0, -1.5));
    EXPECT_NEAR(f2 / f, 1.0, 1e-13);
}

TEST(PostNewtonianFlux, RadialPartIsEvenInRadialVelocityAndVanishesWithoutIt)
{
    const double m1 = 0.6, m2 = 0.4, r = 12, vt = 0.28;
    const double f0 = pn_flux(m1, m2, r, 0.0, vt);
    for (double vr : {0.01, 0.05, 0.2}) {
        const double fp = pn_flux(m1, m2, r, vr, vt);
        const double fm = pn_flux(m1, m2, r, -vr, vt);
        EXPECT_EQ(fp, fm);
        EXPECT_NE(fp, f0);
    }
    // The same orbit seen from another direction in space: rdot = 0 exactly, same omega.
    const double fz = EOBPNflux(nullptr, m1, m2, 0, 0, 0, 0, 0, 0, 0, 0, r, vt, 0, 0);
    EXPECT_NEAR(fz / f0, 1.0, 1e-15);
}

TEST(PostNewtonianFlux, SpinsAndOutputSlotAreIgnored)
{
    double out = 42.0;
    const double a = EOBPNflux(&out, 0.7, 0.3, 0, 0, 0, 0, 0, 0, 9, 2, 1, -0.05, 0.3, 0.02);
    const double b = EOBPNflux(&out, 0.7, 0.3, 0.1, -0.4, 0.9, 0.3, 0.2, -0.8, 9, 2, 1, -0.05, 0.3,
                               0.02);
    EXPECT_EQ(a, b);
    EXPECT_EQ(out, 42.0);
    EXPECT_EQ(EOBPNflux(nullptr, 0.7, 0.3, 0, 0, 0, 0, 0, 0, 9, 2, 1, -0.05, 0.3, 0.02), a);
}

} // namespace
