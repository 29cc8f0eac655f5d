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

/* The options of one command-line run, all physical inputs in SI units (masses in kg, distance
 * in m, sampling interval in s, angles in rad, frequencies in Hz). Text fields always end in a
 * terminating zero. */
typedef struct tagRunOptions {
    INT4 ampOrder;        /* twice the PN order of the amplitude (stored, not used) */
    REAL8 phiRef;         /* phase at the reference point */
    REAL8 deltaT;         /* sampling interval */
    REAL8 m1;             /* mass of the first body */
    REAL8 m2;             /* mass of the second body */
    REAL8 fMin;           /* starting frequency */
    REAL8 e0;             /* eccentricity at fMin */
    REAL8 fMax;           /* stop frequency (stored, not used) */
    REAL8 distance;       /* luminosity distance */
    REAL8 inclination;    /* line of sight against orbital angular momentum */
    REAL8 spin1x, spin1y, spin1z;
    REAL8 spin2x, spin2y, spin2z;
    REAL8 longAscNodes;   /* longitude of ascending nodes (polarization rotation) */
    INT4 writeToFile;     /* 1: write to outname; 0: write to standard output */
    char outname[256];    /* output file name */
    INT4 ampPhase;        /* 1: amplitude and phase on standard output */
    INT4 verbose;         /* 1: report the generation time */
    char jobtag[256];     /* tag of the dynamics file; "None" writes none */
} RunOptions;

/* One waveform request in SI units (deltaT s, m1 m2 kg, fMin Hz, distance m, angles rad): warns
 * about implausible values on stderr, refuses meaningless ones, runs the driver and rotates the
 * polarizations by 2 longAscNodes. *hplus and *hcross must be empty on entry and are filled with
 * new series owned by the caller. Returns 0 on success, -1 on failure. */
INT4 VARESimInspiralChooseTDWaveform(REAL8TimeSeries **hplus, REAL8TimeSeries **hcross,
                                     REAL8 phiRef, REAL8 deltaT, REAL8 m1, REAL8 m2,
                                     REAL8 spin1x, REAL8 spin1y, REAL8 spin1z,
                                     REAL8 spin2x, REAL8 spin2y, REAL8 spin2z,
                                     REAL8 fMin, REAL8 e0, REAL8 distance, REAL8 inclination,
                                     REAL8 longAscNodes, const char *jobtag);

/* One waveform request with the masses in solar masses and the distance in Mpc, copied into
 * caller arrays with room for 100000 samples each. *length receives the full sample count (0 when
 * the request failed) and *epoch the time of the first sample in seconds. */
void genwaveform(REAL8 *hplus, REAL8 *hcross, REAL8 *epoch, INT4 *length, REAL8 phiRef,
                 REAL8 deltaT, REAL8 m1, REAL8 m2, REAL8 spin1z, REAL8 spin2z, REAL8 fMin, REAL8 e0,
                 REAL8 distance, REAL8 inclination, REAL8 longAscNodes);

/* Writes "# t hplus hcross" and one line "t h+ hx" per sample to an open stream. 0 written;
 * 1 refused (series absent or not matching) or the stream failed. */
INT4 dump_TD(FILE *file, const REAL8TimeSeries *hplus, const REAL8TimeSeries *hcross);

/* Writes the series in geometric units (time in units of the total mass from the first sample,
 * strain at unit distance in units of the total mass) to the file options->outname, using
 * options->m1, m2 and distance. The file appears only once it is complete. 0 written, 1 not. */
INT4 dump_convertTD(const RunOptions *options, const REAL8TimeSeries *hplus,
                    const REAL8TimeSeries *hcross);

/* Writes the series to standard output: time, h+ and hx, or with ampPhase != 0 time, |h+ - i hx|
 * and the unwrapped Arg(h+ - i hx). 0 written, 1 refused or standard output failed. */
INT4 output_waveform(const REAL8TimeSeries *hplus, const REAL8TimeSeries *hcross, INT4 ampPhase);

/* Removes the 2 pi jumps of a sequence of angles; out may be in itself. 0 done, 14 a vector
 * absent, 22 a data block absent or in empty, 129 lengths differ. */
INT4 XQEVREAL8VectorUnwrapAngle(REAL8Vector *out, const REAL8Vector *in);

/* ---- end of front end ---- */

ZIVERER_EXTERN_C_END

#endif
