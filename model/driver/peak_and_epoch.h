// The orbital-frequency peak of the fine run, which fixes time zero of the output and the phase
// alignment with the reference phase there. C++ only, internal to the library.
#ifndef ZIVERER_MODEL_DRIVER_PEAK_AND_EPOCH_H
#define ZIVERER_MODEL_DRIVER_PEAK_AND_EPOCH_H

#include "core/types.h"
#include "model/driver/stage_records.h"

namespace zv {

// Time (same axis as `time`) where the orbital frequency `omega` (n samples) peaks: a bisection
// on the first derivative of its cubic spline, in the sample interval next to the first sample p
// at which the frequency stops growing (p = 0: it never did) where that derivative turns from
// positive to non-positive. -1 with a message, nothing written, when there are fewer than 3
// samples or the frequency does not turn over inside the samples.
INT4 orbital_frequency_peak(const REAL8 *time, const REAL8 *omega, UINT4 n, UINT4 p,
                            REAL8 *peakTime);

// The sample index from which the orbital-frequency peak search starts for the merger. p is the
// first sample at which the frequency omega stops growing (0: never), r the separation at the
// same n samples. On an orbit still eccentric near the end that first turnover can be a
// periastron passage, after which the frequency grows again and peaks higher at the merger,
// from where r keeps falling to the end of the run: then the index after that highest sample is
// returned. Otherwise p: where the first turnover is the highest frequency of the run (every
// quasi-circular plunge), where the highest sample is the last one (the run ends before its
// peak), and where r turns outwards again after the highest sample (a counter-rotating orbit
// thrown back near the horizon after its merger, whose frequency rises again there).
UINT4 merger_turnover_index(const REAL8 *omega, const REAL8 *r, UINT4 n, UINT4 p);

// Value at x of the cubic spline through (time, y), n >= 3 samples, x inside the time range.
REAL8 spline_value_at(const REAL8 *time, const REAL8 *y, UINT4 n, REAL8 x);

} // namespace zv

namespace zv::stage {

// Time zero of the output at the peak of the orbital frequency, and the phase shift that meets
// the reference phase there; peakIndex as merger_turnover_index gives it.
INT4 set_epoch(const RequestInput &in, const Setup &s, const CoarseRun &coarse, const FineRun &fine,
               UINT4 peakIndex, Epoch *epoch);

} // namespace zv::stage

#endif
