// The request entry points of the C interface, each a thin adapter: it fills one request record
// and hands it to the model's request entry (model/driver/request.h), which warns, refuses,
// runs the driver and rotates the polarizations. genwaveform takes solar masses and megaparsecs
// and copies the result into its caller's arrays.
#include "frontend/entry.h"

#include <algorithm>
#include <initializer_list>
#include <new>

#include "core/constants.h"
#include "core/failure_codes.h"
#include "core/messages.h"
#include "core/owners.h"
#include "model/driver/request.h"

namespace zv {

// Copies the samples both series have, up to GENWAVEFORM_MAX_SAMPLES, but sets *length to the full
// length of hp, capped at INT32_MAX. A *length above the limit therefore tells the caller that the
// arrays hold only the beginning. No pointer is checked here: genwaveform does that first, and
// each output array needs room for the copied samples.
void copy_to_caller_arrays(const REAL8TimeSeries *hp, const REAL8TimeSeries *hc, REAL8 *hplus,
                           REAL8 *hcross, REAL8 *epoch, INT4 *length)
{
    const UINT4 n = hp->data->length;
    // Bounded by the shorter series as well as by the limit, so neither copy reads past the end of
    // its source.
    const UINT4 copied = std::min({n, hc->data->length, GENWAVEFORM_MAX_SAMPLES});
    std::copy(hp->data->data, hp->data->data + copied, hplus);
    std::copy(hc->data->data, hc->data->data + copied, hcross);
    *length = n > (UINT4)INT32_MAX ? INT32_MAX : (INT4)n;
    // Too long a waveform is reported but not refused: the leading samples are already copied and
    // the epoch is still set below.
    if (n > GENWAVEFORM_MAX_SAMPLES)
        zv::report("ERROR: Data length exceeds the maximum allowed size\n");
    *epoch = XQEVGPSGetREAL8(&hp->epoch);
}

} // namespace zv

