// Starting point of the inspiral: the spherical orbit of the spin EOB Hamiltonian whose orbital
// frequency is the requested one, the small radial momentum of the adiabatic inspiral driven by
// the circular energy flux, and the eccentric start, which moves the binary inwards by
// 1/(1 + e0) at the circular orbit's angular momentum.

#include "model/initial/initial_conditions.h"
#include "model/initial/initial_conditions_gsl.h"
#include "model/initial/phase_space_gsl.h"
#include "core/cmath_helpers.h"
#include "core/records.h"
#include "model/dynamics/hamiltonian.h"
#include "model/initial/phase_space.h"
#include "model/waveform/factorized_coeffs.h"
#include "model/waveform/flux.h"
#include "core/messages.h"

#include <cmath>
#include <cstdio>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_math.h>
#include <gsl/gsl_multiroots.h>

#include "core/constants.h"
#include "core/owners.h"
#include "model/dynamics/tortoise.h"

namespace {

// Highest l of the circular flux that fixes the initial radial momentum.
const INT4 lMax = 8;

// Above this cosine of the inclination the orbital plane is taken as the x-y plane.
const REAL8 ALIGNED_COS_INC = 0.9999;
const REAL8 ROOT_TOLERANCE = 1.0e-10;
const int MAX_ITERATIONS = 100;
// Trial radial momentum at which dH/dp_r is taken as a finite ratio.
const REAL8 TRIAL_PR = 0.001;

REAL8 dot3(const REAL8 *u, const REAL8 *v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

void cross3(REAL8 *out, const REAL8 *u, const REAL8 *v)
{
    for (int k = 0; k < 3; ++k)
        out[k] = CalculateCrossProduct(k, u, v);
}

// The seven 3-vectors a frame change acts on.
struct FrameVectors {
    REAL8 *rHat, *vHat, *LNHat, *S1, *S2;
};

void rotate_all(gsl_matrix *R, const FrameVectors &f, REAL8 *x, REAL8 *p)
{
    ApplyRotationMatrix(R, f.rHat);
    ApplyRotationMatrix(R, f.vHat);
    ApplyRotationMatrix(R, f.LNHat);
    ApplyRotationMatrix(R, f.S1);
    ApplyRotationMatrix(R, f.S2);
    if (x)
        ApplyRotationMatrix(R, x);
    if (p)
        ApplyRotationMatrix(R, p);
}

// A change of frame and its inverse, onto the frame whose x, y and z axes are rHat, vHat, LNHat.
struct FrameRotation {
    zv::GslMatrix rotation{gsl_matrix_alloc(3, 3)};
    zv::GslMatrix inverse{gsl_matrix_alloc(3, 3)};

    // False when the matrices could not be allocated.
    bool set(REAL8 *rHat, REAL8 *vHat, REAL8 *LNHat)
    {
        if (!rotation || !inverse)
            return false;
        CalculateRotationMatrix(rotation.get(), inverse.get(), rHat, vHat, LNHat);
        return true;
    }
};

// The orbital plane of the inclination inc: LNHat the orbital axis, rHat the direction of the
// separation (the x axis when the plane is nearly the x-y plane) and vHat that of the velocity.
void orbital_plane_frame(REAL8 inc, REAL8 rHat[3], REAL8 vHat[3], REAL8 LNHat[3])
{
    LNHat[0] = std::sin(inc);
    LNHat[1] = 0.0;
    LNHat[2] = std::cos(inc);
    if (LNHat[2] > ALIGNED_COS_INC) {
        rHat[0] = 1.0;
        rHat[1] = 0.0;
        rHat[2] = 0.0;
    } else {
        const REAL8 theta1 = std::atan(-LNHat[2] / LNHat[0]);
        rHat[0] = std::sin(theta1);
        rHat[1] = 0.0;
        rHat[2] = std::cos(theta1);
    }
    cross3(vHat, LNHat, rHat);
    NormalizeVector(vHat);
}

// The spherical orbit of frequency rootParams->omega, by the hybrid solver with internal scaling
// from the start in rootParams->values: position (r, 0, 0) and momentum (0, p_y, p_z). 0, or -1
// (with a message when GSL's iteration fails).
int spherical_orbit(SphericalOrbitRootParams *rootParams, REAL8 x[3], REAL8 p[3])
{
    zv::GslMultirootFsolver solver(gsl_multiroot_fsolver_alloc(gsl_multiroot_fsolver_hybrids, 3));
    zv::GslVector start(gsl_vector_calloc(3));
    if (!solver || !start)
        return -1;
    gsl_vector_set(start.get(), 0, rootParams->values[0]);
    gsl_vector_set(start.get(), 1, rootParams->values[4]);
    gsl_vector_set(start.get(), 2, 0.0);

    gsl_multiroot_function rootFunction;
    rootFunction.f = &VAREFindSphericalOrbit;
    rootFunction.n = 3;
    rootFunction.params = rootParams;
    if (gsl_multiroot_fsolver_set(solver.get(), &rootFunction, start.get()) != GSL_SUCCESS) {
        zv::report("Error in GSL iteration function!\n");
        return -1;
    }

    int i = 0;
    int status;
    do {
        status = gsl_multiroot_fsolver_iterate(solver.get());
        if (status != GSL_SUCCESS) {
            zv::report("Error in GSL iteration function!\n");
            return -1;
        }
        status = gsl_multiroot_test_residual(solver.get()->f, ROOT_TOLERANCE);
        i++;
    } while (status == GSL_CONTINUE && i <= MAX_ITERATIONS);
    if (i > MAX_ITERATIONS && status != GSL_SUCCESS)
        return -1;

    const gsl_vector *root = gsl_multiroot_fsolver_root(solver.get());
    x[0] = gsl_vector_get(root, 0);
    x[1] = 0.0;
    x[2] = 0.0;
    p[0] = 0.0;
    p[1] = gsl_vector_get(root, 1);
    p[2] = gsl_vector_get(root, 2);
    return 0;
}

// Restores the bundle's tortoise flag on every way out.
struct TortoiseGuard {
    DynamicsParams *params;
    INT4 saved;
    ~TortoiseGuard() { params->tortoise = saved; }
};

} // namespace

extern "C" int VAREFindSphericalOrbit(const gsl_vector *x, void *params, gsl_vector *f)
{
    SphericalOrbitRootParams *rootParams = static_cast<SphericalOrbitRootParams *>(params);

    const REAL8 r = gsl_vector_get(x, 0);
    const REAL8 py = gsl_vector_get(x, 1);
    const REAL8 pz = gsl_vector_get(x, 2);
    rootParams->values[0] = r;
    rootParams->values[4] = py;
    rootParams->values[5] = pz;

    // Spherical momenta of the point on the x-axis.
    const REAL8 ptheta = -r * pz;
    const REAL8 pphi = r * py;

    const REAL8 dHdx = VARESpinHcapNumDerivWRTParam(0, rootParams->values, rootParams->params);
    if (VAREIsREAL8FailNaN(dHdx))
        return -1;
    const REAL8 dHdpy = VARESpinHcapNumDerivWRTParam(4, rootParams->values, rootParams->params);
    if (VAREIsREAL8FailNaN(dHdpy))
        return -1;
    const REAL8 dHdpz = VARESpinHcapNumDerivWRTParam(5, rootParams->values, rootParams->params);
    if (VAREIsREAL8FailNaN(dHdpz))
        return -1;

    // dH/dr, dH/dp_theta and dH/dp_phi - omega.
    gsl_vector_set(f, 0, dHdx - dHdpy * pphi / (r * r) + dHdpz * ptheta / (r * r));
    gsl_vector_set(f, 1, -dHdpz / r);
    gsl_vector_set(f, 2, dHdpy / r - rootParams->omega);
    return 0;
}

extern "C" int VARESimIMRSpinEOBInitialConditions(REAL8Vector *initConds, const REAL8 mass1,
                                                  const REAL8 mass2, const REAL8 fMin,
                                                  const REAL8 e0, const REAL8 inc,
                                                  const REAL8 spin1[], const REAL8 spin2[],
                                                  DynamicsParams *params)
{
    if (!initConds || initConds->length < 12 || !initConds->data || !spin1 || !spin2 ||
        !params || !params->binary || !params->hamCoeffs) {
        zv::report("VARE Error - : initial conditions need a 12-entry result, both "
                   "spins and the parameter bundle\n");
        return -1;
    }

    // 1. Spins and masses.
    REAL8 S1[3] = {spin1[0], spin1[1], spin1[2]};
    REAL8 S2[3] = {spin2[0], spin2[1], spin2[2]};
    const REAL8 mTotal = mass1 + mass2;
    // Nearly equal masses can round eta a unit in the last place above 1/4; the bound is meant.
    const REAL8 etaRounded = mass1 * mass2 / (mTotal * mTotal);
    const REAL8 eta = etaRounded > 0.25 ? 0.25 : etaRounded;

    // 5 (checked first). The target frequency must be a positive number for the root search
    // to start anywhere meaningful.
    const REAL8 omega = zv::SOLAR_MASS_S * mTotal * zv::PI * fMin;
    if (!(mass1 > 0.0) || !(mass2 > 0.0) || !std::isfinite(mTotal) || !(omega > 0.0) ||
        !std::isfinite(omega) || !std::isfinite(e0) || !(1.0 + e0 > 0.0) ||
        !std::isfinite(inc)) {
        zv::report("VARE Error - : no initial conditions for masses (%g, %g), frequency %g Hz, "
                   "eccentricity %g, inclination %g\n",
                   mass1, mass2, fMin, e0, inc);
        return -1;
    }

    // 2. The circular orbit is found with the ordinary radial momentum.
    TortoiseGuard guard{params, params->tortoise};
    const INT4 savedTortoise = params->tortoise;
    params->tortoise = 0;

    // 3. Orbital-plane frame from the inclination.
    REAL8 rHat[3], vHat[3], LNHat[3];
    orbital_plane_frame(inc, rHat, vHat, LNHat);
    const FrameVectors frame{rHat, vHat, LNHat, S1, S2};

    // 4. First rotation: the orbital plane onto the x-y plane.
    FrameRotation toPlane;
    if (!toPlane.set(rHat, vHat, LNHat))
        return -1;
    rotate_all(toPlane.rotation.get(), frame, nullptr, nullptr);

    // 5. Newtonian velocity of the target orbit.
    const REAL8 vStart = MYcbrt(omega);

    // 6. Root record at the Newtonian circular orbit.
    SphericalOrbitRootParams rootParams;
    for (int i = 0; i < 12; ++i)
        rootParams.values[i] = 0.0;
    rootParams.values[0] = 1.0 / (vStart * vStart);
    rootParams.values[4] = vStart;
    for (int i = 0; i < 3; ++i) {
        rootParams.values[6 + i] = S1[i];
        rootParams.values[9 + i] = S2[i];
    }
    rootParams.params = params;
    rootParams.omega = omega;

    // 7, 8. The spherical orbit by the hybrid solver with internal scaling.
    REAL8 x[3], p[3];
    if (spherical_orbit(&rootParams, x, p) != 0)
        return -1;

    // 9. Second frame, from the orbit itself.
    REAL8 rHat2[3] = {x[0], x[1], x[2]};
    REAL8 vHat2[3] = {p[0], p[1], p[2]};
    NormalizeVector(rHat2);
    NormalizeVector(vHat2);
    REAL8 LNHat2[3];
    cross3(LNHat2, rHat2, vHat2);
    NormalizeVector(LNHat2);
    FrameRotation toOrbit;
    if (!toOrbit.set(rHat2, vHat2, LNHat2))
        return -1;
    rotate_all(toOrbit.rotation.get(), frame, x, p);

    // 10. Spherical and Cartesian forms of the point.
    REAL8 qSph[3], pSph[3];
    CartesianToSpherical(qSph, pSph, x, p);
    REAL8 sphValues[12], cartValues[12];
    for (int i = 0; i < 3; ++i) {
        sphValues[i] = qSph[i];
        sphValues[3 + i] = pSph[i];
        sphValues[6 + i] = S1[i];
        sphValues[9 + i] = S2[i];
        cartValues[i] = x[i];
        cartValues[3 + i] = p[i];
        cartValues[6 + i] = S1[i];
        cartValues[9 + i] = S2[i];
    }

    // 11. dE/dr along the sequence of circular orbits.
    const REAL8 d2Hdr2 = VARECalculateSphHamiltonianDeriv2(0, 0, sphValues, params);
    const REAL8 d2HdrdL = VARECalculateSphHamiltonianDeriv2(0, 5, sphValues, params);
    const REAL8 dHdpphi = VARESpinHcapNumDerivWRTParam(4, cartValues, params) / qSph[0];
    const REAL8 dEdr = -dHdpphi * d2Hdr2 / d2HdrdL;

    // 12. Radial momentum of the adiabatic inspiral: rdot = -F / (dE/dr), p_r from dH/dp_r.
    REAL8 a = 0.0;
    if (d2Hdr2 != 0.0) {
        const REAL8 a1 = dot3(S1, LNHat);
        const REAL8 a2 = dot3(S2, LNHat);
        const REAL8 chiS = 0.5 * (a1 / (mass1 * mass1) + a2 / (mass2 * mass2));
        const REAL8 chiA = 0.5 * (a1 / (mass1 * mass1) - a2 / (mass2 * mass2));

        REAL8 sKerrData[3], sStarData[3];
        REAL8Vector sigmaKerr = {3, sKerrData};
        REAL8Vector sigmaStar = {3, sStarData};
        REAL8Vector s1Vec = {3, S1};
        REAL8Vector s2Vec = {3, S2};
        VARESimIMRSpinEOBCalculateSigmaKerr(&sigmaKerr, mass1, mass2, &s1Vec, &s2Vec);
        VARESimIMRSpinEOBCalculateSigmaStar(&sigmaStar, mass1, mass2, &s1Vec, &s2Vec);
        a = std::sqrt(dot3(sKerrData, sKerrData));

        if (VARESimIMREOBCalcSpinFacWaveformCoefficients(params->binary->waveformCoeffs, mass1,
                                                         mass2, eta, 0.0, chiS, chiA) != 0)
            return -1;
        if (VARESimIMRCalculateSpinEOBHCoeffs(params->hamCoeffs, eta, a) != 0)
            return -1;

        REAL8Vector xVec = {3, x};
        REAL8Vector pVec = {3, p};
        const REAL8 H = VARESimIMRSpinEOBHamiltonian(eta, &xVec, &pVec, &sigmaKerr, &sigmaStar,
                                                     params->tortoise, params->hamCoeffs);

        REAL8 stateData[4] = {qSph[0], 0.0, pSph[0], pSph[2]};
        REAL8Vector state = {4, stateData};
        const REAL8 flux = VAREInspiralSpinFactorizedFlux(&state, omega, params, H, lMax) / eta;

        const REAL8 rDot = -flux / dEdr;
        cartValues[3] = TRIAL_PR;
        const REAL8 dHdpr = VARESpinHcapNumDerivWRTParam(3, cartValues, params);
        pSph[0] = rDot / (dHdpr / TRIAL_PR);
    } else {
        pSph[0] = 0.0;
    }

    // 13. Back to Cartesian form and to the caller's frame.
    SphericalToCartesian(x, p, qSph, pSph);
    rotate_all(toOrbit.inverse.get(), frame, x, p);
    rotate_all(toPlane.inverse.get(), frame, x, p);

    // 14. Radial momentum conjugate to the tortoise radius.
    if (savedTortoise) {
        const REAL8 r = std::sqrt(dot3(x, x));
        const REAL8 tf = zv::tortoise_factor(params->hamCoeffs, r, eta, a);
        const REAL8 pn = dot3(x, p) / r;
        params->tortoise = savedTortoise;
        for (int i = 0; i < 3; ++i)
            p[i] = p[i] + (tf - 1.0) * x[i] * pn / r;
    }

    // 15. Eccentric start: inwards by 1/(1 + e0) at the same angular momentum.
    x[0] = x[0] / (1.0 + e0);
    p[1] = p[1] * (1.0 + e0);

    // 16. Result.
    for (int i = 0; i < 3; ++i) {
        initConds->data[i] = x[i];
        initConds->data[3 + i] = p[i];
        initConds->data[6 + i] = S1[i];
        initConds->data[9 + i] = S2[i];
    }
    return 0;
}
