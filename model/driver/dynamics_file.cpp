// The orbit as numbers and the dynamics file written from them (see dynamics_file.h).
#include "model/driver/dynamics_file.h"

#include <cstring>
#include <utility>

#include "core/messages.h"
#include "core/output_file.h"
#include "core/owners.h"
#include "model/driver/binary_model.h"
#include "model/driver/stage_support.h"

namespace zv::stage {

// Copies a request's orbit into vectors the caller keeps and turns those numbers into the dynamics
// file once the waveform has succeeded. The orbit is read from the coarse trajectory, one entry
// per sample, with the epoch's phase shift taken off; omega must hold coarse.length entries
// computed beforehand. The file writer borrows the same vectors as columns, so column order has to
// agree between filling and writing.
INT4 keep_orbit(const RequestInput &in, const CoarseRun &coarse, const Epoch &epoch,
                const REAL8 *omega, Orbit *orbit)
{
    REAL8VectorOwner *columns[DYNAMICS_COLUMNS] = {&orbit->t,  &orbit->omega, &orbit->r,
                                                   &orbit->pr, &orbit->phi,   &orbit->pphi};
    for (REAL8VectorOwner *column : columns)
        *column = new_vector(coarse.length);
    zv::GslInterpAccel accel(gsl_interp_accel_alloc());
    if (!orbit->t || !orbit->omega || !orbit->r || !orbit->pr || !orbit->phi || !orbit->pphi ||
        !accel)
        return allocation_failed();
    const REAL8 epochSeconds = XQEVGPSGetREAL8(&epoch.epoch);
    for (UINT4 j = 0; j < coarse.length; j++) {
        REAL8 st[STATE_SIZE];
        BinaryModel::state_at(coarse.trajectory, j, accel.get(), st, epoch.phaseShift);
        // Time counts from the epoch: with deltaT 0.5 s and an epoch of -2 s, sample 4 falls at 0.
        orbit->t->data[j] = j * in.deltaT + epochSeconds;
        orbit->omega->data[j] = omega[j];
        orbit->r->data[j] = st[STATE_R];
        orbit->pr->data[j] = st[STATE_PR];
        orbit->phi->data[j] = st[STATE_PHI];
        orbit->pphi->data[j] = st[STATE_PPHI];
    }
    return 0;
}

// Must run before the projection on the harmonics, while hPlus and hCross still hold the real and
// imaginary parts of h22. The mode takes the output series' length, the orbit that of the coarse
// run.
INT4 keep_mode_and_orbit(const RequestInput &in, const CoarseRun &coarse, const Epoch &epoch,
                         const REAL8 *omega, const Output &out, zv::ModeAndOrbit *kept)
{
    const UINT4 length = out.hPlus->data->length;
    kept->h22Re = new_vector(length);
    kept->h22Im = new_vector(length);
    if (!kept->h22Re || !kept->h22Im)
        return allocation_failed();
    std::memcpy(kept->h22Re->data, out.hPlus->data->data, sizeof(REAL8) * (size_t)length);
    std::memcpy(kept->h22Im->data, out.hCross->data->data, sizeof(REAL8) * (size_t)length);
    return keep_orbit(in, coarse, epoch, omega, &kept->orbit);
}

} // namespace zv::stage

namespace zv {

// The columns point into the orbit's vectors without owning them, so the orbit must be filled
// already and outlive the result.
DynamicsColumns dynamics_columns_of(const Orbit &orbit)
{
    DynamicsColumns columns;
    columns.length = orbit.t->length;
    const REAL8VectorOwner *vectors[DYNAMICS_COLUMNS] = {&orbit.t,  &orbit.omega, &orbit.r,
                                                         &orbit.pr, &orbit.phi,   &orbit.pphi};
    for (int c = 0; c < DYNAMICS_COLUMNS; c++)
        columns.column[c] = (*vectors[c])->data;
    return columns;
}

INT4 simulate_writing_dynamics_file(const ZivererRequest &request, const DriverSettings &settings,
                                    REAL8TimeSeries **hplus, REAL8TimeSeries **hcross)
{
    if (!jobtag_writes_dynamics(request.jobtag))
        return simulate_ziverer(request, settings, hplus, hcross);
    char name[256];
    // Name and place are checked first, so a refusal costs no waveform computation.
    if (dynamics_file_name(request.jobtag, name, message_stream()) != 0 ||
        check_dynamics_file_place(name, message_stream()) != 0)
        return -1;
    DriverSettings withOrbit = settings;
    Orbit own;
    if (!withOrbit.orbit)
        withOrbit.orbit = &own;
    // The driver fills slots of its own: the caller's stay untouched until the file is written.
    REAL8TimeSeries *hp = nullptr, *hc = nullptr;
    // A null slot is passed on as null for the driver to refuse; the assignments through hplus and
    // hcross below therefore never meet one.
    const INT4 status =
        simulate_ziverer(request, withOrbit, hplus ? &hp : nullptr, hcross ? &hc : nullptr);
    // From here the owners release both series if writing or committing the file fails.
    REAL8TimeSeriesOwner plus(hp), cross(hc);
    if (status != 0)
        return status;
    PendingFile file;
    if (write_dynamics_file_pending(name, dynamics_columns_of(*withOrbit.orbit), &file,
                                    message_stream()) != 0 ||
        defer_or_commit(std::move(file), message_stream()) != 0)
        return -1;
    *hplus = plus.release();
    *hcross = cross.release();
    return 0;
}

} // namespace zv
