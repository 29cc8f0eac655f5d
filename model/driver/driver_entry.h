// The waveform driver as the library's own front doors call it, with the settings of a request
// that the exported driver does not take. C++ only.
#ifndef ZIVERER_MODEL_DRIVER_DRIVER_ENTRY_H
#define ZIVERER_MODEL_DRIVER_DRIVER_ENTRY_H

#include "ZUD_ODEZEVA.h"

namespace zv {

struct DriverSettings {
    // The fast mode: the same model with fewer operations (closed-form derivatives of the
    // Hamiltonian, the flux through the moduli of its modes, the coarse-rate (2,2) mode
    // interpolated between knots); the waveform agrees with the faithful one to a mismatch of
    // about 1e-7 or better, not to the bit. Off: the faithful computation.
    bool fast = false;
};

// VARESimZIVERER with settings; with the default settings exactly VARESimZIVERER.
INT4 simulate_ziverer(REAL8TimeSeries **hplus, REAL8TimeSeries **hcross, REAL8 phiRef,
                      REAL8 deltaT, REAL8 m1, REAL8 m2, REAL8 fMin, REAL8 e0, REAL8 distance,
                      REAL8 inclination, REAL8 spin1z, REAL8 spin2z, const char *jobtag,
                      const DriverSettings &settings);

} // namespace zv

#endif
