/* phase_space_gsl.h - the frame rotations of the phase-space point, on 3 x 3 GSL matrices.
 * Exported with C linkage like the rest of phase_space.cpp's interface, but declared here, where
 * the library and its tests see it, rather than in the installed interface, which names no GSL
 * type. */
#ifndef ZIVERER_MODEL_INITIAL_PHASE_SPACE_GSL_H
#define ZIVERER_MODEL_INITIAL_PHASE_SPACE_GSL_H

#include "model/initial/phase_space.h"

#include <gsl/gsl_matrix.h>

ZIVERER_EXTERN_C_BEGIN

/* Rotation taking the frame of the unit vectors r, v, L to the standard one, and its inverse
 * (the transpose). Both 3x3. Returns 0. */
INT4 CalculateRotationMatrix(gsl_matrix *rotMatrix, gsl_matrix *rotInverse, const REAL8 r[],
                             const REAL8 v[], const REAL8 L[]);
/* a <- rotMatrix a. Returns 0. */
INT4 ApplyRotationMatrix(const gsl_matrix *rotMatrix, REAL8 a[]);

ZIVERER_EXTERN_C_END

#endif
