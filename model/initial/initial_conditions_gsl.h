/* initial_conditions_gsl.h - the root function of the spherical orbit, in the signature of GSL's
 * multiroot solver, and its parameters. Exported with C linkage like the rest of
 * initial_conditions.cpp's interface, but declared here, where the library and its tests see it,
 * rather than in the installed interface, which names no GSL type. */
#ifndef ZIVERER_MODEL_INITIAL_INITIAL_CONDITIONS_GSL_H
#define ZIVERER_MODEL_INITIAL_INITIAL_CONDITIONS_GSL_H

#include "model/initial/initial_conditions.h"

#include <gsl/gsl_vector.h>

ZIVERER_EXTERN_C_BEGIN

/* Parameters of the spherical-orbit root function. */
typedef struct tagSphericalOrbitRootParams {
    REAL8 values[12];       /* Cartesian point (x, p, S1, S2); entries 0, 4, 5 are the unknowns */
    DynamicsParams *params;
    REAL8 omega;            /* target orbital frequency M omega */
} SphericalOrbitRootParams;

/* GSL multiroot function: for x = (r, p_y, p_z) at position (r, 0, 0), momentum (0, p_y, p_z),
 * f = (dH/dr, dH/dp_theta, dH/dp_phi - omega). 0, or -1 when a derivative failed. */
int VAREFindSphericalOrbit(const gsl_vector *x, void *params, gsl_vector *f);

ZIVERER_EXTERN_C_END

#endif
