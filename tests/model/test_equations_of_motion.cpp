// Hamilton's equations with radiation reaction, checked against independent derivatives of the
// Hamiltonian and against the flux itself.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "model/dynamics/tortoise.h"
#include "test_inspiral_setup.h"

using zvtest::InspiralBinary;

namespace {

// H_real / M at the Cartesian image of the aligned state (r, p_r, p_phi).
double hamiltonian(InspiralBinary &b, double r, double pr, double pphi)
{
    double x[3] = {r, 0.0, 0.0};
    double p[3] = {pr, pphi / r, 0.0};
    REAL8Vector xv{3, x}, pv{3, p};
    return VARESimIMRSpinEOBHamiltonian(b.eta, &xv, &pv, b.sigmaKerr, b.sigmaStar,
                                        b.params.tortoise, &b.hamCoeffs);
}

// Richardson-extrapolated central difference, error O(h^6).
double derivative(const std::function<double(double)> &f, double x, double h)
{
    auto D = [&](double s) { return (f(x + s) - f(x - s)) / (2.0 * s); };
    const double d1 = D(h), d2 = D(h / 2.0), d4 = D(h / 4.0);
    return (16.0 * (4.0 * d4 - d2) / 3.0 - (4.0 * d2 - d1) / 3.0) / 15.0;
}

double tortoise_factor(InspiralBinary &b, double r)
{
    return zv::tortoise_factor(&b.hamCoeffs, r, b.eta, b.sigmaKerr->data[2]);
}

struct Binary {
    double m1, m2, chi1, chi2;
};

} // namespace

// dr/dr_* is 1 - 2/r + O(1/r^2) far from the hole (Schwarzschild-like at leading order) and lies
// between 0 and 1 outside it, falling towards 0 as the plunge nears the horizon.
TEST(TortoiseFactor, FlatFarAwayAndFallingInwards)
{
    const Binary binaries[] = {
        {10.0, 1.4, 0.0, 0.0}, {10.0, 10.0, 0.0, 0.0}, {5.0, 3.0, 0.5, -0.4}};
    for (const Binary &bin : binaries) {
        InspiralBinary b(bin.m1, bin.m2, bin.chi1, bin.chi2);
        for (double r : {1e4, 1e6})
            EXPECT_NEAR(tortoise_factor(b, r), 1.0 - 2.0 / r, 20.0 / (r * r)) << r;
        double previous = 1.0;
        for (double r : {100.0, 30.0, 10.0, 5.0, 3.0, 2.2}) {
            const double tf = tortoise_factor(b, r);
            EXPECT_GT(tf, 0.0) << r;
            EXPECT_LT(tf, previous) << r;
            previous = tf;
        }
    }
}

