// The complex logarithm of the Gamma function that the tail factor of the factorized modes needs,
// ln Gamma(l + 1 + i y) for a small integer l, as values only. C++ only.
#ifndef ZIVERER_MODEL_WAVEFORM_LOG_GAMMA_LANCZOS_H
#define ZIVERER_MODEL_WAVEFORM_LOG_GAMMA_LANCZOS_H

#include "ZUD_ODEZEVA.h"

namespace zv {

// Largest l of log_gamma_integer_plus_i.
constexpr INT4 LOG_GAMMA_L_MAX = 8;

// ln Gamma(l + 1 + i y) for 0 <= l <= LOG_GAMMA_L_MAX: *lnAbs = ln |Gamma|, *phase = arg Gamma
// reduced to [-pi, pi]. These are the numbers, bit for bit, of GSL's
// gsl_sf_lngamma_complex_e(l + 1, y): its Lanczos approximation (g = 7, nine terms), its complex
// logarithms and its reduction of the phase, operation by operation and with its constants,
// without the error estimates it carries along; ln(l + 7.5), the modulus part of one of the two
// logarithms whenever |y| <= l + 7.5, is taken from a table. Returns 0; -1 (outputs untouched)
// for l outside the range and where GSL reports an error: a phase beyond 2^48 before its
// reduction, or a vanishing Lanczos sum.
INT4 log_gamma_integer_plus_i(INT4 l, REAL8 y, REAL8 *lnAbs, REAL8 *phase);

} // namespace zv

#endif
