/* ZUD_ODEZEVA.h - the chief header of ziverer.
 *
 * Declares every exported record and function of the library with C linkage: the containers,
 * time stamps and helpers, the parameter records, every model stage, the waveform driver, the
 * request entry points and the services a program needs around a request. Units: the model
 * works in units of the total mass M (G = c = 1) unless a declaration says otherwise. Every
 * model function returns 0 on success and -1 on failure unless it computes a number. */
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
#define VARE_RK_STATUS_TIME_LIMIT 32768    /* timeLimit passed without the stop test firing */
#define VARE_RK_STATUS_CANCELLED 65536     /* the calling thread's request was cancelled */
#define VARE_RK_STATUS_NO_MEMORY 131072    /* the trajectory could not be held in memory */
/* Step attempts after which a run that waits for its stop test gives up (see integrator.cpp). */
#define VARE_RK_MAX_STEP_ATTEMPTS 20000000u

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
    REAL8 timeLimit;          /* > 0: a run longer than this (same unit as t) without its stop
                                 test ends with VARE_RK_STATUS_TIME_LIMIT; 0: no limit */
} RungeKuttaIntegrator;

/* A new integrator of dimension n (retryLimit 6, stopOnConditionOnly 0, timeLimit 0), or NULL
 * when any part cannot be created. */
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

/* ---- Factorized waveform coefficients ----
 * The residual amplitudes rho_lm, phases delta_lm and odd-m spin terms f_lm of the factorized
 * resummed modes, for every mode 2 <= l <= 8, 1 <= m <= l, in the order (2,2), (2,1), (3,3), ...,
 * (8,1). Naming: delta<lm>vh<k> multiplies vh^k with vh^3 = H v^3 (H the real Hamiltonian per unit
 * total mass); delta<lm>v<k> multiplies v^k; rho<lm>v<k> multiplies v^k in rho_lm and
 * rho<lm>v<k>l multiplies eulerlog_m(v) v^k, eulerlog_m(v) = gamma_E + ln(2 m v); f<lm>v<k> is the
 * coefficient of v^k in f_lm. 187 doubles, no padding. */
