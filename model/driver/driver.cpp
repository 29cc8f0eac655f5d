// The waveform driver: from the physical parameters of an eccentric, aligned-spin binary to the
// two polarizations h+ and hx.
//
// One request runs as a short sequence of stages, each with its own record (stage_records.h) and
// its own file:
//   prepare            units, fine rate, ringdown-frequency check, the binary model, the start
//                      state from the initial conditions (prepare, start_search)
//   coarse_run         the EOB dynamics at the output rate until the orbital frequency turns
//                      over inside r = 6 M (inspiral_run)
//   fine_run           the last 50 M again at a finer step down to near the horizon (fine_run)
//   the fine mode      sampled (raw), aligned with the reference phase at the orbital-frequency
//                      peak (set_epoch: time zero there), NQC and eccentric-corrected with the
//                      attachment time found, and with the quasi-normal-mode ringdown attached
//                      (fine_mode, peak_and_epoch, attachment)
//   assemble           the (2,2) mode along the coarse trajectory (coarse_mode), the merge of
//                      coarse and fine samples (output_merge), the amplitude's check
//                      (amplitude_check), the orbit as numbers for a caller that asks for it
//                      (dynamics_file) and the projection on the harmonics (output_merge)
// The driver writes no file: the dynamics file is written from the orbit after it, by the
// exported entries that take a jobtag (dynamics_file) and by the program.
// Every stage returns 0 or -1; the records own every container they hold, so a -1 anywhere
// releases everything and leaves the caller's slots untouched.
#include "ZUD_ODEZEVA.h"

#include <cmath>
#include <memory>
#include <new>

#include "core/cancellation.h"
#include "core/messages.h"
#include "core/parallel.h"
#include "model/driver/amplitude_check.h"
#include "model/driver/attachment.h"
#include "model/driver/binary_model.h"
#include "model/driver/coarse_mode.h"
#include "model/driver/driver_entry.h"
#include "model/driver/dynamics_file.h"
#include "model/driver/fine_mode.h"
#include "model/driver/fine_run.h"
#include "model/driver/inspiral_run.h"
#include "model/driver/output_merge.h"
#include "model/driver/peak_and_epoch.h"
#include "model/driver/prepare.h"
#include "model/driver/stage_records.h"
#include "model/driver/stage_support.h"
#include "model/driver/start_search.h"

namespace zv::stage {

namespace {

// Inputs that would make the sample counts or the unit conversions meaningless.
INT4 check_request(REAL8TimeSeries **hplus, REAL8TimeSeries **hcross, REAL8 deltaT, REAL8 m1,
                   REAL8 m2)
{
    if (!hplus || !hcross) {
        zv::report("VARE Error -: no place for the polarizations.\n");
        return -1;
    }
    if (!(deltaT > 0.0 && std::isfinite(deltaT)) || !(m1 > 0.0 && std::isfinite(m1)) ||
        !(m2 > 0.0 && std::isfinite(m2))) {
        zv::report("VARE Error -: the sampling interval and both masses must be "
                   "positive and finite.\n");
        return -1;
    }
    return 0;
}

// The merger on the fine stretch: the fine mode sampled, time zero and the phase alignment at the
// orbital-frequency peak, the NQC and eccentric corrections, and the ringdown attached.
INT4 merger(const RequestInput &in, const Setup &s, BinaryModel &model, const CoarseRun &coarse,
            FineRun *fine, Epoch *epoch, FineMode *mode)
{
    UINT4 turnover = 0;
    if (sample_fine_mode(in, s, model, fine, mode, &turnover) != 0)
        return -1;
    const UINT4 peakIndex =
        merger_turnover_index(fine->omega->data, fine->r->data, fine->length, turnover);
    if (set_epoch(in, s, coarse, *fine, peakIndex, epoch) != 0)
        return -1;
    align_phase(*fine, *epoch, mode);
    if (correct_fine_mode(in, s, model, *fine, *epoch, mode) != 0 ||
        attach_ringdown(in, s, model, *fine, mode) != 0)
        return -1;
    return 0;
}

// The output: the coarse-rate mode, the fine samples merged in, the amplitude judged, the
// caller's records of mode and orbit, and the projection on the harmonics.
INT4 assemble(const RequestInput &in, const Setup &s, BinaryModel &model, const CoarseRun &coarse,
              const Epoch &epoch, const FineMode &mode, Output *out)
{
    if (create_output_series(in, s, coarse, epoch, mode, out) != 0)
        return -1;
    zv::ModeAndOrbit *kept = in.settings.modeAndOrbit;
    zv::Orbit *orbit = in.settings.orbit;
    REAL8VectorOwner omega;
    if (orbit || kept) {
        omega = new_vector(coarse.length);
        if (!omega)
            return allocation_failed();
    }
    if (coarse_rate_mode(in, s, model, coarse, epoch, mode, out, omega ? omega->data : nullptr) !=
        0)
        return -1;
    merge_fine_samples(s, coarse, mode, out);
    if (check_amplitude(s, model, coarse, epoch, mode, *out) != 0)
        return -1;
    if (orbit && keep_orbit(in, coarse, epoch, omega->data, orbit) != 0)
        return -1;
    if (kept && keep_mode_and_orbit(in, coarse, epoch, omega->data, *out, kept) != 0)
        return -1;
    return project_polarizations(in, out);
}

} // namespace

} // namespace zv::stage

