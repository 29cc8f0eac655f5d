// The C form of what a program needs from the library around a request: holding back the
// request's by-product files until the program's own output is written, removing the library's
// temporary files from a signal handler, receiving the progress reports, and the point of the
// merger fits. Thin wrappers of the C++ pieces that the model itself uses, so that a program
// linking the shared library shares their per-thread and per-process records with the model.
#include "ZUD_ODEZEVA.h"

#include <new>

#include "core/messages.h"
#include "core/output_file.h"
#include "core/parallel.h"
#include "core/progress.h"
#include "model/driver/driver_stages.h"

struct tagZivererDeferredFiles {
    zv::ScopedDeferredCommits held;
};

namespace {

// Forwards the calling thread's progress reports to a C callback.
class CallbackProgress final : public zv::ProgressObserver {
public:
    ZivererProgressCallback callback = nullptr;
    void *context = nullptr;

    void inspiral_step(double omega) override
    {
        callback(context, ZIVERER_PROGRESS_INSPIRAL, omega, 0, 0);
    }
    void samples_done(zv::ProgressStage stage, unsigned long done, unsigned long total) override
    {
        const INT4 which = stage == zv::ProgressStage::Waveform ? ZIVERER_PROGRESS_WAVEFORM
                                                                : ZIVERER_PROGRESS_WRITING;
        callback(context, which, 0.0, done, total);
    }
};

// The calling thread's callback, in use while it is the thread's progress observer.
thread_local CallbackProgress t_callback_progress;

} // namespace

extern "C" {

ZivererDeferredFiles *ziverer_defer_file_commits(void)
{
    try {
        return new ZivererDeferredFiles;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

INT4 ziverer_commit_deferred_files(ZivererDeferredFiles *deferred)
{
    if (!deferred)
        return 0;
    const int status = deferred->held.commit_all(zv::message_stream());
    delete deferred;
    return status;
}

void ziverer_abandon_deferred_files(ZivererDeferredFiles *deferred)
{
    delete deferred; // removes what it holds
}

void ziverer_remove_temporary_files(void)
{
    zv::remove_waiting_temporary_files();
}

void ziverer_set_progress_callback(ZivererProgressCallback callback, void *context)
{
    CallbackProgress &forward = t_callback_progress;
    forward.callback = callback;
    forward.context = context;
    zv::exchange_progress_observer(callback ? &forward : nullptr);
}

void ziverer_set_thread_count(INT4 threads)
{
    zv::set_calling_thread_request_threads(threads);
}

void ziverer_merger_fit_point(REAL8 m1, REAL8 m2, REAL8 spin1z, REAL8 spin2z, REAL8 *eta, REAL8 *a)
{
    if (eta && a)
        zv::nqc_calibration_point(m1, m2, spin1z, spin2z, eta, a);
}

} // extern "C"
