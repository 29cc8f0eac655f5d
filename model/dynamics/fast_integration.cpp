// Right-hand side and stepper of the fast mode's integrations (see fast_integration.h).

#include "model/dynamics/fast_integration.h"
#include "model/dynamics/integrator_gsl.h"

#include <gsl/gsl_odeiv.h>

namespace {

INT4 use(RungeKuttaIntegrator *integrator,
         int (*derivative)(double, const REAL8[], REAL8[], void *), const gsl_odeiv_step_type *type)
{
    // The new stepper is allocated before the old one is freed, so a failed allocation leaves the
    // integrator with a stepper it can still use.
    gsl_odeiv_step *stepper = gsl_odeiv_step_alloc(type, integrator->odeSystem->dimension);
    if (!stepper)
        return -1;
    gsl_odeiv_step_free(integrator->stepper);
    integrator->stepper = stepper;
    // The right-hand side is held twice, here and in the GSL system handed to the stepper, so both
    // must change together.
    integrator->derivative = derivative;
    integrator->odeSystem->function = derivative;
    return 0;
}

} // namespace

namespace zv {

INT4 use_fast_integration(RungeKuttaIntegrator *integrator,
                          int (*derivative)(double, const REAL8[], REAL8[], void *),
                          bool eighthOrder)
{
    // Without eighthOrder only the right-hand side differs from the faithful set-up, since the
    // stepper is the same 4(5) pair.
    return use(integrator, derivative, eighthOrder ? gsl_odeiv_step_rk8pd : gsl_odeiv_step_rkf45);
}

INT4 use_faithful_integration(RungeKuttaIntegrator *integrator)
{
    return use(integrator, VARESpinAlignedHcapDerivative, gsl_odeiv_step_rkf45);
}

} // namespace zv
