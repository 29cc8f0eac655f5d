/*
 * Builds the scalar and complex helpers from real library functions and plain products, and writes
 * and recognises the failure marker through one shared bit pattern, so the two sides agree by
 * construction.
 */
#include "core/cmath_helpers.h"

#include <cmath>
#include <cstring>

namespace {
constexpr INT8 FAIL_MARKER_BITS = 417;
}

extern "C" {

REAL8 MYlog2(REAL8 x) { return std::log(x) / 0.6931471805599453; }

REAL8 MYcbrt(REAL8 x) { return std::pow(x, 0.3333333333333333); }

COMPLEX16 CX16polar(REAL8 r, REAL8 th) { return COMPLEX16(r * std::cos(th), r * std::sin(th)); }

COMPLEX16 XQEVCOMPLEX16Rect(REAL8 re, REAL8 im) { return COMPLEX16(re, im); }

COMPLEX16 MYcpow(COMPLEX16 z, UINT4 n)
{
    COMPLEX16 result(1.0, 0.0);
    for (UINT4 i = 0; i < n; ++i)
        result = result * z;
    return result;
}

INT4 VAREIsREAL8FailNaN(REAL8 x)
{
    INT8 bits;
    // Bits are compared, not values: an ordinary NaN gives 0 here, while the marker is a tiny
    // finite number that an isnan test would miss.
    std::memcpy(&bits, &x, sizeof bits);
    return bits == FAIL_MARKER_BITS ? 1 : 0;
}

} // extern "C"

namespace zv {

REAL8 cabs(COMPLEX16 z) { return std::sqrt(z.imag() * z.imag() + z.real() * z.real()); }

REAL8 carg(COMPLEX16 z)
{
    // Covers signed zeros too: atan2(0, -0) alone would return pi.
    if (z.real() == 0.0 && z.imag() == 0.0)
        return 0.0;
    return std::atan2(z.imag(), z.real());
}

COMPLEX16 cexp(COMPLEX16 z)
{
    const double e = std::exp(z.real());
    return COMPLEX16(e * std::cos(z.imag()), e * std::sin(z.imag()));
}

} // namespace zv

REAL8 zv_fail_marker()
{
    REAL8 x;
    std::memcpy(&x, &FAIL_MARKER_BITS, sizeof x);
    return x;
}
