// Units and mathematical constants shared by the whole library: one home for each.
#ifndef ZIVERER_CORE_CONSTANTS_H
#define ZIVERER_CORE_CONSTANTS_H

namespace zv {

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;

// One solar mass as a mass (kg), as a time G M/c^3 (s) and as a length G M/c^2 (m).
constexpr double SOLAR_MASS_KG = 1.98892e30;
constexpr double SOLAR_MASS_S = 4.92549095e-6;
constexpr double SOLAR_MASS_M = 1476.62504;
// One parsec in metres; a megaparsec is (value * 1e6) * PARSEC_M, the program's own rounding.
constexpr double PARSEC_M = 3.0856775807e16;
// One megaparsec in metres, for callers that pass a distance in SI units (tests, benchmarks).
constexpr double MEGAPARSEC_M = 1e6 * PARSEC_M;

} // namespace zv

#endif
