// Hamilton's equations of the aligned-spin EOB dynamics for the fast mode: the conservative part
// from the closed-form gradient of the Hamiltonian, the radiation reaction from the fast flux.
//     dr/dt     = tf dH/dp_r,             dphi/dt = omega = dH/dp_phi,
//     dp_r/dt   = -tf dH/dr - (p_r / p_phi) F / (eta omega),
//     dp_phi/dt = -F / (eta omega),
// H the Hamiltonian per unit reduced mass, tf the tortoise factor, F the eccentric flux.

#include "model/dynamics/fast_equations_of_motion.h"

#include "model/dynamics/hamiltonian_gradient.h"
#include "model/waveform/fast_flux.h"

namespace zv {

int fast_spin_aligned_hcap_derivative(double t, const REAL8 values[], REAL8 dvalues[],
                                      void *funcParams)
{
    DynamicsParams *params = static_cast<DynamicsParams *>(funcParams);
    if (!values || !dvalues || !aligned_gradient_applies(params))
        return VARESpinAlignedHcapDerivative(t, values, dvalues, funcParams);

    const REAL8 eta = params->binary->eta;
    const REAL8 pr = values[2];
    const REAL8 pphi = values[3];
    AlignedHamiltonianGradient g;
    aligned_hamiltonian_gradient(values, params, &g);

    const REAL8 omega = g.dHdpphi;
    const REAL8 conservativePr = -g.tf * g.dHdr;
    dvalues[0] = g.tf * g.dHdpr;
    dvalues[1] = omega;
    dvalues[2] = conservativePr;
    dvalues[3] = 0.0;

    const REAL8 flux = fast_eccentric_flux(values, dvalues, omega, params, g.H, g.nonKeplerCoeff);
    const REAL8 fluxOverEta = flux / eta;
    dvalues[2] = conservativePr - (pr / pphi) * fluxOverEta / omega;
    dvalues[3] = -fluxOverEta / omega;
    return 0;
}

} // namespace zv
