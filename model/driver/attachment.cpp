// The ringdown's attachment (see attachment.h).
#include "model/driver/attachment.h"

#include <cmath>

#include "ZUD_ODEZEVA.h"
#include "core/failure_codes.h"
#include "core/messages.h"
#include "core/owners.h"
#include "model/driver/stage_support.h"

namespace {

// A sum of damped quasi-normal modes decays after the attachment; it rises a little only where the
// attachment comes at the fitted time just before the amplitude's peak (by at most about 20 %).
// A ringdown that grows further comes from matching conditions it cannot follow. Likewise the
// merger's amplitude stays within a few tens of per cent of the fitted peak amplitude.
constexpr REAL8 RINGDOWN_GROWTH_LIMIT = 1.5;
constexpr REAL8 PEAK_FIT_LIMIT = 2.0;

} // namespace

namespace zv {

void AttachmentSearch::sample(UINT4 i, REAL8 q, REAL8 fineStep, REAL8 Msec, REAL8 peakTime)
{
    const REAL8 fittedTime = peakTime - nrPeakDelta_;
    // A later sample before the fitted time above the candidate: it was no merger peak.
    if (haveCandidate_ && q > candidateQ_ && (REAL8)i * fineStep / Msec < fittedTime)
        haveCandidate_ = false;
    // Sample i - 1 is a local maximum (the first drop of the run always is one).
    if (previousQ_ > q && !haveCandidate_ && (i < 2 || previousQ_ >= beforePreviousQ_)) {
        const REAL8 tA = ((REAL8)i - 1) * fineStep / Msec;
        const bool combFits = tA > COMB_SIZE_M && (tA - COMB_SIZE_M) * Msec / fineStep >= 5;
        if (peakTime - nrPeakDelta_ > tA && (i < 2 || combFits)) {
            candidateTime_ = tA;
            candidateQ_ = previousQ_;
            haveCandidate_ = true;
        }
    }
    beforePreviousQ_ = previousQ_;
    previousQ_ = q;
}

REAL8 AttachmentSearch::attachment_time(REAL8 peakTime) const
{
    // The candidate's time; without one (or for one at the very start) the fitted time
    // peakTime - nrPeakDelta, formed as the two differences below form it.
    REAL8 D = haveCandidate_ ? candidateTime_ : nrPeakDelta_;
    if (D < 1e-16 || !haveCandidate_)
        D = peakTime - D;
    const REAL8 deltaAttach = peakTime - D;
    return peakTime - deltaAttach;
}

void ringdown_comb(REAL8 tAttach, REAL8 lastFineTime, REAL8 matchRange[3])
{
    if (COMB_SIZE_M > tAttach)
        zv::report("The comb size looks to be too big!!!\n");
    matchRange[0] = tAttach > COMB_SIZE_M ? tAttach - COMB_SIZE_M : 0;
    matchRange[1] = tAttach;
    matchRange[2] = lastFineTime;
}

INT4 comb_fits_fine_data(const REAL8 matchRange[3], REAL8 Msec, REAL8 fineStep)
{
    const REAL8 start = matchRange[0] * Msec / fineStep;
    const REAL8 attach = matchRange[1] * Msec / fineStep;
    const REAL8 end = matchRange[2] * Msec / fineStep;
    return (start >= 5 && attach <= end - 2) ? 1 : 0;
}

bool ringdown_is_bounded(const REAL8 *re, const REAL8 *im, UINT4 length, REAL8 attachment,
                         REAL8 peakFit)
{
    if (!(attachment >= 0.0 && attachment < (REAL8)length))
        return true;
    const UINT4 attachIdx = (UINT4)attachment;
    const REAL8 atAttachment = std::hypot(re[attachIdx], im[attachIdx]);
    REAL8 before = 0.0, after = 0.0;
    for (UINT4 j = 0; j <= attachIdx; j++)
        before = std::fmax(before, std::hypot(re[j], im[j]));
    for (UINT4 j = attachIdx + 1; j < length; j++)
        after = std::fmax(after, std::hypot(re[j], im[j]));
    const REAL8 loudest = std::fmax(before, after);
    if (after > RINGDOWN_GROWTH_LIMIT * atAttachment) {
        zv::report("VARE Error -: the ringdown grows after the attachment, to %g times the "
                   "amplitude there; no waveform is given for this binary.\n",
                   after / atAttachment);
        return false;
    }
    if (loudest > PEAK_FIT_LIMIT * peakFit) {
        zv::report("VARE Error -: the merger amplitude is %g times the fitted peak amplitude; no "
                   "waveform is given for this binary.\n",
                   loudest / peakFit);
        return false;
    }
    return true;
}

} // namespace zv

namespace zv::stage {

REAL8 attachment_time(const REAL8 *q, UINT4 n, REAL8 nrPeakDelta, const Setup &s, REAL8 peakTime)
{
    AttachmentSearch attach(nrPeakDelta);
    for (UINT4 i = 0; i < n; i++)
        attach.sample(i, q[i], s.fineRate.fineStep, s.Msec, peakTime);
    return attach.attachment_time(peakTime);
}

INT4 attach_ringdown(const RequestInput &in, const Setup &s, const BinaryModel &model,
                     const FineRun &fine, FineMode *mode)
{
    REAL8VectorOwner matchRange = new_zero_vector(3);
    if (!matchRange)
        return allocation_failed();
    REAL8 *range = matchRange->data;
    zv::ringdown_comb(mode->tAttach, fine.time->data[fine.length - 1], range);
    if (!zv::comb_fits_fine_data(range, s.Msec, s.fineRate.fineStep)) {
        zv::report("VARE Error -: the fine integration (%g M) is too short for the ringdown "
                   "comb from %g M to the attachment at %g M.\n",
                   range[2], range[0], range[1]);
        return -1;
    }
    // Without its ringdown the signal would stop dead near the horizon: no waveform then.
    if (VARESimIMREOBHybridAttachRingdown(mode->re.get(), mode->im.get(), 2, 2, s.fineRate.fineStep,
                                          s.m1, s.m2, 0.0, 0.0, in.spin1z, 0.0, 0.0, in.spin2z,
                                          fine.time.get(), matchRange.get()) != 0) {
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        zv::report("\nVARE Error -: the ringdown could not be attached.\n");
        return -1;
    }
    mode->content = FineModeContent::with_ringdown;
    return zv::ringdown_is_bounded(mode->re->data, mode->im->data, mode->re->length,
                                   range[1] * s.Msec / s.fineRate.fineStep,
                                   s.amp0 * GetNRSpinPeakAmplitude(2, 2, model.eta(), model.a()))
               ? 0
               : -1;
}

} // namespace zv::stage
