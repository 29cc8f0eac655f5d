/*
 * Checks the GPS time functions, which hold a time as whole seconds plus nanoseconds, both with
 * the same sign. Conversions from doubles and from nanosecond counts, addition, overflow and null
 * stamps are covered.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ZUD_ODEZEVA.h"

namespace {

struct SetCase {
    double x;
    INT4 seconds;
    INT4 nanoseconds;
    bool roundTrips;
};

// Signs stay together in both fields, halves round upward, and a rounded-up nanosecond
// count of 1e9 carries into the seconds.
const SetCase kSetCases[] = {
    {-10.3, -10, -300000000, true},
    {-0.5, 0, -500000000, true},
    {10.3, 10, 300000000, true},
    {3 - 1e-10, 3, 0, false},
    {-1e-10, 0, 0, false},
    {0.0, 0, 0, true},
    {1234.000000001, 1234, 1, true},
};

} // namespace

TEST(GPSTime, SetREAL8KeepsTheSignAndRoundsToTheNanosecond)
{
    for (const SetCase &c : kSetCases) {
        // Nonzero start values show that both fields are overwritten, even when the result is
        // zero.
        GPSTime t = {99, 99};
        EXPECT_EQ(XQEVGPSSetREAL8(&t, c.x), &t);
        EXPECT_EQ(t.seconds, c.seconds) << c.x;
        EXPECT_EQ(t.nanoseconds, c.nanoseconds) << c.x;
        if (c.roundTrips) {
            EXPECT_NEAR(XQEVGPSGetREAL8(&t), c.x, 1e-9) << c.x;
        }
    }
}

TEST(GPSTime, AddingToTheZeroStamp)
{
    GPSTime t = {0, 0};
    XQEVGPSAdd(&t, -10.3);
    EXPECT_EQ(t.seconds, -10);
    EXPECT_EQ(t.nanoseconds, -300000000);
    // The sum goes from -10.3 s to 10.3 s, so both fields have to change sign together.
    XQEVGPSAdd(&t, 20.6);
    EXPECT_EQ(t.seconds, 10);
    EXPECT_EQ(t.nanoseconds, 300000000);
}

TEST(GPSTime, NanosecondConversionsAreInverse)
{
    GPSTime t;
    // The split truncates toward zero: -2 s and -500000001 ns, not -3 s and +499999999 ns.
    XQEVINT8NSToGPS(&t, -2500000001LL);
    EXPECT_EQ(t.seconds, -2);
    EXPECT_EQ(t.nanoseconds, -500000001);
    EXPECT_EQ(XQEVGPSToINT8NS(&t), -2500000001LL);
    // Excess nanoseconds carry: 5 s + 1.5e9 ns becomes 6 s + 5e8 ns.
    XQEVGPSSet(&t, 5, 1500000000LL);
    EXPECT_EQ(t.seconds, 6);
    EXPECT_EQ(t.nanoseconds, 500000000);
}

TEST(GPSTime, OverflowIsReported)
{
    GPSTime t = {0, 0};
    testing::internal::CaptureStderr();
    // 3e9 seconds exceeds the INT4 maximum of 2147483647.
    XQEVGPSSetREAL8(&t, 3e9);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "(): overflow 3e+09");
}

TEST(GPSTime, AbsentStampsAreRefused)
{
    GPSTime t = {1, 2};
    EXPECT_EQ(XQEVGPSSetREAL8(nullptr, 1.0), nullptr);
    EXPECT_EQ(XQEVGPSSet(nullptr, 1, 0), nullptr);
    EXPECT_EQ(XQEVINT8NSToGPS(nullptr, 5), nullptr);
    EXPECT_EQ(XQEVGPSAddGPS(nullptr, &t), nullptr);
    EXPECT_EQ(XQEVGPSAddGPS(&t, nullptr), nullptr);
    EXPECT_EQ(XQEVGPSAdd(nullptr, 1.0), nullptr);
    EXPECT_TRUE(std::isnan(XQEVGPSGetREAL8(nullptr)));
    EXPECT_EQ(XQEVGPSToINT8NS(nullptr), 0);
    // The refused additions must not have altered the valid stamp.
    EXPECT_EQ(t.seconds, 1);
    EXPECT_EQ(t.nanoseconds, 2);
}
