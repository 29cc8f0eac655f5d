// labels: physics
// The energy flux summed over the factorized modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "ZUD_ODEZEVA.h"
#include "eob_fixture.h"
#include "model/waveform/flux_internal.h"
#include "core/constants.h"

namespace {

// One binary with every record the flux reads, filled as the driver fills them.
struct FluxBinary {
    zvtest::EobBinary eob;

    FluxBinary(double m1, double m2, double chi1, double chi2) : eob(m1, m2, chi1, chi2) {}
    FluxBinary(const FluxBinary &) = delete;

    DynamicsParams *params() { return &eob.params; }
    double eta() const { return eob.binary.eta; }

    // H_real / M and M omega of the aligned state.
    double H(const double s[4]) const { return eob.model.H(s); }
    double omega(const double s[4]) { return VARESimIMRSpinAlignedEOBCalcOmega(s, params()); }

    // p_phi of the circular orbit at r: dH/dr = 0 at p_r = 0, by bisection.
    double circular_pphi(double r) const
    {
        auto dHdr = [&](double pphi) {
            const double h = 1e-4 * r;
            const double xp[3] = {r + h, 0, 0}, xm[3] = {r - h, 0, 0};
            const double pp[3] = {0, pphi / (r + h), 0}, pm[3] = {0, pphi / (r - h), 0};
            return (eob.H(xp, pp) - eob.H(xm, pm)) / (2 * h);
        };
        double lo = 0.8 * std::sqrt(r), hi = 1.6 * std::sqrt(r);
        for (int i = 0; i < 100; ++i) {
            const double mid = 0.5 * (lo + hi);
            (dHdr(mid) > 0 ? lo : hi) = mid; // more angular momentum: centrifugal push outwards
        }
        return 0.5 * (lo + hi);
    }
};

struct State {
    double s[4];
    REAL8Vector vec() { return REAL8Vector{4, s}; }
};

double flux(FluxBinary &b, State st, int lMax = 8)
{
    REAL8Vector v = st.vec();
    return VAREInspiralSpinFactorizedFlux(&v, b.omega(st.s), b.params(), b.H(st.s), lMax);
}

std::complex<double> mode(FluxBinary &b, State st, int l, int m)
{
    REAL8Vector v = st.vec();
    COMPLEX16 h(0, 0);
    EXPECT_EQ(VARESimIMRSpinEOBGetSpinFactorizedWaveform(&h, &v, MYcbrt(b.omega(st.s)), b.H(st.s),
                                                         l, m, b.params()),
              0);
    return h;
}

// At large separation on a circular orbit the flux approaches the quadrupole flux
// (32/5) eta^2 x^5, x = (M omega)^(2/3), in the modes' normalization (the callers divide by eta),
// with the 1PN and 1.5PN (tail) corrections of the post-Newtonian expansion.
TEST(FactorizedFlux, ApproachesPostNewtonianFluxAtLargeSeparation)
{
    for (double q : {1.0, 3.0}) {
        FluxBinary b(q * 10, 10, 0.0, 0.0);
        const double eta = b.eta();
        for (double r : {100.0, 300.0, 1000.0, 3000.0}) {
            State st{{r, 0.4, 0.0, b.circular_pphi(r)}};
            const double w = b.omega(st.s);
            const double x = std::pow(w, 2.0 / 3.0);
            const double newtonian = 32.0 / 5 * eta * eta * std::pow(x, 5);
            const double pn =
                1 + (-1247.0 / 336 - 35.0 / 12 * eta) * x + 4 * zv::PI * std::pow(x, 1.5);
            const double f = flux(b, st);
            EXPECT_NEAR(f / newtonian, pn, 30 * x * x) << "q = " << q << ", r = " << r;
            // The closed-form post-Newtonian flux of the same orbit: the resummed modes reproduce
            // the post-Newtonian series, so beyond leading order the two agree up to terms of
            // relative order x^4.
            const double vt = w * r;
            const double fpn = EOBPNflux(nullptr, q / (1 + q), 1 / (1 + q), 0, 0, 0, 0, 0, 0, r, 0,
                                         0, 0, vt, 0);
            EXPECT_NEAR(f / fpn, 1.0, 3000 * std::pow(x, 4));
        }
    }
}

TEST(FactorizedFlux, SumOverModes)
{
    FluxBinary b(25, 10, 0.3, -0.2);
    State st{{11.0, 1.2, -0.01, 3.6}};
    REAL8Vector v = st.vec();
    const double w = b.omega(st.s), H = b.H(st.s);
    EXPECT_EQ(VAREInspiralSpinFactorizedFlux(&v, w, b.params(), H, 1), -1.0);
    EXPECT_EQ(VAREInspiralSpinFactorizedFlux(&v, w, b.params(), H, 0), -1.0);
    // lMax = 2: (2,1) and (2,2) only; the (2,2) mode carries the calibrated NQC factor.
    NqcCoeffs nqc{};
    ASSERT_EQ(VARESimIMRGetEOBCalibratedSpinNQC(&nqc, 2, 2, b.eta(), b.params()->a), 0);
    COMPLEX16 factor = 1.0;
    VARESimIMREOBNonQCCorrection(&factor, &v, w, &nqc);
    const double h22 = std::norm(mode(b, st, 2, 2)) * std::norm(factor);
    const double f2 = VAREInspiralSpinFactorizedFlux(&v, w, b.params(), H, 2);
    const double ref2 = (w * w * std::norm(mode(b, st, 2, 1)) + 4 * w * w * h22) / (8 * zv::PI);
    EXPECT_NEAR(f2 / ref2, 1.0, 1e-14);
    // All 35 modes, positive m.
    double ref8 = 0;
    for (int l = 2; l <= 8; ++l)
        for (int m = 1; m <= l; ++m)
            ref8 += m * m * w * w * (l == 2 && m == 2 ? h22 : std::norm(mode(b, st, l, m)));
    ref8 /= 8 * zv::PI;
    const double f8 = VAREInspiralSpinFactorizedFlux(&v, w, b.params(), H, 8);
    EXPECT_NEAR(f8 / ref8, 1.0, 1e-14);
    EXPECT_GT(f8, f2);
}

// Exchanging the bodies flips the sign of the odd-m modes' mass-difference terms, which the
// squared moduli do not see: the flux is symmetric.
TEST(FactorizedFlux, SymmetricUnderExchangeOfBodies)
{
    FluxBinary b12(30, 12, 0.5, -0.3), b21(12, 30, -0.3, 0.5);
    for (double r : {20.0, 8.0, 4.0}) {
        State st{{r, 0.7, -0.002, b12.circular_pphi(r)}};
        const double f12 = flux(b12, st), f21 = flux(b21, st);
        EXPECT_NEAR(f21 / f12, 1.0, 1e-12) << r;
        EXPECT_GT(f12, 0.0);
    }
}

// On a circular orbit or at a turning point (rdot = 0) the eccentric correction vanishes and the
// two fluxes agree exactly; otherwise the correction enters the (2,2) mode only, added after the
// NQC factor.
TEST(FactorizedFlux, EccentricFluxAddsCorrectionToQuadrupoleMode)
{
    FluxBinary b(20, 10, 0.2, 0.1);
    for (double r : {25.0, 9.0}) {
        State st{{r, 2.1, 0.0, 1.05 * b.circular_pphi(r)}};
        REAL8Vector v = st.vec();
        const double w = b.omega(st.s), H = b.H(st.s);
        const double circ = VAREInspiralSpinFactorizedFlux(&v, w, b.params(), H, 8);
        const double values[4] = {st.s[0], st.s[1], st.s[2], st.s[3]};
        double dvalues[4] = {0.0, w, 0.0, 0.0};
        EXPECT_EQ(VAREInspiralSpinFactorizedFlux_elip(&v, values, dvalues, w, b.params(), H, 8), circ);

        dvalues[0] = -0.03;
        const double ecc = VAREInspiralSpinFactorizedFlux_elip(&v, values, dvalues, w, b.params(), H, 8);
        double re, im;
        const double x = r * std::cos(st.s[1]), y = r * std::sin(st.s[1]);
        const double vx = dvalues[0] * std::cos(st.s[1]) - r * w * std::sin(st.s[1]);
        const double vy = dvalues[0] * std::sin(st.s[1]) + r * w * std::cos(st.s[1]);
        PNwaveformPRD544813rdotc_22mode(&re, &im, x, y, 0, vx, vy, 0, b.eta());
        const std::complex<double> h22 = mode(b, st, 2, 2);
        const double expected =
            circ + 4 * w * w * (std::norm(h22 + std::complex<double>(re, im)) - std::norm(h22)) /
                       (8 * zv::PI);
        EXPECT_NEAR(ecc / expected, 1.0, 1e-13);
        EXPECT_NE(ecc, circ);
    }
}

// A mode that cannot be evaluated is reported and left out of the sum: with a mass ratio above
// 1/4 every mode refuses, and the flux is zero.
TEST(FactorizedFlux, FailedModesContributeNothing)
{
    FluxBinary b(20, 10, 0.0, 0.0);
    State st{{12.0, 0.0, 0.0, b.circular_pphi(12.0)}};
    REAL8Vector v = st.vec();
    const double w = b.omega(st.s), H = b.H(st.s);
    b.eob.binary.eta = 0.2500001;
    testing::internal::CaptureStderr();
    const double f = VAREInspiralSpinFactorizedFlux(&v, w, b.params(), H, 3);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f, 0.0);
    EXPECT_NE(err.find("Error!(1024)"), std::string::npos);
}

