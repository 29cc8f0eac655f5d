// The ziverer command: parse the options, run one waveform request, write the result.
// Exit status 0 when the waveform was generated and written in full (and for --version), 1
// otherwise (help, an invalid option, a failed request, output that could not be written).
//
// The model comes from the shared library, and so do the records it shares with the program:
// the dynamics file held back until the output is written, the library's temporary files and
// the progress reports, all through the C interface of the chief header.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "ZUD_ODEZEVA.h"
#include "core/output_file.h"
#include "core/owners.h"
#include "frontend/options.h"
#include "frontend/run_feedback.h"
#include "frontend/run_output.h"

namespace {

// A fatal signal removes the temporary files of the program's own output and those of the
// library (the dynamics file), then ends the process by the same signal: its default action is
// back in place, and the signal raised here is delivered as soon as the handler returns.
void remove_temporary_files_and_die(int signal_number)
{
    const int saved_errno = errno;
    zv::remove_waiting_temporary_files();
    ziverer_remove_temporary_files();
    errno = saved_errno;
    raise(signal_number);
}

} // namespace

int main(int argc, char **argv)
{
    // An interrupted or killed run leaves no half-written temporary file behind.
    zv::handle_fatal_signals(remove_temporary_files_and_die);

    const std::unique_ptr<RunOptions, void (*)(void *)> options(zv::parse_args(argc, argv),
                                                                std::free);
    const RunOptions &o = *options;
    // An output file that could never be written is refused before the computation, which may
    // take minutes, rather than after it.
    if (zv::check_run_output(o, stderr) != 0) {
        std::fprintf(stderr, "Error: no waveform computed\n");
        return 1;
    }
    zv::announce_large_output(o, stderr);

    // The dynamics file the request writes appears only once the output is written too; it is
    // removed when the run ends earlier.
    std::unique_ptr<ZivererDeferredFiles, void (*)(ZivererDeferredFiles *)> byproducts(
        ziverer_defer_file_commits(), ziverer_abandon_deferred_files);
    if (!byproducts) {
        std::fprintf(stderr, "Error(12): out of memory before the request; no waveform computed\n");
        return 1;
    }

    // Wall-clock time of the request alone, in whole seconds.
    const std::time_t start = std::time(nullptr);
    zv::TerminalProgress progress(o, stderr);
    const zv::ScopedProgressCallback observing(progress);
    REAL8TimeSeries *hplus_slot = nullptr;
    REAL8TimeSeries *hcross_slot = nullptr;
    const ZivererRequest request = zv::request_of(o);
    const INT4 status = ziverer_generate(&request, &hplus_slot, &hcross_slot);
    const zv::REAL8TimeSeriesOwner hplus(hplus_slot);
    const zv::REAL8TimeSeriesOwner hcross(hcross_slot);
    // Standard output may be the same terminal: its text never shares a line with the progress.
    if (!o.writeToFile || o.verbose || status != 0)
        progress.finish();
    if (o.verbose)
        std::fprintf(stderr, "Generation took %.0f seconds\n",
                     std::difftime(std::time(nullptr), start));

    if (status != 0 || !hplus || !hcross) {
        std::fprintf(stderr, "Error: the waveform request failed; no output written\n");
        return 1;
    }
    zv::PendingFile output;
    const int written = zv::write_run_output(o, hplus.get(), hcross.get(), stderr, &output);
    progress.finish();
    if (written != 0)
        return 1;
    // Both files are renamed onto their names with the fatal signals held back: once both are in
    // place the run has succeeded, and a signal that comes meanwhile is dropped with the exit. A
    // failed rename lets it through (the run has failed either way).
    zv::FatalSignalsHeld held;
    if (output.commit(stderr) != 0 || ziverer_commit_deferred_files(byproducts.release()) != 0)
        return 1;
    held.keep();
    return 0;
}
