/* nqc_lookup.h - the NQC coefficients of the (2,2) mode from the calibration tables, and the NQC
 * factor. Part of the exported C interface, declared with C linkage; the chief header
 * ZUD_ODEZEVA.h includes it. */
#ifndef ZIVERER_MODEL_NQC_NQC_LOOKUP_H
#define ZIVERER_MODEL_NQC_NQC_LOOKUP_H

#include "core/containers.h"

ZIVERER_EXTERN_C_BEGIN

/* Coefficients of the non-quasi-circular correction factor of the (2,2) mode. */
typedef struct tagNqcCoeffs {
    REAL8 a1;     /* amplitude, r^0 */
    REAL8 a2;     /* amplitude, 1/r */
    REAL8 a3;     /* amplitude, 1/r^(3/2), non-spinning part */
    REAL8 a3Spin; /* amplitude, 1/r^(3/2), spin part (added to a3) */
    REAL8 a4;     /* amplitude, 1/r^2 */
    REAL8 a5;     /* amplitude, 1/r^(5/2) */
    REAL8 b1;     /* phase, p_r / (r omega) */
    REAL8 b2;     /* phase, p_r^3 / (r omega) */
    REAL8 b3;     /* phase, p_r^3 / (r omega) / sqrt(r) */
    REAL8 b4;     /* phase, p_r^3 / (r omega) / r */
} NqcCoeffs;

/* Fill *coeffs from the calibration tables at (eta, chi = a / (1 - 2 eta)) by natural cubic
 * splines; l and m are ignored (only the (2,2) mode is calibrated); b3 = b4 = 0. The tables cover
 * 0.005 <= eta <= 0.25 and -1 <= chi <= 0.7: outside, a message on stderr, *coeffs zeroed and -1.
 * 0 on success. */
INT4 VARESimIMRGetEOBCalibratedSpinNQC(NqcCoeffs *coeffs, INT4 l, INT4 m, REAL8 eta, REAL8 a);

/* The NQC factor A exp(i Phi) at r = values[0], p_r = values[2] and orbital frequency omega. */
INT4 VARESimIMREOBNonQCCorrection(COMPLEX16 *nqc, REAL8Vector *values, const REAL8 omega,
                                  NqcCoeffs *coeffs);

ZIVERER_EXTERN_C_END

#endif
