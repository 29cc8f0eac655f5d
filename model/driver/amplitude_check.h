// The soundness of the written (2,2) mode's amplitude, judged before anything is written: no
// collapse or burst along the inspiral, one maximum at the merger, no rise in the ringdown. C++
// only, internal to the library.
#ifndef ZIVERER_MODEL_DRIVER_AMPLITUDE_CHECK_H
#define ZIVERER_MODEL_DRIVER_AMPLITUDE_CHECK_H

#include "core/types.h"
#include "model/driver/binary_model.h"
#include "model/driver/stage_records.h"

namespace zv {

// What the amplitude of a written (2,2) mode must not do. A sound waveform's |h22| varies along
// an eccentric inspiral by at most the orbit's own modulation (a Newtonian orbit of e <= 0.5
// keeps at least 0.2 of its largest value over the surrounding orbits), grows to one maximum at
// the merger, which no earlier sample exceeds, and decays after it without rising again.
enum class AmplitudeFault { none, collapse, burst, second_peak, notch };
struct AmplitudeVerdict {
    AmplitudeFault fault = AmplitudeFault::none;
    UINT4 index = 0;  // the sample at which the fault is seen
    REAL8 ratio = 0;  // collapse: |h| over the window's largest |h|; burst: |h| over the merger
                      // peak; second_peak, notch: the dip or the rise over the merger peak
    UINT4 peak = 0;   // the merger peak's sample
};
// Smallest |h22| of the inspiral relative to its largest over the surrounding 1.5 orbits (orbital
// phase within +-1.5 pi, half the phase of the mode); the largest dip before and rise after the
// merger peak, relative to it, that a sound merger may show (single-precision rounding, the
// spline's wiggles).
constexpr REAL8 INSPIRAL_AMPLITUDE_FLOOR = 0.2;
constexpr REAL8 MERGER_AMPLITUDE_TOLERANCE = 0.005;
// Judges the mode re + i im of n samples (the trailing zeros excluded): the merger's peak is the
// largest |h| from sample mergerStart on; its rise is checked for one maximum from riseSamples
// before it (or from mergerStart, if earlier), its decay for no rise until the amplitude has
// fallen below 1 % of the peak, and the inspiral before the rise for collapse and burst.
// -1 when the work arrays cannot be had, else 0 with *verdict filled.
INT4 judge_mode_amplitude(const REAL8 *re, const REAL8 *im, UINT4 n, UINT4 mergerStart,
                          UINT4 riseSamples, AmplitudeVerdict *verdict);

} // namespace zv

namespace zv::stage {

// The amplitude of the (2,2) mode on the output grid (still h22 in the two series), judged before
// anything is written: a collapsing or bursting inspiral, a second merger peak or a notch in the
// ringdown is refused with what was seen, where, and what to change.
INT4 check_amplitude(const Setup &s, const BinaryModel &model, const CoarseRun &coarse,
                     const Epoch &epoch, const FineMode &mode, const Output &out);

} // namespace zv::stage

#endif
