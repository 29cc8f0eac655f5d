// The value-only complex log-Gamma of the tail factor gives GSL's gsl_sf_lngamma_complex_e to
// the bit: over the arguments l + 1 - 2 i khat of every mode (l = 2 .. 8, khat = H m v^3, densely
// over the physical range 0 < khat < 2 and sparsely far beyond it), over both signs, at the
// switch of its logarithm (|y| = l + 7.5) and where the phase needs reducing. Also the other
// tabulated constants of the modes against their direct computation.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_gamma.h>

#include <gtest/gtest.h>

#include "ZUD_ODEZEVA.h"
#include "model/waveform/factorized_modes.h"
#include "model/waveform/log_gamma_lanczos.h"

namespace {

bool same_bits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Counts the arguments at which the two differ, keeping the first few for the message.
struct Comparison {
    long compared = 0, mismatches = 0;
    std::string first;

    void check(INT4 l, double y)
    {
        gsl_sf_result lnr, arg;
        const int gslStatus = gsl_sf_lngamma_complex_e(l + 1.0, y, &lnr, &arg);
        double lnAbs = 0.0, phase = 0.0;
        const INT4 status = zv::log_gamma_integer_plus_i(l, y, &lnAbs, &phase);
        ++compared;
        const bool agree =
            (gslStatus == GSL_SUCCESS) == (status == 0) &&
            (status != 0 || (same_bits(lnr.val, lnAbs) && same_bits(arg.val, phase)));
        if (!agree && ++mismatches <= 5) {
            char line[200];
            std::snprintf(line, sizeof line, "l = %d, y = %a: GSL (%a, %a), ours (%a, %a)\n", l, y,
                          lnr.val, arg.val, lnAbs, phase);
            first += line;
        }
    }
};

TEST(LogGammaLanczos, BitIdenticalToGslOverTheModesArguments)
{
    std::mt19937_64 random(15);
    std::uniform_real_distribution<double> physical(0.0, 2.0);
    std::uniform_real_distribution<double> exponent(-30.0, 10.0);
    Comparison c;
    for (INT4 l = 2; l <= 8; ++l) {
        // A regular grid, random points and a logarithmic sweep of khat, as y = -2 khat.
        for (int i = 0; i <= 40000; ++i)
            c.check(l, -2.0 * (i * 5e-5));
        for (int i = 0; i < 40000; ++i)
            c.check(l, -2.0 * physical(random));
        for (int i = 0; i < 10000; ++i) {
            const double y = -2.0 * std::pow(10.0, exponent(random));
            c.check(l, y);
            c.check(l, -y);
        }
    }
    EXPECT_EQ(c.mismatches, 0) << c.first << "out of " << c.compared;
}

TEST(LogGammaLanczos, BitIdenticalToGslAtItsBranchesAndEdges)
{
    Comparison c;
    for (INT4 l = 0; l <= zv::LOG_GAMMA_L_MAX; ++l) {
        const double shift = l + 7.5; // the logarithm of ln(w + 7.5) switches its larger part
        for (double y : {0.0, -0.0, 5e-324, 1e-300, shift, std::nextafter(shift, 0.0),
                         std::nextafter(shift, 100.0), 1e3, 1e6, 1e9, 2e10, 1e12})
            for (double sign : {1.0, -1.0})
                c.check(l, sign * y);
    }
    EXPECT_EQ(c.mismatches, 0) << c.first;
}

TEST(LogGammaLanczos, RefusesWhatItDoesNotCover)
{
    double lnAbs = 7.0, phase = 7.0;
    EXPECT_EQ(zv::log_gamma_integer_plus_i(-1, 0.1, &lnAbs, &phase), -1);
    EXPECT_EQ(zv::log_gamma_integer_plus_i(zv::LOG_GAMMA_L_MAX + 1, 0.1, &lnAbs, &phase), -1);
    // A phase too large to reduce (GSL raises an error there).
    EXPECT_EQ(zv::log_gamma_integer_plus_i(2, 1e14, &lnAbs, &phase), -1);
    EXPECT_EQ(lnAbs, 7.0);
    EXPECT_EQ(phase, 7.0);
    // Gamma(l + 1) = l! on the real axis.
    for (INT4 l = 0; l <= zv::LOG_GAMMA_L_MAX; ++l) {
        ASSERT_EQ(zv::log_gamma_integer_plus_i(l, 0.0, &lnAbs, &phase), 0);
        EXPECT_NEAR(lnAbs, std::log(zv::MODE_L_FACTORIAL[l]), 1e-13) << l;
        EXPECT_EQ(phase, 0.0);
    }
}

TEST(ModeConstants, TablesEqualTheirDirectComputation)
{
    for (unsigned l = 0; l <= 8; ++l)
        EXPECT_TRUE(same_bits(zv::MODE_L_FACTORIAL[l], gsl_sf_fact(l))) << l;
    // The normalized Legendre values at 0, once computed per call, now tabulated.
    for (UINT4 l = 1; l <= 8; ++l)
        for (UINT4 m = 0; m <= l; ++m) {
            const double direct = std::sqrt((2 * l + 1) * gsl_sf_fact(l - m) /
                                            (12.566370614359172 * gsl_sf_fact(l + m)));
            const double tabulated = VAREAssociatedLegendreXIsZero(l, m);
            // P_l^m(0) itself, from the tabulated value: sign and magnitude of the closed form
            // (-1)^((l+m)/2) (l+m-1)!!/(l-m)!! for even l + m, 0 for odd.
            if ((l + m) % 2 != 0) {
                EXPECT_EQ(tabulated, 0.0) << l << " " << m;
                continue;
            }
            double p = ((l + m) / 2) % 2 == 0 ? 1.0 : -1.0;
            p *= gsl_sf_doublefact(l + m - 1) / gsl_sf_doublefact(l - m);
            EXPECT_TRUE(same_bits(tabulated, p * direct)) << l << " " << m;
        }
}

} // namespace
