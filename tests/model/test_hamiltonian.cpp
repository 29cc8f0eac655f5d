/*
 * Checks the EOB Hamiltonian from its ingredients upwards: calibration coefficients and spin
 * combinations first, then the potentials Delta_t and Delta_r, then H itself. H is compared with
 * closed forms in limits where they are known, and with its own value under symmetries that must
 * leave it unchanged. The EobBinary fixture supplies the coefficients, sigma vectors and params of
 * one binary, which belong together in an evaluation. Lengths are in units of the total mass M and
 * momenta per reduced mass, so H comes out in units of M and tends to 1 for a wide binary at rest.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "ZUD_ODEZEVA.h"
#include "model/dynamics/hamiltonian_internal.h"
#include "model/eob_fixture.h"
#include "core/constants.h"

using zvtest::EobBinary;

namespace {

// Rotation of a 3-vector by the matrix R (row-major).
void rotate(const double R[9], const double in[3], double out[3])
{
    // Every output component reads the whole input vector, so in and out must be different arrays.
    for (int i = 0; i < 3; ++i)
        out[i] = R[3 * i] * in[0] + R[3 * i + 1] * in[1] + R[3 * i + 2] * in[2];
}

// Rotation about the unit axis n by angle t (Rodrigues).
void axis_rotation(const double n[3], double t, double R[9])
{
    // The result is a rotation only if n has unit length. The axis used below qualifies: 0.48^2 +
    // 0.6^2 + 0.64^2 = 0.2304 + 0.36 + 0.4096 = 1. C is 1 - cos t, so t = 0 gives the identity.
    const double c = std::cos(t), s = std::sin(t), C = 1. - c;
    R[0] = c + n[0] * n[0] * C;
    R[1] = n[0] * n[1] * C - n[2] * s;
    R[2] = n[0] * n[2] * C + n[1] * s;
    R[3] = n[1] * n[0] * C + n[2] * s;
    R[4] = c + n[1] * n[1] * C;
    R[5] = n[1] * n[2] * C - n[0] * s;
    R[6] = n[2] * n[0] * C - n[1] * s;
    R[7] = n[2] * n[1] * C + n[0] * s;
    R[8] = c + n[2] * n[2] * C;
}

} // namespace

TEST(HamiltonianCoeffs, CalibrationFitAndNonspinningCoefficients)
{
    HamiltonianCoeffs c;
    ASSERT_EQ(VARESimIMRCalculateSpinEOBHCoeffs(&c, 0.25, 0.), 0);
    // At eta = 0.25 the quadratic fit gives -0.202891 - 0.428809 + 1.4467 = 0.815. The drag terms
    // are compared exactly, because without spin they have to be zero and not merely small.
    EXPECT_NEAR(c.K, 0.815, 1e-15);
    EXPECT_EQ(c.dragA3, 0.);
    EXPECT_EQ(c.dragA1, 0.);

    for (double eta : {0.05, 0.108, 0.2, 0.25}) {
        ASSERT_EQ(VARESimIMRCalculateSpinEOBHCoeffs(&c, eta, 0.), 0);
        const double K = -3.246255899738242 * eta * eta - 1.7152360250654402 * eta + 1.4467;
        // For eta = 0.25, b = 0.25 * 0.815 - 1 = -0.79625 and k0 = 0.815 * (0.20375 - 2) =
        // -1.46394. Then 1 + eta k0 = 0.634014, which is b^2, as the check below on the
        // logarithmic factor demands.
        const double b = eta * K - 1.;
        EXPECT_NEAR(c.K, K, 1e-15);
        EXPECT_NEAR(c.k0, K * (eta * K - 2.), 1e-14);
        // 1 + eta k0 = beta^2: the logarithmic factor starts at beta^2.
        EXPECT_NEAR(1. + eta * c.k0, b * b, 1e-14);
        // From here each expected value is built from the lower coefficients that the function
        // returned, so a wrong k1 also disturbs the checks on k2, k3 and k4. When several fail,
        // start with the lowest. The tolerances widen with the order because the terms and their
        // rounding errors add up.
        EXPECT_NEAR(c.k1, -2. * (c.k0 + K) * b, 1e-14);
        EXPECT_NEAR(c.k2, c.k1 * (c.k1 - 4. * b) / 2., 1e-14);
        EXPECT_NEAR(c.k3, -std::pow(c.k1, 3) / 3. + c.k1 * c.k2 + c.k1 * c.k1 * b - 2. * (c.k2 - b) * b, 1e-13);
        const double pi2 = zv::PI * zv::PI;
        const double k4 = (96. * c.k1 * (2. * c.k2 * b + c.k3) + 48. * c.k2 * c.k2 + 24. * std::pow(c.k1, 4)
                           - 96. * c.k1 * c.k1 * c.k2 - 64. * std::pow(c.k1, 3) * b
                           - ((123. * pi2 - 3008.) * b + 192. * c.k3) * b)
                          / 96.;
        EXPECT_NEAR(c.k4, k4, 1e-12);
    }
}

TEST(HamiltonianCoeffs, SpinTermsAndNullRecord)
{
    HamiltonianCoeffs c0, ca;
    const double eta = 0.16, a = 0.6;
    VARESimIMRCalculateSpinEOBHCoeffs(&c0, eta, 0.);
    VARESimIMRCalculateSpinEOBHCoeffs(&ca, eta, a);
    const double b = eta * c0.K - 1.;
    // K, k0 and k1 depend on eta alone, so changing the spin must leave them identical to the last
    // bit. Spin first enters at k2.
    EXPECT_EQ(ca.K, c0.K);
    EXPECT_EQ(ca.k0, c0.k0);
    EXPECT_EQ(ca.k1, c0.k1);
    EXPECT_NEAR(ca.k2, c0.k2 - a * a * c0.k0 * b * b, 1e-14);
    // Spin reaches k3 in two ways: through the already shifted ca.k2 and through the explicit a^2
    // term. Using c0.k2 here would lose the first of them.
    EXPECT_NEAR(ca.k3, -std::pow(ca.k1, 3) / 3. + ca.k1 * ca.k2 + ca.k1 * ca.k1 * b - 2. * (ca.k2 - b) * b
                           - a * a * ca.k1 * b * b,
                1e-13);
    EXPECT_EQ(VARESimIMRCalculateSpinEOBHCoeffs(nullptr, eta, a), -1);
}

TEST(SpinCombinations, SigmaStarAndSigmaKerr)
{
    zv::REAL8VectorOwner s1(VARECreateREAL8Vector(3)), s2(VARECreateREAL8Vector(3));
    zv::REAL8VectorOwner ss(VARECreateREAL8Vector(3)), sk(VARECreateREAL8Vector(3));
    const double S1[3] = {0.3, -1.2, 4.0}, S2[3] = {-0.7, 0.25, 2.0};
    for (int i = 0; i < 3; ++i) {
        s1->data[i] = S1[i];
        s2->data[i] = S2[i];
    }
    // Equal masses: sigmaStar = sigmaKerr = (S1 + S2) / M^2.
    EXPECT_EQ(VARESimIMRSpinEOBCalculateSigmaStar(ss.get(), 5., 5., s1.get(), s2.get()), 0);
    EXPECT_EQ(VARESimIMRSpinEOBCalculateSigmaKerr(sk.get(), 5., 5., s1.get(), s2.get()), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(ss->data[i], sk->data[i]);
        EXPECT_DOUBLE_EQ(sk->data[i], (S1[i] + S2[i]) / 100.);
    }
    // Unequal masses separate the two combinations. sigmaStar weights each spin by the mass of the
    // other body over its own, here 3/12 = 0.25 and 12/3 = 4, while sigmaKerr is the plain sum;
    // both are divided by 15^2 = 225. The x components become -2.725/225 and -0.4/225.
    VARESimIMRSpinEOBCalculateSigmaStar(ss.get(), 12., 3., s1.get(), s2.get());
    VARESimIMRSpinEOBCalculateSigmaKerr(sk.get(), 12., 3., s1.get(), s2.get());
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(ss->data[i], (0.25 * S1[i] + 4. * S2[i]) / 225.);
        EXPECT_DOUBLE_EQ(sk->data[i], (S1[i] + S2[i]) / 225.);
    }
}

TEST(Potentials, DeltaRExceedsDeltaTAndLargeRadius)
{
    HamiltonianCoeffs c;
    for (double eta : {0.01, 0.108, 0.25}) {
        for (double a : {0., 0.3, 0.9}) {
            VARESimIMRCalculateSpinEOBHCoeffs(&c, eta, a);
            for (double r : {1.5, 2., 3., 6., 20., 100., 1e4}) {
                const double Dt = VARESimIMRSpinEOBHamiltonianDeltaT(&c, r, eta, a);
                const double Dr = VARESimIMRSpinEOBHamiltonianDeltaR(&c, r, eta, a);
                // At small radii Delta_t can reach zero or turn negative, and the ratio then says
                // nothing about which potential is larger. The Kerr form, for instance, gives 2.25
                // - 3 = -0.75 at r = 1.5 without spin.
                if (Dt > 0.) {
                    EXPECT_GT(Dr / Dt, 1.) << "eta " << eta << " a " << a << " r " << r;
                }
            }
            // Far away Delta_t / r^2 = 1 - 2/r + O(1/r^2).
            for (double r : {1e3, 1e4, 1e5}) {
                // Multiplying the remainder by r^2 turns the claimed order into a fixed bound. At
                // r = 1e5 it allows a deviation of only 1e-9, so a wrong 1/r coefficient would
                // show up clearly.
                const double A = VARESimIMRSpinEOBHamiltonianDeltaT(&c, r, eta, a) / (r * r);
                EXPECT_LT(std::fabs(A - (1. - 2. / r)) * r * r, 10.) << r;
            }
        }
    }
    // Vanishing mass ratio: the Kerr potentials r^2 - 2r + a^2.
    VARESimIMRCalculateSpinEOBHCoeffs(&c, 0., 0.7);
    // At r = 2 the first two terms cancel and both potentials must equal a^2 = 0.49, which
    // isolates the spin term.
    for (double r : {2., 5., 30.}) {
        EXPECT_NEAR(VARESimIMRSpinEOBHamiltonianDeltaT(&c, r, 0., 0.7), r * r - 2. * r + 0.49, 1e-12);
        EXPECT_NEAR(VARESimIMRSpinEOBHamiltonianDeltaR(&c, r, 0., 0.7), r * r - 2. * r + 0.49, 1e-12);
    }
}

// Without spins the Hamiltonian reduces to the nonspinning EOB one,
// H_eff^2 = A (1 + p_phi^2/r^2 + A D^{-1} p_r^2 + 2 eta (4 - 3 eta) p_r^4 / r^2) with A = Delta_t / r^2,
// where with the tortoise flag A D^{-1} p_r^2 becomes p_r*^2 / A and the quartic term keeps p_r*.
TEST(Hamiltonian, NonspinningLimitWithAndWithoutTortoise)
{
    struct Case {
        double m1, m2, r, pr, pphi;
    };
    const Case cases[] = {
        {10., 10., 20., 0., 4.9}, {30., 5., 12., -0.02, 3.9}, {2., 1.4, 6.5, 0.1, 3.2}, {1., 1., 100., 0.003, 10.1},
    };
    for (const Case &cs : cases) {
        for (int tortoise : {0, 1}) {
            EobBinary b = EobBinary::aligned(cs.m1, cs.m2, 0., 0., tortoise);
            const double eta = b.binary.eta;
            const double x[3] = {cs.r, 0., 0.};
            // With the separation along x, p_x is the radial momentum and p_y = p_phi / r the
            // tangential one. The first case has p_y = 4.9 / 20 = 0.245.
            const double p[3] = {cs.pr, cs.pphi / cs.r, 0.};
            const double H = b.H(x, p);

            // The potentials come from the same coefficients that H uses, so this test covers how
            // H is assembled from them; the coefficient values are checked separately above.
            const double Dt = VARESimIMRSpinEOBHamiltonianDeltaT(&b.coeffs, cs.r, eta, 0.);
            const double Dr = VARESimIMRSpinEOBHamiltonianDeltaR(&b.coeffs, cs.r, eta, 0.);
            const double A = Dt / (cs.r * cs.r), Dinv = Dr / Dt;
            const double radial = tortoise ? cs.pr * cs.pr / A : A * Dinv * cs.pr * cs.pr;
            const double Heff = std::sqrt(A * (1. + cs.pphi * cs.pphi / (cs.r * cs.r) + radial
                                               + 2. * eta * (4. - 3. * eta) * std::pow(cs.pr, 4) / (cs.r * cs.r)));
            // The energy map from the effective to the real Hamiltonian in units of M: Heff = 1, a
            // particle at rest far away, gives H = 1.
            const double Hexp = std::sqrt(1. + 2. * eta * (Heff - 1.));
            EXPECT_NEAR(H, Hexp, 1e-14) << cs.m1 << " " << cs.r << " tortoise " << tortoise;
        }
    }
}

TEST(Hamiltonian, TortoiseFlagOnlyActsOnTheRadialMomentum)
{
    EobBinary on = EobBinary::aligned(20., 8., 0.6, -0.3, 1);
    EobBinary off = EobBinary::aligned(20., 8., 0.6, -0.3, 0);
    const double x[3] = {15., 0., 0.};
    const double tangential[3] = {0., 4.2 / 15., 0.};
    // With p_r = 0 the flag has nothing to convert, so both binaries must agree bit for bit. The
    // second momentum differs only by its radial component.
    EXPECT_EQ(on.H(x, tangential), off.H(x, tangential));
    const double withRadial[3] = {-0.05, 4.2 / 15., 0.};
    EXPECT_NE(on.H(x, withRadial), off.H(x, withRadial));
}

TEST(Hamiltonian, LargeSeparationAtRest)
{
    for (double eta : {0.25, 0.108, 0.02}) {
        // m1 m2 / M^2 = eta with M = 1.
        const double m1 = 0.5 * (1. + std::sqrt(1. - 4. * eta)), m2 = 1. - m1;
        // Solving m1 + m2 = 1 and m1 m2 = eta gives masses of 0.5 each for eta = 0.25, and about
        // 0.877 and 0.123 for eta = 0.108.
        EobBinary b = EobBinary::aligned(m1, m2, 0., 0.);
        const double p[3] = {0., 0., 0.};
        for (double r : {1e2, 1e3, 1e4, 1e5}) {
            const double x[3] = {r, 0., 0.};
            const double H = b.H(x, p);
            // H/M = 1 - eta/r + O(1/r^2).
            EXPECT_LT(std::fabs(H - (1. - eta / r)) * r * r, 1.) << eta << " " << r;
        }
    }
}

// For a vanishing mass ratio and a nonspinning small body the Hamiltonian is that of a test
// particle in Kerr: circular equatorial orbits have E = (1 - 2/r + a/r^{3/2}) / sqrt(1 - 3/r + 2a/r^{3/2})
// at L = sqrt(r) (1 - 2a/r^{3/2} + a^2/r^2) / sqrt(1 - 3/r + 2a/r^{3/2}), and Omega = 1/(r^{3/2} + a).
TEST(Hamiltonian, TestParticleInKerr)
{
    const double M = 1., q = 1e-5;
    const double m1 = M / (1. + q), m2 = M * q / (1. + q);
    for (double chi : {0., 0.5, -0.7, 0.95}) {
        // Only the large body spins: sigmaStar = S1 m2/m1 / M^2 -> O(q); take it out by giving the
        // spin to body 1 and checking with a tolerance of the size of the corrections.
        EobBinary b = EobBinary::aligned(m1, m2, chi, 0.);
        const double eta = b.binary.eta;
        // The Kerr formulas take the spin that the Hamiltonian sees, not chi, so the two sides do
        // not differ through the normalisation of the spin.
        const double a = b.sigmaKerr->data[2];
        for (double r : {8., 12., 30.}) {
            const double v = 1. / std::sqrt(r);
            // The radicand must stay positive for a circular orbit to exist. The tightest case
            // here is r = 8 with a near -0.7, where it is about 0.56. Without spin, r = 8 gives E
            // = 0.75 / 0.7906 = 0.9487 and L = 3.578.
            const double den = std::sqrt(1. - 3. / r + 2. * a * v * v * v);
            const double E = (1. - 2. / r + a * v * v * v) / den;
            const double L = std::sqrt(r) * (1. - 2. * a * v * v * v + a * a / (r * r)) / den;
            const double x[3] = {r, 0., 0.};
            const double p[3] = {0., L / r, 0.};
            const double H = b.H(x, p);
            // Inverts the energy map. Since eta is about 1e-5, dividing by 2 eta magnifies the
            // rounding error of H^2 to roughly 1e-11, still far below the tolerance.
            const double Heff = (H * H - 1.) / (2. * eta) + 1.;
            EXPECT_NEAR(Heff, E, 2e-4 * std::fabs(E)) << chi << " " << r;

            const double state[4] = {r, 0., 0., L};
            // The frequency function takes the polar state (r, phi, p_r, p_phi) instead of
            // Cartesian vectors. Differentiating the energy map gives Omega = (dHeff/dL) / H, so
            // multiplying by H recovers the test-particle frequency.
            const double Omega = VARESimIMRSpinAlignedEOBCalcOmega(state, &b.params);
            EXPECT_NEAR(Omega * H, 1. / (r * std::sqrt(r) + a), 2e-4 / (r * std::sqrt(r))) << chi << " " << r;
        }
    }
}

TEST(Hamiltonian, ExchangeOfBodiesWithTheirSpins)
{
    const double S1[3] = {0.4, -0.2, 11.}, S2[3] = {-0.1, 0.3, 2.5};
    EobBinary b12(13., 4., S1, S2);
    EobBinary b21(4., 13., S2, S1);
    const double points[][6] = {
        {12., 0., 0., -0.01, 0.3, 0.},
        {7., 1., -0.5, 0.05, 0.4, 0.02},
        {30., -3., 2., 0.001, -0.05, 0.18},
    };
    for (const auto &pt : points) {
        for (int tortoise : {0, 1}) {
            b12.params.tortoise = tortoise;
            b21.params.tortoise = tortoise;
            // Each row holds position then momentum, so pt + 3 points at the momentum. Equality is
            // exact: the code has to treat the bodies symmetrically down to the order of rounding.
            EXPECT_EQ(b12.H(pt, pt + 3), b21.H(pt, pt + 3));
        }
    }
}

// The general expression is a scalar: rotating position, momentum and both spins together leaves
// it unchanged, for aligned and for precessing configurations and off the equatorial plane.
TEST(Hamiltonian, RotationInvariance)
{
    const double S1[3] = {3., -2., 9.}, S2[3] = {-0.5, 0.8, 1.5};
    const double axis[3] = {0.48, -0.6, 0.64};
    double R[9];
    axis_rotation(axis, 0.83, R);
    double S1r[3], S2r[3];
    rotate(R, S1, S1r);
    rotate(R, S2, S2r);
    // The spins are turned once when the binary is built; position and momentum are turned per
    // point with the same R. Leaving out any one of the four would change the scalar products H
    // depends on.
    EobBinary b(12., 5., S1, S2), br(12., 5., S1r, S2r);
    const double points[][6] = {
        {10., 0., 0., -0.02, 0.35, 0.},
        {6., 2., 3., 0.03, -0.1, 0.25},
        {25., -4., 1., 0.002, 0.19, -0.04},
    };
    for (const auto &pt : points) {
        double xr[3], pr[3];
        rotate(R, pt, xr);
        rotate(R, pt + 3, pr);
        for (int tortoise : {0, 1}) {
            b.params.tortoise = tortoise;
            br.params.tortoise = tortoise;
            const double H = b.H(pt, pt + 3);
            EXPECT_TRUE(std::isfinite(H));
            EXPECT_NEAR(br.H(xr, pr), H, 1e-14);
        }
    }
}

TEST(Hamiltonian, SpinOrbitSignAndMagnitude)
{
    // Spins along the orbital angular momentum raise the energy of an orbit of given L, spins
    // against it lower it; the part odd in the spins is the spin-orbit coupling, whose leading
    // order in the effective Hamiltonian (units of mu) is L (2 sigmaKerr + 3/2 sigmaStar) / r^3.
    const double r = 100., pphi = std::sqrt(r);
    const double x[3] = {r, 0., 0.}, p[3] = {0., pphi / r, 0.};
    EobBinary none = EobBinary::aligned(10., 6., 0., 0.);
    EobBinary up = EobBinary::aligned(10., 6., 0.5, 0.3);
    EobBinary down = EobBinary::aligned(10., 6., -0.5, -0.3);
    const double eta = none.binary.eta;
    const double H0 = none.H(x, p), Hu = up.H(x, p), Hd = down.H(x, p);
    EXPECT_GT(Hu, H0);
    EXPECT_LT(Hd, H0);
    const double sK = up.sigmaKerr->data[2], sS = up.sigmaStar->data[2];
    const double expected = pphi / (r * r * r) * (2. * sK + 1.5 * sS);
    // Half the difference removes everything even in the spins. Dividing by eta converts from
    // units of M to mu, since H is about 1 + eta (Heff - 1). The 3 percent margin leaves room for
    // higher orders at r = 100.
    EXPECT_NEAR((Hu - Hd) / (2. * eta), expected, 0.03 * expected);
}

TEST(Hamiltonian, MemoIsInvisibleAndPerThread)
{
    EobBinary a = EobBinary::aligned(20., 8., 0.6, -0.3);
    EobBinary b = EobBinary::aligned(5., 5., -0.9, 0.2, 0);
    // The first three points differ in a single coordinate by 1e-4, so a memo that matched its
    // arguments only approximately would return a neighbour's value.
    const double pts[][6] = {
        {15., 0., 0., -0.05, 0.28, 0.}, {15., 0., 0., -0.05, 0.2801, 0.}, {15.0001, 0., 0., -0.05, 0.28, 0.},
        {8., 0.1, 0., 0.01, 0.4, 0.01},
    };
    auto eval = [](const EobBinary &e, const double *pt) {
        return zv::spin_eob_hamiltonian(e.binary.eta, pt, pt + 3, e.sigmaKerr->data, e.sigmaStar->data,
                                        e.params.tortoise, &e.coeffs);
    };
    auto uncached = [](const EobBinary &e, const double *pt) {
        return zv::spin_eob_hamiltonian_uncached(e.binary.eta, pt, pt + 3, e.sigmaKerr->data, e.sigmaStar->data,
                                                 e.params.tortoise, &e.coeffs);
    };
    std::vector<double> expected;
    // The loop order must match run below: 3 repetitions of 4 points, alternating the binaries,
    // give 24 values. The alternation means a memo keyed on the point alone would hand one binary
    // the other's result.
    for (int rep = 0; rep < 3; ++rep)
        for (const auto &pt : pts) {
            expected.push_back(uncached(a, pt));
            expected.push_back(uncached(b, pt));
        }
    auto run = [&](std::vector<double> &out) {
        for (int rep = 0; rep < 3; ++rep)
            for (const auto &pt : pts) {
                out.push_back(eval(a, pt));
                out.push_back(eval(b, pt));
            }
    };
    std::vector<double> seq;
    run(seq);
    EXPECT_EQ(seq, expected);
    std::vector<double> t1, t2;
    // Each thread fills its own vector and only reads the shared binaries, so no lock is needed.
    // Clearing before each pass leaves the 24 values of the last one for comparison after the
    // joins.
    std::thread th1([&] { for (int i = 0; i < 50; ++i) { t1.clear(); run(t1); } });
    std::thread th2([&] { for (int i = 0; i < 50; ++i) { t2.clear(); run(t2); } });
    th1.join();
    th2.join();
    EXPECT_EQ(t1, expected);
    EXPECT_EQ(t2, expected);
}

TEST(Hamiltonian, DegeneratePointsGiveNonFiniteValuesWithoutCrashing)
{
    EobBinary b = EobBinary::aligned(10., 10., 0.5, 0.5);
    // Both points have zero distance from the spin axis, where the orbital geometry degenerates.
    // The contract is a NaN or infinity that the caller can detect, not a plausible number.
    const double origin[3] = {0., 0., 0.}, p[3] = {0., 0.1, 0.};
    EXPECT_FALSE(std::isfinite(b.H(origin, p)));
    const double onAxis[3] = {0., 0., 10.};
    EXPECT_FALSE(std::isfinite(b.H(onAxis, p)));
}
