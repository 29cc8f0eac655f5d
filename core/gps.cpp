// GPS time stamps. Every sum passes through double precision and is truncated toward zero,
// so that a negative value keeps its sign in both fields: -10.3 s is (-10, -300000000).
#include "core/gps.h"
#include "core/messages.h"

#include <cmath>
#include <cstdio>

namespace {

// Truncation toward zero into 32 bits; values beyond the range (only after a reported
// overflow) saturate instead of invoking an undefined conversion.
INT4 truncate_to_int4(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return 2147483647;
    if (x <= -2147483648.0)
        return -2147483647 - 1;
    return (INT4)x;
}

INT8 truncate_to_int8(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 9223372036854775807.0)
        return INT64_MAX;
    if (x <= -9223372036854775808.0)
        return INT64_MIN;
    return (INT8)x;
}

} // namespace

extern "C" {

REAL8 XQEVGPSGetREAL8(const GPSTime *t)
{
    if (!t)
        return NAN;
    return (double)t->nanoseconds / 1e9 + (double)t->seconds;
}

GPSTime *XQEVGPSSetREAL8(GPSTime *t, REAL8 x)
{
    if (!t)
        return nullptr;
    const INT4 s = truncate_to_int4(std::floor(x));
    // Nearest nanosecond, halves upward; may come out as 1e9 and carry in XQEVGPSSet.
    const INT4 n = truncate_to_int4(std::floor((x - (double)s) * 1e9 + 0.5));
    if (std::fabs(x) > 2147483647.0)
        zv::report("(): overflow %g", x);
    return XQEVGPSSet(t, s, n);
}

GPSTime *XQEVGPSSet(GPSTime *t, INT4 seconds, INT8 nanoseconds)
{
    if (!t)
        return nullptr;
    const INT8 total = truncate_to_int8((double)nanoseconds + (double)seconds * 1e9);
    return XQEVINT8NSToGPS(t, total);
}

GPSTime *XQEVINT8NSToGPS(GPSTime *t, INT8 ns)
{
    if (!t)
        return nullptr;
    t->seconds = truncate_to_int4((double)ns / 1e9);
    t->nanoseconds = (INT4)(ns % 1000000000LL);
    return t;
}

INT8 XQEVGPSToINT8NS(const GPSTime *t)
{
    if (!t)
        return 0;
    return truncate_to_int8((double)t->nanoseconds + (double)t->seconds * 1e9);
}

GPSTime *XQEVGPSAddGPS(GPSTime *t, const GPSTime *dt)
{
    if (!t || !dt)
        return nullptr;
    return XQEVINT8NSToGPS(t, XQEVGPSToINT8NS(t) + XQEVGPSToINT8NS(dt));
}

GPSTime *XQEVGPSAdd(GPSTime *t, REAL8 dt)
{
    if (!t)
        return nullptr;
    GPSTime increment = {0, 0};
    XQEVGPSSetREAL8(&increment, dt);
    return XQEVGPSAddGPS(t, &increment);
}

} // extern "C"
