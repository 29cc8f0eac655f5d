// Orbital frequency of the aligned-spin dynamics, omega = dH/dp_phi, as a central-difference
// derivative of the Hamiltonian, and the non-Keplerian coefficient 1/(omega^2 r^3) of the
// circular state at the same r and p_phi.
//
// The aligned state (r, phi, p_r, p_phi) is seen by the Hamiltonian as the Cartesian point
// x = (r, 0, 0), p = (p_r, p_phi / r, 0); since p_y = p_phi / r, dH/dp_phi = (dH/dp_y) / r.

#include "model/dynamics/orbital_frequency.h"
#include "core/cmath_helpers.h"
#include "core/records.h"
#include "model/dynamics/hamiltonian.h"
#include "core/bit_keyed_memo.h"
#include "core/central_difference.h"
#include "core/messages.h"
#include "model/dynamics/hamiltonian_internal.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include <gsl/gsl_errno.h>

namespace {

// Number of entries of the aligned wrapper's Cartesian point: x[3], p[3].
constexpr UINT4 ALIGNED_POINT_SIZE = 6;


// The Cartesian point of an aligned state.
void aligned_cartesian_point(const REAL8 values[], double cart[ALIGNED_POINT_SIZE])
{
    for (UINT4 i = 0; i < ALIGNED_POINT_SIZE; ++i)
        cart[i] = 0.;
    cart[0] = values[0];
    cart[3] = values[2];
    cart[4] = values[3] / values[0];
}

// The factorized modes ask for the non-Keplerian coefficient, hence for the frequency of the
// same circular state, once per mode: 35 times per flux evaluation. A per-thread one-entry memo
// keyed on the exact bits of everything the frequency depends on (r, p_r, p_phi, eta, the
// tortoise flag, both spin combinations and the eight Hamiltonian coefficients) returns the
// number the same computation gave the first time.
constexpr int OMEGA_KEY_WORDS = 3 + 1 + 1 + 3 + 3 + 8;
static_assert(sizeof(HamiltonianCoeffs) == 8 * sizeof(double), "coefficients are eight doubles");

using OmegaMemo = zv::BitKeyedMemo<OMEGA_KEY_WORDS, double>;
using zv::bits_at;

thread_local OmegaMemo omegaMemo;

void omega_key(const REAL8 values[], const DynamicsParams *params, uint64_t key[OMEGA_KEY_WORDS])
{
    std::memcpy(key + 0, values + 0, sizeof(double));
    std::memcpy(key + 1, values + 2, 2 * sizeof(double));
    std::memcpy(key + 3, &params->binary->eta, sizeof(double));
    key[4] = (uint64_t)(int64_t)params->tortoise;
    std::memcpy(key + 5, params->sigmaKerr->data, 3 * sizeof(double));
    std::memcpy(key + 8, params->sigmaStar->data, 3 * sizeof(double));
    std::memcpy(key + 11, params->hamCoeffs, 8 * sizeof(double));
}

// True when key holds the bits of these inputs, compared word by word against the inputs
// themselves (reading back a key assembled for the comparison would stall on every word).
bool omega_key_matches(const uint64_t key[OMEGA_KEY_WORDS], const REAL8 values[],
                       const DynamicsParams *params)
{
    const char *c = reinterpret_cast<const char *>(params->hamCoeffs);
    uint64_t diff = (key[0] ^ bits_at(values + 0)) | (key[1] ^ bits_at(values + 2)) |
                    (key[2] ^ bits_at(values + 3)) | (key[3] ^ bits_at(&params->binary->eta)) |
                    (key[4] ^ (uint64_t)(int64_t)params->tortoise);
    for (int i = 0; i < 3; ++i)
        diff |= (key[5 + i] ^ bits_at(params->sigmaKerr->data + i)) |
                (key[8 + i] ^ bits_at(params->sigmaStar->data + i));
    for (int i = 0; i < 8; ++i)
        diff |= key[11 + i] ^ bits_at(c + i * sizeof(double));
    return diff == 0;
}

// True when the state and every record the frequency reads are present; otherwise false after a
// message naming the function.
bool frequency_inputs_present(const REAL8 values[], const DynamicsParams *params,
                              const char *function)
{
    if (values && params && params->binary && params->hamCoeffs && params->sigmaKerr &&
        params->sigmaKerr->data && params->sigmaKerr->length >= 3 && params->sigmaStar &&
        params->sigmaStar->data && params->sigmaStar->length >= 3)
        return true;
    zv::report("VARE Error - : %s: the state or the model's parameters are missing\n", function);
    return false;
}

double orbital_frequency(const REAL8 values[], DynamicsParams *params)
{
    static const REAL8 STEP_SIZE = 1.0e-4;

    double cart[ALIGNED_POINT_SIZE];
    aligned_cartesian_point(values, cart);

    double dHdpy = 0.;
    if (zv::aligned_hamiltonian_derivative(cart, params, 4, STEP_SIZE, &dHdpy) != GSL_SUCCESS)
        zv::report("VARE Error - : Failure in GSL function\n");

    return dHdpy / values[0];
}

} // namespace

