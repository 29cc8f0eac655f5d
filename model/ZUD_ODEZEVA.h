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

/* ---- Spin EOB Hamiltonian ---- */

/* Calibration coefficients of the deformed-Kerr potentials for one (eta, a). Written by
 * VARESimIMRCalculateSpinEOBHCoeffs, read by the Hamiltonian and by Delta_t / Delta_r. */
struct tagHamiltonianCoeffs {
    REAL8 K;      /* calibration parameter K(eta) */
    REAL8 k0;     /* constant term of the logarithmic factor of Delta_u */
    REAL8 k1;     /* coefficients of u, u^2, u^3, u^4 in the argument of that logarithm */
    REAL8 k2;
    REAL8 k3;
    REAL8 k4;
    REAL8 dragA3; /* coefficient of eta a^3 u in the frame-dragging numerator (0) */
    REAL8 dragA1; /* coefficient of eta a u in the frame-dragging numerator (0) */
};

/* sigmaStar[i] = (m2/m1 s1[i] + m1/m2 s2[i]) / (m1 + m2)^2 for 3-vectors; spins in mass^2 in the
 * unit of m1, m2. Returns 0. */
INT4 VARESimIMRSpinEOBCalculateSigmaStar(REAL8Vector *sigmaStar, REAL8 m1, REAL8 m2,
                                         const REAL8Vector *s1, const REAL8Vector *s2);
/* sigmaKerr[i] = (s1[i] + s2[i]) / (m1 + m2)^2. Returns 0. */
INT4 VARESimIMRSpinEOBCalculateSigmaKerr(REAL8Vector *sigmaKerr, REAL8 m1, REAL8 m2,
                                         const REAL8Vector *s1, const REAL8Vector *s2);
/* Fills coeffs for symmetric mass ratio eta and Kerr parameter a. -1 (nothing written) for a
 * null record, else 0. */
INT4 VARESimIMRCalculateSpinEOBHCoeffs(HamiltonianCoeffs *coeffs, const REAL8 eta, const REAL8 a);
/* The real EOB Hamiltonian H_real / M at position x (in M) and momentum p (in mu, the tortoise
 * momentum when tortoise != 0), for the spin combinations sigmaKerr, sigmaStar and coefficients
 * filled for (eta, |sigmaKerr|). No failure path: bad input gives inf or NaN. */
REAL8 VARESimIMRSpinEOBHamiltonian(const REAL8 eta, const REAL8Vector *x, const REAL8Vector *p,
                                   const REAL8Vector *sigmaKerr, const REAL8Vector *sigmaStar,
                                   INT4 tortoise, const HamiltonianCoeffs *coeffs);
/* The metric potentials Delta_t(r) and Delta_r(r) of the deformed Kerr metric. */
REAL8 VARESimIMRSpinEOBHamiltonianDeltaT(const HamiltonianCoeffs *coeffs, const REAL8 r,
                                         const REAL8 eta, const REAL8 a);
REAL8 VARESimIMRSpinEOBHamiltonianDeltaR(const HamiltonianCoeffs *coeffs, const REAL8 r,
                                         const REAL8 eta, const REAL8 a);

/* ---- Orbital frequency and non-Keplerian coefficient ---- */

/* Parameters of a one-variable view of the Hamiltonian for numerical derivatives: the Cartesian
 * phase-space point (6 entries x, p for the aligned wrapper; 12 entries x, p, S1, S2 for the
 * general one), the parameter bundle and the index of the entry that varies. */
typedef struct tagNumDerivParams {
    const REAL8 *values;
    DynamicsParams *params;
    UINT4 varyParam;
} NumDerivParams;

/* GSL callback: H_real / mu at the 6-entry point of a NumDerivParams with entry varyParam
 * replaced by x. The caller's array is not modified. */
REAL8 GSLSpinAlignedHamiltonianWrapper(REAL8 x, void *params);
/* Orbital frequency M omega = dH/dp_phi of the aligned state (r, phi, p_r, p_phi). */
REAL8 VARESimIMRSpinAlignedEOBCalcOmega(const REAL8 values[], DynamicsParams *params);
/* Alternative frequency dH/dp_y (dH/dp_y / (dH/dp_x + dH/dp_y)) / r. */
REAL8 XMYSimIMRSpinAlignedEOBCalcOmega(const REAL8 values[], DynamicsParams *params);
/* 1 / (omega_c^2 r^3), omega_c the frequency of the state with p_r set to 0. */
REAL8 VARESimIMRSpinAlignedEOBNonKeplerCoeff(const REAL8 values[], DynamicsParams *params);

/* ---- end of Hamiltonian and orbital frequency ---- */

