/* initial_conditions.h - eccentric initial conditions: the spherical orbit of the effective
 * starting frequency, its adiabatic radial momentum, and the move inwards by 1 / (1 + e0). Part of
 * the exported C interface, declared with C linkage; the chief header ZUD_ODEZEVA.h includes it. */
#ifndef ZIVERER_MODEL_INITIAL_INITIAL_CONDITIONS_H
#define ZIVERER_MODEL_INITIAL_INITIAL_CONDITIONS_H

#include "core/records.h"

ZIVERER_EXTERN_C_BEGIN

/* The root function of the spherical orbit, which GSL's multiroot solver calls with GSL vectors,
 * is declared in model/initial/initial_conditions_gsl.h (library and tests). */

/* Starting phase-space point for gravitational-wave frequency fMin (Hz) and eccentricity e0:
 * the spherical orbit of that frequency, the radial momentum of the adiabatic circular
 * inspiral (tortoise when params->tortoise is set), then r / (1 + e0) with the tangential
 * momentum times (1 + e0). Masses in solar masses, spins (3 entries each) in solar masses
 * squared, inc in rad. initConds (length >= 12) receives x, p, S1, S2. 0, or -1. */
int VARESimIMRSpinEOBInitialConditions(REAL8Vector *initConds, const REAL8 mass1,
                                       const REAL8 mass2, const REAL8 fMin, const REAL8 e0,
                                       const REAL8 inc, const REAL8 spin1[], const REAL8 spin2[],
                                       DynamicsParams *params);

ZIVERER_EXTERN_C_END

#endif
