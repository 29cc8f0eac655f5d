// The small pieces the driver and the calibration tool share: the unwrapping of a clockwise
// phase, the first turnover of a series, and the eccentric correction of the (2,2) mode.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "ZUD_ODEZEVA.h"
#include "model/driver/driver_stages.h"

namespace {

TEST(ClockwisePhase, UnwrapsAPhaseThatTurnsClockwise)
{
    for (double step : {0.3, 1.1, 2.9}) {
        zv::ClockwisePhase phase;
        for (int k = 0; k < 200; ++k) {
            const double truePhase = 0.4 - step * k;
            const double unwrapped =
                phase.next(std::atan2(std::sin(truePhase), std::cos(truePhase)));
            ASSERT_NEAR(unwrapped, truePhase, 1e-9 * (1 + std::fabs(truePhase)))
                << step << " " << k;
        }
    }
}

TEST(FirstTurnover, TheFirstSampleThatStopsGrowing)
{
    const struct {
        std::vector<double> values;
        UINT4 index;
    } cases[] = {
        {{0.1, 0.2, 0.3, 0.3, 0.2}, 3},
        {{0.1, 0.2, 0.15, 0.4, 0.1}, 2}, // later turns do not count
        {{0.1, 0.2, 0.3}, 0},            // still growing: none
    };
    for (const auto &c : cases) {
        zv::FirstTurnover t;
        for (UINT4 i = 0; i < c.values.size(); ++i)
            t.next(i, c.values[i]);
        EXPECT_EQ(t.index(), c.index);
    }
}

// The (2,2) mode of a planar orbit turned by an angle d in its plane turns by 2 d: the correction
// at (r, phi + d) is the one at (r, phi) times exp(-2 i d), with the same rates.
TEST(EccentricModeCorrection, TurnsWithTwiceTheOrbitalPhase)
{
    const double eta = 0.2, r = 12.0, rDot = -0.02, phiDot = 0.9 * std::pow(r, -1.5);
    const double state[4] = {r, 0.3, -0.01, 3.5};
    const std::complex<double> c0 = zv::eccentric_mode_correction(state, rDot, phiDot, eta);
    ASSERT_GT(std::abs(c0), 0.0);
    for (double d : {0.1, 1.0, 2.5, -0.7}) {
        const double turned[4] = {r, 0.3 + d, -0.01, 3.5};
        const std::complex<double> c = zv::eccentric_mode_correction(turned, rDot, phiDot, eta);
        const std::complex<double> expected = c0 * std::exp(std::complex<double>(0.0, -2.0 * d));
        EXPECT_NEAR(std::abs(c - expected), 0.0, 1e-12 * std::abs(c0)) << d;
    }
}

} // namespace
