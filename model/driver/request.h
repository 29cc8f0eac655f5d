// The C++ face of the waveform generator: one request in the units our users write (solar
// masses, Mpc, seconds, Hz, radians), with its settings, and the waveform it gives. The
// program, the Python package and the batch workers all go through zv::generate; the C entry
// points keep their SI-unit signatures.
#ifndef ZIVERER_MODEL_DRIVER_REQUEST_H
#define ZIVERER_MODEL_DRIVER_REQUEST_H

#include <string>

#include "ZUD_ODEZEVA.h"
#include "core/messages.h"
#include "core/owners.h"
#include "model/driver/driver_entry.h"

namespace zv {

struct Request {
    // The binary.
    double mass1 = 10.0, mass2 = 1.4; // solar masses (detector frame)
    double spin1z = 0.0, spin2z = 0.0; // dimensionless, along the orbital axis
    double eccentricity = 0.0;         // e0 at the start, at a periastron
    double f_lower = 40.0;             // starting frequency, Hz
    // The observer and the sampling.
    double delta_t = 1.0 / 4096.0;    // s
    double distance = 100.0;          // Mpc
    double inclination = 0.0;         // rad
    double coa_phase = 0.0;           // reference phase at the peak, rad
    double long_asc_nodes = 0.0;      // rad
    // Settings.
    std::string dynamics_tag;         // non-empty: write "dynamic_v1_<tag>.txt"
    bool fast = false;                // the opt-in fast mode
    bool mode_and_orbit = false;      // also return the (2,2) mode and the orbit as numbers
    int threads = 0;                  // threads for the per-sample stages; 0: the default
    MessageSink *sink = nullptr;      // where this request's messages go (null: standard error)
};

// h+ and hx with sample i at epoch + i delta_t seconds, t = 0 at the peak; with
// Request::mode_and_orbit also the (2,2) mode on the same grid and the orbit.
struct Waveform {
    REAL8TimeSeriesOwner hplus, hcross;
    double delta_t = 0.0;
    double epoch = 0.0;
    ModeAndOrbit mode_and_orbit;
    size_t length() const { return hplus ? hplus->data->length : 0; }
};

// 0 and the waveform, or -1 with the reasons written to the request's sink.
int generate(const Request &request, Waveform *waveform);

// Whether this build offers the fast mode (Request::fast); without it such requests are refused.
bool fast_mode_available();

} // namespace zv

#endif
