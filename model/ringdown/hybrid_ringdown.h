/* hybrid_ringdown.h - the hybrid ringdown: quasi-normal modes of the final black hole matched to
 * the inspiral- plunge signal on a comb of points and attached after it. Part of the exported C
 * interface, declared with C linkage; the chief header ZUD_ODEZEVA.h includes it. */
#ifndef ZIVERER_MODEL_RINGDOWN_HYBRID_RINGDOWN_H
#define ZIVERER_MODEL_RINGDOWN_HYBRID_RINGDOWN_H

#include "core/containers.h"

ZIVERER_EXTERN_C_BEGIN

/* Values (rwave), first (dwave, per second) and second (ddwave, per second^2) time derivatives
 * of one signal at the six comb points from matchRange[0] to matchRange[1] (units of M), from a
 * natural cubic spline through (timeVec[k], wave[k]) up to the sample of matchRange[2].
 * dt: sampling interval (s); masses in solar masses. 0, or -1 with a report. */
INT4 VAREGenerateHybridWaveDerivatives(REAL8Vector *rwave, REAL8Vector *dwave,
                                       REAL8Vector *ddwave, const REAL8Vector *timeVec,
                                       const REAL8Vector *wave, const REAL8Vector *matchRange,
                                       REAL8 dt, REAL8 mass1, REAL8 mass2);

/* Solves the eight complex ringdown amplitudes from the derivative records (3 x 6 each) of the
 * real and imaginary parts and fills rdwave1, rdwave2 (equal lengths) with the ringdown at
 * j dt after the last sample at or before the attachment time. modefreqs: 8 entries, rad/s and
 * damping rate 1/s. 0, or -1 with a report. */
INT4 VARESimIMREOBHybridRingdownWave(REAL8Vector *rdwave1, REAL8Vector *rdwave2,
                                     const REAL8VectorSequence *inspwaves1,
                                     const REAL8VectorSequence *inspwaves2,
                                     const COMPLEX16Vector *modefreqs,
                                     const REAL8Vector *matchRange, REAL8 dt, REAL8 mass1,
                                     REAL8 mass2);

/* Replaces the (l,m) signal (real part signal1, imaginary part signal2, sampled at dt seconds,
 * sample k at timeVec[k] in M) after the attachment time matchRange[1] by the ringdown of the
 * final black hole, and zeroes it after ten damping times of the fundamental mode.
 * matchRange: [comb start, attachment time, last usable time] in M. 0, or -1 with a report and
 * the signals untouched. */
INT4 VARESimIMREOBHybridAttachRingdown(REAL8Vector *signal1, REAL8Vector *signal2, INT4 l,
                                       INT4 m, REAL8 dt, REAL8 mass1, REAL8 mass2,
                                       REAL8 spin1x, REAL8 spin1y, REAL8 spin1z, REAL8 spin2x,
                                       REAL8 spin2y, REAL8 spin2z, const REAL8Vector *timeVec,
                                       const REAL8Vector *matchRange);

ZIVERER_EXTERN_C_END

#endif
