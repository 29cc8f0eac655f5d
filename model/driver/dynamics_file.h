// The orbit of a request as numbers (the numbers of its dynamics file), kept by the driver for
// callers that ask for it; and the dynamics file written from them after the driver, for the C
// entries that take a jobtag. C++ only, internal to the library.
#ifndef ZIVERER_MODEL_DRIVER_DYNAMICS_FILE_H
#define ZIVERER_MODEL_DRIVER_DYNAMICS_FILE_H

#include "ZUD_ODEZEVA.h"
#include "core/dynamics_text.h"
#include "core/types.h"
#include "model/driver/driver_entry.h"
#include "model/driver/stage_records.h"

namespace zv {

// The orbit's columns in the order of the dynamics file (the vectors must all be present).
DynamicsColumns dynamics_columns_of(const Orbit &orbit);

// simulate_ziverer followed by the dynamics file when request.jobtag asks for one (present and
// not "None"): its name checked and its place looked at before the driver runs, then, when the
// driver has succeeded, the file written from the orbit through the writer the program uses
// (core/dynamics_text.h) and renamed onto its name, or handed to the calling thread's
// ScopedDeferredCommits. A file that cannot be written fails the request with the slots
// untouched and nothing left behind. settings.orbit, when given, receives the orbit as well.
INT4 simulate_writing_dynamics_file(const ZivererRequest &request, const DriverSettings &settings,
                                    REAL8TimeSeries **hplus, REAL8TimeSeries **hcross);

} // namespace zv

namespace zv::stage {

// The orbit's numbers, those of the dynamics file, into the caller's record: time (s, from the
// epoch), omega (given, one per coarse sample), and r, p_r, phi, p_phi read from the trajectory
// again.
INT4 keep_orbit(const RequestInput &in, const CoarseRun &coarse, const Epoch &epoch,
                const REAL8 *omega, Orbit *orbit);

// The (2,2) mode on the output grid (held by the series before the projection) and the orbit
// into the caller's record.
INT4 keep_mode_and_orbit(const RequestInput &in, const CoarseRun &coarse, const Epoch &epoch,
                         const REAL8 *omega, const Output &out, ModeAndOrbit *kept);

} // namespace zv::stage

#endif
