// labels: physics
// Factorized resummed modes: post-Newtonian expansion of the mode amplitudes on circular orbits,
// exchange of the bodies, the equal-mass odd-m modes, the velocity variable of the Newtonian
// factor, the internal variant with a precomputed non-Keplerian coefficient, bad requests.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>

#include "ZUD_ODEZEVA.h"
#include "model/eob_fixture.h"
#include "model/waveform/factorized_modes.h"
#include "core/constants.h"

namespace {

using cd = std::complex<double>;

// A binary as the driver sets it up: parameter bundle, Hamiltonian, waveform coefficients and
// Newtonian prefixes.
struct ModeBinary {
    zvtest::EobBinary eob;
    const FactorizedWaveformCoeffs &coeffs = *eob.model.waveform_coeffs();

    ModeBinary(double m1, double m2, double chi1, double chi2) : eob(m1, m2, chi1, chi2) {}
    ModeBinary(const ModeBinary &) = delete;
    ModeBinary &operator=(const ModeBinary &) = delete;

    DynamicsParams *params() { return &eob.params; }
    double eta() const { return eob.binary.eta; }

    cd mode(const double state[4], double v, double H, int l, int m)
    {
        double s[4] = {state[0], state[1], state[2], state[3]};
        REAL8Vector values{4, s};
        COMPLEX16 h;
        EXPECT_EQ(0, VARESimIMRSpinEOBGetSpinFactorizedWaveform(&h, &values, v, H, l, m, params()))
            << l << "," << m;
        return h;
    }
    cd newtonian(double x, double phi, int l, int m)
    {
        COMPLEX16 h;
        EXPECT_EQ(0, VARESimIMRSpinEOBCalculateNewtonianMultipole(&h, x, 0., phi, l, m,
                                                                  &eob.binary));
        return h;
    }
    // Real Hamiltonian per unit mass and v = (M omega)^(1/3) of an aligned state.
    void energy_and_velocity(const double state[4], double *H, double *v)
    {
        const double x[3] = {state[0], 0., 0.};
        const double p[3] = {state[2], state[3] / state[0], 0.};
        *H = eob.H(x, p);
        *v = MYcbrt(VARESimIMRSpinAlignedEOBCalcOmega(state, params()));
    }
};

// Circular-orbit energy of the binary to second post-Newtonian order, as the real Hamiltonian
// per unit total mass: E/mu = -x/2 (1 - (3/4 + eta/12) x), so the effective energy is
// 1 - x/2 + (3/8 + eta/6) x^2.
double circular_H(double eta, double x)
{
    const double Heff = 1. - x / 2. + (3. / 8. + eta / 6.) * x * x;
    return std::sqrt(1. + 2. * eta * (Heff - 1.));
}
// Circular-orbit angular momentum p_phi = L/(mu M) to first post-Newtonian order.
double circular_pphi(double eta, double x) { return (1. + (1.5 + eta / 6.) * x) / std::sqrt(x); }

// On circular orbits far apart, |h_lm / h_lm^N| expands as 1 + a1 x + pi m x^(3/2) + O(x^2):
// a1 the first post-Newtonian amplitude correction of the mode, pi m x^(3/2) the leading tail.
// For (2,2) the second-order term is checked as well.
TEST(FactorizedModes, CircularAmplitudesFollowThePostNewtonianExpansion)
{
    for (double q : {1., 3., 8.}) {
        ModeBinary b(q, 1., 0., 0.);
        b.params()->spinsAligned = 0;
        const double eta = b.eta();
        const struct {
            int l, m;
            double a1, a2;
            bool second;
        } cases[] = {
            {2, 2, -107. / 42. + 55. * eta / 42.,
             -2173. / 1512. - 1069. * eta / 216. + 2047. * eta * eta / 1512., true},
            {2, 1, -17. / 28. + 5. * eta / 7., 0., false},
            {3, 3, -4. + 2. * eta, 0., false},
            {3, 2, (-193. / 90. + 145. * eta / 18. - 73. * eta * eta / 18.) / (1. - 3. * eta), 0.,
             false},
        };
        for (const auto &c : cases) {
            if (q == 1. && c.m % 2)
                continue;
            double previous = 0.;
            for (double x : {1e-2, 1e-3, 1e-4}) {
                const double v = std::sqrt(x);
                const double state[4] = {1. / x, 0.3, 0., circular_pphi(eta, x)};
                const cd h = b.mode(state, v, circular_H(eta, x), c.l, c.m);
                const double ratio = std::abs(h) / std::abs(b.newtonian(x, 0.3, c.l, c.m));
                double expansion = 1. + c.a1 * x + zv::PI * c.m * x * std::sqrt(x);
                double order = x * x;
                if (c.second) {
                    expansion += c.a2 * x * x;
                    order = x * x * std::sqrt(x);
                }
                const double residual = std::fabs(ratio - expansion);
                EXPECT_LT(residual, 30. * order) << "q " << q << " (" << c.l << "," << c.m
                                                 << ") x " << x;
                if (previous > 0.) {
                    EXPECT_GT(previous / residual, 20.) << "q " << q << " (" << c.l << ","
                                                        << c.m << ") x " << x;
                }
                previous = residual;
            }
        }
    }
}

// The phase of h_lm / h_lm^N at low frequency: the leading residual phase delta_lm ~ c vh^3 plus
// the tail phase arg Gamma(l + 1 - 2 i khat) + 2 khat ln(4k/sqrt(e)), where for small khat
// arg Gamma(l + 1 - i y) = -y psi(l + 1) + O(y^3) with the digamma psi(l + 1) = -gamma_E + H_l.
TEST(FactorizedModes, LowFrequencyPhaseFollowsTheTailExpansion)
{
    ModeBinary b(1000., 1., 0., 0.);
    b.params()->spinsAligned = 0;
    const double eta = b.eta(), x = 1e-4, v = 1e-2;
    const double H = circular_H(eta, x);
    const double state[4] = {1. / x, 0.8, 0., circular_pphi(eta, x)};
    const struct {
        int l, m;
        double delta3;
    } cases[] = {{2, 2, b.coeffs.delta22vh3}, {2, 1, b.coeffs.delta21vh3},
                 {3, 3, b.coeffs.delta33vh3}, {3, 2, b.coeffs.delta32vh3},
                 {4, 4, b.coeffs.delta44vh3}, {5, 5, b.coeffs.delta55vh3},
                 {8, 8, 0.}};
    for (const auto &c : cases) {
        const cd ratio = b.mode(state, v, H, c.l, c.m) / b.newtonian(x, 0.8, c.l, c.m);
        const double k = c.m * v * v * v, khat = H * k;
        double harmonic = 0.;
        for (int s = 1; s <= c.l; ++s)
            harmonic += 1. / s;
        const double digamma = -0.5772156649015329 + harmonic;
        const double expected = c.delta3 * H * v * v * v - 2. * khat * digamma
                                + 2. * khat * std::log(4. * k / std::sqrt(M_E));
        EXPECT_GT(ratio.real(), 0.);
        EXPECT_NEAR(std::arg(ratio), expected, 2e-9) << c.l << "," << c.m;
    }
}

constexpr double STRONG_FIELD[4] = {8., 1.1, -0.02, 3.4};

// Exchanging the bodies together with their spins maps h_lm to (-1)^m h_lm: the odd-m Newtonian
// factor is odd in m1 - m2 and every other ingredient is symmetric.
TEST(FactorizedModes, ExchangingTheBodiesFlipsTheOddMModes)
{
    ModeBinary a(2.5, 1., 0.6, -0.3);
    ModeBinary b(1., 2.5, -0.3, 0.6);
    double H, v;
    a.energy_and_velocity(STRONG_FIELD, &H, &v);
    for (int aligned : {0, 1}) {
        a.params()->spinsAligned = aligned;
        b.params()->spinsAligned = aligned;
        for (int l = 2; l <= 8; ++l)
            for (int m = 1; m <= l; ++m) {
                const cd ha = a.mode(STRONG_FIELD, v, H, l, m);
                const cd hb = b.mode(STRONG_FIELD, v, H, l, m);
                const double sign = m % 2 ? -1. : 1.;
                if (!aligned) {
                    EXPECT_EQ(ha.real(), sign * hb.real()) << l << "," << m;
                    EXPECT_EQ(ha.imag(), sign * hb.imag()) << l << "," << m;
                } else {
                    EXPECT_NEAR(std::abs(ha - sign * hb), 0., 1e-13 * std::abs(ha)) << l << "," << m;
                }
            }
    }
}

// Equal masses: the odd-m modes are the spin term alone; without spin asymmetry they vanish,
// and with it they are the limit of nearly equal masses.
TEST(FactorizedModes, EqualMassOddMModes)
{
    {
        ModeBinary b(5., 5., 0.7, 0.7);
        double H, v;
        b.energy_and_velocity(STRONG_FIELD, &H, &v);
        for (int l = 2; l <= 8; ++l)
            for (int m = 1; m <= l; ++m) {
                const cd h = b.mode(STRONG_FIELD, v, H, l, m);
                if (m % 2) {
                    EXPECT_EQ(std::abs(h), 0.) << l << "," << m;
                } else {
                    EXPECT_GT(std::abs(h), 0.) << l << "," << m;
                }
            }
    }
    // Nearly equal masses add rho^l h^N, of relative size dM / (chiA v^k): dM must stay small
    // against the spin term and large against the rounding of sqrt(1 - 4 eta).
    const double chi1 = 0.5, chi2 = -0.3, x = 0.09, v = 0.3;
    ModeBinary equal(1., 1., chi1, chi2);
    ModeBinary nearly(1. + 1e-6, 1. - 1e-6, chi1, chi2);
    equal.params()->spinsAligned = 0;
    nearly.params()->spinsAligned = 0;
    const double state[4] = {1. / x, 0.2, 0., circular_pphi(0.25, x)};
    const double H = circular_H(0.25, x);
    const int spinModes[][2] = {{2, 1}, {3, 3}, {3, 1}, {4, 3}, {4, 1}};
    for (const auto &lm : spinModes) {
        const double he = std::abs(equal.mode(state, v, H, lm[0], lm[1]));
        const double hn = std::abs(nearly.mode(state, v, H, lm[0], lm[1]));
        EXPECT_GT(he, 0.);
        EXPECT_NEAR(hn / he, 1., 1e-3) << lm[0] << "," << lm[1];
    }
    for (int l = 5; l <= 8; ++l)
        for (int m = 1; m <= l; m += 2)
            EXPECT_EQ(std::abs(equal.mode(state, v, H, l, m)), 0.) << l << "," << m;
}

// Without the aligned-spin flag the Newtonian factor uses x = v^2: no dependence on r; the
// current-type modes (l + m odd) scale with p_phi through the source, the others do not see it.
TEST(FactorizedModes, SourceTermsAndPlainVelocityVariable)
{
    ModeBinary b(3., 1., 0.2, 0.1);
    b.params()->spinsAligned = 0;
    const double s1[4] = {12., 0.4, 0.01, 3.9};
    const double s2[4] = {40., 0.4, -0.3, 3.9};
    const double s3[4] = {12., 0.4, 0.01, 7.8};
    for (int l = 2; l <= 8; ++l)
        for (int m = 1; m <= l; ++m) {
            const cd h1 = b.mode(s1, 0.27, 0.97, l, m);
            EXPECT_EQ(h1, b.mode(s2, 0.27, 0.97, l, m)) << l << "," << m;
            const cd h3 = b.mode(s3, 0.27, 0.97, l, m);
            EXPECT_EQ(h3, (l + m) % 2 ? 2. * h1 : h1) << l << "," << m;
        }
    // H = 1: the effective energy is 1 and the even modes are h^N T e^{i delta} rho^l
    const cd even = b.mode(s1, 0.27, 1., 2, 2);
    EXPECT_GT(std::abs(even), 0.);
}

// With the aligned-spin flag the Newtonian factor uses v_phi = r c_nK^(1/3) v^3, which tends to
// v far apart; the radial momentum never enters.
TEST(FactorizedModes, AlignedVelocityVariable)
{
    ModeBinary b(2., 1., 0.3, -0.4);
    const double r = 2000.;
    const double far[4] = {r, 0.1, 0., std::sqrt(r)};
    double H, v;
    b.energy_and_velocity(far, &H, &v);
    const cd aligned = b.mode(far, v, H, 2, 2);
    b.params()->spinsAligned = 0;
    const cd plain = b.mode(far, v, H, 2, 2);
    EXPECT_NEAR(std::abs(aligned) / std::abs(plain), 1., 5e-3);
    b.params()->spinsAligned = 1;

    double moved[4] = {STRONG_FIELD[0], STRONG_FIELD[1], 0.3, STRONG_FIELD[3]};
    b.energy_and_velocity(STRONG_FIELD, &H, &v);
    for (int l = 2; l <= 8; ++l)
        for (int m = 1; m <= l; ++m) {
            const cd h0 = b.mode(STRONG_FIELD, v, H, l, m);
            const cd h1 = b.mode(moved, v, H, l, m);
            EXPECT_EQ(0, std::memcmp(&h0, &h1, sizeof h0)) << l << "," << m;
        }
}

// The flux computes the non-Keplerian coefficient once per state and hands it to the internal
// variant: the modes must be identical to the bit.
TEST(FactorizedModes, PrecomputedNonKeplerianCoefficientIsBitIdentical)
{
    ModeBinary b(4., 1.5, 0.8, 0.2);
    double state[4] = {6.5, 2.3, -0.05, 3.1};
    double H, v;
    b.energy_and_velocity(state, &H, &v);
    const double cNK = VARESimIMRSpinAlignedEOBNonKeplerCoeff(state, b.params());
    // one prepared state for all modes, visited from l = 8 down so that the per-m and per-power
    // entries are filled by other modes than in the single-mode calls
    zv::FactorizedModeState shared;
    ASSERT_EQ(0, zv::prepare_factorized_modes(&shared, state, v, H, b.params(), cNK));
    for (int l = 8; l >= 2; --l)
        for (int m = 1; m <= l; ++m) {
            const cd exported = b.mode(state, v, H, l, m);
            COMPLEX16 single, fromShared;
            ASSERT_EQ(0, zv::spin_factorized_mode(&single, state, v, H, l, m, b.params(), cNK));
            ASSERT_EQ(0, zv::factorized_mode(&fromShared, &shared, l, m));
            EXPECT_EQ(0, std::memcmp(&exported, &single, sizeof single)) << l << "," << m;
            EXPECT_EQ(0, std::memcmp(&exported, &fromShared, sizeof single)) << l << "," << m;
        }
}

TEST(FactorizedModes, BadRequestsFailAndLeaveTheResult)
{
    ModeBinary b(3., 1., 0., 0.);
    double s[4] = {10., 0., 0., 3.5};
    REAL8Vector values{4, s};
    const COMPLEX16 untouched(9., -9.);
    COMPLEX16 h = untouched;

    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, VARESimIMRSpinEOBGetSpinFactorizedWaveform(&h, &values, 0.3, 0.95, 2, 3, b.params()));
    EXPECT_EQ(-1, VARESimIMRSpinEOBGetSpinFactorizedWaveform(&h, &values, 0.3, 0.95, 2, 0, b.params()));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());

    const struct {
        int l, m;
        double v, H;
    } unsupported[] = {{9, 1, 0.3, 0.95}, {1, 1, 0.3, 0.95}, {2, -1, 0.3, 0.95},
                       {2, 2, 0., 0.95},  {2, 2, NAN, 0.95}, {2, 2, 0.3, -1.},
                       {2, 2, 0.3, INFINITY}};
    for (const auto &u : unsupported) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(-1, VARESimIMRSpinEOBGetSpinFactorizedWaveform(&h, &values, u.v, u.H, u.l, u.m,
                                                                 b.params()));
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << u.l << "," << u.m;
    }

    b.eob.binary.eta = 0.2500001;
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, VARESimIMRSpinEOBGetSpinFactorizedWaveform(&h, &values, 0.3, 0.95, 2, 2, b.params()));
    EXPECT_EQ("VARE Error: Eta seems to be > 0.25 - this isn't allowed!\n",
              testing::internal::GetCapturedStderr());
    b.eob.binary.eta = 0.1875;

    // a failed non-Keplerian coefficient
    COMPLEX16 internal = untouched;
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, zv::spin_factorized_mode(&internal, s, 0.3, 0.95, 2, 2, b.params(),
                                           zv_fail_marker()));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(internal, untouched);
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, zv::spin_factorized_mode(&internal, s, 0.3, 0.95, 2, 2, b.params(), NAN));
    EXPECT_EQ(-1, zv::spin_factorized_mode(&internal, s, 0.3, 0.95, 2, 2, b.params(), -1.));
    double bad[4] = {NAN, 0., 0., 3.5};
    EXPECT_EQ(-1, zv::spin_factorized_mode(&internal, bad, 0.3, 0.95, 2, 2, b.params(), 1.));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(internal, untouched);
    EXPECT_EQ(h, untouched);
}

} // namespace