struct tagFactorizedWaveformCoeffs {
    /* (2,2) */
    REAL8 delta22vh3, delta22vh6, delta22v8, delta22vh9, delta22v5;
    REAL8 rho22v2, rho22v3, rho22v4, rho22v5, rho22v6, rho22v6l, rho22v7, rho22v8, rho22v8l,
        rho22v10, rho22v10l;
    /* (2,1) */
    REAL8 delta21vh3, delta21vh6, delta21vh7, delta21vh9, delta21v5, delta21v7;
    REAL8 rho21v1, rho21v2, rho21v3, rho21v4, rho21v5, rho21v6, rho21v6l, rho21v7, rho21v7l,
        rho21v8, rho21v8l, rho21v10, rho21v10l;
    REAL8 f21v1;
    /* (3,3) */
    REAL8 delta33vh3, delta33vh6, delta33vh9, delta33v5, delta33v7;
    REAL8 rho33v2, rho33v3, rho33v4, rho33v5, rho33v6, rho33v6l, rho33v7, rho33v8, rho33v8l;
    REAL8 f33v3;
    /* (3,2) */
    REAL8 delta32vh3, delta32vh4, delta32vh6, delta32vh9;
    REAL8 rho32v1, rho32v2, rho32v3, rho32v4, rho32v5, rho32v6, rho32v6l, rho32v8, rho32v8l;
    /* (3,1) */
    REAL8 delta31vh3, delta31vh6, delta31vh7, delta31vh9, delta31v5;
    REAL8 rho31v2, rho31v3, rho31v4, rho31v5, rho31v6, rho31v6l, rho31v7, rho31v8, rho31v8l;
    REAL8 f31v3;
    /* (4,4) */
    REAL8 delta44vh3, delta44vh6, delta44v5;
    REAL8 rho44v2, rho44v3, rho44v4, rho44v5, rho44v6, rho44v6l;
    /* (4,3) */
    REAL8 delta43vh3, delta43vh4, delta43vh6;
    REAL8 rho43v1, rho43v2, rho43v4, rho43v5, rho43v6, rho43v6l;
    REAL8 f43v1;
    /* (4,2) */
    REAL8 delta42vh3, delta42vh6;
    REAL8 rho42v2, rho42v3, rho42v4, rho42v5, rho42v6, rho42v6l;
    /* (4,1) */
    REAL8 delta41vh3, delta41vh4, delta41vh6;
    REAL8 rho41v1, rho41v2, rho41v4, rho41v5, rho41v6, rho41v6l;
    REAL8 f41v1;
    /* (5,5) ... (5,1) */
    REAL8 delta55vh3, delta55v5;
    REAL8 rho55v2, rho55v3, rho55v4, rho55v5, rho55v6;
    REAL8 delta54vh3, delta54vh4;
    REAL8 rho54v2, rho54v3, rho54v4;
    REAL8 delta53vh3;
    REAL8 rho53v2, rho53v3, rho53v4, rho53v5;
    REAL8 delta52vh3, delta52vh4;
    REAL8 rho52v2, rho52v3, rho52v4;
    REAL8 delta51vh3;
    REAL8 rho51v2, rho51v3, rho51v4, rho51v5;
    /* (6,6) ... (6,1) */
    REAL8 delta66vh3;
    REAL8 rho66v2, rho66v3, rho66v4;
    REAL8 delta65vh3;
    REAL8 rho65v2, rho65v3;
    REAL8 delta64vh3;
    REAL8 rho64v2, rho64v3, rho64v4;
    REAL8 delta63vh3;
    REAL8 rho63v2, rho63v3;
    REAL8 delta62vh3;
    REAL8 rho62v2, rho62v3, rho62v4;
    REAL8 delta61vh3;
    REAL8 rho61v2, rho61v3;
    /* (7,7) ... (7,1) */
    REAL8 delta77vh3;
    REAL8 rho77v2, rho77v3;
    REAL8 rho76v2;
    REAL8 delta75vh3;
    REAL8 rho75v2, rho75v3;
    REAL8 rho74v2;
    REAL8 delta73vh3;
    REAL8 rho73v2, rho73v3;
    REAL8 rho72v2;
    REAL8 delta71vh3;
    REAL8 rho71v2, rho71v3;
    /* (8,8) ... (8,1) */
    REAL8 rho88v2, rho87v2, rho86v2, rho85v2, rho84v2, rho83v2, rho82v2, rho81v2;
};

/* Fill coeffs for component masses m1, m2 (any common unit; only their order matters), symmetric
 * mass ratio eta, spin parameter a and the aligned-spin combinations chiS, chiA. The whole record
 * is zeroed first; the phase and amplitude coefficients of odd-m modes are set only for unequal
 * masses. 0 on success; -1 (record untouched) when eta > 1/4. */
INT4 VARESimIMREOBCalcSpinFacWaveformCoefficients(FactorizedWaveformCoeffs *coeffs, REAL8 m1,
                                                  REAL8 m2, REAL8 eta, REAL8 a, REAL8 chiS,
                                                  REAL8 chiA);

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

/* -- eccentric correction and energy flux -- */

/* The part of the general-orbit post-Newtonian (2,2) mode (0.5PN to 1.5PN, no tails) made of the
 * terms with at least one factor of the radial velocity: zero on circular orbits. Relative
 * position (x, y, z) in M and velocity (vx, vy, vz) in c; the result, in units of M/R, goes to
 * *re and *im. Pure; validates nothing (0 < eta <= 1/4 and r > 0 are the caller's business). */
void PNwaveformPRD544813rdotc_22mode(REAL8 *re, REAL8 *im, REAL8 x, REAL8 y, REAL8 z, REAL8 vx,
                                     REAL8 vy, REAL8 vz, REAL8 eta);

/* Quasi-circular energy flux (1/(8 pi)) sum_{l=2..lMax} sum_{m=1..l} (m omega)^2 |h_lm|^2 of the
 * factorized modes, the (2,2) mode with its NQC factor. state: EOB state (r, phi, p_r, p_phi);
 * omega = M omega; H = Hamiltonian / M. The flux is in the modes' normalization (callers divide it
 * by eta). -1.0 when lMax < 2. */