// A trial state of the integrator whose orbital frequency is not positive (frame dragging of a
// counter-rotating plunge) has no modes: it radiates nothing, and says nothing, in both variants.
TEST(FactorizedFlux, NonPositiveOrbitalFrequencyRadiatesNothingQuietly)
{
    FluxBinary b(10, 10, -0.9, -0.9);
    State st{{2.2, 1.0, -0.5, 0.3}};
    REAL8Vector v = st.vec();
    const double H = b.H(st.s);
    const double values[4] = {st.s[0], st.s[1], st.s[2], st.s[3]};
    for (double w : {0.0, -0.0, -1e-3, -0.2}) {
        const double dvalues[4] = {-0.3, w, 0, 0};
        testing::internal::CaptureStderr();
        const double circular = VAREInspiralSpinFactorizedFlux(&v, w, b.params(), H, 8);
        const double eccentric =
            VAREInspiralSpinFactorizedFlux_elip(&v, values, dvalues, w, b.params(), H, 8);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << w;
        EXPECT_EQ(circular, 0.0) << w;
        EXPECT_EQ(eccentric, 0.0) << w;
    }
    // lMax below 2 still gives -1, whatever the frequency.
    EXPECT_EQ(VAREInspiralSpinFactorizedFlux(&v, -0.1, b.params(), H, 1), -1.0);
}

