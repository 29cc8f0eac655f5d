/* peak_fits.h - fits to numerical relativity of the (2,2) mode at the merger. Part of the exported
 * C interface, declared with C linkage; the chief header ZUD_ODEZEVA.h includes it. */
#ifndef ZIVERER_MODEL_NQC_PEAK_FITS_H
#define ZIVERER_MODEL_NQC_PEAK_FITS_H

#include "core/types.h"

ZIVERER_EXTERN_C_BEGIN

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

ZIVERER_EXTERN_C_END

#endif
