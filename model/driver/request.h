// The C++ face of the waveform generator: one request in the units our users write (solar
// masses, Mpc, seconds, Hz, radians), with its settings, and the waveform it gives. The Python
// package and the batch workers go through zv::generate; the C entry points and the program,
// whose numbers are SI already, fill the SI record ZivererRequest (chief header). Both reach the
// one request entry run_request, which checks the request once and runs the driver; the users'
// units become SI in one place, si_request.
#ifndef ZIVERER_MODEL_DRIVER_REQUEST_H
#define ZIVERER_MODEL_DRIVER_REQUEST_H

#include <string>

#include "ZUD_ODEZEVA.h"
#include "core/cancellation.h"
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
    Cancellation *cancellation = nullptr; // asked between chunks of work whether to go on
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

// 0 and the waveform, or -1 with the reasons written to the request's sink (also when the
// request's cancellation stopped it: then no waveform, whatever was computed).
int generate(const Request &request, Waveform *waveform);

// The request in SI units: kilograms = SOLAR_MASS_KG * solar masses, metres = (Mpc * 1e6) *
// PARSEC_M, the rest as given; the dynamics tag "None" when empty. jobtag points into
// request.dynamics_tag, so the record lives no longer than the request.
ZivererRequest si_request(const Request &request);

// The one request entry: the parameter warnings, the refusal of meaningless requests (and of
// slots that are absent or not empty, or an absent jobtag), the driver with its settings and the
// dynamics file its jobtag asks for (simulate_writing_dynamics_file), and the rotation of the
// polarizations by twice the longitude of ascending nodes. 0 with both slots filled, or -1 after
// a message. Messages go to the calling thread's sink.
INT4 run_request(const ZivererRequest &request, const DriverSettings &settings,
                 REAL8TimeSeries **hplus, REAL8TimeSeries **hcross);

// Whether this build offers the fast mode (Request::fast); without it such requests are refused.
bool fast_mode_available();

} // namespace zv

#endif
