// The request entry of the model (see request.h).
#include "model/driver/request.h"

#include "core/constants.h"
#include "core/parallel.h"
#include "model/driver/dynamics_file.h"
#include "model/driver/request_checks.h"

namespace zv {

// Turns a request in users' units into a pair of polarization series owned by the caller's
// waveform. generate sets up the message sink, thread count and cancellation for the length of the
// call, converts the request with si_request and passes the record to run_request, which checks
// it, runs the driver and rotates the result. The waveform is written only after all of this has
// succeeded, so a failed or cancelled call leaves it as it was.
bool fast_mode_available()
{
    return true;
}

ZivererRequest si_request(const Request &request)
{
    ZivererRequest si{};
    ZivererInputs &p = si.inputs;
    p.phiRef = request.coa_phase;
    p.deltaT = request.delta_t;
    // The same operations as the command line's, so that both give the same bytes.
    p.m1 = SOLAR_MASS_KG * request.mass1;
    p.m2 = SOLAR_MASS_KG * request.mass2;
    p.spin1z = request.spin1z;
    p.spin2z = request.spin2z;
    p.fMin = request.f_lower;
    p.e0 = request.eccentricity;
    // Floating-point products depend on their grouping, so the parentheses matter: 100 Mpc first
    // becomes 1e8 parsecs, then metres.
    p.distance = (request.distance * 1e6) * PARSEC_M;
    p.inclination = request.inclination;
    p.longAscNodes = request.long_asc_nodes;
    si.jobtag = request.dynamics_tag.empty() ? "None" : request.dynamics_tag.c_str();
    si.fast = request.fast ? 1 : 0;
    return si;
}

INT4 run_request(const ZivererRequest &request, const DriverSettings &settings,
                 REAL8TimeSeries **hplus, REAL8TimeSeries **hcross)
{
    const RequestParameters &p = request.inputs;
    warn_implausible_parameters(p, message_stream());

    if (!hplus || !hcross) {
        report("VARE Error - VARESimInspiralChooseTDWaveform: no place for the "
               "polarizations given.\n");
        return -1;
    }
    if (*hplus || *hcross) { // filling them would lose the caller's series
        report("VARE Error - VARESimInspiralChooseTDWaveform: the places for the "
               "polarizations must be empty.\n");
        return -1;
    }
    if (!request.jobtag) {
        report("VARE Error - VARESimInspiralChooseTDWaveform: no jobtag given "
               "(\"None\" writes no dynamics file).\n");
        return -1;
    }
    if (check_request_parameters(p, message_stream()) != 0)
        return -1;
    note_ignored_inputs(p, message_stream());
    // Phases far beyond one turn would lose every digit in cos(2 phiRef) and overflow 2 x; their
    // remainder is the same angle. Ordinary values keep their bits.
    ZivererRequest driven = request;
    // Only the copy gets the reduced phase; p still refers to the caller's record, whose values
    // were checked as given.
    driven.inputs.phiRef = reduced_angle(p.phiRef);
    // The nodes angle is applied here, after the driver, and is not written back into the driven
    // record.
    const REAL8 nodes = reduced_angle(p.longAscNodes);

    const INT4 status = simulate_writing_dynamics_file(driven, settings, hplus, hcross);
    rotate_polarizations(*hplus, *hcross, nodes);
    if (status == 0 && (!*hplus || !*hcross)) {
        report("VARE Error - VARESimInspiralChooseTDWaveform: the driver returned "
               "no waveform.\n");
        return -1;
    }
    return status;
}

int generate(const Request &request, Waveform *waveform)
{
    // Installed before the first check, so that even the refusal of a null waveform reaches the
    // request's sink.
    ScopedMessageSink scope(request.sink);
    const ScopedRequestThreads threading(request.threads);
    const ScopedCancellation cancelling(request.cancellation);
    if (!waveform) {
        report("VARE Error - generate: no place for the waveform.\n");
        return -1;
    }
    if (request.fast && !fast_mode_available()) {
        report("VARE Error - generate: the fast mode is not available in this version.\n");
        return -1;
    }
    REAL8TimeSeries *hp = nullptr, *hc = nullptr;
    DriverSettings settings;
    settings.fast = request.fast;
    ModeAndOrbit kept;
    settings.modeAndOrbit = request.mode_and_orbit ? &kept : nullptr;
    const INT4 status = run_request(si_request(request), settings, &hp, &hc);
    // The owners take both series before the status is looked at, so whatever a failed or
    // cancelled run left in them is released on the early return.
    REAL8TimeSeriesOwner hplus(hp), hcross(hc);
    if (status != 0 || (request.cancellation && request.cancellation->cancelled()))
        return -1;
    // The step and epoch are read through hplus, so this must come before the moves below, which
    // empty it.
    waveform->delta_t = hplus->deltaT;
    waveform->epoch = XQEVGPSGetREAL8(&hplus->epoch);
    waveform->hplus = std::move(hplus);
    waveform->hcross = std::move(hcross);
    waveform->mode_and_orbit = std::move(kept);
    return 0;
}

} // namespace zv
