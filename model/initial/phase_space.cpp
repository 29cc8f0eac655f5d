// Derivatives of the Hamiltonian on the full 12-entry phase-space point (position, momentum,
// spin of body 1, spin of body 2), in Cartesian and in spherical form, the conversions between
// the two forms for a point on the x-axis, and the frame rotations of the initial conditions.
//
// The general wrapper rebuilds the spin combinations and the Hamiltonian coefficients from the
// spins it is given, so derivatives with respect to the spin entries are derivatives of the
// whole model, coefficients included.

#include "model/initial/phase_space.h"
#include "model/initial/phase_space_gsl.h"
#include "core/records.h"
#include "model/dynamics/hamiltonian.h"
#include "model/dynamics/orbital_frequency.h"
#include "core/central_difference.h"
#include "core/messages.h"
#include "model/dynamics/hamiltonian_internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>

namespace {

// Entries of the general phase-space point: x[3], p[3], S1[3], S2[3].
constexpr int POINT_SIZE = 12;

bool valid_entry(long idx) { return idx >= 0 && idx < POINT_SIZE; }

// The checks before a derivative of the Hamiltonian at a 12-entry point, with their messages:
// the entry varied, then the point and the records the Hamiltonian reads.
bool derivative_inputs_valid(long idx, const REAL8 *point, const DynamicsParams *params)
{
    if (!valid_entry(idx)) {
        zv::report("VARE Error - : derivative index %d outside the 12-entry phase-space point\n",
                   (int)idx);
        return false;
    }
    if (!point || !params || !params->binary || !params->hamCoeffs) {
        zv::report("VARE Error - : derivative without its phase-space point or parameters\n");
        return false;
    }
    return true;
}

// True when every 3-array is present; otherwise false after a message naming the function.
bool all_three_arrays(std::initializer_list<const REAL8 *> arrays, const char *function)
{
    for (const REAL8 *array : arrays)
        if (!array) {
            zv::report("VARE Error - : %s: a 3-array is missing\n", function);
            return false;
        }
    return true;
}

bool is_3x3(const gsl_matrix *m) { return m && m->size1 == 3 && m->size2 == 3; }

} // namespace