/* ---- adaptive integrator, equations of motion and stop tests ---- */
#include <gsl/gsl_odeiv.h>

/* Right-hand side of the aligned-spin EOB equations of motion, in GSL's ODE signature.
 * values = (r, phi, p_r, p_phi) in units of M, mu and mu M (p_r the tortoise radial momentum
 * when params->tortoise is set); dvalues receives their time derivatives (t in M), with the
 * radiation-reaction force of the eccentric energy flux. funcParams is the run's DynamicsParams.
 * Returns 0 always; a non-physical state yields infinities or NaN in dvalues. */
int VARESpinAlignedHcapDerivative(double t, const REAL8 values[], REAL8 dvalues[],
                                  void *funcParams);

/* Statuses the integrator leaves in lastStatus besides a failed step's GSL status and a
 * firing stop test's value. Each of them comes with no trajectory (length 0). */
#define VARE_RK_STATUS_TOO_FEW_STEPS 128   /* one accepted step: too few points for a spline */
#define VARE_RK_STATUS_UNPHYSICAL 2048     /* non-finite state or r <= 0 (stop-on-condition run) */
#define VARE_RK_STATUS_STEP_BOUND 4096     /* VARE_RK_MAX_STEP_ATTEMPTS reached */
#define VARE_RK_STATUS_BAD_INPUT 8192      /* output step or times unusable */
#define VARE_RK_STATUS_STALLED 16384       /* an accepted step no longer advances the time */
/* Step attempts after which a run that waits for its stop test gives up (see integrator.cpp). */
#define VARE_RK_MAX_STEP_ATTEMPTS 100000000u

/* Adaptive Runge-Kutta-Fehlberg 4(5) integrator with GSL's standard y-control. */
typedef struct tagRungeKuttaIntegrator {
    gsl_odeiv_step *stepper;
    gsl_odeiv_control *stepControl;
    gsl_odeiv_evolve *evolveWorkspace; /* created and released with the record; not used */
    gsl_odeiv_system *odeSystem;       /* its params pointer is set at each integration */
    int (*derivative)(double t, const REAL8 y[], REAL8 dydt[], void *params);
    int (*stopTest)(double t, const REAL8 y[], REAL8 dydt[], void *params); /* may be NULL */
    INT4 retryLimit;          /* consecutive failed attempts retried with a 10x smaller step */
    INT4 stopOnConditionOnly; /* non-zero: tEnd neither ends the run nor shortens a step */
    INT4 lastStatus;          /* what ended the last integration (0: reached tEnd) */
} RungeKuttaIntegrator;

/* A new integrator of dimension n (retryLimit 6, stopOnConditionOnly 0), or NULL when any part
 * cannot be created. */
RungeKuttaIntegrator *VAREAdaptiveRungeKutta4Init(
    int dim, int (*dydt)(double t, const REAL8 y[], REAL8 dydt[], void *params),
    int (*stop)(double t, const REAL8 y[], REAL8 dydt[], void *params), double eps_abs,
    double eps_rel);
/* Releases the integrator and everything it holds; nothing for NULL. */
void VAREAdaptiveRungeKutta4Free(RungeKuttaIntegrator *integrator);
/* Integrates from tinit (yinit: in, initial values; out, final state) until tend or the stop
 * test, then resamples every accepted step by cubic splines on the grid tinit + j deltat.
 * *yout receives a (n + 1) x L array (row 0 times, row k variable k) owned by the caller, or
 * NULL. Returns L, 0 when nothing is produced; integrator->lastStatus says why it ended. */
INT4 VAREAdaptiveRungeKutta4(RungeKuttaIntegrator *integrator, void *params, REAL8 *yinit,
                             REAL8 tinit, REAL8 tend, REAL8 deltat, REAL8Array **yout);

/* Coarse stop test: stops at the first call inside r = 6 at which the orbital frequency
 * dydt[1] has fallen below the value stored in params->binary->omega at the previous call;
 * otherwise stores it. funcParams is the DynamicsParams. 1 = stop, 0 = go on,
 * VARE_RK_STATUS_UNPHYSICAL for a non-finite state or r <= 0. */
int XQEVEOBSpinAlignedStopCondition(double t, const REAL8 values[], REAL8 dvalues[],
                                    void *funcParams);
/* Fine stop test: stops once r falls to 0.3 M outside a horizon-like radius set by eta and a.
 * 1 = stop, 0 = go on, VARE_RK_STATUS_UNPHYSICAL for a non-finite state. */
int VARESpinAlignedHiSRStopCondition(double t, const REAL8 values[], REAL8 dvalues[],
                                     void *funcParams);

/* ---- end of EOB dynamics ---- */


/* ======================================================================================
 * Initial conditions, phase-space derivatives and frame rotations
 * ====================================================================================== */

