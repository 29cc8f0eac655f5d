/* integrator_gsl.h - the fields of the adaptive integrator's record, which holds GSL's stepping
 * objects. Seen by the library and its tests; not part of the installed interface, which knows
 * the record only by name (model/dynamics/integrator.h). */
#ifndef ZIVERER_MODEL_DYNAMICS_INTEGRATOR_GSL_H
#define ZIVERER_MODEL_DYNAMICS_INTEGRATOR_GSL_H

#include "model/dynamics/integrator.h"

#include <gsl/gsl_odeiv.h>

/* Adaptive Runge-Kutta-Fehlberg 4(5) integrator with GSL's standard y-control. */
struct tagRungeKuttaIntegrator {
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
};

#endif
