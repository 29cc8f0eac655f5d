// The spin EOB Hamiltonian on plain 3-arrays, for the model's own hot loops (numerical
// derivatives of the dynamics and of the initial conditions). Same numbers, to the bit, as the
// exported VARESimIMRSpinEOBHamiltonian, which is a thin layer over it. C++ only.
#ifndef ZIVERER_MODEL_DYNAMICS_HAMILTONIAN_INTERNAL_H
#define ZIVERER_MODEL_DYNAMICS_HAMILTONIAN_INTERNAL_H

#include "ZUD_ODEZEVA.h"

namespace zv {

// H_real / M at position x (units of M) and momentum p (units of mu); sigmaKerr, sigmaStar the
// spin combinations, coeffs filled for (eta, |sigmaKerr|). Allocates nothing.
//
// The position-dependent part (potentials, metric functions and their derivatives) is kept in a
// per-thread one-entry memo keyed on the exact bits of (eta, x, sigmaKerr, coeffs): successive
// calls that vary only the momentum, as the momentum derivatives do, reuse it. The memo holds
// the very numbers the same code would compute again, so results do not depend on it.
double spin_eob_hamiltonian(double eta, const double x[3], const double p[3],
                            const double sigmaKerr[3], const double sigmaStar[3], int tortoise,
                            const HamiltonianCoeffs *coeffs);

// The same without the memo (every call recomputes the position part). For tests and benchmarks.
double spin_eob_hamiltonian_uncached(double eta, const double x[3], const double p[3],
                                     const double sigmaKerr[3], const double sigmaStar[3],
                                     int tortoise, const HamiltonianCoeffs *coeffs);

// The orbital frequency of the aligned state (r, phi, p_r, p_phi) computed afresh, without the
// per-thread memo of VARESimIMRSpinAlignedEOBCalcOmega (which returns the same bits). For tests
// and benchmarks.
double spin_aligned_omega_uncached(const REAL8 values[], DynamicsParams *params);

// dH/d(cart[varyParam]) of the aligned Cartesian point cart = (x, p), by GSL's central difference
// of the given step on GSLSpinAlignedHamiltonianWrapper. Returns GSL's status; *result holds
// the derivative.
int aligned_hamiltonian_derivative(const double cart[6], DynamicsParams *params, UINT4 varyParam,
                                   double step, double *result);

} // namespace zv

#endif
