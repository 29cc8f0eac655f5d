// The ziverer command: parse the options, run one waveform request, write the result.
// Exit status 0 when the waveform was generated and written in full (and for --version), 1
// otherwise (help, an invalid option, a failed request, output that could not be written).
//
// The model comes from the shared library, and so do the records it shares with the program:
// the orbit from which the program writes the dynamics file beside its output, the library's
// temporary files and the progress reports, all through the C interface of the chief header.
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

// A fatal signal removes the temporary files of the program's own output (the waveform and the
// dynamics file) and any of the library's, then ends the process by the same signal: its default action is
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

    // Wall-clock time of the request alone, in whole seconds. The request includes the dynamics
    // file, when the jobtag asks for one: its place looked at before the computation, its text
    // written from the orbit after it under a temporary name, renamed with the output.
    const std::time_t start = std::time(nullptr);
    zv::TerminalProgress progress(o, stderr);
    const zv::ScopedProgressCallback observing(progress);
    REAL8TimeSeries *hplus_slot = nullptr;
    REAL8TimeSeries *hcross_slot = nullptr;
    ZivererOrbit *orbit_slot = nullptr;
    const bool dynamics = zv::writes_dynamics(o);
    // The program writes the dynamics file itself: the library is asked for none.
    ZivererRequest request = zv::request_of(o);
    request.jobtag = "None";
    INT4 status = zv::check_dynamics_output(o, stderr) == 0
                      ? ziverer_generate_with_orbit(&request, &hplus_slot, &hcross_slot,
                                                    dynamics ? &orbit_slot : nullptr)
                      : -1;
    const zv::REAL8TimeSeriesOwner hplus(hplus_slot);
    const zv::REAL8TimeSeriesOwner hcross(hcross_slot);
    const zv::OrbitOwner orbit(orbit_slot, ziverer_destroy_orbit);
    zv::PendingFile dynamicsFile;
    if (status == 0 && dynamics &&
        (!orbit || zv::write_dynamics_output(o, *orbit, stderr, &dynamicsFile) != 0))
        status = -1;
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
    // failed rename lets it through (the run has failed either way), and a dynamics file not yet
    // renamed is removed.
    zv::FatalSignalsHeld held;
    if (output.commit(stderr) != 0 || dynamicsFile.commit(stderr) != 0)
        return 1;
    held.keep();
    return 0;
}
