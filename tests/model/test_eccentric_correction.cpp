// labels: physics
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "ZUD_ODEZEVA.h"
#include "core/constants.h"
#include "model/waveform/eccentric_correction.h"

namespace {

using C = std::complex<double>;

struct State {
    double x, y, z, vx, vy, vz;
};

C correction(const State &s, double eta)
{
    double re = 1.0, im = 1.0;
    PNwaveformPRD544813rdotc_22mode(&re, &im, s.x, s.y, s.z, s.vx, s.vy, s.vz, eta);
    return C(re, im);
}

// The worked examples: a planar state, an equal-mass state (delta = 0) and a non-planar state
// that exercises every weight entry.
TEST(EccentricCorrection, WorkedExamples)
{
    struct Case {
        State s;
        double eta;
        double re, im;
    } cases[] = {
        {{8, 6, 0, -0.1, 0.25, 0}, 0.2, -1.42e-3, -8.11e-4},
        {{10, 0, 0, 0.05, 0.3, 0}, 0.25, 2.51e-4, -1.62e-3},
        {{7, -4, 2.5, 0.11, 0.23, -0.07}, 0.2, -1.61e-3, 4.89e-4},
    };
    // Half a unit of the third significant digit, as quoted.
    auto tol = [](double v) { return 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 2); };
    for (const Case &c : cases) {
        const C h = correction(c.s, c.eta);
        EXPECT_NEAR(h.real(), c.re, tol(c.re)) << c.s.x;
        EXPECT_NEAR(h.imag(), c.im, tol(c.im)) << c.s.x;
    }
}

// Every term carries a factor of the radial velocity: exactly zero on circular orbits and at
// turning points, planar or not.
TEST(EccentricCorrection, VanishesWithoutRadialVelocity)
{
    const State states[] = {
        {10, 0, 0, 0, 0.3, 0},
        {10, 0, 0, 0, 0.3, 0.1},
        {0, 12, 0, -0.2, 0, -0.05},
        {0, 0, 9, 0.1, -0.3, 0},
    };
    for (const State &s : states)
        for (double eta : {0.25, 0.2, 0.1, 0.01}) {
            const C h = correction(s, eta);
            EXPECT_EQ(h.real(), 0.0);
            EXPECT_EQ(h.imag(), 0.0);
        }
}

// For a state in the orbital plane only the xx, yy, xy entries of the no-factor, (N.n)^2 and
// (N.n)(N.v) terms survive. An independent evaluation of those three terms.
C planar_reference(const State &s, double eta)
{
    const double k = std::sqrt(zv::PI / 5);
    const double r = std::hypot(s.x, s.y);
    const double nx = s.x / r, ny = s.y / r, vx = s.vx, vy = s.vy;
    const double rd = nx * vx + ny * vy;
    // tensor components (xx, yy, xy) of nn and nv
    const double nn[3] = {nx * nx, ny * ny, nx * ny};
    const double nv[3] = {2 * nx * vx, 2 * ny * vy, nx * vy + ny * vx};
    auto contract = [](const C w[3], const double t[3]) {
        return w[0] * t[0] + w[1] * t[1] + 2.0 * w[2] * t[2];
    };
    double t1[3], t4[3], t5[3];
    for (int i = 0; i < 3; ++i) {
        t1[i] = (2 / r * (5 + 3 * eta) * rd * nv[i] + 3 * (1 - 3 * eta) * rd * rd / r * nn[i]) / 3;
        t4[i] = (1 - 3 * eta) / (3 * r) * (15 * rd * nv[i] - 15 * rd * rd * nn[i]);
        t5[i] = (1 - 3 * eta) / (3 * r) * 12 * rd * nn[i];
    }
    const C I(0, 1);
    const C w1[3] = {k / 3, -k / 3, -I * (k / 3)};
    const C w4[3] = {k / 21 * (-nx * nx + 7 * ny * ny + 8.0 * I * nx * ny),
                     k / 21 * (-7 * nx * nx + ny * ny + 8.0 * I * nx * ny),
                     -I * (k / 21) * (3 * nx * nx + 3 * ny * ny)};
    const C w5[3] = {k / 21 * (-nx * vx + 7 * ny * vy + 4.0 * I * (nx * vy + ny * vx)),
                     k / 21 * (-7 * nx * vx + ny * vy + 4.0 * I * (nx * vy + ny * vx)),
                     -I * (k / 21) * (3 * nx * vx + 3 * ny * vy)};
    return 2.0 * eta * (contract(w1, t1) + contract(w4, t4) + contract(w5, t5));
}

