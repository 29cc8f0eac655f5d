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
