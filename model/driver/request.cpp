#include "model/driver/request.h"

#include "core/constants.h"
#include "core/parallel.h"
#include "frontend/entry.h"

namespace zv {

bool fast_mode_available()
{
    return true;
}

int generate(const Request &request, Waveform *waveform)
{
    ScopedMessageSink scope(request.sink);
    const ScopedRequestThreads threading(request.threads);
    if (!waveform) {
        report("VARE Error - generate: no place for the waveform.\n");
        return -1;
    }
    if (request.fast && !fast_mode_available()) {
        report("VARE Error - generate: the fast mode is not available in this version.\n");
        return -1;
    }
    // SI units exactly as the command line forms them, so that both give the same bytes.
    const double m1 = SOLAR_MASS_KG * request.mass1;
    const double m2 = SOLAR_MASS_KG * request.mass2;
    const double distance = (request.distance * 1e6) * PARSEC_M;
    const char *tag = request.dynamics_tag.empty() ? "None" : request.dynamics_tag.c_str();
    REAL8TimeSeries *hp = nullptr, *hc = nullptr;
    DriverSettings settings;
    settings.fast = request.fast;
    ModeAndOrbit kept;
    settings.modeAndOrbit = request.mode_and_orbit ? &kept : nullptr;
    const INT4 status = choose_td_waveform(
        &hp, &hc, request.coa_phase, request.delta_t, m1, m2, 0.0, 0.0, request.spin1z, 0.0, 0.0,
        request.spin2z, request.f_lower, request.eccentricity, distance, request.inclination,
        request.long_asc_nodes, tag, settings);
    REAL8TimeSeriesOwner hplus(hp), hcross(hc);
    if (status != 0)
        return -1;
    waveform->delta_t = hplus->deltaT;
    waveform->epoch = XQEVGPSGetREAL8(&hplus->epoch);
    waveform->hplus = std::move(hplus);
    waveform->hcross = std::move(hcross);
    waveform->mode_and_orbit = std::move(kept);
    return 0;
}

} // namespace zv
