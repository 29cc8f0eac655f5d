/*
 * Turns a run's options into calls on the shared writers, in two phases. The checks come before
 * the computation and the writes after it. Both build their file names from the options in the
 * same way, so a check looks at the very path written later.
 */
#include "frontend/run_output.h"

#include "core/dynamics_text.h"
#include "core/output_file.h"

namespace zv {

int write_run_output(const RunOptions &options, const REAL8TimeSeries *hplus,
                     const REAL8TimeSeries *hcross, FILE *err, PendingFile *pending)
{
    // On this branch pending stays untouched, and messages go to stderr through output_waveform,
    // not to err.
    if (!options.writeToFile)
        return output_waveform(hplus, hcross, options.ampPhase) == 0 ? 0 : 1;

    char name[sizeof options.outname];
    std::snprintf(name, sizeof name, "%s", options.outname); // always terminated
    const auto write = [&](FILE *file) { return dump_TD(file, hplus, hcross); };
    return pending ? write_file_pending(name, write, pending, err)
                   : write_file_whole(name, write, err);
}

namespace {

// The options' jobtag, always terminated.
struct Jobtag {
    explicit Jobtag(const RunOptions &options)
    {
        std::snprintf(text, sizeof text, "%s", options.jobtag);
    }
    char text[sizeof(RunOptions::jobtag)];
};

} // namespace

bool writes_dynamics(const RunOptions &options)
{
    // The temporary Jobtag lives until the end of the full expression, so its text stays valid
    // throughout the call.
    return jobtag_writes_dynamics(Jobtag(options).text);
}

int check_run_output(const RunOptions &options, FILE *err)
{
    if (!options.writeToFile)
        return 0;
    char name[sizeof options.outname];
    std::snprintf(name, sizeof name, "%s", options.outname); // always terminated
    return check_output_place(name, err);
}

int check_dynamics_output(const RunOptions &options, FILE *err)
{
    if (!writes_dynamics(options))
        return 0;
    char dynamics[256];
    // The place is looked at only once the name was built, since dynamics is not usable otherwise.
    return dynamics_file_name(Jobtag(options).text, dynamics, err) != 0 ||
                   check_dynamics_file_place(dynamics, err) != 0
               ? 1
               : 0;
}

// Does not ask writes_dynamics itself; that decision is the caller's.
int write_dynamics_output(const RunOptions &options, const ZivererOrbit &orbit, FILE *err,
                          PendingFile *pending)
{
    char name[256];
    if (dynamics_file_name(Jobtag(options).text, name, err) != 0)
        return 1;
    DynamicsColumns columns;
    // The length of t stands for all six vectors, which must match it.
    columns.length = orbit.t->length;
    const REAL8Vector *vectors[DYNAMICS_COLUMNS] = {orbit.t,  orbit.omega, orbit.r,
                                                    orbit.pr, orbit.phi,   orbit.pphi};
    for (int c = 0; c < DYNAMICS_COLUMNS; c++)
        columns.column[c] = vectors[c]->data;
    return write_dynamics_file_pending(name, columns, pending, err) == 0 ? 0 : 1;
}

} // namespace zv
