// The Newtonian time to coalescence of a circular binary, the yardstick for how long an
// inspiral may take (the program's size notes, the model's bound on its inspiral's integration,
// the size of a request at its entry). Inline: the program uses it beside the library.
#ifndef ZIVERER_CORE_INSPIRAL_TIME_H
#define ZIVERER_CORE_INSPIRAL_TIME_H

#include <cmath>

#include "core/constants.h"

namespace zv {

// Newtonian time to coalescence from the gravitational-wave frequency f (Hz) of a binary of total
// mass Msec (seconds) and symmetric mass ratio eta: (5/256) (pi f)^(-8/3) Mc^(-5/3), with the
// chirp mass Mc = eta^(3/5) M.
inline double newtonian_time_to_merger(double f, double Msec, double eta)
{
    const double chirpMass = std::pow(eta, 0.6) * Msec;
    return (5.0 / 256.0) * std::pow(PI * f, -8.0 / 3.0) * std::pow(chirpMass, -5.0 / 3.0);
}

// The gravitational-wave frequency (Hz) from which the Newtonian time to coalescence is T seconds:
// the inverse of newtonian_time_to_merger.
inline double newtonian_frequency_at_time(double T, double Msec, double eta)
{
    const double chirpMass = std::pow(eta, 0.6) * Msec;
    return std::pow((5.0 / 256.0) / T * std::pow(chirpMass, -5.0 / 3.0), 3.0 / 8.0) / PI;
}

} // namespace zv

#endif