REAL8 VAREInspiralSpinFactorizedFlux(REAL8Vector *state, const REAL8 omega,
                                     DynamicsParams *params, const REAL8 H, const INT4 lMax);

/* As VAREInspiralSpinFactorizedFlux, with the eccentric correction added to the NQC-corrected
 * (2,2) mode, evaluated on the planar orbit r = values[0], phi = values[1], rdot = dvalues[0],
 * phidot = dvalues[1]. */
REAL8 VAREInspiralSpinFactorizedFlux_elip(REAL8Vector *state, const REAL8 *values,
                                          const REAL8 *dvalues, const REAL8 omega,
                                          DynamicsParams *params, const REAL8 H, const INT4 lMax);

/* Closed-form post-Newtonian energy flux of a general orbit: the circular part through relative
 * order x^6 in x = (M omega)^(2/3) plus a radial-velocity part. Masses m1, m2 (M = m1 + m2),
 * spin vectors (unused), relative position and velocity in geometric units. out may be null
 * and is never written. */
REAL8 EOBPNflux(REAL8 *out, REAL8 m1, REAL8 m2, REAL8 s1x, REAL8 s1y, REAL8 s1z, REAL8 s2x,
                REAL8 s2y, REAL8 s2z, REAL8 x, REAL8 y, REAL8 z, REAL8 vx, REAL8 vy, REAL8 vz);

/* ---- end of inspiral waveform and flux ---- */


/* ======================================================================================
 * Merger calibration: NQC coefficients, peak fits
 * ====================================================================================== */

/* -- calibrated NQC coefficients and correction factor -- */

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

/* Values (rwave), first (dwave, per second) and second (ddwave, per second^2) time derivatives
 * of one signal at the six comb points from matchRange[0] to matchRange[1] (units of M), from a
 * natural cubic spline through (timeVec[k], wave[k]) up to the sample of matchRange[2].
 * dt: sampling interval (s); masses in solar masses. 0, or -1 with a report. */
INT4 VAREGenerateHybridWaveDerivatives(REAL8Vector *rwave, REAL8Vector *dwave,
                                       REAL8Vector *ddwave, const REAL8Vector *timeVec,
                                       const REAL8Vector *wave, const REAL8Vector *matchRange,
                                       REAL8 dt, REAL8 mass1, REAL8 mass2);

/* Solves the eight complex ringdown amplitudes from the derivative records (3 x 6 each) of the
 * real and imaginary parts and fills rdwave1, rdwave2 (equal lengths) with the ringdown at
 * j dt after the last sample at or before the attachment time. modefreqs: 8 entries, rad/s and
 * damping rate 1/s. 0, or -1 with a report. */
INT4 VARESimIMREOBHybridRingdownWave(REAL8Vector *rdwave1, REAL8Vector *rdwave2,
                                     const REAL8VectorSequence *inspwaves1,
                                     const REAL8VectorSequence *inspwaves2,
                                     const COMPLEX16Vector *modefreqs,
                                     const REAL8Vector *matchRange, REAL8 dt, REAL8 mass1,
                                     REAL8 mass2);

/* Replaces the (l,m) signal (real part signal1, imaginary part signal2, sampled at dt seconds,
 * sample k at timeVec[k] in M) after the attachment time matchRange[1] by the ringdown of the
 * final black hole, and zeroes it after ten damping times of the fundamental mode.
 * matchRange: [comb start, attachment time, last usable time] in M. 0, or -1 with a report and
 * the signals untouched. */
INT4 VARESimIMREOBHybridAttachRingdown(REAL8Vector *signal1, REAL8Vector *signal2, INT4 l,
                                       INT4 m, REAL8 dt, REAL8 mass1, REAL8 mass2,
                                       REAL8 spin1x, REAL8 spin1y, REAL8 spin1z, REAL8 spin2x,
                                       REAL8 spin2y, REAL8 spin2z, const REAL8Vector *timeVec,
                                       const REAL8Vector *matchRange);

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
