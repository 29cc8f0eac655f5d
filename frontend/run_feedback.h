// What the program tells its user about a long run: the size of a large output before the
// computation, and the progress of the inspiral on a terminal while it runs.
#ifndef ZIVERER_FRONTEND_RUN_FEEDBACK_H
#define ZIVERER_FRONTEND_RUN_FEEDBACK_H

#include <chrono>
#include <cstdio>

#include "ZUD_ODEZEVA.h"
#include "frontend/options.h"
#include "core/inspiral_time.h"
#include "core/progress.h"

namespace zv {

// About how many bytes the program's output will take (the inspiral's Newtonian duration from
// fMin at the sampling rate, in the text form the options select); *samples gets the count.
double estimated_output_bytes(const RunOptions &options, double *samples);

// Above this the program says how large its output will be before it starts.
constexpr double LARGE_OUTPUT_BYTES = 1e9;

// One line on err with the estimated size when the output will exceed LARGE_OUTPUT_BYTES.
void announce_large_output(const RunOptions &options, FILE *err);

// The run's progress, updated in place on one line of err: during the inspiral the current
// gravitational-wave frequency against that of the merger and the share of the inspiral's time
// already done; then the share of the output samples whose mode is computed, and of the text
// written. It shows only when err is a terminal and the run has lasted more than SHOW_AFTER, so
// that scripted and short runs print nothing; finish() (or the destructor) clears the line.
class TerminalProgress final : public ProgressObserver {
public:
    TerminalProgress(const RunOptions &options, FILE *err);
    ~TerminalProgress() { finish(); }
    TerminalProgress(const TerminalProgress &) = delete;
    TerminalProgress &operator=(const TerminalProgress &) = delete;

    bool active() const { return active_; }
    void inspiral_step(double omega) override;
    void samples_done(ProgressStage stage, unsigned long done, unsigned long total) override;
    void finish();

    static constexpr std::chrono::milliseconds SHOW_AFTER{2000};
    static constexpr std::chrono::milliseconds REFRESH{250};

private:
    FILE *err_;
    bool active_ = false;
    double Msec_ = 0, fMerger_ = 0, fFirst_ = 0, shareDone_ = 0;
    unsigned long steps_ = 0;
    int shownWidth_ = 0;

    // True (and the clock noted) when a line is due now.
    bool line_due();
    // Writes text over the line shown before.
    void show(const char *text);
    std::chrono::steady_clock::time_point start_, lastShown_;
};

// Sends the progress reports of the calling thread's requests and writers in the library to
// progress for the object's lifetime, when progress is active (shown on a terminal).
class ScopedProgressCallback {
public:
    explicit ScopedProgressCallback(TerminalProgress &progress);
    ~ScopedProgressCallback();
    ScopedProgressCallback(const ScopedProgressCallback &) = delete;
    ScopedProgressCallback &operator=(const ScopedProgressCallback &) = delete;

private:
    bool set_;
};

} // namespace zv

#endif
