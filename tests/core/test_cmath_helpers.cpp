/*
 * Pins the edge behaviour of the library's scalar and complex helpers: exact equality where bits
 * matter, tolerances where rounding is expected. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ZUD_ODEZEVA.h"
#include "core/constants.h"

TEST(ScalarHelpers, LogarithmAndCubeRoot)
{
    EXPECT_NEAR(MYlog2(8.0), 3.0, 1e-15);
    EXPECT_EQ(MYlog2(1.0), 0.0);
    EXPECT_NEAR(MYcbrt(27.0), 3.0, 1e-15);
    // A negative argument gives NaN, unlike std::cbrt, which would return -2, so a caller has to
    // handle the sign itself.
    EXPECT_TRUE(std::isnan(MYcbrt(-8.0)));
}

TEST(ComplexHelpers, Argument)
{
    EXPECT_EQ(carg(COMPLEX16(0.0, 0.0)), 0.0);
    EXPECT_EQ(carg(COMPLEX16(-1.0, 0.0)), zv::PI);
    EXPECT_EQ(carg(COMPLEX16(0.0, -1.0)), -zv::PI / 2);
}

TEST(ComplexHelpers, ModulusHasNoOverflowProtection)
{
    EXPECT_EQ(cabs(COMPLEX16(3.0, 4.0)), 5.0);
    // Squaring 1e200 gives 1e400, beyond the double range, so the result is infinite although the
    // true modulus, about 1.4e200, would fit.
    EXPECT_TRUE(std::isinf(cabs(COMPLEX16(1e200, 1e200))));
}

TEST(ComplexHelpers, ExponentialAndPolar)
{
    const COMPLEX16 e = cexp(COMPLEX16(0.0, zv::PI / 2));
    // The double nearest pi/2 has a cosine of about 6e-17, hence a tolerance here and equality for
    // the sine.
    EXPECT_NEAR(e.real(), 0.0, 1e-16);
    EXPECT_EQ(e.imag(), 1.0);
    const COMPLEX16 p = CX16polar(2.0, zv::PI);
    EXPECT_EQ(p.real(), -2.0);
    const COMPLEX16 r = XQEVCOMPLEX16Rect(1.25, -3.5);
    EXPECT_EQ(r.real(), 1.25);
    EXPECT_EQ(r.imag(), -3.5);
}

TEST(ComplexHelpers, IntegerPowerByRepeatedMultiplication)
{
    const COMPLEX16 i4 = MYcpow(COMPLEX16(0.0, 1.0), 4);
    EXPECT_EQ(i4.real(), 1.0);
    EXPECT_EQ(i4.imag(), 0.0);
    const COMPLEX16 one = MYcpow(COMPLEX16(7.0, -3.0), 0);
    EXPECT_EQ(one.real(), 1.0);
    EXPECT_EQ(one.imag(), 0.0);
    volatile double re = 0.3, im = 0.8; // keep the reference product out of constant folding
    const COMPLEX16 z(re, im);
    const COMPLEX16 z3 = MYcpow(z, 3);
    // Same order as (z * z) * z, because another grouping could round differently and break the
    // exact comparison.
    const double sq_re = re * re - im * im, sq_im = re * im + im * re;
    const COMPLEX16 expected(sq_re * re - sq_im * im, sq_re * im + sq_im * re);
    EXPECT_EQ(z3.real(), expected.real());
    EXPECT_EQ(z3.imag(), expected.imag());
}

TEST(FailMarker, OnlyTheBitPatternCounts)
{
    EXPECT_EQ(VAREIsREAL8FailNaN(zv_fail_marker()), 1);
    const double others[] = {0.0, -0.0, 1.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), 2.07e-321};
    for (double x : others)
        EXPECT_EQ(VAREIsREAL8FailNaN(x), 0) << x;
}