extern "C" {

REAL8 GSLSpinHamiltonianWrapper(REAL8 x, void *params)
{
    const NumDerivParams *dParams = static_cast<const NumDerivParams *>(params);
    if (dParams->varyParam >= (UINT4)POINT_SIZE) {
        zv::report("VARE Error - : varied entry %u outside the 12-entry phase-space point\n",
                   (unsigned)dParams->varyParam);
        return std::numeric_limits<double>::quiet_NaN();
    }
    DynamicsParams *eobParams = dParams->params;
    const BinaryParams *binary = eobParams->binary;

    double tmpVec[POINT_SIZE];
    std::memcpy(tmpVec, dParams->values, sizeof tmpVec);
    tmpVec[dParams->varyParam] = x;

    // Spin combinations of the spins at this point, in local 3-vectors.
    double s1Data[3], s2Data[3], sigmaKerrData[3], sigmaStarData[3];
    std::memcpy(s1Data, tmpVec + 6, sizeof s1Data);
    std::memcpy(s2Data, tmpVec + 9, sizeof s2Data);
    REAL8Vector s1Vec{3, s1Data}, s2Vec{3, s2Data};
    REAL8Vector sigmaKerr{3, sigmaKerrData}, sigmaStar{3, sigmaStarData};
    VARESimIMRSpinEOBCalculateSigmaKerr(&sigmaKerr, binary->m1, binary->m2, &s1Vec, &s2Vec);
    VARESimIMRSpinEOBCalculateSigmaStar(&sigmaStar, binary->m1, binary->m2, &s1Vec, &s2Vec);

    // The coefficients depend on the Kerr parameter: refill the shared record for these spins.
    const double a = std::sqrt(sigmaKerrData[0] * sigmaKerrData[0] + sigmaKerrData[1] * sigmaKerrData[1]
                               + sigmaKerrData[2] * sigmaKerrData[2]);
    const double eta = binary->eta;
    VARESimIMRCalculateSpinEOBHCoeffs(eobParams->hamCoeffs, eta, a);

    return zv::spin_eob_hamiltonian(eta, tmpVec, tmpVec + 3, sigmaKerrData, sigmaStarData,
                                    eobParams->tortoise, eobParams->hamCoeffs)
           / eta;
}

REAL8 VARESpinHcapNumDerivWRTParam(const INT4 paramIdx, const REAL8 values[], DynamicsParams *params)
{
    static const REAL8 STEP_SIZE = 1.0e-3;

    if (!derivative_inputs_valid(paramIdx, values, params))
        return -1.0;

    NumDerivParams dParams{values, params, (UINT4)paramIdx};

    // Spins scale with the square of their body's mass, and so does their step.
    const double m1 = params->binary->m1, m2 = params->binary->m2;
    double h = STEP_SIZE;
    if (paramIdx >= 6 && paramIdx <= 8)
        h = STEP_SIZE * m1 * m1;
    else if (paramIdx >= 9)
        h = STEP_SIZE * m2 * m2;

    double result = 0.;
    if (zv::central_difference(&GSLSpinHamiltonianWrapper, &dParams, values[paramIdx], h,
                               &result) != GSL_SUCCESS) {
        zv::report("VARE Error - Failure in GSL function\n");
        return -1.0;
    }
    return result;
}

REAL8 GSLSpinHamiltonianDerivWrapper(REAL8 x, void *params)
{
    const SphDeriv2Params *dParams = static_cast<const SphDeriv2Params *>(params);
    if (!valid_entry(dParams->varyParam1)) {
        zv::report("VARE Error - : varied entry %d outside the 12-entry phase-space point\n",
                   (int)dParams->varyParam1);
        return -1.0;
    }

    double sphValues[POINT_SIZE];
    std::memcpy(sphValues, dParams->sphValues, sizeof sphValues);
    sphValues[dParams->varyParam1] = x;

    double cartValues[POINT_SIZE];
    SphericalToCartesian(cartValues, cartValues + 3, sphValues, sphValues + 3);
    std::memcpy(cartValues + 6, sphValues + 6, 6 * sizeof(double));

    const double r = sphValues[0];
    const double ptheta = sphValues[4];
    const double pphi = sphValues[5];

    // Chain rule from the Cartesian derivatives at the point (r, 0, 0), where
    // p_y = p_phi / r and p_z = -p_theta / r.
    switch (dParams->varyParam2) {
    case 0: {
        const double D0 = VARESpinHcapNumDerivWRTParam(0, cartValues, dParams->params);
        const double D4 = VARESpinHcapNumDerivWRTParam(4, cartValues, dParams->params);
        const double D5 = VARESpinHcapNumDerivWRTParam(5, cartValues, dParams->params);
        return D0 - D4 * pphi / (r * r) + D5 * ptheta / (r * r);
    }
    case 4: {
        const double D5 = VARESpinHcapNumDerivWRTParam(5, cartValues, dParams->params);
        return -D5 / r;
    }
    case 5: {
        const double D4 = VARESpinHcapNumDerivWRTParam(4, cartValues, dParams->params);
        return D4 / r;
    }
    default:
        zv::report("This option is not supported in the second derivative function!\n");
        return -1.0;
    }
}

REAL8 VARECalculateSphHamiltonianDeriv2(const INT4 idx1, const INT4 idx2, const REAL8 sphValues[],
                                        DynamicsParams *params)
{
    static const REAL8 STEP_SIZE = 1.0e-5;

    if (!derivative_inputs_valid(idx1, sphValues, params))
        return -1.0;

    SphDeriv2Params dParams{sphValues, params, idx1, idx2};
    double result = 0.;
    const int status = zv::central_difference(&GSLSpinHamiltonianDerivWrapper, &dParams,
                                              sphValues[idx1], STEP_SIZE, &result);
    if (status != GSL_SUCCESS) {
        zv::report("VARE Error %d - Failure in GSL function\n", status);
        return -1.0;
    }
    return result;
}

INT4 CartesianToSpherical(REAL8 qSph[], REAL8 pSph[], const REAL8 qCart[], const REAL8 pCart[])
{
    if (!all_three_arrays({qSph, pSph, qCart, pCart}, "CartesianToSpherical"))
        return -1;
    const double r = qCart[0];
    qSph[0] = r;
    qSph[1] = 1.5707963267948966;
    qSph[2] = 0.;
    // Read the momentum before writing: the two may share storage.
    const double px = pCart[0], py = pCart[1], pz = pCart[2];
    pSph[0] = px;
    pSph[1] = -r * pz;
    pSph[2] = r * py;
    return 0;
}

INT4 SphericalToCartesian(REAL8 qCart[], REAL8 pCart[], const REAL8 qSph[], const REAL8 pSph[])
{
    if (!all_three_arrays({qCart, pCart, qSph, pSph}, "SphericalToCartesian"))
        return -1;
    const double r = qSph[0];
    qCart[0] = r;
    qCart[1] = 0.;
    qCart[2] = 0.;
    const double pr = pSph[0], ptheta = pSph[1], pphi = pSph[2];
    pCart[0] = pr;
    pCart[1] = pphi / r;
    pCart[2] = -ptheta / r;
    return 0;
}

INT4 CalculateRotationMatrix(gsl_matrix *rotMatrix, gsl_matrix *rotInverse, const REAL8 r[],
                             const REAL8 v[], const REAL8 L[])
{
    if (!is_3x3(rotMatrix) || !is_3x3(rotInverse)) {
        zv::report("VARE Error - : rotation matrices must be 3 x 3\n");
        return -1;
    }
    if (!all_three_arrays({r, v, L}, "CalculateRotationMatrix"))
        return -1;

    double alpha, beta, gamma;
    if (L[2] > 0.9999) {
        alpha = beta = gamma = 0.;
    } else {
        alpha = std::atan2(L[0], -L[1]);
        beta = std::atan2(std::sqrt(L[0] * L[0] + L[1] * L[1]), L[2]);
        gamma = std::atan2(r[2], v[2]);
    }

    // Rounding residues of the trigonometric functions are cleaned to exact zeros.
    auto clean = [](double t) { return std::fabs(t) < 1.0e-16 ? 0. : t; };
    const double cosa = clean(std::cos(alpha)), sina = clean(std::sin(alpha));
    const double cosb = clean(std::cos(beta)), sinb = clean(std::sin(beta));
    const double cosg = clean(std::cos(gamma)), sing = clean(std::sin(gamma));

    const double R[3][3] = {
        {cosg * cosa - cosb * sina * sing, cosg * sina + cosb * cosa * sing, sing * sinb},
        {-sing * cosa - cosb * sina * cosg, -sing * sina + cosb * cosa * cosg, cosg * sinb},
        {sinb * sina, -sinb * cosa, cosb},
    };
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) {
            gsl_matrix_set(rotMatrix, i, j, R[i][j]);
            gsl_matrix_set(rotInverse, j, i, R[i][j]);
        }
    return 0;
}