/* ---- Phase-space derivatives and frame rotations ---- */

/* Rotation matrices are GSL matrices (a C header, safe inside this linkage block). */
#include <gsl/gsl_matrix.h>

/* Parameters of the spherical second-derivative callback: the 12-entry spherical point
 * (r, theta, phi, p_r, p_theta, p_phi, S1, S2), the bundle, the spherical entry varied by the
 * outer derivative and the inner first derivative (0: dH/dr, 4: dH/dp_theta, 5: dH/dp_phi). */
typedef struct tagSphDeriv2Params {
    const REAL8 *sphValues;
    DynamicsParams *params;
    INT4 varyParam1;
    INT4 varyParam2;
} SphDeriv2Params;

/* GSL callback: H_real / mu at the 12-entry Cartesian point of a NumDerivParams with entry
 * varyParam replaced by x; recomputes the spin combinations and refills params->hamCoeffs. */
REAL8 GSLSpinHamiltonianWrapper(REAL8 x, void *params);
/* d(H_real/mu)/d values[paramIdx] at a 12-entry Cartesian point; -1.0 on a derivative failure. */
REAL8 VARESpinHcapNumDerivWRTParam(const INT4 paramIdx, const REAL8 values[],
                                   DynamicsParams *params);
/* GSL callback: the first derivative selected by varyParam2 at the spherical point of a
 * SphDeriv2Params with entry varyParam1 replaced by x. */
REAL8 GSLSpinHamiltonianDerivWrapper(REAL8 x, void *params);
/* d/d sphValues[idx1] of the first derivative selected by idx2; -1.0 on failure. */
REAL8 VARECalculateSphHamiltonianDeriv2(const INT4 idx1, const INT4 idx2, const REAL8 sphValues[],
                                        DynamicsParams *params);
/* Conversions for a position on the positive x-axis (only qCart[0] is read). Return 0. */
INT4 CartesianToSpherical(REAL8 qSph[], REAL8 pSph[], const REAL8 qCart[], const REAL8 pCart[]);
INT4 SphericalToCartesian(REAL8 qCart[], REAL8 pCart[], const REAL8 qSph[], const REAL8 pSph[]);
/* Rotation taking the frame of the unit vectors r, v, L to the standard one, and its inverse
 * (the transpose). Both 3x3. Returns 0. */
INT4 CalculateRotationMatrix(gsl_matrix *rotMatrix, gsl_matrix *rotInverse, const REAL8 r[],
                             const REAL8 v[], const REAL8 L[]);
/* a <- rotMatrix a. Returns 0. */
INT4 ApplyRotationMatrix(const gsl_matrix *rotMatrix, REAL8 a[]);
/* Component k (0, 1, 2) of x cross y. */
REAL8 CalculateCrossProduct(const INT4 k, const REAL8 x[], const REAL8 y[]);
/* a <- a / |a|. Returns 0. */
INT4 NormalizeVector(REAL8 a[]);

/* ---- end of phase-space derivatives and frame rotations ---- */

/* ---- spherical orbit and initial conditions ---- */
#include <gsl/gsl_vector.h>

/* Parameters of the spherical-orbit root function. */
typedef struct tagSphericalOrbitRootParams {
    REAL8 values[12];       /* Cartesian point (x, p, S1, S2); entries 0, 4, 5 are the unknowns */
    DynamicsParams *params;
    REAL8 omega;            /* target orbital frequency M omega */
} SphericalOrbitRootParams;

/* GSL multiroot function: for x = (r, p_y, p_z) at position (r, 0, 0), momentum (0, p_y, p_z),
 * f = (dH/dr, dH/dp_theta, dH/dp_phi - omega). 0, or -1 when a derivative failed. */
int VAREFindSphericalOrbit(const gsl_vector *x, void *params, gsl_vector *f);

/* Starting phase-space point for gravitational-wave frequency fMin (Hz) and eccentricity e0:
 * the spherical orbit of that frequency, the radial momentum of the adiabatic circular
 * inspiral (tortoise when params->tortoise is set), then r / (1 + e0) with the tangential
 * momentum times (1 + e0). Masses in solar masses, spins (3 entries each) in solar masses
 * squared, inc in rad. initConds (length >= 12) receives x, p, S1, S2. 0, or -1. */
int VARESimIMRSpinEOBInitialConditions(REAL8Vector *initConds, const REAL8 mass1,
                                       const REAL8 mass2, const REAL8 fMin, const REAL8 e0,
                                       const REAL8 inc, const REAL8 spin1[], const REAL8 spin2[],
                                       DynamicsParams *params);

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

/* ---- end of front end ---- */

ZIVERER_EXTERN_C_END

#endif
