/* nqc_solve.h - the NQC coefficients solved so that the corrected (2,2) mode meets the peak fits.
 * Part of the exported C interface, declared with C linkage; the chief header ZUD_ODEZEVA.h
 * includes it. */
#ifndef ZIVERER_MODEL_NQC_NQC_SOLVE_H
#define ZIVERER_MODEL_NQC_NQC_SOLVE_H

#include "core/containers.h"
#include "model/nqc/nqc_lookup.h"

ZIVERER_EXTERN_C_BEGIN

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
 * derivative take the fitted peak values (GetNRSpinPeakAmplitude, 0, GetNRSpinPeakADDot): a
 * maximum of the corrected amplitude at the matching time. The non-spinning
 * part uses a1, a2, a3 of coeffs (e.g. as filled by VARESimIMRGetEOBCalibratedSpinNQC); nothing
 * else of coeffs is read. Inputs as for VARESimIMRSpinEOBCalculateNQCCoefficients.
 * 0 on success, -1 with a report on failure (solution untouched). */
INT4 VARESimIMRSpinEOBCalculateNQCAmplitudeCoefficients(
    const REAL8Vector *amplitude, const REAL8Vector *rVec, const REAL8Vector *prVec,
    const REAL8Vector *orbOmegaVec, INT4 l, INT4 m, REAL8 timePeak, REAL8 deltaT, REAL8 eta,
    REAL8 a, const NqcCoeffs *coeffs, REAL8 *solution);

ZIVERER_EXTERN_C_END

#endif
