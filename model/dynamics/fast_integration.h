// The integrator set-up of the fast mode: which right-hand side and which Runge-Kutta stepper
// each run uses. C++ only.
#ifndef ZIVERER_MODEL_DYNAMICS_FAST_INTEGRATION_H
#define ZIVERER_MODEL_DYNAMICS_FAST_INTEGRATION_H

#include "ZUD_ODEZEVA.h"

namespace zv {

// Puts the right-hand side `derivative` and, when eighthOrder is set, GSL's Runge-Kutta
// Prince-Dormand 8(9) stepper into the integrator (same tolerances): the smooth closed-form right
// -hand side lets its error estimate take steps several times longer than those of the
// Runge-Kutta-Fehlberg 4(5) stepper, where the central differences' noise of the faithful
// right-hand side would make them collapse. 0, or -1 when the stepper cannot be created (the
// integrator is unchanged then).
INT4 use_fast_integration(RungeKuttaIntegrator *integrator,
                          int (*derivative)(double, const REAL8[], REAL8[], void *),
                          bool eighthOrder);

// Back to the faithful right-hand side and the Runge-Kutta-Fehlberg 4(5) stepper. 0, or -1 when
// the stepper cannot be created (the integrator is unchanged then).
INT4 use_faithful_integration(RungeKuttaIntegrator *integrator);

} // namespace zv

#endif
