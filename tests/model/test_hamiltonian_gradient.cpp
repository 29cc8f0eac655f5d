// labels: physics
// The closed-form gradient of the in-plane aligned-spin Hamiltonian against the general
// Hamiltonian and against its central differences, over binaries (mass ratio, spins of both
// signs, no spin) and phase-space points (wide orbits, eccentric points with radial momentum of
// both signs, the plunge).
#include <gtest/gtest.h>

#include <cmath>

#include "model/dynamics/hamiltonian_gradient.h"
#include "model/dynamics/hamiltonian_internal.h"
#include "model/eob_fixture.h"

namespace {

struct BinaryCase {
    double m1, m2, chi1, chi2;
};

struct PointCase {
    double r, pr, pphiOverCircular; // p_phi as a multiple of sqrt(r)
};

const BinaryCase BINARIES[] = {
    {10.0, 1.4, 0.0, 0.0},  {10.0, 10.0, 0.0, 0.0}, {20.0, 10.0, 0.6, -0.9},
    {5.0, 5.0, -0.9, -0.9}, {50.0, 5.0, 0.6, 0.6},  {30.0, 3.0, -0.5, 0.3},
};

const PointCase POINTS[] = {
    {40.0, 0.0, 1.0},  {20.0, 0.003, 1.02}, {12.0, -0.02, 0.97},
    {8.0, 0.05, 1.05}, {5.0, -0.1, 1.0},    {3.0, -0.3, 0.95},
};

double relative_difference(double a, double b)
{
    return std::fabs(a - b) / std::fmax(std::fabs(b), 1e-300);
}

TEST(HamiltonianGradient, AgreesWithTheGeneralHamiltonianAndItsCentralDifferences)
{
    for (const BinaryCase &b : BINARIES) {
        zvtest::EobBinary eob = zvtest::EobBinary::aligned(b.m1, b.m2, b.chi1, b.chi2);
        ASSERT_TRUE(zv::aligned_gradient_applies(&eob.params));
        for (const PointCase &p : POINTS) {
            const double pphi = p.pphiOverCircular * std::sqrt(p.r);
            const double values[4] = {p.r, 0.7, p.pr, pphi};
            zv::AlignedHamiltonianGradient g;
            zv::aligned_hamiltonian_gradient(values, &eob.params, &g);

            const double x[3] = {p.r, 0., 0.};
            const double mom[3] = {p.pr, pphi / p.r, 0.};
            const double H = eob.H(x, mom);
            EXPECT_LT(relative_difference(g.H, H), 1e-14) << b.m1 << " " << p.r;
            EXPECT_LT(relative_difference(zv::aligned_hamiltonian(values, &eob.params), H), 1e-14);

            // Central differences of H/mu in the Cartesian variables: dH/dx, dH/dp_x, dH/dp_y.
            const double cart[6] = {p.r, 0., 0., p.pr, pphi / p.r, 0.};
            double dHdx = 0., dHdpx = 0., dHdpy = 0.;
            zv::aligned_hamiltonian_derivative(cart, &eob.params, 0, 1e-4, &dHdx);
            zv::aligned_hamiltonian_derivative(cart, &eob.params, 3, 1e-4, &dHdpx);
            zv::aligned_hamiltonian_derivative(cart, &eob.params, 4, 1e-4, &dHdpy);
            // d/dr at fixed p_phi = d/dx - (p_phi / r^2) d/dp_y; d/dp_phi = (d/dp_y) / r.
            const double dHdr = dHdx - pphi * dHdpy / (p.r * p.r);
            const double scale = std::fabs(dHdpy / p.r);
            EXPECT_LT(std::fabs(g.dHdr - dHdr), 1e-8 * scale) << b.m1 << " " << p.r;
            EXPECT_LT(std::fabs(g.dHdpr - dHdpx), 1e-8 * scale) << b.m1 << " " << p.r;
            EXPECT_LT(relative_difference(g.dHdpphi, dHdpy / p.r), 1e-9) << b.m1 << " " << p.r;
            EXPECT_LT(relative_difference(zv::aligned_orbital_frequency(values, &eob.params),
                                          VARESimIMRSpinAlignedEOBCalcOmega(values, &eob.params)),
                      1e-9);
            // The radial rate alone: the tortoise factor times dH/dp_r of the gradient.
            EXPECT_LT(std::fabs(zv::aligned_radial_rate(values, &eob.params) - g.tf * g.dHdpr),
                      1e-13 * scale + 1e-13 * std::fabs(g.tf * g.dHdpr))
                << b.m1 << " " << p.r;

            // Tortoise factor and non-Keplerian coefficient of the same state.
            const double a = eob.sigmaKerr->data[2];
            const double Dt =
                VARESimIMRSpinEOBHamiltonianDeltaT(&eob.coeffs, p.r, eob.binary.eta, a);
            const double Dr =
                VARESimIMRSpinEOBHamiltonianDeltaR(&eob.coeffs, p.r, eob.binary.eta, a);
            EXPECT_LT(relative_difference(g.tf, std::sqrt(Dt * Dr) / (a * a + p.r * p.r)), 1e-14);
            const double nK = VARESimIMRSpinAlignedEOBNonKeplerCoeff(values, &eob.params);
            EXPECT_LT(relative_difference(g.nonKeplerCoeff, nK), 1e-8);
            EXPECT_LT(relative_difference(zv::aligned_non_kepler_coeff(values, &eob.params), nK),
                      1e-8);
        }
    }
}

// The derivative with respect to r against a high-order difference of the gradient's own H
// value: a check of the chain rule independent of the general Hamiltonian's differences.
TEST(HamiltonianGradient, RadialDerivativeMatchesRichardsonDifferences)
{
    zvtest::EobBinary eob = zvtest::EobBinary::aligned(20.0, 10.0, 0.6, -0.9);
    for (const PointCase &p : POINTS) {
        const double pphi = p.pphiOverCircular * std::sqrt(p.r);
        auto Hmu = [&](double r, double pr, double pp) {
            const double v[4] = {r, 0., pr, pp};
            return zv::aligned_hamiltonian(v, &eob.params) / eob.binary.eta;
        };
        const double values[4] = {p.r, 0., p.pr, pphi};
        zv::AlignedHamiltonianGradient g;
        zv::aligned_hamiltonian_gradient(values, &eob.params, &g);
        const double dr = zvtest::richardson_derivative(
            [&](double r) { return Hmu(r, p.pr, pphi); }, p.r, 1e-3 * p.r);
        const double dpr = zvtest::richardson_derivative(
            [&](double pr) { return Hmu(p.r, pr, pphi); }, p.pr, 1e-3);
        const double dpp = zvtest::richardson_derivative(
            [&](double pp) { return Hmu(p.r, p.pr, pp); }, pphi, 1e-3 * pphi);
        const double scale = std::fabs(g.dHdpphi);
        EXPECT_LT(std::fabs(g.dHdr - dr), 1e-9 * scale) << p.r;
        EXPECT_LT(std::fabs(g.dHdpr - dpr), 1e-9 * scale) << p.r;
        EXPECT_LT(std::fabs(g.dHdpphi - dpp), 1e-9 * scale) << p.r;
    }
}

TEST(HamiltonianGradient, AppliesOnlyToSpinsAlongTheAxis)
{
    const double S1[3] = {0.1, 0., 0.3};
    const double S2[3] = {0., 0., 0.2};
    zvtest::EobBinary tilted(10.0, 5.0, S1, S2);
    EXPECT_FALSE(zv::aligned_gradient_applies(&tilted.params));
    EXPECT_FALSE(zv::aligned_gradient_applies(nullptr));
    zvtest::EobBinary aligned = zvtest::EobBinary::aligned(10.0, 5.0, 0.3, 0.2);
    EXPECT_TRUE(zv::aligned_gradient_applies(&aligned.params));
}

} // namespace
