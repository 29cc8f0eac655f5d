// The spin EOB Hamiltonian of an orbit in the plane perpendicular to aligned spins, with its
// partial derivatives in closed form: the chain rule carried through every intermediate of the
// Hamiltonian (forward-mode differentiation), instead of central differences. Same model as
// VARESimIMRSpinEOBHamiltonian; the numbers agree with it and with the central differences to
// rounding and truncation, not to the bit. Used by the fast mode only. C++ only; nothing here
// allocates or keeps state.
#ifndef ZIVERER_MODEL_DYNAMICS_HAMILTONIAN_GRADIENT_H
#define ZIVERER_MODEL_DYNAMICS_HAMILTONIAN_GRADIENT_H

#include "ZUD_ODEZEVA.h"

namespace zv {

// H_real / M at the aligned state (r, p_r, p_phi) and the partial derivatives of H_real / mu
// (the Hamiltonian per unit reduced mass, as Hamilton's equations of the state use it) with
// respect to r (at fixed p_r, p_phi), p_r and p_phi; tf is the tortoise factor
// sqrt(Delta_t Delta_r) / (r^2 + a^2) at r; nonKeplerCoeff is 1 / (omega_c^2 r^3), omega_c the
// orbital frequency d(H_real / mu)/dp_phi of the state at p_r = 0.
struct AlignedHamiltonianGradient {
    REAL8 H;
    REAL8 dHdr, dHdpr, dHdpphi;
    REAL8 tf;
    REAL8 nonKeplerCoeff;
};

// True when the bundle describes spins along the orbital axis (both spin combinations have zero
// x and y components) and every record the Hamiltonian reads is present: the closed forms
// below hold then.
bool aligned_gradient_applies(const DynamicsParams *params);

// The Hamiltonian and its gradient at values = (r, phi, p_r, p_phi); phi is not read.
// params must satisfy aligned_gradient_applies.
void aligned_hamiltonian_gradient(const REAL8 values[4], const DynamicsParams *params,
                                  AlignedHamiltonianGradient *out);

// The orbital frequency M omega = d(H_real / mu)/dp_phi of the state, and the non-Keplerian
// coefficient 1 / (omega_c^2 r^3) with omega_c that frequency at p_r = 0.
REAL8 aligned_orbital_frequency(const REAL8 values[4], const DynamicsParams *params);
// dr/dt = tf d(H_real / mu)/dp_r of the state (t in M).
REAL8 aligned_radial_rate(const REAL8 values[4], const DynamicsParams *params);
REAL8 aligned_non_kepler_coeff(const REAL8 values[4], const DynamicsParams *params);

// H_real / M of the state (the value alone).
REAL8 aligned_hamiltonian(const REAL8 values[4], const DynamicsParams *params);

} // namespace zv

#endif
