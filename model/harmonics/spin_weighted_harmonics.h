/* spin_weighted_harmonics.h - spin-weighted spherical harmonics, for the projection of the modes
 * on the polarizations. Part of the exported C interface, declared with C linkage; the chief
 * header ZUD_ODEZEVA.h includes it. */
#ifndef ZIVERER_MODEL_HARMONICS_SPIN_WEIGHTED_HARMONICS_H
#define ZIVERER_MODEL_HARMONICS_SPIN_WEIGHTED_HARMONICS_H

#include "core/types.h"

ZIVERER_EXTERN_C_BEGIN

/* Spin-weighted spherical harmonic -2Y_lm(theta, phi) for s = -2, l = 2..8, |m| <= l (angles in
 * radians). Invalid or unsupported (s, l, m): a message on stderr and 0. */
COMPLEX16 VARESpinWeightedSphericalHarmonic(REAL8 theta, REAL8 phi, INT4 s, INT4 l, INT4 m);

ZIVERER_EXTERN_C_END

#endif
