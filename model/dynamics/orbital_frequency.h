/* orbital_frequency.h - the orbital frequency of an aligned-spin EOB state and the non-Keplerian
 * coefficient, as numerical derivatives of the Hamiltonian. Part of the exported C interface,
 * declared with C linkage; the chief header ZUD_ODEZEVA.h includes it. */
#ifndef ZIVERER_MODEL_DYNAMICS_ORBITAL_FREQUENCY_H
#define ZIVERER_MODEL_DYNAMICS_ORBITAL_FREQUENCY_H

#include "core/records.h"

ZIVERER_EXTERN_C_BEGIN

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

ZIVERER_EXTERN_C_END

#endif