extern "C" {

INT4 VARESimInspiralChooseTDWaveform(REAL8TimeSeries **hplus, REAL8TimeSeries **hcross,
                                     REAL8 phiRef, REAL8 deltaT, REAL8 m1, REAL8 m2,
                                     REAL8 spin1x, REAL8 spin1y, REAL8 spin1z,
                                     REAL8 spin2x, REAL8 spin2y, REAL8 spin2z,
                                     REAL8 fMin, REAL8 e0, REAL8 distance, REAL8 inclination,
                                     REAL8 longAscNodes, const char *jobtag)
{
    // The values are matched to the record's members by position. Nearly all are REAL8, so two
    // swapped ones would compile silently. The last member, fast, is 0 here.
    const ZivererRequest request{{phiRef, deltaT, m1, m2, spin1x, spin1y, spin1z, spin2x, spin2y,
                                  spin2z, fMin, e0, distance, inclination, longAscNodes},
                                 jobtag,
                                 0};
    return ziverer_generate(&request, hplus, hcross);
}

INT4 VARESimInspiralChooseTDWaveformMode(REAL8TimeSeries **hplus, REAL8TimeSeries **hcross,
                                         REAL8 phiRef, REAL8 deltaT, REAL8 m1, REAL8 m2,
                                         REAL8 spin1x, REAL8 spin1y, REAL8 spin1z, REAL8 spin2x,
                                         REAL8 spin2y, REAL8 spin2z, REAL8 fMin, REAL8 e0,
                                         REAL8 distance, REAL8 inclination, REAL8 longAscNodes,
                                         const char *jobtag, INT4 fast)
{
    // Same positional order as in VARESimInspiralChooseTDWaveform, with the caller's fast passed
    // on; zero and non-zero are all that is told apart later.
    const ZivererRequest request{{phiRef, deltaT, m1, m2, spin1x, spin1y, spin1z, spin2x, spin2y,
                                  spin2z, fMin, e0, distance, inclination, longAscNodes},
                                 jobtag,
                                 fast};
    return ziverer_generate(&request, hplus, hcross);
}

INT4 ziverer_generate(const ZivererRequest *request, REAL8TimeSeries **hplus,
                      REAL8TimeSeries **hcross)
{
    return ziverer_generate_with_orbit(request, hplus, hcross, nullptr);
}

// Runs the request and, when orbit is not null, also hands over the orbit's columns. *orbit must
// be null on entry and is written only on full success, so after any failure it is still null or,
// if it was refused for being occupied, unchanged.
INT4 ziverer_generate_with_orbit(const ZivererRequest *request, REAL8TimeSeries **hplus,
                                 REAL8TimeSeries **hcross, ZivererOrbit **orbit)
{
    if (!request) {
        zv::report("VARE Error - VARESimInspiralChooseTDWaveform: no request given.\n");
        return -1;
    }
    if (orbit && *orbit) { // filling it would lose the caller's orbit
        zv::report("VARE Error - ziverer_generate_with_orbit: the place for the orbit must be "
                   "empty.\n");
        return -1;
    }
    zv::DriverSettings settings;
    settings.fast = request->fast != 0;
    // Owns the columns until they are released below, so every earlier return leaves their
    // clean-up to this object.
    zv::Orbit kept;
    settings.orbit = orbit ? &kept : nullptr;
    const INT4 status = zv::run_request(*request, settings, hplus, hcross);
    if (status != 0 || !orbit)
        return status;
    // The non-throwing form turns exhausted memory into a status instead of an exception leaving a
    // C interface.
    ZivererOrbit *given = new (std::nothrow) ZivererOrbit{};
    if (!given) {
        zv::report_failure(zv::NO_MEMORY);
        zv::report("\nVARE Error - ziverer_generate_with_orbit: memory exhausted: no place for "
                   "the orbit; no waveform is given.\n");
        // The run itself succeeded, so both series exist by now. They are destroyed and the
        // caller's pointers nulled so that a status of -1 doesn't come with a waveform.
        VAREDestroyREAL8TimeSeries(*hplus);
        VAREDestroyREAL8TimeSeries(*hcross);
        *hplus = *hcross = nullptr;
        return -1;
    }
    // Each release passes a column's ownership to the new record; from here on
    // ziverer_destroy_orbit has to free it.
    given->t = kept.t.release();
    given->omega = kept.omega.release();
    given->r = kept.r.release();
    given->pr = kept.pr.release();
    given->phi = kept.phi.release();
    given->pphi = kept.pphi.release();
    *orbit = given;
    return 0;
}

// Frees the columns and then the record, which ziverer_generate_with_orbit allocated with new. A
// null orbit or a null column is accepted.
void ziverer_destroy_orbit(ZivererOrbit *orbit)
{
    if (!orbit)
        return;
    for (REAL8Vector *column :
         {orbit->t, orbit->omega, orbit->r, orbit->pr, orbit->phi, orbit->pphi})
        if (column)
            VAREDestroyREAL8Vector(column);
    delete orbit;
}

void genwaveform(REAL8 *hplus, REAL8 *hcross, REAL8 *epoch, INT4 *length, REAL8 phiRef,
                 REAL8 deltaT, REAL8 m1, REAL8 m2, REAL8 spin1z, REAL8 spin2z, REAL8 fMin, REAL8 e0,
                 REAL8 distance, REAL8 inclination, REAL8 longAscNodes)
{
    // Zeroed before the arguments are checked, so that a caller who gets no status can read
    // *length == 0 as failure.
    if (length)
        *length = 0;
    if (epoch)
        *epoch = 0.0;
    if (!hplus || !hcross || !epoch || !length) {
        zv::report("VARE Error - genwaveform: an output array is missing.\n");
        return;
    }

    // Solar masses and megaparsecs as every request in users' units converts them.
    zv::Request users;
    users.mass1 = m1;
    users.mass2 = m2;
    users.spin1z = spin1z;
    users.spin2z = spin2z;
    users.f_lower = fMin;
    users.eccentricity = e0;
    users.delta_t = deltaT;
    users.distance = distance;
    users.inclination = inclination;
    users.coa_phase = phiRef;
    users.long_asc_nodes = longAscNodes;
    const ZivererRequest request = zv::si_request(users);
    REAL8TimeSeries *hp_slot = nullptr;
    REAL8TimeSeries *hc_slot = nullptr;
    const INT4 status = ziverer_generate(&request, &hp_slot, &hc_slot);
    // Owners take both series before the status is looked at, so each return below releases
    // whatever was produced.
    const zv::REAL8TimeSeriesOwner hp(hp_slot);
    const zv::REAL8TimeSeriesOwner hc(hc_slot);
    // The data pointers are tested too because copy_to_caller_arrays dereferences them unchecked.
    if (status != 0 || !hp || !hc || !hp->data || !hc->data)
        return; // nothing to copy: the length stays 0

    zv::copy_to_caller_arrays(hp.get(), hc.get(), hplus, hcross, epoch, length);
}

} // extern "C"
