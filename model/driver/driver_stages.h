// Pure pieces of the waveform driver, kept apart from the stages so that the bookkeeping they do
// (sample counts, the orbital-frequency peak, the attachment time, the ringdown comb, the name of
// the dynamics file) can be checked on synthetic data. Internal to the library; C++ only.
#ifndef ZIVERER_MODEL_DRIVER_DRIVER_STAGES_H
#define ZIVERER_MODEL_DRIVER_DRIVER_STAGES_H

#include "core/records.h"
#include "core/types.h"
#include "model/waveform/eccentric_correction.h"

namespace zv {

// The fine run's stop test: near the horizon (the model's high-sampling-rate test), or where the
// plunge has ended at it (see plunge_has_ended); or where the orbital frequency dvalues[1] is no
// longer positive (with counter-rotating spins frame dragging can turn it negative outside the
// stop radius, and no mode is defined beyond: the merger lies well before); or, with
// FINE_RUN_TIMED_OUT, after FINE_RUN_LIMIT_M without getting there. The fine run covers the last
// 50 M and the plunge, at most a few orbits: one still going after this long has left the
// plunge, e.g. an orbital frequency that turns negative near a counter-rotating horizon and
// throws the orbit outwards, and would only end when the state stops being finite.
constexpr REAL8 FINE_RUN_LIMIT_M = 2000.0;
constexpr int FINE_RUN_TIMED_OUT = 2;
int fine_stop_test(double t, const REAL8 values[], REAL8 dvalues[], void *params);

// The unwrapped phase of a mode that turns clockwise, sample by sample: every rise of the phase
// from one sample to the next is a wrap, and takes one turn off.
class ClockwisePhase {
public:
    // The phase of the next sample, from its value in (-pi, pi].
    REAL8 next(REAL8 wrapped)
    {
        REAL8 phase = 6.283185307179586 * turns_ + wrapped;
        if (any_ && phase > last_) {
            turns_ = turns_ - 1;
            phase -= 6.283185307179586;
        }
        any_ = true;
        last_ = phase;
        return phase;
    }

private:
    INT4 turns_ = 0;
    bool any_ = false;
    REAL8 last_ = 0.0;
};

// The first sample at which a series stops growing (0 while it has not).
class FirstTurnover {
public:
    void next(UINT4 i, REAL8 value)
    {
        if (previous_ >= value && index_ == 0)
            index_ = i;
        previous_ = value;
    }
    UINT4 index() const { return index_; }

private:
    REAL8 previous_ = 0.0;
    UINT4 index_ = 0;
};

// The last 50 M before the end of the coarse run are integrated again at a finer step.
struct FineRateSetup {
    REAL8 stepBackCount;  // ceil(50 Msec / deltaT): output samples that the fine run replaces
    UINT4 resampleFactor; // power of two: fine samples per output sample
    REAL8 fineStep;       // deltaT / resampleFactor, seconds
};

// Fills `out` for a total mass of Msec seconds and an output step deltaT (seconds): the fine step
// is the output step divided by the smallest power of two that brings it to at most Msec / 50.
// -1 with a message when the step would need more than 2^30 fine samples per output sample.
INT4 fine_rate_setup(REAL8 Msec, REAL8 deltaT, FineRateSetup *out);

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

// Whether a plunge has come to its end at the horizon: the separation r (M) no longer falls
// (rDot >= 0) within half a mass of the Kerr horizon 1 + sqrt(1 - a^2) of the background spin a.
// The deformed-Kerr horizon of the model can lie a hair outside the radius at which the fine run
// is stopped (high prograde spins, eta about 0.15-0.24), and in the coordinate time of the
// dynamics r then only creeps towards it while p_r grows without bound; a counter-rotating orbit
// can be thrown back there. Either way nothing of the merger is left to integrate.
bool plunge_has_ended(REAL8 r, REAL8 rDot, REAL8 a);

// dr/dt and dphi/dt of the aligned-spin equations of motion at values = (r, phi, p_r, p_phi), t in
// M: the same central differences of the Hamiltonian and the same tortoise factor as
// VARESpinAlignedHcapDerivative, so both agree with it to the bit, without the energy flux,
// which only enters the momentum equations.
void orbital_rates(const REAL8 values[4], DynamicsParams *params, REAL8 *rDot, REAL8 *phiDot);

// The dr/dt of orbital_rates alone. Its dphi/dt is the orbital frequency
// VARESimIMRSpinAlignedEOBCalcOmega of the same state to the bit (the same central difference of
// the same wrapper at the same point), so a caller that has the frequency needs only this.
REAL8 radial_rate(const REAL8 values[4], DynamicsParams *params);

// Value at x of the cubic spline through (time, y), n >= 3 samples, x inside the time range.
REAL8 spline_value_at(const REAL8 *time, const REAL8 *y, UINT4 n, REAL8 x);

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

// The point at which the driver looks up the calibrated NQC coefficients for masses m1SI, m2SI
// (kg) and aligned spins spin1z, spin2z: the symmetric mass ratio of the masses in solar masses
// and the Kerr parameter a = sigmaKerr[2] of the deformed-Kerr background, with the driver's own
// arithmetic, so that a caller can tell in advance whether the calibration covers a request.
void nqc_calibration_point(REAL8 m1SI, REAL8 m2SI, REAL8 spin1z, REAL8 spin2z, REAL8 *eta,
                           REAL8 *a);

// "dynamic_v1_<jobtag>.txt" into name[256]; -1 with a message when it would not fit.
INT4 dynamics_file_name(const char *jobtag, char name[256]);

} // namespace zv

#endif
