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

/* ---- end of merger calibration ---- */


/* ======================================================================================
 * Ringdown: final black hole, quasi-normal modes, hybrid attachment
 * ====================================================================================== */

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

/* ---- end of ringdown ---- */


/* ======================================================================================
 * Spin-weighted spherical harmonics
 * ====================================================================================== */

/* Spin-weighted spherical harmonic -2Y_lm(theta, phi) for s = -2, l = 2..8, |m| <= l (angles in
 * radians). Invalid or unsupported (s, l, m): a message on stderr and 0. */
COMPLEX16 VARESpinWeightedSphericalHarmonic(REAL8 theta, REAL8 phi, INT4 s, INT4 l, INT4 m);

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
