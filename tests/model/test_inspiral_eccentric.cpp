// labels: physics
// An eccentric inspiral, 10 + 10 solar masses from 20 Hz with e0 = 0.1: the binary starts at
// periastron of an orbit with the circular orbit's angular momentum, r swings between
// periastron and apastron, and radiation reaction shrinks and circularizes the orbit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "test_inspiral_setup.h"

using zvtest::InspiralBinary;
using zvtest::row;

TEST(Inspiral, EccentricOrbitCircularizes)
{
    InspiralBinary b(10.0, 10.0);
    const double e0 = 0.1;
    double state[4];
    ASSERT_EQ(b.start_state(20.0, e0, state), 0);
    INT4 N = 0, status = 0;
    zv::REAL8ArrayOwner traj(zvtest::run_inspiral(b, state, 1.0 / 4096.0,
                                                  XQEVEOBSpinAlignedStopCondition, &N, &status));
    ASSERT_TRUE(traj);
    EXPECT_EQ(status, 1);
    EXPECT_LT(row(traj.get(), 1, N - 1), 6.0);

    // Turning points of r.
    std::vector<double> peri, apo;
    for (INT4 j = 1; j + 1 < N; ++j) {
        const double r = row(traj.get(), 1, j);
        const double before = row(traj.get(), 1, j - 1), after = row(traj.get(), 1, j + 1);
        if (r > before && r >= after)
            apo.push_back(r);
        if (r < before && r <= after)
            peri.push_back(r);
    }
    ASSERT_GT(apo.size(), 20u);
    ASSERT_GE(peri.size(), apo.size() - 1);

    // The start is a periastron; the first apastron lies (1 + e)/(1 - e) farther out.
    const double r0 = row(traj.get(), 1, 0);
    EXPECT_LT(r0, apo[0]);
    EXPECT_NEAR(r0 / apo[0], (1.0 - e0) / (1.0 + e0), 0.01);

    // The relative amplitude (r_apo - r_peri) / (r_apo + r_peri), with r_peri the mean of the
    // periastra on either side so that the secular shrinking cancels, starts near e0 and
    // decreases from every apastron to the next as the orbit circularizes.
    const size_t n = std::min(apo.size(), peri.size());
    auto amplitude = [&](size_t k) {
        const double rPeri = 0.5 * (peri[k - 1] + peri[k]);
        return (apo[k] - rPeri) / (apo[k] + rPeri);
    };
    EXPECT_NEAR(amplitude(1), e0, 0.01);
    for (size_t k = 2; k < n; ++k)
        EXPECT_LT(amplitude(k), amplitude(k - 1)) << "apastron " << k;
    EXPECT_LT(amplitude(n - 1), 0.5 * e0);
    // The orbit shrinks: each apastron lies inside the one before.
    for (size_t k = 1; k < apo.size(); ++k)
        ASSERT_LT(apo[k], apo[k - 1]);
}
