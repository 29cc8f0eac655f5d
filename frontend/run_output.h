// The output step of one command-line run.
#ifndef ZIVERER_FRONTEND_RUN_OUTPUT_H
#define ZIVERER_FRONTEND_RUN_OUTPUT_H

#include <cstdio>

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

} // namespace zv

#endif
