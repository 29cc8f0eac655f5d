/* hamiltonian.h - the spin EOB Hamiltonian: its calibration coefficients, the spin combinations it
 * takes, the real Hamiltonian and the metric potentials Delta_t, Delta_r of the deformed Kerr
 * background. Part of the exported C interface, declared with C linkage; the chief header
 * ZUD_ODEZEVA.h includes it. */
#ifndef ZIVERER_MODEL_DYNAMICS_HAMILTONIAN_H
#define ZIVERER_MODEL_DYNAMICS_HAMILTONIAN_H

#include "core/records.h"

ZIVERER_EXTERN_C_BEGIN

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

ZIVERER_EXTERN_C_END

#endif
