// Spin-weight -2 spherical harmonics -2Y_lm(theta, phi) = sqrt((2l+1)/(4 pi)) d^l_{m,2}(theta) e^(i m phi)
// for l = 2..8, which project the strain modes on the sky of the observer.
#include "model/harmonics/spin_weighted_harmonics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/cmath_helpers.h"
#include "core/types.h"
#include "core/messages.h"
#include "core/constants.h"

namespace {

// x^k by repeated multiplication, so that every power is reproducible to the bit.
double ipow(double x, int k)
{
    double r = 1.0;
    for (int i = 0; i < k; ++i)
        r *= x;
    return r;
}

// n! as a double: exact for the n <= 16 met here.
double factorial(int n)
{
    double r = 1.0;
    for (int i = 2; i <= n; ++i)
        r *= i;
    return r;
}

// The l = 2 closed forms, as polynomials in cos(theta) and sin(theta).
double fac_l2(double theta, int m)
{
    const double c = cos(theta);
    const double s = sin(theta);
    switch (m) {
    case 2:
        return 0.15769578262626002 * (1.0 + c) * (1.0 + c);
    case 1:
        return 0.31539156525252005 * s * (1.0 + c);
    case 0:
        return 0.3862742020231896 * s * s;
    case -1:
        return 0.31539156525252005 * s * (1.0 - c);
    default: // -2
        return 0.15769578262626002 * (1.0 - c) * (1.0 - c);
    }
}

// sqrt((2l+1)/(4 pi)) d^l_{m,2}(theta) for l >= 3 from the finite sum of the Wigner small-d
// function in powers of cos(theta/2) and sin(theta/2):
//   d^l_{m',m} = sum_k (-1)^(k+m'-m) sqrt((l+m')!(l-m')!(l+m)!(l-m)!)
//                / ((l+m-k)! k! (l-m'-k)! (m'-m+k)!) cos^(2l+m-m'-2k)(theta/2) sin^(2k+m'-m)(theta/2),
// k running over the values with all factorial arguments non-negative.
double fac_general(double theta, int l, int mp)
{
    const int m = 2;
    const double ch = cos(theta / 2);
    const double sh = sin(theta / 2);
    const double norm = sqrt(factorial(l + mp) * factorial(l - mp) * factorial(l + m) * factorial(l - m));
    int kmin = m - mp > 0 ? m - mp : 0;
    int kmax = l + m < l - mp ? l + m : l - mp;
    double sum = 0.0;
    for (int k = kmin; k <= kmax; ++k) {
        const double sign = ((k + mp - m) % 2 == 0) ? 1.0 : -1.0;
        const double den = factorial(l + m - k) * factorial(k) * factorial(l - mp - k) * factorial(mp - m + k);
        sum += sign * norm / den * ipow(ch, 2 * l + m - mp - 2 * k) * ipow(sh, 2 * k + mp - m);
    }
    return sqrt((2 * l + 1) / (4.0 * zv::PI)) * sum;
}

} // namespace

extern "C" {

COMPLEX16 VARESpinWeightedSphericalHarmonic(REAL8 theta, REAL8 phi, INT4 s, INT4 l, INT4 m)
{
    // Widened so that no |INT4_MIN| overflows.
    if ((long long)l < llabs((long long)s))
        zv::report("VARE Error - : Invalid mode s=%d, l=%d, m=%d - require |s| <= l\n", s, l, m);
    if ((long long)l < llabs((long long)m))
        zv::report("VARE Error -: Invalid mode s=%d, l=%d, m=%d - require |m| <= l\n", s, l, m);

    double fac = 0.0;
    if (s != -2) {
        zv::report("VARE Error -: Unsupported mode s=%d (only s=-2 implemented)\n", s);
    } else if (l < 2 || l > 8) {
        zv::report("VARE Error -: Unsupported mode l=%d (only l in [2,8] implemented)\n", l);
    } else if (m < -l || m > l) {
        // The message of each l keeps its own spelling.
        if (l == 5)
            zv::report("VARE Error - nvalid mode s=%d, l=%d, m=%d - require |m| <= l\n", s, l, m);
        else if (l == 6 || l == 7)
            zv::report("VARE Error : Invalid mode s=%d, l=%d, m=%d - require |m| <= l\n", s, l, m);
        else
            zv::report("VARE Error -: Invalid mode s=%d, l=%d, m=%d - require |m| <= l\n", s, l, m);
    } else if (l == 2) {
        fac = fac_l2(theta, m);
    } else {
        fac = fac_general(theta, l, m);
    }

    if (m == 0)
        return COMPLEX16(fac, 0.0);
    const COMPLEX16 phase = CX16polar(1.0, m * phi);
    return COMPLEX16(fac * phase.real(), fac * phase.imag());
}

} // extern "C"
