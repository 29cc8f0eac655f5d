// Orbital frequency of the aligned-spin dynamics, omega = dH/dp_phi, as a central-difference
// derivative of the Hamiltonian, and the non-Keplerian coefficient 1/(omega^2 r^3) of the
// circular state at the same r and p_phi.
//
// The aligned state (r, phi, p_r, p_phi) is seen by the Hamiltonian as the Cartesian point
// x = (r, 0, 0), p = (p_r, p_phi / r, 0); since p_y = p_phi / r, dH/dp_phi = (dH/dp_y) / r.

#include "ZUD_ODEZEVA.h"
#include "model/dynamics/hamiltonian_internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <gsl/gsl_deriv.h>
#include <gsl/gsl_errno.h>

namespace {

// Number of entries of the aligned wrapper's Cartesian point: x[3], p[3].
constexpr UINT4 ALIGNED_POINT_SIZE = 6;

// dH/d(entry varyParam) of the aligned Cartesian point cart at entry value cart[varyParam].
// Returns GSL's status; *result holds the derivative.
int aligned_derivative(const double cart[ALIGNED_POINT_SIZE], DynamicsParams *params, UINT4 varyParam,
                       double step, double *result)
{
    NumDerivParams numParams;
    numParams.values = cart;
    numParams.params = params;
    numParams.varyParam = varyParam;
    gsl_function F;
    F.function = &GSLSpinAlignedHamiltonianWrapper;
    F.params = &numParams;
    double absErr = 0.;
    *result = 0.;
    return gsl_deriv_central(&F, cart[varyParam], step, result, &absErr);
}

// The Cartesian point of an aligned state.
void aligned_cartesian_point(const REAL8 values[], double cart[ALIGNED_POINT_SIZE])
{
    for (UINT4 i = 0; i < ALIGNED_POINT_SIZE; ++i)
        cart[i] = 0.;
    cart[0] = values[0];
    cart[3] = values[2];
    cart[4] = values[3] / values[0];
}

} // namespace

extern "C" {

REAL8 GSLSpinAlignedHamiltonianWrapper(REAL8 x, void *params)
{
    const NumDerivParams *dParams = static_cast<const NumDerivParams *>(params);
    if (dParams->varyParam >= ALIGNED_POINT_SIZE) {
        std::fprintf(stderr, "VARE Error - : varied entry %u outside the 6-entry phase-space point\n",
                     (unsigned)dParams->varyParam);
        return std::numeric_limits<double>::quiet_NaN();
    }
    const DynamicsParams *eobParams = dParams->params;

    double tmpVec[ALIGNED_POINT_SIZE];
    std::memcpy(tmpVec, dParams->values, sizeof tmpVec);
    tmpVec[dParams->varyParam] = x;

    const double eta = eobParams->binary->eta;
    return zv::spin_eob_hamiltonian(eta, tmpVec, tmpVec + 3, eobParams->sigmaKerr->data,
                                    eobParams->sigmaStar->data, eobParams->tortoise,
                                    eobParams->hamCoeffs)
           / eta;
}

REAL8 VARESimIMRSpinAlignedEOBCalcOmega(const REAL8 values[], DynamicsParams *params)
{
    static const REAL8 STEP_SIZE = 1.0e-4;

    double cart[ALIGNED_POINT_SIZE];
    aligned_cartesian_point(values, cart);

    double dHdpy = 0.;
    if (aligned_derivative(cart, params, 4, STEP_SIZE, &dHdpy) != GSL_SUCCESS)
        std::fprintf(stderr, "VARE Error - : Failure in GSL function\n");

    return dHdpy / values[0];
}

REAL8 XMYSimIMRSpinAlignedEOBCalcOmega(const REAL8 values[], DynamicsParams *params)
{
    static const REAL8 STEP_SIZE = 1.0e-4;

    double cart[ALIGNED_POINT_SIZE];
    aligned_cartesian_point(values, cart);

    double dHdpy = 0.;
    if (aligned_derivative(cart, params, 4, STEP_SIZE, &dHdpy) != GSL_SUCCESS)
        std::fprintf(stderr, "VARE Error - : Failure in GSL function\n");
    double dHdpx = 0.;
    if (aligned_derivative(cart, params, 3, STEP_SIZE, &dHdpx) != GSL_SUCCESS)
        std::fprintf(stderr, "VARE Error - : Failure in GSL function\n");

    return dHdpy * (dHdpy / (dHdpx + dHdpy)) / values[0];
}

REAL8 VARESimIMRSpinAlignedEOBNonKeplerCoeff(const REAL8 values[], DynamicsParams *params)
{
    // The circular state at the same r and p_phi: no radial momentum.
    REAL8 circular[4];
    std::memcpy(circular, values, sizeof circular);
    circular[2] = 0.;

    const double omegaCirc = VARESimIMRSpinAlignedEOBCalcOmega(circular, params);
    if (VAREIsREAL8FailNaN(omegaCirc))
        std::fprintf(stderr, "Error(%d)", 1024);

    const double r = values[0];
    const double r3 = r * r * r;
    return 1. / (omegaCirc * omegaCirc * r3);
}

} // extern "C"
