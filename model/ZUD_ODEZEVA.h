/* ZUD_ODEZEVA.h - the chief header of ziverer.
 *
 * Declares every exported record and function of the library with C linkage: the containers,
 * time stamps and helpers, the parameter records, every model stage, the waveform driver, the
 * request entry points and the services a program needs around a request. Each model stage
 * declares its records and functions in the header beside its source, included here; this header
 * declares the rest itself. Installed with the headers it includes, it names no GSL type: the
 * integrator's record is known here by name, and the four exported functions whose signatures
 * take GSL types or the program's command-line record are declared for the library and its tests
 * in model/initial/phase_space_gsl.h, model/initial/initial_conditions_gsl.h and
 * frontend/writers.h. Units: the model works in units of the total mass M (G = c = 1) unless a
 * declaration says otherwise. Every model function returns 0 on success and -1 on failure unless
 * it computes a number. */
#ifndef ZIVERER_ZUD_ODEZEVA_H
#define ZIVERER_ZUD_ODEZEVA_H

#include "core/types.h"
#include "core/gps.h"
#include "core/containers.h"
#include "core/cmath_helpers.h"
#include "core/records.h"

/* EOB dynamics: Hamiltonian, orbital frequency, integrator and stop tests */
#include "model/dynamics/hamiltonian.h"
#include "model/dynamics/orbital_frequency.h"
#include "model/dynamics/integrator.h"
/* Initial conditions, phase-space derivatives and frame rotations */
#include "model/initial/phase_space.h"
#include "model/initial/initial_conditions.h"
/* Inspiral waveform and flux */
#include "model/waveform/factorized_coeffs.h"
#include "model/waveform/flux.h"
/* Merger calibration: NQC coefficients, peak fits */
#include "model/nqc/nqc_lookup.h"
#include "model/nqc/peak_fits.h"
#include "model/nqc/nqc_solve.h"
/* Ringdown: final black hole, quasi-normal modes, hybrid attachment */
#include "model/ringdown/final_black_hole.h"
#include "model/ringdown/hybrid_ringdown.h"
/* Spin-weighted spherical harmonics */
#include "model/harmonics/spin_weighted_harmonics.h"

#include <stdio.h>

ZIVERER_EXTERN_C_BEGIN

/* ======================================================================================
 * EOB dynamics: equations of motion
 * ====================================================================================== */

/* Right-hand side of the aligned-spin EOB equations of motion, in GSL's ODE signature.
 * values = (r, phi, p_r, p_phi) in units of M, mu and mu M (p_r the tortoise radial momentum
 * when params->tortoise is set); dvalues receives their time derivatives (t in M), with the
 * radiation-reaction force of the eccentric energy flux. funcParams is the run's DynamicsParams.
 * Returns 0 always; a non-physical state yields infinities or NaN in dvalues. */
int VARESpinAlignedHcapDerivative(double t, const REAL8 values[], REAL8 dvalues[],
                                  void *funcParams);

/* ======================================================================================
 * Inspiral waveform: Newtonian multipoles, factorized modes, eccentric correction
 * ====================================================================================== */

/* ---- Newtonian multipoles ----
 * The mass- and mode-dependent constants of the leading-order multipoles, indexed
 * [l][m] for 0 <= l, m <= 8; only 2 <= l <= 8, 1 <= m <= l are non-zero. */
struct tagNewtonPrefixTable {
    COMPLEX16 values[9][9];
};

/* Fill every entry of prefixes for the masses m1, m2 (only their ratio matters). Returns 0. */
INT4 VARESimIMREOBComputeNewtonMultipolePrefixes(NewtonPrefixTable *prefixes, REAL8 m1, REAL8 m2);

/* The prefix of mode (l, m): eta times the mass factor of the multipole's parity times the
 * normalization of the leading-order multipole. 0 on success; -1 with a message (prefix untouched)
 * for l + m odd and negative, l outside 2 <= l <= 8 or |m| > l. */
INT4 CalculateThisMultipolePrefix(COMPLEX16 *prefix, INT4 l, INT4 m, REAL8 m1, REAL8 m2);

/* h_lm^N = N_lm x^((l+eps)/2) Y_{l-eps,-m}(pi/2, phi), eps the parity of l + m, x the squared
 * velocity variable; r is not used. 0 on success; -1 (multipole untouched) when (l, m) lies
 * outside the prefix table. */
INT4 VARESimIMRSpinEOBCalculateNewtonianMultipole(COMPLEX16 *multipole, REAL8 x, REAL8 r,
                                                  REAL8 phi, INT4 l, INT4 m,
                                                  const BinaryParams *binary);

/* The scalar spherical harmonic Y_lm(pi/2, phi) for 1 <= l <= 8, |m| <= l. Returns 0. */
INT4 VAREScalarSphHarmThetaPiBy2(COMPLEX16 *y, UINT4 l, INT4 m, REAL8 phi);