INT4 ApplyRotationMatrix(const gsl_matrix *rotMatrix, REAL8 a[])
{
    if (!is_3x3(rotMatrix) || !a) {
        zv::report("VARE Error - : rotation needs a 3 x 3 matrix and a 3-array\n");
        return -1;
    }
    double b[3] = {0., 0., 0.};
    gsl_vector_view av = gsl_vector_view_array(a, 3);
    gsl_vector_view bv = gsl_vector_view_array(b, 3);
    gsl_blas_dgemv(CblasNoTrans, 1.0, rotMatrix, &av.vector, 0.0, &bv.vector);
    std::memcpy(a, b, sizeof b);
    return 0;
}

REAL8 CalculateCrossProduct(const INT4 k, const REAL8 x[], const REAL8 y[])
{
    if (k < 0 || k > 2) {
        zv::report("VARE Error - : cross-product component %d is not 0, 1 or 2\n", (int)k);
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (!all_three_arrays({x, y}, "CalculateCrossProduct"))
        return std::numeric_limits<double>::quiet_NaN();
    return x[(k + 1) % 3] * y[(k + 2) % 3] - x[(k + 2) % 3] * y[(k + 1) % 3];
}

INT4 NormalizeVector(REAL8 a[])
{
    if (!a) {
        zv::report("VARE Error - : NormalizeVector: no 3-array\n");
        return -1;
    }
    const double norm = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    a[0] /= norm;
    a[1] /= norm;
    a[2] /= norm;
    return 0;
}

} // extern "C"
