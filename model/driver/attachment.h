// The ringdown's attachment: where on the corrected fine-rate mode the quasi-normal modes are
// matched, the comb of matching times before it, the attachment itself and the check that the
// attached ringdown stays bounded. C++ only, internal to the library.
#ifndef ZIVERER_MODEL_DRIVER_ATTACHMENT_H
#define ZIVERER_MODEL_DRIVER_ATTACHMENT_H

#include "core/types.h"
#include "model/driver/binary_model.h"
#include "model/driver/stage_records.h"

namespace zv {

// Length of the ringdown comb (units of M).
constexpr REAL8 COMB_SIZE_M = 7.5;

// Where the ringdown is attached: at the merger's peak of |h22|^2, the first local maximum
// before the fitted matching time peakTime - nrPeakDelta, when there is one; otherwise at the
// fitted time. A local maximum that a later sample before the fitted time exceeds is a periastron
// passage of an orbit still eccentric, or a beat of the corrections, not the merger's peak; so is
// one so early in the fine stretch that the ringdown comb before it would not fit (less than the
// comb and five fine samples from the start). Both are passed over and the search goes on.
class AttachmentSearch {
public:
    explicit AttachmentSearch(REAL8 nrPeakDelta) : nrPeakDelta_(nrPeakDelta) {}
    // Feed sample i of |h22|^2 (q), on a grid of fineStep seconds, Msec seconds per M.
    void sample(UINT4 i, REAL8 q, REAL8 fineStep, REAL8 Msec, REAL8 peakTime);
    // The attachment time, in M on the fine time axis.
    REAL8 attachment_time(REAL8 peakTime) const;

private:
    REAL8 nrPeakDelta_;           // fitted time of the amplitude peak before the frequency peak, M
    REAL8 previousQ_ = 0.0;       // |h22|^2 at the sample before
    REAL8 beforePreviousQ_ = 0.0; // and at the one before that
    bool haveCandidate_ = false;  // a local maximum is taken for the merger's peak
    REAL8 candidateTime_ = 0.0;   // its time, M
    REAL8 candidateQ_ = 0.0;      // its |h22|^2
};

// The comb of matching times [start, attachment, end of the fine data] for the ringdown, in M.
// Warns when the comb is longer than the stretch before the attachment.
void ringdown_comb(REAL8 tAttach, REAL8 lastFineTime, REAL8 matchRange[3]);

// 1 when the ringdown attachment has room for the comb: the comb starts at least five fine samples
// into the data and the attachment lies at least two samples before its end (Msec seconds per M,
// fine step fineStep seconds). Otherwise 0.
INT4 comb_fits_fine_data(const REAL8 matchRange[3], REAL8 Msec, REAL8 fineStep);

// Whether the attached ringdown is sound: the fine-rate mode re + i im (length samples, the
// attachment at fractional sample `attachment`) does not grow after the attachment beyond 1.5
// times its amplitude there, and nowhere exceeds twice the fitted peak amplitude peakFit (same
// units). false with a message otherwise.
bool ringdown_is_bounded(const REAL8 *re, const REAL8 *im, UINT4 length, REAL8 attachment,
                         REAL8 peakFit);

} // namespace zv

namespace zv::stage {

// The attachment time (M on the fine time axis) that AttachmentSearch finds on |h22|^2 = q of the
// n fine samples, with the fitted time nrPeakDelta of the amplitude peak before the
// orbital-frequency peak at peakTime.
REAL8 attachment_time(const REAL8 *q, UINT4 n, REAL8 nrPeakDelta, const Setup &s, REAL8 peakTime);

// With ringdown: the quasi-normal modes attached on the comb before the attachment time, and
// checked to stay bounded.
INT4 attach_ringdown(const RequestInput &in, const Setup &s, const BinaryModel &model,
                     const FineRun &fine, FineMode *mode);

} // namespace zv::stage

#endif
