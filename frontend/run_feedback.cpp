#include "frontend/run_feedback.h"

#include <algorithm>
#include <cmath>

#include <unistd.h>

#include "core/constants.h"

namespace zv {

namespace {

void mass_scalars(const RunOptions &o, double *Msec, double *eta)
{
    const double m1 = o.m1 / SOLAR_MASS_KG, m2 = o.m2 / SOLAR_MASS_KG;
    const double M = m1 + m2;
    *Msec = SOLAR_MASS_S * M;
    *eta = std::min(0.25, (m1 / M) * (m2 / M));
}

} // namespace

double estimated_output_bytes(const RunOptions &o, double *samples)
{
    double Msec = 0, eta = 0;
    mass_scalars(o, &Msec, &eta);
    const double duration = newtonian_time_to_merger(o.fMin, Msec, eta);
    *samples = duration / o.deltaT;
    // Characters of one line: "%.16e %.16e %.16e\n" takes 22 or 23 per number (a sign for the
    // times before the peak and half the strain values); the standard-output forms "%.9f\t%e\t%e\n"
    // take the digits of the time plus 11, and 12 or 13 per strain value.
    double line = 0;
    if (o.writeToFile)
        line = 23 + 1 + 22.5 + 1 + 22.5 + 1;
    else
        line = (std::floor(std::log10(std::max(duration, 1.0))) + 1 + 11) + 1 + 12.5 + 1 + 12.5 + 1;
    return *samples * line;
}

void announce_large_output(const RunOptions &o, FILE *err)
{
    double samples = 0;
    const double bytes = estimated_output_bytes(o, &samples);
    if (!(bytes > LARGE_OUTPUT_BYTES))
        return;
    std::fprintf(err,
                 "Note: the output will take about %.1f GB (about %.3g samples from %g Hz at %g "
                 "Hz); a higher --f-min or a lower --sample-rate makes it smaller.\n",
                 bytes / 1e9, samples, o.fMin, 1.0 / o.deltaT);
}

constexpr std::chrono::milliseconds TerminalProgress::SHOW_AFTER;
constexpr std::chrono::milliseconds TerminalProgress::REFRESH;

TerminalProgress::TerminalProgress(const RunOptions &o, FILE *err) : err_(err)
{
    if (!err || isatty(fileno(err)) != 1)
        return;
    double eta = 0, a = 0;
    mass_scalars(o, &Msec_, &eta);
    ziverer_merger_fit_point(o.m1, o.m2, o.spin1z, o.spin2z, &eta, &a);
    // The (2,2) mode's frequency at its peak, from the fits to numerical relativity; the
    // test-mass innermost stable circular orbit where the fit has no value.
    const double omegaPeak = GetNRSpinPeakOmega(2, 2, eta, a);
    fMerger_ = (std::isfinite(omegaPeak) && omegaPeak > 0)
                   ? omegaPeak / (TWO_PI * Msec_)
                   : 1.0 / (std::pow(6.0, 1.5) * PI * Msec_);
    active_ = true;
    start_ = lastShown_ = std::chrono::steady_clock::now();
}

bool TerminalProgress::line_due()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < SHOW_AFTER || now - lastShown_ < REFRESH)
        return false;
    lastShown_ = now;
    return true;
}

void TerminalProgress::show(const char *text)
{
    const int width = std::fprintf(err_, "\r%s", text);
    if (width > 0 && width < shownWidth_)
        std::fprintf(err_, "%*s", shownWidth_ - width, "");
    shownWidth_ = std::max(shownWidth_, width);
    std::fflush(err_);
}

void TerminalProgress::inspiral_step(double omega)
{
    if (!active_ || !(omega > 0))
        return;
    const double f = omega / (PI * Msec_);
    if (fFirst_ == 0)
        fFirst_ = f;
    // The time left to merger falls as f^(-8/3): the share of the inspiral's time already done.
    // Its largest value so far, so that an eccentric orbit's swings do not move it back.
    shareDone_ = std::max(shareDone_, std::min(1.0, 1.0 - std::pow(fFirst_ / f, 8.0 / 3.0)));
    if (++steps_ % 64 != 0 || !line_due())
        return;
    char text[160];
    std::snprintf(text, sizeof text,
                  "inspiral: GW frequency %.2f Hz of about %.0f Hz at merger, %.1f%% done", f,
                  fMerger_, 100.0 * shareDone_);
    show(text);
}

void TerminalProgress::samples_done(ProgressStage stage, unsigned long done, unsigned long total)
{
    if (!active_ || done % 4096 != 0 || total == 0 || !line_due())
        return;
    char text[160];
    std::snprintf(text, sizeof text, "%s: %.1f%% of %.3g samples",
                  stage == ProgressStage::Waveform ? "waveform on the output grid"
                                                   : "writing the output",
                  100.0 * (double)done / (double)total, (double)total);
    show(text);
}

void TerminalProgress::finish()
{
    if (active_ && shownWidth_ > 0) {
        std::fprintf(err_, "\r%*s\r", shownWidth_, "");
        std::fflush(err_);
    }
    active_ = false;
    shownWidth_ = 0;
}

namespace {

// A progress report of the library handed to the TerminalProgress that context points to.
void forward_progress(void *context, INT4 stage, REAL8 omega, UINT8 done, UINT8 total)
{
    TerminalProgress &progress = *static_cast<TerminalProgress *>(context);
    if (stage == ZIVERER_PROGRESS_INSPIRAL)
        progress.inspiral_step(omega);
    else
        progress.samples_done(stage == ZIVERER_PROGRESS_WAVEFORM ? ProgressStage::Waveform
                                                                 : ProgressStage::Writing,
                              done, total);
}

} // namespace

ScopedProgressCallback::ScopedProgressCallback(TerminalProgress &progress) : set_(progress.active())
{
    if (set_)
        ziverer_set_progress_callback(forward_progress, &progress);
}

ScopedProgressCallback::~ScopedProgressCallback()
{
    if (set_)
        ziverer_set_progress_callback(nullptr, nullptr);
}

} // namespace zv
