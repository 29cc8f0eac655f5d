// The dynamics file of a request (see dynamics_file.h).
#include "model/driver/dynamics_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/decimal_text.h"
#include "core/messages.h"
#include "core/output_file.h"
#include "core/owners.h"
#include "model/driver/binary_model.h"
#include "model/driver/stage_support.h"

namespace zv::stage {

INT4 check_dynamics_file_place(const char *name)
{
    const int problem = zv::output_place_problem(name);
    if (problem == 0)
        return 0;
    zv::report("VARE Error -: cannot open the dynamics file %s for writing: %s\n", name,
               std::strerror(problem));
    return -1;
}

namespace {

// The numbers of the dynamics file for coarse sample j: time (s, from the epoch), omega (given),
// and r, p_r, phi, p_phi read from the trajectory again.
constexpr int DYNAMICS_COLUMNS = 6;
void dynamics_columns(const RequestInput &in, const CoarseRun &coarse, const Epoch &epoch,
                      REAL8 epochSeconds, const REAL8 *omega, UINT4 j, gsl_interp_accel *accel,
                      REAL8 columns[DYNAMICS_COLUMNS])
{
    REAL8 st[STATE_SIZE];
    BinaryModel::state_at(coarse.trajectory, j, accel, st, epoch.phaseShift);
    columns[0] = j * in.deltaT + epochSeconds;
    columns[1] = omega[j];
    columns[2] = st[STATE_R];
    columns[3] = st[STATE_PR];
    columns[4] = st[STATE_PHI];
    columns[5] = st[STATE_PPHI];
}

} // namespace

INT4 write_dynamics_file(const RequestInput &in, const Setup &s, const CoarseRun &coarse,
                         const Epoch &epoch, const REAL8 *omega, Output *out)
{
    static const zv::FileMessages DYNAMICS_FILE_MESSAGES = {
        "VARE Error -: cannot open the dynamics file %s for writing: %s\n",
        "VARE Error -: could not write the dynamics file %s: %s\n",
    };
    const REAL8 epochSeconds = XQEVGPSGetREAL8(&epoch.epoch);
    zv::GslInterpAccel accel(gsl_interp_accel_alloc());
    if (!accel)
        return allocation_failed();
    const auto write_columns = [&](FILE *file) {
        zv::TextBlock text(file);
        if (!text.ready()) {
            allocation_failed();
            return 1;
        }
        errno = 0;
        for (UINT4 j = 0; j < coarse.length && !text.failed(); j++) {
            REAL8 columns[DYNAMICS_COLUMNS];
            dynamics_columns(in, coarse, epoch, epochSeconds, omega, j, accel.get(), columns);
            char *p = text.line(DYNAMICS_COLUMNS * (zv::DECIMAL_TEXT_MAX + 1));
            for (int c = 0; c < DYNAMICS_COLUMNS; c++) {
                p = zv::put_e16(p, columns[c]);
                *p++ = c < DYNAMICS_COLUMNS - 1 ? ' ' : '\n';
            }
            text.done(p);
        }
        if (!text.flush()) {
            zv::report("VARE Error -: could not write the dynamics file %s: %s\n", s.dynamicsName,
                       std::strerror(errno != 0 ? errno : EIO));
            return 1;
        }
        return 0;
    };
    if (zv::write_file_pending(s.dynamicsName, write_columns, &out->dynamicsFile,
                               zv::message_stream(), DYNAMICS_FILE_MESSAGES) != 0)
        return -1;
    return 0;
}

INT4 keep_mode_and_orbit(const RequestInput &in, const CoarseRun &coarse, const Epoch &epoch,
                         const REAL8 *omega, const Output &out, zv::ModeAndOrbit *kept)
{
    REAL8VectorOwner *orbit[DYNAMICS_COLUMNS] = {&kept->t,  &kept->omega, &kept->r,
                                                 &kept->pr, &kept->phi,   &kept->pphi};
    const UINT4 length = out.hPlus->data->length;
    kept->h22Re = new_vector(length);
    kept->h22Im = new_vector(length);
    for (REAL8VectorOwner *column : orbit)
        *column = new_vector(coarse.length);
    zv::GslInterpAccel accel(gsl_interp_accel_alloc());
    if (!kept->h22Re || !kept->h22Im || !kept->t || !kept->omega || !kept->r || !kept->pr ||
        !kept->phi || !kept->pphi || !accel)
        return allocation_failed();
    std::memcpy(kept->h22Re->data, out.hPlus->data->data, sizeof(REAL8) * (size_t)length);
    std::memcpy(kept->h22Im->data, out.hCross->data->data, sizeof(REAL8) * (size_t)length);
    const REAL8 epochSeconds = XQEVGPSGetREAL8(&epoch.epoch);
    for (UINT4 j = 0; j < coarse.length; j++) {
        REAL8 columns[DYNAMICS_COLUMNS];
        dynamics_columns(in, coarse, epoch, epochSeconds, omega, j, accel.get(), columns);
        for (int c = 0; c < DYNAMICS_COLUMNS; c++)
            (*orbit[c])->data[j] = columns[c];
    }
    return 0;
}

} // namespace zv::stage

namespace zv {

INT4 dynamics_file_name(const char *jobtag, char name[256])
{
    const int written = std::snprintf(name, 256, "%s%s%s", "dynamic_v1_", jobtag, ".txt");
    if (written < 0 || written > 255) {
        zv::report("VARE Error -: the dynamics file name for this jobtag would have %d "
                   "characters; at most 255 are allowed.\n",
                   written);
        name[0] = '\0';
        return -1;
    }
    return 0;
}

} // namespace zv
