// The output step of one command-line run.
#ifndef ZIVERER_FRONTEND_RUN_OUTPUT_H
#define ZIVERER_FRONTEND_RUN_OUTPUT_H

#include <cstdio>
#include <memory>

#include "ZUD_ODEZEVA.h"
#include "frontend/options.h"
#include "core/output_file.h"

namespace zv {

// Writes the two polarizations as the options ask: with writeToFile, the file outname with
// dump_TD (the file appears only when complete; with `pending` it is left there, complete under
// its temporary name, for the caller to commit); otherwise standard output with output_waveform
// in the form ampPhase selects. 0 when everything was written, 1 otherwise (after a message on
// err or from the writer).
int write_run_output(const RunOptions &options, const REAL8TimeSeries *hplus,
                     const REAL8TimeSeries *hcross, FILE *err, PendingFile *pending = nullptr);

// Before the request: with writeToFile, whether the file outname can be placed at all (its
// folder exists and may be written); with --output nothing to check. 0 when the run may go on,
// 1 after a message on err.
int check_run_output(const RunOptions &options, FILE *err);

// Whether the options ask for the dynamics file (a jobtag other than "None").
bool writes_dynamics(const RunOptions &options);

// Before the request, when the options ask for the dynamics file: whether its name fits and the
// file can be placed at all. 0 when the run may go on (also without a dynamics file), 1 after a
// message on err.
int check_dynamics_output(const RunOptions &options, FILE *err);

// The owner of the orbit a request gives (ziverer_generate_with_orbit).
using OrbitOwner = std::unique_ptr<ZivererOrbit, void (*)(ZivererOrbit *)>;

// The dynamics file "dynamic_v1_<jobtag>.txt" written from the request's orbit, left complete
// under its temporary name in *pending for the caller to commit with the output. 0, or 1 after
// a message on err (nothing is then left behind and an old file stays as it was).
int write_dynamics_output(const RunOptions &options, const ZivererOrbit &orbit, FILE *err,
                          PendingFile *pending);

} // namespace zv

#endif
