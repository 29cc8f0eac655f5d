// ln Gamma(z) for Re z > 1/2 by Lanczos' approximation with g = 7 and nine coefficients,
//
//     ln Gamma(z) = (z - 1/2) ln(z + 6.5) - (z + 6.5) + ln sqrt(2 pi) + ln A_g(z - 1),
//     A_g(w) = c_0 + sum_{k=1..8} c_k / (w + k),
//
// written to give exactly the numbers of GSL's gsl_sf_lngamma_complex_e (which the tail factor of
// the factorized modes used before): the same operations in the same order, the same constants
// (copied as bit patterns), the same complex logarithm ln|w| = ln(max) + ln(1 + (min/max)^2) / 2
// and the same three-part reduction of the phase by 2 pi. A test compares the two over dense sweeps
// of the arguments that the modes use.

#include "model/waveform/log_gamma_lanczos.h"

#include <cmath>

#include "core/constants.h"

namespace {

// The Lanczos coefficients c_0 .. c_8 for g = 7.
constexpr double LANCZOS_7[9] = {
    0x1.ffffffffff950p-1,  0x1.52429b6c30b05p+9,  -0x1.3ac8e8ed4171bp+10,
    0x1.81a9661d3b4d8p+9,  -0x1.613ae51a32f5dp+7, 0x1.903c27f8b9c81p+3,
    -0x1.1bcb2992b2855p-3, 0x1.4f0514e4e324fp-17, 0x1.435508f3faeefp-23,
};
constexpr double LOG_ROOT_TWO_PI = 0x1.d67f1c864beb5p-1; // ln sqrt(2 pi)

using zv::PI;
using zv::TWO_PI;
static_assert(TWO_PI == 0x1.921fb54442d18p+2, "2 pi rounded to double");
// 2 pi in three parts whose products with small integers are exact (Cody and Waite), for the
// reduction of the phase; TWO_PI_1..3 sum to 2 pi, HALF_TURN_1..3 to pi.
constexpr double HALF_TURN_1 = 0x1.921fb40000000p+1;
constexpr double HALF_TURN_2 = 0x1.4442d00000000p-23;
constexpr double HALF_TURN_3 = 0x1.8469898cc5170p-47;
constexpr double TWO_PI_1 = 0x1.921fb40000000p+2;
constexpr double TWO_PI_2 = 0x1.4442d00000000p-22;
constexpr double TWO_PI_3 = 0x1.8469898cc5170p-46;
// Beyond this size the phase cannot be reduced to any digit: 1/16 over the double epsilon.
constexpr double PHASE_MAX = 281474976710656.0; // 2^48

// ln(l + 7.5) for l = 0 .. 8, computed once.
struct LogShiftTable {
    double value[zv::LOG_GAMMA_L_MAX + 1];
    LogShiftTable()
    {
        for (int l = 0; l <= zv::LOG_GAMMA_L_MAX; ++l)
            value[l] = std::log((double)l + 7.5);
    }
};

// ln|z| = ln(max) + ln(1 + (min/max)^2) / 2 with max, min the larger and smaller of |Re z|,
// |Im z|; logMax is ln(max).
inline double log_modulus(double logMax, double min, double max)
{
    return logMax + 0.5 * std::log(1.0 + (min / max) * (min / max));
}

// theta reduced to [-pi, pi] by subtracting an even multiple of pi in three exact parts.
inline double reduce_phase(double theta)
{
    const double y = (theta >= 0.0 ? 2.0 : -2.0) * std::floor(std::fabs(theta) / TWO_PI);
    double r = ((theta - y * HALF_TURN_1) - y * HALF_TURN_2) - y * HALF_TURN_3;
    if (r > PI)
        r = ((r - TWO_PI_1) - TWO_PI_2) - TWO_PI_3;
    else if (r < -PI)
        r = ((r + TWO_PI_1) + TWO_PI_2) + TWO_PI_3;
    return r;
}

} // namespace

namespace zv {

INT4 log_gamma_integer_plus_i(INT4 l, REAL8 y, REAL8 *lnAbs, REAL8 *phase)
{
    static const LogShiftTable logShift;
    if (l < 0 || l > LOG_GAMMA_L_MAX)
        return -1;
    // w = z - 1 = l + i y.
    const double wr = (double)l;
    const double wi = y;

    // A_g(w).
    const double wi2 = wi * wi;
    double agRe = LANCZOS_7[0];
    double agIm = 0.0;
    for (int k = 1; k <= 8; ++k) {
        const double R = wr + k;
        const double a = LANCZOS_7[k] / (R * R + wi2);
        agRe += a * R;
        agIm -= a * wi;
    }

    // ln(w + 7.5).
    const double shiftRe = wr + 7.5;
    const double absIm = std::fabs(wi);
    const double log1Re = absIm <= shiftRe ? log_modulus(logShift.value[l], absIm, shiftRe)
                                           : log_modulus(std::log(absIm), shiftRe, absIm);
    const double log1Im = std::atan2(wi, shiftRe);

    // ln A_g(w).
    if (agRe == 0.0 && agIm == 0.0)
        return -1;
    const double agAbsRe = std::fabs(agRe), agAbsIm = std::fabs(agIm);
    const double agMax = agAbsRe > agAbsIm ? agAbsRe : agAbsIm;
    const double agMin = agAbsRe < agAbsIm ? agAbsRe : agAbsIm;
    const double logAgRe = log_modulus(std::log(agMax), agMin, agMax);
    const double logAgIm = std::atan2(agIm, agRe);

    // (w + 1/2) ln(w + 7.5) - (w + 7.5) + ln sqrt(2 pi) + ln A_g(w).
    const double re = (wr + 0.5) * log1Re - wi * log1Im - shiftRe + LOG_ROOT_TWO_PI + logAgRe;
    const double im = wi * log1Re + (wr + 0.5) * log1Im - wi + logAgIm;
    if (std::fabs(im) > PHASE_MAX)
        return -1;
    *lnAbs = re;
    *phase = reduce_phase(im);
    return 0;
}

} // namespace zv
