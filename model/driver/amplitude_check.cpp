// The soundness of the written (2,2) mode's amplitude (see amplitude_check.h).
#include "model/driver/amplitude_check.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "ZUD_ODEZEVA.h"
#include "core/constants.h"
#include "core/messages.h"
#include "model/driver/sample_series.h"
#include "model/driver/stage_support.h"

namespace {

// The merger's stretch of the amplitude check begins this long (M) before the attachment or the
// fitted matching time; the rise to the peak is judged over at least MERGER_RISE_M before it.
constexpr REAL8 MERGER_LEAD_M = 10.0;
constexpr REAL8 MERGER_RISE_M = 20.0;

} // namespace

namespace zv {

INT4 judge_mode_amplitude(const REAL8 *re, const REAL8 *im, UINT4 n, UINT4 mergerStart,
                          UINT4 riseSamples, AmplitudeVerdict *verdict)
{
    *verdict = AmplitudeVerdict{};
    if (n == 0)
        return 0;
    if (mergerStart >= n)
        mergerStart = n - 1;
    std::unique_ptr<REAL8[]> amp(new (std::nothrow) REAL8[n]);
    std::unique_ptr<REAL8[]> orbit(new (std::nothrow) REAL8[n]);
    std::unique_ptr<UINT4[]> window(new (std::nothrow) UINT4[n]);
    if (!amp || !orbit || !window)
        return -1;
    for (UINT4 j = 0; j < n; j++)
        amp[j] = std::hypot(re[j], im[j]);
    // The merger peak: the largest |h| from mergerStart on; its rise from riseSamples before it.
    UINT4 peak = mergerStart;
    for (UINT4 j = mergerStart; j < n; j++)
        if (amp[j] > amp[peak])
            peak = j;
    verdict->peak = peak;
    const REAL8 peakAmp = amp[peak];
    const UINT4 rise = std::min(mergerStart, peak > riseSamples ? peak - riseSamples : 0u);
    // The orbital phase along the inspiral, half the mode's unwrapped phase, made non-decreasing
    // (a mode that passes through zero can step back in phase there).
    ClockwisePhase phase;
    for (UINT4 j = 0; j < rise; j++) {
        orbit[j] = -0.5 * phase.next(std::atan2(im[j], re[j]));
        if (j > 0 && orbit[j] < orbit[j - 1])
            orbit[j] = orbit[j - 1];
    }
    // The inspiral: no sample above the merger peak, and a sliding maximum over +-1.5 pi of
    // orbital phase (a queue of decreasing amplitudes) against which none collapses.
    const REAL8 halfWindow = 1.5 * PI;
    UINT4 head = 0, tail = 0, next = 0;
    REAL8 worst = 2.0;
    for (UINT4 j = 0; j < rise; j++) {
        if (amp[j] > peakAmp) {
            verdict->fault = AmplitudeFault::burst;
            verdict->index = j;
            verdict->ratio = amp[j] / peakAmp;
            return 0;
        }
        while (next < rise && orbit[next] <= orbit[j] + halfWindow) {
            while (tail > head && amp[window[tail - 1]] <= amp[next])
                tail--;
            window[tail++] = next++;
        }
        while (orbit[window[head]] < orbit[j] - halfWindow)
            head++;
        const REAL8 ratio = amp[j] / amp[window[head]];
        if (ratio < worst) {
            worst = ratio;
            verdict->index = j;
            verdict->ratio = ratio;
        }
    }
    if (worst < INSPIRAL_AMPLITUDE_FLOOR) {
        verdict->fault = AmplitudeFault::collapse;
        return 0;
    }
    // The merger: rising to its peak without a dip, decaying after it without a rise.
    REAL8 highest = 0.0;
    for (UINT4 j = rise; j <= peak; j++) {
        highest = std::fmax(highest, amp[j]);
        if (highest - amp[j] > MERGER_AMPLITUDE_TOLERANCE * peakAmp) {
            verdict->fault = AmplitudeFault::second_peak;
            verdict->index = j;
            verdict->ratio = (highest - amp[j]) / peakAmp;
            return 0;
        }
    }
    REAL8 lowest = peakAmp;
    for (UINT4 j = peak; j < n && amp[j] > 0.01 * peakAmp; j++) {
        lowest = std::fmin(lowest, amp[j]);
        if (amp[j] - lowest > MERGER_AMPLITUDE_TOLERANCE * peakAmp) {
            verdict->fault = AmplitudeFault::notch;
            verdict->index = j;
            verdict->ratio = (amp[j] - lowest) / peakAmp;
            return 0;
        }
    }
    verdict->ratio = 0.0;
    verdict->index = 0;
    return 0;
}

} // namespace zv