namespace zv {

// dH/d(entry varyParam) of the aligned Cartesian point cart at entry value cart[varyParam].
// Returns GSL's status; *result holds the derivative.
int aligned_hamiltonian_derivative(const double cart[6], DynamicsParams *params, UINT4 varyParam,
                                   double step, double *result)
{
    NumDerivParams numParams{cart, params, varyParam};
    return central_difference(&GSLSpinAlignedHamiltonianWrapper, &numParams, cart[varyParam], step,
                              result);
}

} // namespace zv

namespace zv {

double spin_aligned_omega_uncached(const REAL8 values[], DynamicsParams *params)
{
    return orbital_frequency(values, params);
}

} // namespace zv

extern "C" {

REAL8 GSLSpinAlignedHamiltonianWrapper(REAL8 x, void *params)
{
    const NumDerivParams *dParams = static_cast<const NumDerivParams *>(params);
    if (dParams->varyParam >= ALIGNED_POINT_SIZE) {
        zv::report("VARE Error - : varied entry %u outside the 6-entry phase-space point\n",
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
    if (!frequency_inputs_present(values, params, "VARESimIMRSpinAlignedEOBCalcOmega"))
        return zv_fail_marker();
    OmegaMemo *memo = zv::looked_up_once(&omegaMemo);
    if (!memo->valid || !omega_key_matches(memo->key, values, params)) {
        memo->value = orbital_frequency(values, params);
        omega_key(values, params, memo->key);
        memo->valid = true;
    }
    return memo->value;
}

REAL8 XMYSimIMRSpinAlignedEOBCalcOmega(const REAL8 values[], DynamicsParams *params)
{
    static const REAL8 STEP_SIZE = 1.0e-4;
    if (!frequency_inputs_present(values, params, "XMYSimIMRSpinAlignedEOBCalcOmega"))
        return zv_fail_marker();

    double cart[ALIGNED_POINT_SIZE];
    aligned_cartesian_point(values, cart);

    double dHdpy = 0.;
    if (zv::aligned_hamiltonian_derivative(cart, params, 4, STEP_SIZE, &dHdpy) != GSL_SUCCESS)
        zv::report("VARE Error - : Failure in GSL function\n");
    double dHdpx = 0.;
    if (zv::aligned_hamiltonian_derivative(cart, params, 3, STEP_SIZE, &dHdpx) != GSL_SUCCESS)
        zv::report("VARE Error - : Failure in GSL function\n");

    return dHdpy * (dHdpy / (dHdpx + dHdpy)) / values[0];
}

REAL8 VARESimIMRSpinAlignedEOBNonKeplerCoeff(const REAL8 values[], DynamicsParams *params)
{
    if (!frequency_inputs_present(values, params, "VARESimIMRSpinAlignedEOBNonKeplerCoeff"))
        return zv_fail_marker();
    // The circular state at the same r and p_phi: no radial momentum.
    REAL8 circular[4];
    std::memcpy(circular, values, sizeof circular);
    circular[2] = 0.;

    const double omegaCirc = VARESimIMRSpinAlignedEOBCalcOmega(circular, params);
    if (VAREIsREAL8FailNaN(omegaCirc))
        zv::report("Error(%d)", 1024);

    const double r = values[0];
    const double r3 = r * r * r;
    return 1. / (omegaCirc * omegaCirc * r3);
}

} // extern "C"
