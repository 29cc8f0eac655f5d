/* ZUD_ODEZEVA.h - the chief header of ziverer.
 *
 * Declares every exported record and function of the library with C linkage: the containers,
 * time stamps and helpers, the parameter records, every model stage, the waveform driver and the
 * request entry points. Units: the model works in units of the total mass M (G = c = 1) unless a
 * declaration says otherwise. Every model function returns 0 on success and -1 on failure
 * unless it computes a number. */
#ifndef ZIVERER_ZUD_ODEZEVA_H
#define ZIVERER_ZUD_ODEZEVA_H

#include "core/types.h"
#include "core/gps.h"
#include "core/containers.h"
#include "core/cmath_helpers.h"
#include "core/records.h"

#include <stdio.h>

ZIVERER_EXTERN_C_BEGIN

/* ======================================================================================
 * EOB dynamics: Hamiltonian, orbital frequency, equations of motion, integrator
 * ====================================================================================== */

/* ---- end of EOB dynamics ---- */


/* ======================================================================================
 * Initial conditions, phase-space derivatives and frame rotations
 * ====================================================================================== */

/* ---- end of initial conditions ---- */


/* ======================================================================================
 * Inspiral waveform and flux: factorized modes, Newtonian multipoles, eccentric correction
 * ====================================================================================== */

/* ---- end of inspiral waveform and flux ---- */


/* ======================================================================================
 * Merger calibration: NQC coefficients, peak fits
 * ====================================================================================== */

/* Fits to numerical relativity of the (2,2) mode near merger, in units of the total mass M:
 * peak amplitude, its second time derivative, the mode frequency and its time derivative at the
 * matching point. eta: symmetric mass ratio; a: Kerr parameter of the deformed metric (the fits
 * use chi = a / (1 - 2 eta) and diverge as chi -> 1). l and m are not read. */
REAL8 GetNRSpinPeakAmplitude(INT4 l, INT4 m, REAL8 eta, REAL8 a);
REAL8 GetNRSpinPeakADDot(INT4 l, INT4 m, REAL8 eta, REAL8 a);
REAL8 GetNRSpinPeakOmega(INT4 l, INT4 m, REAL8 eta, REAL8 a);
REAL8 GetNRSpinPeakOmegaDot(INT4 l, INT4 m, REAL8 eta, REAL8 a);
/* Time in M from the NQC matching point to the orbital-frequency peak; (2,2) only: any other
 * mode reports and gives 0. */
REAL8 VARESimIMREOBGetNRSpinPeakDeltaT(INT4 l, INT4 m, REAL8 eta, REAL8 a);

/* Fills coeffs from the calibration tables and solves b3, b4 so that the NQC-corrected (2,2)
 * frequency and its derivative equal the fits at timePeak - VARESimIMREOBGetNRSpinPeakDeltaT.
 * amplitude, phase, rVec, prVec: n samples at times 0, deltaT, ... (units of M); orbOmegaVec:
 * at least n entries (the first n are read). The matching time must lie inside the samples.
 * 0 on success; -1 with a report on failure (coeffs then hold the table values, b3 = b4 = 0). */
INT4 VARESimIMRSpinEOBCalculateNQCCoefficients(const REAL8Vector *amplitude,
                                               const REAL8Vector *phase, const REAL8Vector *rVec,
                                               const REAL8Vector *prVec,
                                               const REAL8Vector *orbOmegaVec, INT4 l, INT4 m,
                                               REAL8 timePeak, REAL8 deltaT, REAL8 eta, REAL8 a,
                                               NqcCoeffs *coeffs);

/* The amplitude matching conditions at the same matching time: solves the 3 x 3 system for
 * (a3Spin, a4, a5) in solution[0..2] so that the NQC-corrected amplitude, its first and second
 * derivative take the fitted peak values (amplitude, 0, -GetNRSpinPeakADDot). The non-spinning
 * part uses a1, a2, a3 of coeffs (e.g. as filled by VARESimIMRGetEOBCalibratedSpinNQC); nothing
 * else of coeffs is read. Inputs as for VARESimIMRSpinEOBCalculateNQCCoefficients.
 * 0 on success, -1 with a report on failure (solution untouched). */
INT4 VARESimIMRSpinEOBCalculateNQCAmplitudeCoefficients(
    const REAL8Vector *amplitude, const REAL8Vector *rVec, const REAL8Vector *prVec,
    const REAL8Vector *orbOmegaVec, INT4 l, INT4 m, REAL8 timePeak, REAL8 deltaT, REAL8 eta,
    REAL8 a, const NqcCoeffs *coeffs, REAL8 *solution);

/* ---- end of merger calibration ---- */


/* ======================================================================================
 * Ringdown: final black hole, quasi-normal modes, hybrid attachment
 * ====================================================================================== */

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

/* ---- end of ringdown ---- */


/* ======================================================================================
 * Spin-weighted spherical harmonics
 * ====================================================================================== */

/* ---- end of harmonics ---- */


/* ======================================================================================
 * Waveform driver
 * ====================================================================================== */

/* The model's top-level function: from the masses (kg), aligned spins, starting frequency fMin (Hz)
 * and eccentricity e0 there, distance (m), inclination and reference phase (rad) and sampling
 * interval deltaT (s), fill *hplus and *hcross with new series owned by the caller. jobtag "None"
 * writes no dynamics file. 0 on success, -1 on failure with both slots untouched. */
INT4 VARESimZIVERER(REAL8TimeSeries **hplus, REAL8TimeSeries **hcross, REAL8 phiRef, REAL8 deltaT,
                    REAL8 m1, REAL8 m2, REAL8 fMin, REAL8 e0, REAL8 distance, REAL8 inclination,
                    REAL8 spin1z, REAL8 spin2z, const char *jobtag);

/* ---- end of driver ---- */


/* ======================================================================================
 * Request entry points and writers (front end)
 * ====================================================================================== */

/* ---- end of front end ---- */

ZIVERER_EXTERN_C_END

#endif
