// The right-hand side of the aligned-spin equations of motion for the fast mode. C++ only.
#ifndef ZIVERER_MODEL_DYNAMICS_FAST_EQUATIONS_OF_MOTION_H
#define ZIVERER_MODEL_DYNAMICS_FAST_EQUATIONS_OF_MOTION_H

#include "ZUD_ODEZEVA.h"

namespace zv {

// The equations of VARESpinAlignedHcapDerivative (same signature, same model: Hamilton's
// equations of the spin EOB Hamiltonian with the radiation reaction of the eccentric flux), with
// the Hamiltonian's partial derivatives, the orbital frequency and the non-Keplerian coefficient
// in closed form and the flux through the moduli of its modes. Spins off the orbital axis are
// handed to VARESpinAlignedHcapDerivative.
int fast_spin_aligned_hcap_derivative(double t, const REAL8 values[], REAL8 dvalues[],
                                      void *funcParams);

// Right-hand sides with one of the two replacements alone, for measuring each: the closed-form
// gradient with the faithful flux, and the faithful central differences with the fast flux.
int gradient_only_hcap_derivative(double t, const REAL8 values[], REAL8 dvalues[],
                                  void *funcParams);
int flux_moduli_only_hcap_derivative(double t, const REAL8 values[], REAL8 dvalues[],
                                     void *funcParams);

// The right-hand side for the given choice of replacements (neither: the faithful one).
using HcapDerivative = int (*)(double, const REAL8[], REAL8[], void *);
HcapDerivative hcap_derivative_for(bool gradient, bool fluxModuli);

} // namespace zv

#endif