/* The normalized associated Legendre value sqrt((2l+1)(l-m)!/(4 pi (l+m)!)) P_l^m(0), with the
 * Condon-Shortley sign, for 1 <= l <= 8, 0 <= m; 0 for m > l. Prints a message and returns 0 for
 * l = 0 or l > 8. */
REAL8 VAREAssociatedLegendreXIsZero(UINT4 l, UINT4 m);

/* ---- Factorized resummed modes ----
 * The inspiral mode h_lm = h_lm^N S T_lm e^{i delta_lm} (rho_lm^l + f_lm) of the EOB state
 * values = (r, phi, p_r, p_phi), for the velocity variable v = (M omega)^(1/3) and the real
 * Hamiltonian per unit total mass H. Supported modes: 2 <= l <= 8, 1 <= m <= l. 0 on success;
 * -1 with hlm untouched on failure. */
INT4 VARESimIMRSpinEOBGetSpinFactorizedWaveform(COMPLEX16 *hlm, REAL8Vector *values, REAL8 v,
                                                REAL8 H, INT4 l, INT4 m,
                                                DynamicsParams *params);

/* -- eccentric correction -- */

/* The part of the general-orbit post-Newtonian (2,2) mode (0.5PN to 1.5PN, no tails) made of the
 * terms with at least one factor of the radial velocity: zero on circular orbits. Relative
 * position (x, y, z) in M and velocity (vx, vy, vz) in c; the result, in units of M/R, goes to
 * *re and *im. Pure; validates nothing (0 < eta <= 1/4 and r > 0 are the caller's business). */
void PNwaveformPRD544813rdotc_22mode(REAL8 *re, REAL8 *im, REAL8 x, REAL8 y, REAL8 z, REAL8 vx,
                                     REAL8 vy, REAL8 vz, REAL8 eta);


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

/* VARESimInspiralChooseTDWaveform with a choice of computation: fast = 0 the faithful one (the
 * same series, bit for bit), fast != 0 the fast mode, the same model with fewer operations
 * (closed-form derivatives of the Hamiltonian, the flux through the moduli of its modes, an
 * eighth-order stepper for the inspiral, the (2,2) mode with its NQC factor and eccentric
 * correction interpolated between knots along the inspiral) in about a quarter of the work. Its
 * series are not the faithful bytes: they differ from them by a mismatch of 1e-10 to 1e-7, except
 * where the faithful series itself moves by more under a change of the inputs at the level of
 * rounding (some mergers with high aligned spins), where they differ by about as much as that;
 * their length may differ by the last sample of the decayed ringdown. */
INT4 VARESimInspiralChooseTDWaveformMode(REAL8TimeSeries **hplus, REAL8TimeSeries **hcross,
                                         REAL8 phiRef, REAL8 deltaT, REAL8 m1, REAL8 m2,
                                         REAL8 spin1x, REAL8 spin1y, REAL8 spin1z, REAL8 spin2x,
                                         REAL8 spin2y, REAL8 spin2z, REAL8 fMin, REAL8 e0,
                                         REAL8 distance, REAL8 inclination, REAL8 longAscNodes,
                                         const char *jobtag, INT4 fast);

/* The physical inputs of one request in SI units, as VARESimInspiralChooseTDWaveform takes them
 * (deltaT s, m1 m2 kg, fMin Hz, distance m, angles rad, spins dimensionless). */
typedef struct tagZivererInputs {
    REAL8 phiRef, deltaT, m1, m2;
    REAL8 spin1x, spin1y, spin1z, spin2x, spin2y, spin2z;
    REAL8 fMin, e0, distance, inclination, longAscNodes;
} ZivererInputs;

/* One request as a record: the inputs, the dynamics-file tag ("None" writes none) and the choice
 * of computation (fast as for VARESimInspiralChooseTDWaveformMode). */
typedef struct tagZivererRequest {
    ZivererInputs inputs;
    const char *jobtag;
    INT4 fast;
} ZivererRequest;

/* VARESimInspiralChooseTDWaveformMode for a request record: the same warnings, refusals, driver
 * and rotation. */
INT4 ziverer_generate(const ZivererRequest *request, REAL8TimeSeries **hplus,
                      REAL8TimeSeries **hcross);

/* The orbit of a request, one entry per coarse sample at the output rate: the numbers of its
 * dynamics file ("dynamic_v1_<jobtag>.txt"), time (s, from the epoch of the polarizations),
 * orbital frequency (1/M), r (M), p_r, phi less the phase alignment's shift (rad) and p_phi, all
 * of the same length. Made by ziverer_generate_with_orbit, released by ziverer_destroy_orbit. */
typedef struct tagZivererOrbit {
    REAL8Vector *t, *omega, *r, *pr, *phi, *pphi;
} ZivererOrbit;

/* ziverer_generate that also gives the orbit as numbers when orbit is not NULL: *orbit must be
 * NULL on entry and receives a new record, owned by the caller, when the request succeeds (it
 * stays NULL otherwise). A jobtag other than "None" still writes the dynamics file as well. */