TEST(EccentricCorrection, PlanarStateReducesToThreeTermsIndependentOfMassDifference)
{
    const State states[] = {
        {8, 6, 0, -0.1, 0.25, 0},
        {-15, 4, 0, 0.03, -0.2, 0},
        {5, -9, 0, 0.12, 0.18, 0},
    };
    for (const State &s : states)
        for (double eta : {0.25, 0.2222, 0.1, 0.03}) {
            const C h = correction(s, eta);
            const C ref = planar_reference(s, eta);
            EXPECT_NEAR(h.real(), ref.real(), 1e-14 * std::abs(ref));
            EXPECT_NEAR(h.imag(), ref.imag(), 1e-14 * std::abs(ref));
        }
}

// A (2,2) mode: rotating a planar state by alpha about the orbital axis multiplies the
// correction by exp(-2 i alpha), leaving its modulus unchanged.
TEST(EccentricCorrection, PlanarRotationActsAsMEqualsTwo)
{
    const State s{8, 6, 0, -0.1, 0.25, 0};
    const double eta = 0.2;
    const C h0 = correction(s, eta);
    for (double alpha : {0.3, 1.1, 2.5, -0.7}) {
        const double c = std::cos(alpha), sn = std::sin(alpha);
        const State rot{c * s.x - sn * s.y, sn * s.x + c * s.y, 0,
                        c * s.vx - sn * s.vy, sn * s.vx + c * s.vy, 0};
        const C expected = h0 * std::exp(C(0, -2 * alpha));
        const C h = correction(rot, eta);
        EXPECT_NEAR(h.real(), expected.real(), 1e-15);
        EXPECT_NEAR(h.imag(), expected.imag(), 1e-15);
    }
}

// The orbit-frame form (phi = 0, three terms written out) is the general correction of the
// state at phase phi times e^{2 i phi}, to rounding.
TEST(EccentricCorrection, OrbitFrameFormIsTheGeneralOneTurnedBack)
{
    struct Case {
        double r, phi, rDot, phiDot, eta;
    } cases[] = {
        {8, 0.0, -0.1, 0.03, 0.2},        {15, 2.3, 0.02, 0.015, 0.25},
        {5.5, -1.2, -0.15, 0.07, 0.1},    {30, 1234.5, 0.004, 0.006, 0.03},
        {3.2, 0.7, -0.3, 0.12, 0.2222},   {12, 4.0, 0.0, 0.02, 0.16},
    };
    for (const Case &c : cases) {
        const double state[4] = {c.r, c.phi, 0.0, 0.0};
        const C general = zv::eccentric_mode_correction(state, c.rDot, c.phiDot, c.eta) *
                          std::exp(C(0, 2 * c.phi));
        const C frame = zv::eccentric_mode_correction_in_orbit_frame(c.r, c.rDot, c.phiDot, c.eta);
        const double scale = std::abs(general) + 1e-300;
        EXPECT_NEAR(frame.real(), general.real(), 1e-13 * scale) << c.r;
        EXPECT_NEAR(frame.imag(), general.imag(), 1e-13 * scale) << c.r;
        if (c.phi == 0.0) {
            EXPECT_NEAR(std::abs(frame - general), 0.0, 4e-16 * scale);
        }
    }
}

// Above eta = 1/4 the relative mass difference sqrt(1 - 4 eta) is NaN, and so is the result;
// callers keep eta <= 1/4.
TEST(EccentricCorrection, MassRatioAboveQuarterGivesNaN)
{
    const State s{7, -4, 2.5, 0.11, 0.23, -0.07};
    EXPECT_TRUE(std::isfinite(correction(s, 0.25).real()));
    EXPECT_TRUE(std::isnan(correction(s, 0.2500001).real()));
}

} // namespace