// ---- the exported driver ---------------------------------------------------------------------

INT4 zv::simulate_ziverer(const ZivererRequest &request, const DriverSettings &settings,
                          REAL8TimeSeries **hplus, REAL8TimeSeries **hcross)
{
    using namespace zv::stage;
    const ZivererInputs &p = request.inputs;
    if (check_request(hplus, hcross, p.deltaT, p.m1, p.m2) != 0)
        return -1;
    const RequestInput in{p.phiRef, p.deltaT, p.m1, p.m2, p.fMin, p.e0, p.distance,
                          p.inclination, p.spin1z, p.spin2z, zv::request_threads(), settings,
                          false};

    // Every record of the request, released together on any way out.
    struct Records {
        Setup setup;
        BinaryModel model;
        CoarseRun coarse;
        FineRun fine;
        Epoch epoch;
        FineMode mode;
        Output out;
    };
    std::unique_ptr<Records> records(new (std::nothrow) Records());
    if (!records)
        return allocation_failed();
    Records &w = *records;

    REAL8 state[STATE_SIZE] = {0.0, 0.0, 0.0, 0.0};
    if (prepare(in, &w.setup, w.model, state) != 0 || check_start(in, w.model, state) != 0)
        return -1;
    const Setup &s = w.setup;
    IntegratorOwner integrator(new_integrator(in));
    if (!integrator)
        return allocation_failed();

    if (coarse_run(in, s, w.model, integrator.get(), state, &w.coarse) != 0 ||
        fine_run(in, s, w.model, integrator.get(), w.coarse, &w.fine) != 0 ||
        merger(in, s, w.model, w.coarse, &w.fine, &w.epoch, &w.mode) != 0 ||
        assemble(in, s, w.model, w.coarse, w.epoch, w.mode, &w.out) != 0 ||
        (zv::request_cancelled() && request_interrupted() != 0))
        return -1;

    *hplus = w.out.hPlus.release();
    *hcross = w.out.hCross.release();
    return 0;
}

extern "C" INT4 VARESimZIVERER(REAL8TimeSeries **hplus, REAL8TimeSeries **hcross, REAL8 phiRef,
                               REAL8 deltaT, REAL8 m1, REAL8 m2, REAL8 fMin, REAL8 e0,
                               REAL8 distance, REAL8 inclination, REAL8 spin1z, REAL8 spin2z,
                               const char *jobtag)
{
    const ZivererRequest request{{phiRef, deltaT, m1, m2, 0.0, 0.0, spin1z, 0.0, 0.0, spin2z, fMin,
                                  e0, distance, inclination, 0.0},
                                 jobtag,
                                 0};
    // The driver's own checks come before those of the dynamics file, which is written from the
    // orbit once the driver has succeeded.
    if (zv::stage::check_request(hplus, hcross, deltaT, m1, m2) != 0)
        return -1;
    return zv::simulate_writing_dynamics_file(request, zv::DriverSettings(), hplus, hcross);
}
