/*
 * Checks the orbital frequency of aligned-spin binaries against numerical derivatives of the
 * Hamiltonian and against post-Newtonian series. Test states have four entries, (r, phi, p_r,
 * p_phi), while the Hamiltonian takes Cartesian vectors, so the helpers place the body on the x
 * axis. Circular orbits come from a bisection in p_phi, and the energy at a given frequency wraps
 * a second bisection in r around it. The last test compares the remembered frequency with the
 * uncached one while the parameter bundle is changed in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstring>

#include "ZUD_ODEZEVA.h"
#include "model/dynamics/hamiltonian_internal.h"
#include "model/eob_fixture.h"
#include "core/constants.h"

using zvtest::EobBinary;
using zvtest::richardson_derivative;

namespace {

// H_real / mu of the aligned state (r, p_r, p_phi).
double H_over_mu(const EobBinary &b, double r, double pr, double pphi)
{
    // At (r, 0, 0) the angular momentum is r * p_y, so p_y = p_phi / r.
    const double x[3] = {r, 0., 0.}, p[3] = {pr, pphi / r, 0.};
    return b.H(x, p) / b.binary.eta;
}

// p_phi of the circular orbit at r: dH/dr = 0 at fixed p_phi and p_r = 0, by bisection on a
// Richardson derivative (dH/dr < 0 above the circular angular momentum).
double circular_pphi(const EobBinary &b, double r)
{
    // The difference varies r alone. The p_phi passed in stays fixed, and H_over_mu recomputes p_y
    // = p_phi / rr at each displaced radius.
    auto dHdr = [&](double pphi) {
        return richardson_derivative([&](double rr) { return H_over_mu(b, rr, 0., pphi); }, r, 1e-2 * r);
    };
    // The Newtonian circular value is sqrt(r), which the bracket surrounds: at r = 30 it runs from
    // about 4.93 to 8.76.
    double lo = 0.9 * std::sqrt(r), hi = 1.6 * std::sqrt(r);
    // Without a sign change the bisection would still return a number, namely one end of the
    // bracket, so both ends are checked first.
    EXPECT_GT(dHdr(lo), 0.);
    EXPECT_LT(dHdr(hi), 0.);
    // A positive slope means mid is below the circular value, so it becomes the lower end. Eighty
    // halvings take the bracket below double precision.
    for (int i = 0; i < 80; ++i) {
        const double mid = 0.5 * (lo + hi);
        (dHdr(mid) > 0. ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

} // namespace

TEST(OrbitalFrequency, CircularOrbitsApproachKeplerAndThePostNewtonianEnergy)
{
    // Equal masses give eta = 0.25, and 10 with 3 gives 30 / 169, about 0.178, so the
    // eta-dependent terms are tested at two values.
    for (double m2 : {10., 3.}) {
        EobBinary b = EobBinary::aligned(10., m2, 0., 0.);
        const double eta = b.binary.eta;
        double previousKepler = 1.;
        for (double r : {30., 60., 120., 240.}) {
            const double pphi = circular_pphi(b, r);
            const double state[4] = {r, 0., 0., pphi};
            const double omega = VARESimIMRSpinAlignedEOBCalcOmega(state, &b.params);
            // With the total mass as unit, Kepler's law reads omega * r^{3/2} = 1. The departure
            // must stay under 1/r and shrink at each larger radius.
            const double kepler = std::fabs(omega * r * std::sqrt(r) - 1.);
            EXPECT_LT(kepler, 1. / r) << r;
            EXPECT_LT(kepler, previousKepler);
            previousKepler = kepler;
            // The coefficient is 1 / (omega^2 r^3). A relative departure d in omega * r^{3/2}
            // changes it by about 2d, hence twice the tolerance above.
            EXPECT_NEAR(VARESimIMRSpinAlignedEOBNonKeplerCoeff(state, &b.params), 1., 2. / r);

            // Binding energy per reduced mass against the post-Newtonian series in x = omega^{2/3}.
            const double x = std::cbrt(omega * omega);
            // H is in units of the total mass, so subtracting 1 removes the rest mass. The
            // temporary arrays live until the full expression ends, which keeps their data
            // pointers valid during the call.
            const double E = (b.H(std::array<double, 3>{r, 0., 0.}.data(),
                                  std::array<double, 3>{0., pphi / r, 0.}.data())
                              - 1.)
                             / eta;
            const double E1PN = -0.5 * x * (1. - (9. + eta) / 12. * x);
            const double E2PN = E1PN - 0.5 * x * (-(81. - 57. * eta + eta * eta) / 24. * x * x);
            // Each bound scales as the first power of x left out of its series. At x = 1/30 the
            // first allows about 7.4e-5 and the last, 15 x^5, about 6e-7, so a wrong coefficient
            // shows as soon as its term exceeds the bound.
            EXPECT_LT(std::fabs(E - E1PN), 2. * x * x * x) << r;
            EXPECT_LT(std::fabs(E - E2PN), 8. * x * x * x * x) << r;
            // The logarithmic potential reproduces the third post-Newtonian order too.
            const double c3 = 675. / 64. - (34445. / 576. - 205. * zv::PI * zv::PI / 96.) * eta +
                              155. / 96. * eta * eta + 35. / 5184. * eta * eta * eta;
            const double E3PN = E2PN - 0.5 * x * (-c3 * x * x * x);
            EXPECT_LT(std::fabs(E - E3PN), 15. * x * x * x * x * x) << r;
        }
    }
}

TEST(OrbitalFrequency, AgreesWithAnIndependentDerivative)
{
    struct Case {
        double m1, m2, chi1, chi2, r, pr, pphi;
        int tortoise;
    };
    const Case cases[] = {
        {20., 8., 0.6, -0.3, 15., -0.01, 4.4, 1},
        {13., 2.5, 0.3, 0.3, 20., 0., 4.9, 1},
        {5., 5., -0.9, 0.95, 7., 0.08, 3.3, 0},
        {40., 4., 0.99, 0., 4., -0.2, 2.4, 1},
    };
    for (const Case &c : cases) {
        EobBinary b = EobBinary::aligned(c.m1, c.m2, c.chi1, c.chi2, c.tortoise);
        // The reference has no angle in it, since it puts the body on the x axis. The 0.7 here
        // would therefore expose a dependence on phi.
        const double state[4] = {c.r, 0.7, c.pr, c.pphi};
        const double omega = VARESimIMRSpinAlignedEOBCalcOmega(state, &b.params);
        const double ref = richardson_derivative([&](double pphi) { return H_over_mu(b, c.r, c.pr, pphi); },
                                                 c.pphi, 1e-2);
        // The tolerance is purely relative, which works because omega stays well away from zero in
        // these cases.
        EXPECT_NEAR(omega, ref, 1e-8 * std::fabs(ref)) << c.r;
    }
}

TEST(OrbitalFrequency, ReadsOnlyRadiusAndMomentaAndLeavesTheStateAlone)
{
    EobBinary b = EobBinary::aligned(13., 2.5, 0.3, 0.3);
    // The two states differ in the angle alone, so the results must be bit-identical and not
    // merely close.
    const double s1[4] = {20., 0., -0.002, 4.9};
    const double s2[4] = {20., 2.1, -0.002, 4.9};
    double copy[4];
    std::memcpy(copy, s2, sizeof copy);
    EXPECT_EQ(VARESimIMRSpinAlignedEOBCalcOmega(s1, &b.params), VARESimIMRSpinAlignedEOBCalcOmega(s2, &b.params));
    EXPECT_EQ(XMYSimIMRSpinAlignedEOBCalcOmega(s1, &b.params), XMYSimIMRSpinAlignedEOBCalcOmega(s2, &b.params));
    EXPECT_EQ(VARESimIMRSpinAlignedEOBNonKeplerCoeff(s1, &b.params),
              VARESimIMRSpinAlignedEOBNonKeplerCoeff(s2, &b.params));
    EXPECT_EQ(std::memcmp(copy, s2, sizeof copy), 0);

    // The wrapper varies a copy of the Cartesian point.
    double cart[6] = {20., 0., 0., 0.01, 0.245, 0.};
    double cartCopy[6];
    std::memcpy(cartCopy, cart, sizeof cart);
    // Index 4 selects p_y: the wrapper evaluates H with 0.25 in place of the stored 0.245. Writing
    // 0.25 into the point by hand below must give the same bits.
    NumDerivParams np{cart, &b.params, 4};
    const double h = GSLSpinAlignedHamiltonianWrapper(0.25, &np);
    EXPECT_EQ(std::memcmp(cart, cartCopy, sizeof cart), 0);
    cart[4] = 0.25;
    EXPECT_EQ(h, b.H(cart, cart + 3) / b.binary.eta);
}

TEST(OrbitalFrequency, NonKeplerianCoefficientUsesTheCircularState)
{
    EobBinary b = EobBinary::aligned(20., 8., 0.6, -0.3);
    // Only p_r differs between the two states. The coefficient must come out the same for both
    // because it is defined with p_r set to zero.
    const double moving[4] = {12., 0.3, -0.03, 4.0};
    const double circular[4] = {12., 0.3, 0., 4.0};
    const double omegaC = VARESimIMRSpinAlignedEOBCalcOmega(circular, &b.params);
    // The cube is grouped as one product before it multiplies omega squared, since exact
    // comparison is sensitive to the order of rounding.
    const double expected = 1. / (omegaC * omegaC * (12. * 12. * 12.));
    EXPECT_EQ(VARESimIMRSpinAlignedEOBNonKeplerCoeff(moving, &b.params), expected);
    EXPECT_EQ(VARESimIMRSpinAlignedEOBNonKeplerCoeff(circular, &b.params), expected);

    // p_phi = sqrt(r) far away: Keplerian.
    for (double r : {1e3, 1e4}) {
        const double far[4] = {r, 0., 0., std::sqrt(r)};
        EXPECT_NEAR(VARESimIMRSpinAlignedEOBNonKeplerCoeff(far, &b.params), 1., 3. / r);
    }
}

TEST(OrbitalFrequency, AlternativeDefinition)
{
    EobBinary b = EobBinary::aligned(20., 8., 0.6, -0.3);
    // Without radial momentum dH/dp_x vanishes and the two definitions agree.
    const double circular[4] = {12., 0., 0., 4.0};
    EXPECT_NEAR(XMYSimIMRSpinAlignedEOBCalcOmega(circular, &b.params),
                VARESimIMRSpinAlignedEOBCalcOmega(circular, &b.params), 1e-9);
    // With radial momentum: omega * dH/dp_y / (dH/dp_x + dH/dp_y).
    const double moving[4] = {12., 0., -0.05, 4.0};
    const double omega = VARESimIMRSpinAlignedEOBCalcOmega(moving, &b.params);
    const double r = moving[0];
    // On the x axis p_x equals p_r, so the radial entry of the state is both the centre of the
    // difference and the value varied.
    const double dHdpx = richardson_derivative(
        [&](double px) {
            const double x[3] = {r, 0., 0.}, p[3] = {px, moving[3] / r, 0.};
            return b.H(x, p) / b.binary.eta;
        },
        moving[2], 1e-3);
    // Since p_y = p_phi / r, the chain rule gives dH/dp_y = r * dH/dp_phi = r * omega, and no
    // second numerical derivative is needed.
    const double dHdpy = omega * r;
    EXPECT_NEAR(XMYSimIMRSpinAlignedEOBCalcOmega(moving, &b.params), omega * dHdpy / (dHdpx + dHdpy),
                1e-8 * omega);
}

namespace {

// Binding energy per reduced mass of the circular orbit whose x = (M omega)^{2/3} is xTarget.
double circular_energy_at(EobBinary &b, double xTarget)
{
    // For a wide orbit x is close to 1/r, so the root lies near 1/xTarget. For x = 1/60 the search
    // covers r from 30 to 120.
    double lo = 0.5 / xTarget, hi = 2. / xTarget;
    // A larger x means a faster, tighter orbit, so r must grow. Each step solves for the circular
    // p_phi afresh, because it depends on r.
    for (int i = 0; i < 60; ++i) {
        const double r = 0.5 * (lo + hi);
        const double state[4] = {r, 0., 0., circular_pphi(b, r)};
        const double x = std::cbrt(std::pow(VARESimIMRSpinAlignedEOBCalcOmega(state, &b.params), 2));
        (x > xTarget ? lo : hi) = r;
    }
    const double r = 0.5 * (lo + hi);
    // Multiplying by eta turns H / mu back into H in units of the total mass, from which the rest
    // mass 1 can be taken off.
    return (H_over_mu(b, r, 0., circular_pphi(b, r)) * b.binary.eta - 1.) / b.binary.eta;
}

} // namespace

// The part of the circular-orbit energy odd in the spins is the spin-orbit energy; against the
// post-Newtonian series E_SO = -(x/2) [x^{3/2} (14/3 S + 2 delta Sigma) + x^{5/2} ((11 - 61/9 nu) S
// + delta (3 - 10/3 nu) Sigma) + x^{7/2} (...)] / M^2, with S = S1 + S2, Sigma = M (S2/m2 - S1/m1).
TEST(OrbitalFrequency, SpinOrbitEnergyFollowsThePostNewtonianSeries)
{
    struct Case {
        double m1, m2, chi1, chi2;
    };
    // Equal masses make delta zero and test the S terms alone. The other two cases bring in Sigma,
    // one with opposed spins and one with a single spinning body.
    const Case cases[] = {{10., 10., 0.1, 0.1}, {12., 4., 0.6, -0.3}, {30., 3., 0.4, 0.}};
    for (const Case &c : cases) {
        EobBinary up = EobBinary::aligned(c.m1, c.m2, c.chi1, c.chi2);
        // Reversing both spins leaves terms even in the spins unchanged, so half the difference of
        // the two energies cancels them.
        EobBinary down = EobBinary::aligned(c.m1, c.m2, -c.chi1, -c.chi2);
        const double M = c.m1 + c.m2, nu = up.binary.eta, delta = (c.m1 - c.m2) / M;
        const double S1 = c.chi1 * c.m1 * c.m1, S2 = c.chi2 * c.m2 * c.m2;
        // Both spins are made dimensionless with M^2. For masses 12 and 4 with spins 0.6 and -0.3,
        // S = 81.6 / 256 = 0.319 and Sigma = -0.525.
        const double S = (S1 + S2) / (M * M), Sigma = M * (S2 / c.m2 - S1 / c.m1) / (M * M);
        const double LO = 14. / 3. * S + 2. * delta * Sigma;
        const double NLO = (11. - 61. / 9. * nu) * S + delta * (3. - 10. / 3. * nu) * Sigma;
        const double NNLO = (135. / 4. - 367. / 4. * nu + 29. / 12. * nu * nu) * S
                            + delta * (27. / 4. - 39. * nu + 5. / 4. * nu * nu) * Sigma;
        for (double x : {1. / 60., 1. / 120., 1. / 240.}) {
            const double odd = (circular_energy_at(up, x) - circular_energy_at(down, x)) / 2. / (-0.5 * x);
            // Removing the leading term and dividing by x^{5/2} leaves NLO plus a remainder of
            // order x. Dividing that remainder by x exposes NNLO but also magnifies errors in the
            // energy, hence the wider tolerance.
            const double afterLO = (odd - LO * std::pow(x, 1.5)) / std::pow(x, 2.5);
            EXPECT_NEAR(afterLO, NLO, 0.07 * std::fabs(NLO)) << c.m1 << "/" << c.m2 << " x " << x;
            EXPECT_NEAR((afterLO - NLO) / x, NNLO, 0.15 * std::fabs(NNLO)) << c.m1 << "/" << c.m2 << " x " << x;
        }
    }
}

TEST(OrbitalFrequency, MemoFollowsEveryInput)
{
    EobBinary b = EobBinary::aligned(20., 8., 0.6, -0.3);
    // The second bundle has the same masses but other spins. Alternating between the two shows
    // that a value remembered for one is not returned for the other.
    EobBinary c = EobBinary::aligned(20., 8., -0.2, 0.5);
    const double s1[4] = {12., 0., -0.03, 4.0};
    const double s2[4] = {12., 0., 0., 4.0};
    const double s3[4] = {12.000001, 0., 0., 4.0};
    // Neighbouring states differ in p_r alone or in r by 1e-6, so a loose key would return a stale
    // value. The repeats request a state again right after it was evaluated.
    const double *states[] = {s1, s2, s2, s3, s1, s1};
    for (int rep = 0; rep < 2; ++rep) {
        for (const double *s : states) {
            EXPECT_EQ(VARESimIMRSpinAlignedEOBCalcOmega(s, &b.params), zv::spin_aligned_omega_uncached(s, &b.params));
            EXPECT_EQ(VARESimIMRSpinAlignedEOBCalcOmega(s, &c.params), zv::spin_aligned_omega_uncached(s, &c.params));
        }
    }
    // Changing the bundle in place: the tortoise flag, the coefficients, the spins, eta.
    const double before = VARESimIMRSpinAlignedEOBCalcOmega(s1, &b.params);
    b.params.tortoise = 0;
    EXPECT_EQ(VARESimIMRSpinAlignedEOBCalcOmega(s1, &b.params), zv::spin_aligned_omega_uncached(s1, &b.params));
    // The flag must change the result for this state, otherwise the equality above could hold even
    // with a stale value.
    EXPECT_NE(VARESimIMRSpinAlignedEOBCalcOmega(s1, &b.params), before);
    b.params.tortoise = 1;
    // From here the changes accumulate. The coefficients and the spin vector are overwritten where
    // they stand, so a memo that compared only addresses would miss them.
    VARESimIMRCalculateSpinEOBHCoeffs(&b.coeffs, b.binary.eta, 0.1);
    EXPECT_EQ(VARESimIMRSpinAlignedEOBCalcOmega(s1, &b.params), zv::spin_aligned_omega_uncached(s1, &b.params));
    b.sigmaStar->data[2] += 0.01;
    EXPECT_EQ(VARESimIMRSpinAlignedEOBCalcOmega(s1, &b.params), zv::spin_aligned_omega_uncached(s1, &b.params));
    b.binary.eta = 0.2;
    EXPECT_EQ(VARESimIMRSpinAlignedEOBCalcOmega(s1, &b.params), zv::spin_aligned_omega_uncached(s1, &b.params));
}
