// The dynamics file of a request: one line per coarse sample with the time (s, from the epoch),
// the orbital frequency, r, p_r, phi and p_phi; and the same numbers, with the (2,2) mode on the
// output grid, for callers that take them as data. C++ only, internal to the library.
#ifndef ZIVERER_MODEL_DRIVER_DYNAMICS_FILE_H
#define ZIVERER_MODEL_DRIVER_DYNAMICS_FILE_H

#include "core/types.h"
#include "model/driver/driver_entry.h"
#include "model/driver/stage_records.h"

namespace zv {

// "dynamic_v1_<jobtag>.txt" into name[256]; -1 with a message when it would not fit.
INT4 dynamics_file_name(const char *jobtag, char name[256]);

} // namespace zv

namespace zv::stage {

// A cheap look, before the integrations, at whether the dynamics file can be placed at all: its
// folder exists and may be written, the name is not a folder, and an existing file may be
// written by this user. The write itself still checks everything.
INT4 check_dynamics_file_place(const char *name);

// One line per coarse sample: time (s, from the epoch), omega, r, p_r, phi, p_phi, with '.' as
// the decimal point whatever locale the calling program chose; r, phi, p_r and p_phi are read
// from the trajectory again, omega given. The file is written under a temporary name beside its
// destination and appears only when the whole request has succeeded (see VARESimZIVERER's end);
// a file that cannot be written fails the request and nothing is left behind, the old file
// untouched.
INT4 write_dynamics_file(const RequestInput &in, const Setup &s, const CoarseRun &coarse,
                         const Epoch &epoch, const REAL8 *omega, Output *out);

// The (2,2) mode on the output grid (held by the series before the projection) and the orbit's
// numbers, those of the dynamics file, into the caller's record.
INT4 keep_mode_and_orbit(const RequestInput &in, const CoarseRun &coarse, const Epoch &epoch,
                         const REAL8 *omega, const Output &out, ModeAndOrbit *kept);

} // namespace zv::stage

#endif
