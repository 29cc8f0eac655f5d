#include "frontend/run_output.h"

#include "core/output_file.h"

namespace zv {

int write_run_output(const RunOptions &options, const REAL8TimeSeries *hplus,
                     const REAL8TimeSeries *hcross, FILE *err, PendingFile *pending)
{
    if (!options.writeToFile)
        return output_waveform(hplus, hcross, options.ampPhase) == 0 ? 0 : 1;

    char name[sizeof options.outname];
    std::snprintf(name, sizeof name, "%s", options.outname); // always terminated
    const auto write = [&](FILE *file) { return dump_TD(file, hplus, hcross); };
    return pending ? write_file_pending(name, write, pending, err)
                   : write_file_whole(name, write, err);
}

int check_run_output(const RunOptions &options, FILE *err)
{
    if (!options.writeToFile)
        return 0;
    char name[sizeof options.outname];
    std::snprintf(name, sizeof name, "%s", options.outname); // always terminated
    return check_output_place(name, err);
}

} // namespace zv
