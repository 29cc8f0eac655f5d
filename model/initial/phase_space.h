/* phase_space.h - phase-space derivatives of the Hamiltonian at a general 12-entry point
 * (position, momentum, two spins), the Cartesian-spherical conversions and the frame rotations the
 * initial conditions use. Part of the exported C interface, declared with C linkage; the chief
 * header ZUD_ODEZEVA.h includes it. */
#ifndef ZIVERER_MODEL_INITIAL_PHASE_SPACE_H
#define ZIVERER_MODEL_INITIAL_PHASE_SPACE_H

#include "core/records.h"

ZIVERER_EXTERN_C_BEGIN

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

/* The frame rotations, whose matrices are GSL matrices, are declared in
 * model/initial/phase_space_gsl.h (library and tests). */

/* Component k (0, 1, 2) of x cross y. */
REAL8 CalculateCrossProduct(const INT4 k, const REAL8 x[], const REAL8 y[]);
/* a <- a / |a|. Returns 0. */
INT4 NormalizeVector(REAL8 a[]);

ZIVERER_EXTERN_C_END

#endif