TEST(FactorizedFlux, RefusesMissingInputs)
{
    FluxBinary b(20, 10, 0.0, 0.0);
    State st{{12.0, 0.0, 0.0, b.circular_pphi(12.0)}};
    REAL8Vector v = st.vec();
    REAL8Vector shortState{3, st.s};
    testing::internal::CaptureStderr();
    EXPECT_EQ(VAREInspiralSpinFactorizedFlux(&shortState, 0.02, b.params(), 0.99, 8), -1.0);
    EXPECT_EQ(VAREInspiralSpinFactorizedFlux_elip(&v, nullptr, nullptr, 0.02, b.params(), 0.99, 8),
              -1.0);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The shared non-Keplerian coefficient and the cached NQC coefficients change nothing: the fast
// path equals, bit for bit, the plain evaluation, also when binaries alternate.
TEST(FactorizedFlux, FastPathIsBitIdenticalToPlainEvaluation)
{
    FluxBinary b1(30, 10, 0.4, -0.1), b2(15, 14, -0.6, 0.3);
    FluxBinary *binaries[] = {&b1, &b2, &b1, &b1, &b2};
    int n = 0;
    for (FluxBinary *b : binaries)
        for (double r : {40.0, 10.0, 3.5}) {
            State st{{r, 0.3 * r, -0.004 * (10 / r), b->circular_pphi(r)}};
            REAL8Vector v = st.vec();
            const double w = b->omega(st.s), H = b->H(st.s);
            const double values[4] = {st.s[0], st.s[1], st.s[2], st.s[3]};
            const double dvalues[4] = {-0.01, w, 0, 0};
            for (bool ecc : {false, true}) {
                const double *vals = ecc ? values : nullptr;
                const double *dvals = ecc ? dvalues : nullptr;
                const double fast = zv::spin_factorized_flux(&v, vals, dvals, w, b->params(), H, 8,
                                                             zv::FluxEvaluation::Shared);
                const double plain = zv::spin_factorized_flux(&v, vals, dvals, w, b->params(), H,
                                                              8, zv::FluxEvaluation::Plain);
                EXPECT_TRUE(same_bits(fast, plain)) << fast << " " << plain;
                const double exported =
                    ecc ? VAREInspiralSpinFactorizedFlux_elip(&v, values, dvalues, w, b->params(), H, 8)
                        : VAREInspiralSpinFactorizedFlux(&v, w, b->params(), H, 8);
                EXPECT_TRUE(same_bits(exported, plain));
                ++n;
            }
        }
    EXPECT_EQ(n, 30);
}

// Two requests on two threads: each thread's flux values are those of a lone run, whatever the
// other thread's binary does to its own caches.
TEST(FactorizedFlux, ConcurrentBinariesDoNotInterfere)
{
    FluxBinary b1(30, 10, 0.4, -0.1), b2(15, 14, -0.6, 0.3);
    const double radii[] = {30.0, 12.0, 6.0, 3.0};
    auto series = [&](FluxBinary &b, double out[4]) {
        for (int i = 0; i < 4; ++i) {
            State st{{radii[i], 0.5, -0.003, 1.02 * std::sqrt(radii[i])}};
            out[i] = flux(b, st);
        }
    };
    double alone1[4], alone2[4];
    series(b1, alone1);
    series(b2, alone2);
    bool ok1 = true, ok2 = true;
    auto worker = [&](FluxBinary &b, const double *alone, bool *ok) {
        for (int n = 0; n < 25; ++n) {
            double out[4];
            series(b, out);
            for (int i = 0; i < 4; ++i)
                *ok = *ok && same_bits(out[i], alone[i]);
        }
    };
    std::thread t1(worker, std::ref(b1), alone1, &ok1), t2(worker, std::ref(b2), alone2, &ok2);
    t1.join();
    t2.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}

} // namespace
