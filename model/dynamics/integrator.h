/* integrator.h - the adaptive Runge-Kutta-Fehlberg 4(5) integrator of the EOB equations of motion,
 * resampled on a uniform grid, and the stop tests of the coarse and the fine run. Part of the
 * exported C interface, declared with C linkage; the chief header ZUD_ODEZEVA.h includes it. */
#ifndef ZIVERER_MODEL_DYNAMICS_INTEGRATOR_H
#define ZIVERER_MODEL_DYNAMICS_INTEGRATOR_H

#include "core/containers.h"

ZIVERER_EXTERN_C_BEGIN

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

/* Adaptive Runge-Kutta-Fehlberg 4(5) integrator with GSL's standard y-control. The record holds
 * GSL's stepping objects: its fields are declared in model/dynamics/integrator_gsl.h, which the
 * library and its tests see and the installed interface does not. */
typedef struct tagRungeKuttaIntegrator RungeKuttaIntegrator;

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

ZIVERER_EXTERN_C_END

#endif