INT4 ziverer_generate_with_orbit(const ZivererRequest *request, REAL8TimeSeries **hplus,
                                 REAL8TimeSeries **hcross, ZivererOrbit **orbit);

/* Releases an orbit and its six vectors; nothing for NULL. */
void ziverer_destroy_orbit(ZivererOrbit *orbit);

/* One waveform request with the masses in solar masses and the distance in Mpc, copied into
 * caller arrays with room for 100000 samples each. *length receives the full sample count (0 when
 * the request failed) and *epoch the time of the first sample in seconds. */
void genwaveform(REAL8 *hplus, REAL8 *hcross, REAL8 *epoch, INT4 *length, REAL8 phiRef,
                 REAL8 deltaT, REAL8 m1, REAL8 m2, REAL8 spin1z, REAL8 spin2z, REAL8 fMin, REAL8 e0,
                 REAL8 distance, REAL8 inclination, REAL8 longAscNodes);

/* Writes "# t hplus hcross" and one line "t h+ hx" per sample to an open stream. 0 written;
 * 1 refused (series absent or not matching) or the stream failed. */
INT4 dump_TD(FILE *file, const REAL8TimeSeries *hplus, const REAL8TimeSeries *hcross);

/* Writes the series to standard output: time, h+ and hx, or with ampPhase != 0 time, |h+ - i hx|
 * and the unwrapped Arg(h+ - i hx). 0 written, 1 refused or standard output failed. */
INT4 output_waveform(const REAL8TimeSeries *hplus, const REAL8TimeSeries *hcross, INT4 ampPhase);

/* Removes the 2 pi jumps of a sequence of angles; out may be in itself. 0 done, 14 a vector
 * absent, 22 a data block absent or in empty, 129 lengths differ. */
INT4 XQEVREAL8VectorUnwrapAngle(REAL8Vector *out, const REAL8Vector *in);

/* ---- end of front end ---- */


/* ======================================================================================
 * Request services for programs: by-product files held back, clean-up on signals, progress
 * ====================================================================================== */

/* The files held back on one thread since ziverer_defer_file_commits (an opaque record). */
typedef struct tagZivererDeferredFiles ZivererDeferredFiles;

/* From now on the calling thread's requests leave their by-products (the dynamics file) complete
 * under a temporary name instead of renaming them, until the record is committed or abandoned on
 * this thread (the latest first). NULL when out of memory; the files are then renamed at once. */
ZivererDeferredFiles *ziverer_defer_file_commits(void);
/* Renames every held file onto its destination, in the order written, and releases the record:
 * 0, or 1 after a message for each rename that failed (that file is removed). NULL gives 0. */
INT4 ziverer_commit_deferred_files(ZivererDeferredFiles *deferred);
/* Removes every held file, leaving each destination as it was, and releases the record. */
void ziverer_abandon_deferred_files(ZivererDeferredFiles *deferred);

/* Removes every temporary file of the library that waits for its rename (a dynamics file being
 * written or held back). Async-signal-safe: meant for a program's handler of fatal signals. */
void ziverer_remove_temporary_files(void);

/* What one progress report is about (the stage argument of a ZivererProgressCallback). */
#define ZIVERER_PROGRESS_INSPIRAL 0 /* a step of the inspiral's integration; omega = M omega_orb */
#define ZIVERER_PROGRESS_WAVEFORM 1 /* sample done of total of the (2,2) mode on the output grid */
#define ZIVERER_PROGRESS_WRITING 2  /* sample done of total of dump_TD's text */
/* A progress report: omega is set for ZIVERER_PROGRESS_INSPIRAL (done = total = 0), done and
 * total for the two per-sample stages (omega = 0). */
typedef void (*ZivererProgressCallback)(void *context, INT4 stage, REAL8 omega, UINT8 done,
                                        UINT8 total);
/* Sends the progress reports of the calling thread's requests and writers to callback, with
 * context, replacing whatever received them; NULL stops them. Other threads are unaffected. */
void ziverer_set_progress_callback(ZivererProgressCallback callback, void *context);

/* The threads each later request of the calling thread may use for its per-sample stages and
 * its integrations (1: none besides the caller, as a caller's own thread pool wants; 0 or less:
 * the default, the machine's processors up to 8). Results are the same bytes for any count. */
void ziverer_set_thread_count(INT4 threads);

/* The point of the merger fits (GetNRSpinPeak*) and of the NQC calibration for masses m1, m2
 * (kg) and aligned spins: the symmetric mass ratio *eta and the Kerr parameter *a of the
 * deformed-Kerr background, with the driver's own arithmetic. */
void ziverer_merger_fit_point(REAL8 m1, REAL8 m2, REAL8 spin1z, REAL8 spin2z, REAL8 *eta, REAL8 *a);

/* ---- end of request services ---- */

ZIVERER_EXTERN_C_END

#endif
