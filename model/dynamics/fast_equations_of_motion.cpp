// Hamilton's equations of the aligned-spin EOB dynamics for the fast mode: the conservative part
// from the closed-form gradient of the Hamiltonian, the radiation reaction from the fast flux.
//     dr/dt     = tf dH/dp_r,             dphi/dt = omega = dH/dp_phi,
//     dp_r/dt   = -tf dH/dr - (p_r / p_phi) F / (eta omega),
//     dp_phi/dt = -F / (eta omega),
// H the Hamiltonian per unit reduced mass, tf the tortoise factor, F the eccentric flux.

#include "model/dynamics/fast_equations_of_motion.h"

#include <cmath>

#include "model/dynamics/hamiltonian_gradient.h"
#include "model/dynamics/hamiltonian_internal.h"
#include "model/waveform/fast_flux.h"
#include "model/waveform/flux_internal.h"

namespace {

// Builds the time derivatives of the state (r, phi, p_r, p_phi) in two passes: Hamilton's
// conservative rates go into dvalues first, then a flux that reads those rates supplies the
// dissipative terms. The two flags independently select how the Hamiltonian's partials and the
// flux are obtained, and both choices feed the same final assembly. The wrappers below fix the
// flags and hand null arrays, incomplete parameters or spins off the axis to
// VARESpinAlignedHcapDerivative, so params is dereferenced here without a check.
int hcap_derivative(const REAL8 values[], REAL8 dvalues[], DynamicsParams *params, bool gradient,
                    bool fluxModuli)
{
    const REAL8 eta = params->binary->eta;
    const REAL8 r = values[0];
    const REAL8 pr = values[2];
    const REAL8 pphi = values[3];
    // Both branches must fill H, its three partials, tf and nonKeplerCoeff, because the shared
    // code below reads them whichever branch ran.
    zv::AlignedHamiltonianGradient g;
    if (gradient) {
        zv::aligned_hamiltonian_gradient(values, params, &g);
    } else {
        // The faithful central differences in the Cartesian variables.
        const REAL8 cart[6] = {r, 0.0, 0.0, pr, pphi / r, 0.0};
        REAL8 dHdx = 0.0, dHdpx = 0.0, dHdpy = 0.0;
        // Indices 0, 3 and 4 select x, p_x and p_y of cart; by symmetry the aligned orbit needs no
        // other partials.
        zv::aligned_hamiltonian_derivative(cart, params, 0, 1.0e-4, &dHdx);
        zv::aligned_hamiltonian_derivative(cart, params, 3, 1.0e-4, &dHdpx);
        zv::aligned_hamiltonian_derivative(cart, params, 4, 1.0e-4, &dHdpy);
        const REAL8 a = params->sigmaKerr->data[2];
        const REAL8 DeltaT = VARESimIMRSpinEOBHamiltonianDeltaT(params->hamCoeffs, r, eta, a);
        const REAL8 DeltaR = VARESimIMRSpinEOBHamiltonianDeltaR(params->hamCoeffs, r, eta, a);
        g.tf = std::sqrt(DeltaT * DeltaR) / (a * a + r * r);
        // Chain rule at fixed p_phi: p_y = p_phi / r also changes with r. For r = 10 and p_phi =
        // 4, p_y is 0.4 and dp_y/dr is -0.04, the factor multiplying dHdpy.
        g.dHdr = dHdx - pphi * dHdpy / (r * r);
        g.dHdpr = dHdpx;
        g.dHdpphi = dHdpy / r;
        // H stays in units of the total mass, while the partials above are per reduced mass; the
        // gradient branch keeps the same convention.
        g.H =
            zv::spin_eob_hamiltonian(eta, cart, cart + 3, params->sigmaKerr->data,
                                     params->sigmaStar->data, params->tortoise, params->hamCoeffs);
        g.nonKeplerCoeff = VARESimIMRSpinAlignedEOBNonKeplerCoeff(values, params);
    }

    const REAL8 omega = g.dHdpphi;
    const REAL8 conservativePr = -g.tf * g.dHdr;
    dvalues[0] = g.tf * g.dHdpr;
    dvalues[1] = omega;
    dvalues[2] = conservativePr;
    // Zero until the flux is known: the flux call receives dvalues holding purely conservative
    // rates.
    dvalues[3] = 0.0;

    REAL8 flux;
    if (fluxModuli) {
        flux = zv::fast_eccentric_flux(values, dvalues, omega, params, g.H, g.nonKeplerCoeff);
    } else {
        REAL8 stateData[4] = {values[0], values[1], values[2], values[3]};
        REAL8Vector state = {4, stateData};
        flux = zv::spin_factorized_flux(&state, values, dvalues, omega, params, g.H, 8,
                                        zv::FluxEvaluation::Shared);
    }
    const REAL8 fluxOverEta = flux / eta;
    // The radial reaction is p_r / p_phi times the angular one, so omega and p_phi must be
    // nonzero. With flux / eta = 0.002, omega = 0.05, p_r = -0.01 and p_phi = 4, dp_phi/dt is
    // -0.04 and this term adds 0.0001.
    dvalues[2] = conservativePr - (pr / pphi) * fluxOverEta / omega;
    dvalues[3] = -fluxOverEta / omega;
    return 0;
}

} // namespace

namespace zv {

int fast_spin_aligned_hcap_derivative(double t, const REAL8 values[], REAL8 dvalues[],
                                      void *funcParams)
{
    DynamicsParams *params = static_cast<DynamicsParams *>(funcParams);
    if (!values || !dvalues || !aligned_gradient_applies(params))
        return VARESpinAlignedHcapDerivative(t, values, dvalues, funcParams);
    return hcap_derivative(values, dvalues, params, true, true);
}

int gradient_only_hcap_derivative(double t, const REAL8 values[], REAL8 dvalues[], void *funcParams)
{
    DynamicsParams *params = static_cast<DynamicsParams *>(funcParams);
    if (!values || !dvalues || !aligned_gradient_applies(params))
        return VARESpinAlignedHcapDerivative(t, values, dvalues, funcParams);
    return hcap_derivative(values, dvalues, params, true, false);
}

int flux_moduli_only_hcap_derivative(double t, const REAL8 values[], REAL8 dvalues[],
                                     void *funcParams)
{
    DynamicsParams *params = static_cast<DynamicsParams *>(funcParams);
    // The alignment test matters even with central differences, since the shared code reads only
    // the z component of sigmaKerr for the potentials.
    if (!values || !dvalues || !aligned_gradient_applies(params))
        return VARESpinAlignedHcapDerivative(t, values, dvalues, funcParams);
    return hcap_derivative(values, dvalues, params, false, true);
}

HcapDerivative hcap_derivative_for(bool gradient, bool fluxModuli)
{
    // The combined case must come first, or the single-flag tests would catch it.
    if (gradient && fluxModuli)
        return fast_spin_aligned_hcap_derivative;
    if (gradient)
        return gradient_only_hcap_derivative;
    if (fluxModuli)
        return flux_moduli_only_hcap_derivative;
    return VARESpinAlignedHcapDerivative;
}

} // namespace zv
