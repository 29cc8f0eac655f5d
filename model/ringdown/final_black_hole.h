/* final_black_hole.h - the final black hole of the merger and its quasi-normal frequencies. Part
 * of the exported C interface, declared with C linkage; the chief header ZUD_ODEZEVA.h includes
 * it. */
#ifndef ZIVERER_MODEL_RINGDOWN_FINAL_BLACK_HOLE_H
#define ZIVERER_MODEL_RINGDOWN_FINAL_BLACK_HOLE_H

#include "core/containers.h"

ZIVERER_EXTERN_C_BEGIN

/* Final black hole from fits in the symmetric mass ratio and the aligned spins: *finalMass as a
 * fraction of mass1 + mass2, *finalSpin dimensionless. Only the ratio of the masses and the z
 * components spin1[2], spin2[2] are used. Returns 0 (-1 with a message only for a null pointer). */
INT4 VARESimIMREOBFinalMassSpin_re(REAL8 *finalMass, REAL8 *finalSpin, const REAL8 mass1, const REAL8 mass2,
                                   const REAL8 spin1[3], const REAL8 spin2[3]);

/* Kerr quasi-normal frequencies of the final black hole for (l, m) = (2,2), (2,1), (2,0), (3,3),
 * (4,4), (5,5), overtones 0..nmodes-1 (nmodes 1..8): modefreqs->data[n] = omega_R + i omega_I with
 * omega_R in rad/s and the damping rate omega_I in 1/s, interpolated in the final spin from the
 * tabulated M_f*omega. Masses in solar masses. -1 for an unsupported (l, m), an nmodes out of range
 * or a vector too short, or a final spin outside the tabulated range [-0.9996, 0.9996]. */
INT4 VARESimIMREOBGenerateQNMFreqV2_re(COMPLEX16Vector *modefreqs, const REAL8 mass1, const REAL8 mass2,
                                       const REAL8 spin1[3], const REAL8 spin2[3], UINT4 l, INT4 m,
                                       UINT4 nmodes);

ZIVERER_EXTERN_C_END

#endif