namespace zv::stage {

INT4 check_amplitude(const Setup &s, const BinaryModel &model, const CoarseRun &coarse,
                     const Epoch &epoch, const FineMode &mode, const Output &out)
{
    const REAL8 *re = out.hPlus->data->data;
    const REAL8 *im = out.hCross->data->data;
    UINT4 n = out.hPlus->data->length;
    while (n > 0 && re[n - 1] == 0.0 && im[n - 1] == 0.0)
        n--;
    // The merger: from MERGER_LEAD_M before the attachment or the fitted matching time,
    // whichever comes first, on the fine time axis, which starts at the restart sample.
    const REAL8 tMatch =
        epoch.peakTime - VARESimIMREOBGetNRSpinPeakDeltaT(2, 2, model.eta(), model.a());
    const REAL8 tStart = std::fmin(mode.tAttach, tMatch) - MERGER_LEAD_M;
    const REAL8 startOnGrid = (REAL8)coarse.restartIndex + tStart * s.Msec / (s.fineRate.fineStep *
                                                                              s.fineRate.resampleFactor);
    const UINT4 mergerStart = startOnGrid > 0.0 ? (UINT4)std::fmin(startOnGrid, (REAL8)n) : 0u;
    const REAL8 stepM = s.fineRate.fineStep * s.fineRate.resampleFactor / s.Msec;
    zv::AmplitudeVerdict verdict;
    if (zv::judge_mode_amplitude(re, im, n, mergerStart, (UINT4)std::ceil(MERGER_RISE_M / stepM),
                                 &verdict) != 0)
        return allocation_failed();
    // Times in M from the orbital-frequency peak.
    const REAL8 t0 = coarse.trajectory.time(coarse.restartIndex) + epoch.peakTime;
    // What was seen, with its ratio and a time in M: before the peak for the inspiral's faults,
    // after (or before) the merger's peak for the merger's.
    static const char *const seen[] = {
        nullptr,
        "VARE Error -: the (2,2) amplitude of the inspiral falls to %.3g of its largest value over "
        "the surrounding 1.5 orbits at %.1f M before the peak, a collapse that no eccentric orbit "
        "shows; no waveform is given for this binary. A smaller --e0 or smaller aligned spins "
        "avoid it.\n",
        "VARE Error -: the (2,2) amplitude of the inspiral reaches %.3g times the merger's peak at "
        "%.1f M before it, a burst that no inspiral shows; no waveform is given for this binary. "
        "A smaller --e0 or smaller aligned spins avoid it.\n",
        "VARE Error -: the (2,2) amplitude dips by %.3g of its peak %.1f M before the merger's "
        "peak and rises again: the merger would have two maxima; no waveform is given for this "
        "binary. Smaller aligned spins (or a smaller --e0) avoid it.\n",
        "VARE Error -: the (2,2) amplitude rises again by %.3g of its peak %.1f M after the "
        "merger's peak: a second maximum or a notch in the ringdown; no waveform is given for "
        "this binary. Smaller aligned spins (or a smaller --e0) avoid it.\n",
    };
    const zv::AmplitudeFault f = verdict.fault;
    if (f == zv::AmplitudeFault::none)
        return 0;
    const REAL8 fromPeak = ((REAL8)verdict.index - (REAL8)verdict.peak) * stepM;
    const REAL8 when = f == zv::AmplitudeFault::collapse || f == zv::AmplitudeFault::burst
                           ? t0 - verdict.index * stepM
                           : std::fabs(fromPeak);
    zv::report(seen[static_cast<int>(f)], verdict.ratio, when);
    return -1;
}

} // namespace zv::stage
