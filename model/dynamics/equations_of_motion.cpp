// Hamilton's equations of the spin EOB Hamiltonian for spins aligned with the orbital angular
// momentum, in the orbital plane, with the radiation-reaction force of the eccentric energy
// flux. The state is (r, phi, p_r, p_phi); p_r is conjugate to the tortoise radius when the
// bundle's tortoise flag is set, and the factor tf = sqrt(Delta_t Delta_r) / (a^2 + r^2) turns
// derivatives with respect to it into derivatives along the ordinary radius.

#include "ZUD_ODEZEVA.h"
#include "core/messages.h"
#include "model/dynamics/equations_of_motion.h"
#include "model/waveform/flux_internal.h"
#include "model/dynamics/hamiltonian_internal.h"
#include "model/dynamics/tortoise.h"
#include "core/parallel.h"

#include <cmath>
#include <cstdio>

#include <gsl/gsl_deriv.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_math.h>

namespace {

// Highest l of the modes summed in the flux.
const INT4 lMax = 8;

// dH/dx at the Cartesian point and the non-Keplerian coefficient of the state (which the flux
// needs), as a task for the calling thread's partner: the status of the derivative is kept for
// the caller to report.
struct PartnerTask {
    const REAL8 *cartValues;
    const REAL8 *values;
    DynamicsParams *params;
    REAL8 dHdx;
    int status;
    REAL8 nonKeplerCoeff;
};

void position_partial(PartnerTask *t)
{
    t->dHdx = 0.0;
    t->status = zv::aligned_hamiltonian_derivative(t->cartValues, t->params, 0,
                                                   zv::EOM_HAMILTONIAN_STEP, &t->dHdx);
}

void partner_task(void *p)
{
    PartnerTask *t = static_cast<PartnerTask *>(p);
    position_partial(t);
    // The coefficient's failure marker is reported by the flux's modes, on the caller's thread.
    t->nonKeplerCoeff = VARESimIMRSpinAlignedEOBNonKeplerCoeff(t->values, t->params);
}

} // namespace

namespace zv {

int spin_aligned_hcap_derivative(const REAL8 values[], REAL8 dvalues[], DynamicsParams *params,
                                 bool eccentricFlux, const NqcCoeffs *nqcCoeffs)
{
    if (!values || !dvalues || !params || !params->binary || !params->hamCoeffs ||
        !params->sigmaKerr || !params->sigmaKerr->data || !params->sigmaStar ||
        !params->sigmaStar->data) {
        zv::report("VARE Error - : VARESpinAlignedHcapDerivative: the state, its rates or "
                   "the model's parameters are missing\n");
        return GSL_EFAULT;
    }
    const REAL8 eta = params->binary->eta;
    const REAL8 a = params->sigmaKerr->data[2];

    const REAL8 r = values[0];
    const REAL8 pr = values[2];
    const REAL8 pphi = values[3];

    // Tortoise factor, applied whatever the flag says (it depends on r, eta and a only).
    const REAL8 tf = tortoise_factor(params->hamCoeffs, r, eta, a);

    // Cartesian point: position (r, 0, 0), momentum (p_r, p_phi / r, 0).
    REAL8 cartValues[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    cartValues[0] = r;
    cartValues[3] = pr;
    cartValues[4] = pphi / r;

    // Only dH/dx, dH/dp_x and dH/dp_y enter Hamilton's equations in the plane; the other three
    // partials of the point would be computed and discarded, so they are not taken. dH/dx, the
    // dearest (each of its evaluations moves the position), is needed last, after the flux, which
    // reads only the rates of r and phi: with a partner thread it is computed there meanwhile.
    PartnerTask shared{cartValues, values, params, 0.0, GSL_SUCCESS, 0.0};
    TaskPartner *partner = params->spinsAligned ? current_task_partner() : nullptr;
    if (partner && !partner->worthwhile())
        partner = nullptr;
    if (partner) {
        partner->post(partner_task, &shared);
    } else {
        position_partial(&shared);
        if (shared.status != GSL_SUCCESS)
            zv::report("VARE Error : Failure in GSL function\n");
        shared.status = GSL_SUCCESS; // reported
    }
    const REAL8 dHdpx = hamiltonian_partial(cartValues, params, 3);
    const REAL8 dHdpy = hamiltonian_partial(cartValues, params, 4);

    REAL8 xData[3] = {r, 0.0, 0.0};
    REAL8 pData[3] = {pr, pphi / r, 0.0};
    REAL8Vector xVec = {3, xData};
    REAL8Vector pVec = {3, pData};
    const REAL8 H = VARESimIMRSpinEOBHamiltonian(eta, &xVec, &pVec, params->sigmaKerr,
                                                 params->sigmaStar, params->tortoise,
                                                 params->hamCoeffs);

    const REAL8 omega = dHdpy / r;

    dvalues[0] = tf * dHdpx;
    dvalues[1] = omega;
    dvalues[2] = 0.0;
    dvalues[3] = 0.0;

    // The eccentric flux reads the position and velocity of the orbit from values and the
    // derivatives set so far.
    REAL8 stateData[4] = {values[0], values[1], values[2], values[3]};
    REAL8Vector state = {4, stateData};
    if (partner)
        partner->finish();
    if (shared.status != GSL_SUCCESS)
        zv::report("VARE Error : Failure in GSL function\n");
    const REAL8 flux = spin_factorized_flux(
        &state, eccentricFlux ? values : nullptr, eccentricFlux ? dvalues : nullptr, omega, params,
        H, lMax, FluxEvaluation::Shared, nqcCoeffs, partner ? &shared.nonKeplerCoeff : nullptr);
    const REAL8 fluxOverEta = flux / eta;

    const REAL8 dHdx = shared.dHdx;
    // -dH/dr at fixed p_r and p_phi, through the Cartesian partials.
    const REAL8 conservativePr = tf * (pphi * dHdpy / (r * r) - dHdx);

    dvalues[2] = conservativePr - (pr / pphi) * fluxOverEta / omega;
    dvalues[3] = -fluxOverEta / omega;
    return 0;
}

} // namespace zv

extern "C" int VARESpinAlignedHcapDerivative(double /*t*/, const REAL8 values[],
                                             REAL8 dvalues[], void *funcParams)
{
    return zv::spin_aligned_hcap_derivative(values, dvalues,
                                            static_cast<DynamicsParams *>(funcParams), true,
                                            nullptr);
}