// The conservative parts are Hamilton's equations (with the tortoise factor on r-dot and
// p_r-dot, also when the tortoise flag is off), and the reaction force is -F/(eta omega) along
// p_phi with (p_r / p_phi) of it along p_r.
TEST(SpinAlignedHcapDerivative, HamiltonEquationsAndReactionForce)
{
    const Binary binaries[] = {{10.0, 1.4, 0.0, 0.0}, {10.0, 10.0, 0.0, 0.0}, {5.0, 3.0, 0.5, -0.4}};
    const double states[][4] = {{20.0, 0.3, -0.002, 4.9}, {8.0, 2.0, -0.02, 3.6}, {40.0, 5.0, 0.0, 6.6}};
    for (const Binary &bin : binaries) {
        for (int tortoise : {1, 0}) {
            InspiralBinary b(bin.m1, bin.m2, bin.chi1, bin.chi2);
            b.params.tortoise = tortoise;
            for (const auto &s : states) {
                SCOPED_TRACE(testing::Message() << "m " << bin.m1 << "+" << bin.m2 << " tortoise "
                                                << tortoise << " r " << s[0]);
                double dv[4];
                ASSERT_EQ(VARESpinAlignedHcapDerivative(0.0, s, dv, &b.params), 0);
                const double r = s[0], pr = s[2], pphi = s[3];
                const double tf = tortoise_factor(b, r);
                EXPECT_LT(tf, 1.0);
                const double dHdpr = derivative([&](double q) { return hamiltonian(b, r, q, pphi); }, pr, 1e-3) / b.eta;
                const double dHdpphi = derivative([&](double q) { return hamiltonian(b, r, pr, q); }, pphi, 1e-3) / b.eta;
                const double dHdr = derivative([&](double q) { return hamiltonian(b, q, pr, pphi); }, r, 1e-3) / b.eta;
                EXPECT_NEAR(dv[0], tf * dHdpr, 1e-9 + 1e-6 * std::fabs(tf * dHdpr));
                EXPECT_NEAR(dv[1], dHdpphi, 1e-7 * dHdpphi);
                const double conservative = dv[2] - (pr / pphi) * dv[3];
                EXPECT_NEAR(conservative, -tf * dHdr, 1e-9 + 1e-6 * std::fabs(dHdr));

                // The reaction force is the flux of the very same state.
                double state[4] = {s[0], s[1], s[2], s[3]};
                REAL8Vector sv{4, state};
                double dvFlux[4] = {dv[0], dv[1], 0.0, 0.0};
                const double H = hamiltonian(b, r, pr, pphi);
                const double F = VAREInspiralSpinFactorizedFlux_elip(&sv, s, dvFlux, dv[1], &b.params, H, 8);
                EXPECT_GT(F, 0.0);
                EXPECT_DOUBLE_EQ(dv[3], -(F / b.eta) / dv[1]);
            }
        }
    }
}

// The phase enters only through the eccentric correction of the flux: r-dot and omega do not
// move with it, nor does the conservative part; on a circular state nothing does.
TEST(SpinAlignedHcapDerivative, PhaseEntersOnlyThroughTheFlux)
{
    InspiralBinary b(10.0, 10.0);
    for (double pr : {0.0, -0.01}) {
        double dvRef[4];
        const double ref[4] = {12.0, 0.0, pr, 4.0};
        VARESpinAlignedHcapDerivative(0.0, ref, dvRef, &b.params);
        for (double phi : {0.7, 2.0, -3.0}) {
            const double s[4] = {12.0, phi, pr, 4.0};
            double dv[4];
            VARESpinAlignedHcapDerivative(0.0, s, dv, &b.params);
            EXPECT_EQ(dv[0], dvRef[0]);
            EXPECT_EQ(dv[1], dvRef[1]);
            if (pr == 0.0) {
                // r-dot is zero up to the rounding of the central difference, and with it the
                // eccentric correction.
                EXPECT_NEAR(dv[2], dvRef[2], 1e-12 * std::fabs(dvRef[2]) + 1e-20);
                EXPECT_NEAR(dv[3], dvRef[3], 1e-12 * std::fabs(dvRef[3]));
            } else {
                EXPECT_NEAR(dv[2] - (pr / 4.0) * dv[3], dvRef[2] - (pr / 4.0) * dvRef[3],
                            1e-15 * std::fabs(dvRef[2]) + 1e-18);
            }
        }
    }
}

// Far out on a Newtonian circular orbit the dynamics are Kepler's.
TEST(SpinAlignedHcapDerivative, NewtonianLimit)
{
    InspiralBinary b(10.0, 10.0);
    for (double r : {500.0, 2000.0}) {
        const double s[4] = {r, 0.0, 0.0, std::sqrt(r)};
        double dv[4];
        VARESpinAlignedHcapDerivative(0.0, s, dv, &b.params);
        EXPECT_NEAR(dv[1] * std::pow(r, 1.5), 1.0, 5.0 / r);
        EXPECT_NEAR(dv[0], 0.0, 1e-12);
        EXPECT_NEAR(dv[2], 0.0, 10.0 * std::pow(r, -3.0));
        // Quadrupole loss of angular momentum: dp_phi/dt = -(32/5) eta r^(-7/2).
        EXPECT_NEAR(dv[3] / (-6.4 * b.eta * std::pow(r, -3.5)), 1.0, 30.0 / r);
    }
}
