// The full parameter bundle of one binary as the driver fills it before the dynamics (the
// Hamiltonian, waveform and Newtonian-prefix records included), the initial conditions, and a
// coarse or fine inspiral run, for the tests of the equations of motion, the initial
// conditions and the inspiral.
#ifndef ZIVERER_TESTS_MODEL_TEST_INSPIRAL_SETUP_H
#define ZIVERER_TESTS_MODEL_TEST_INSPIRAL_SETUP_H

#include <cmath>
#include <cstring>
#include <memory>

#include "ZUD_ODEZEVA.h"
#include "model/dynamics/integrator_gsl.h"
#include "core/owners.h"
#include "core/constants.h"
#include "eob_fixture.h"

namespace zvtest {

struct IntegratorDeleter {
    void operator()(RungeKuttaIntegrator *i) const { VAREAdaptiveRungeKutta4Free(i); }
};
using IntegratorOwner = std::unique_ptr<RungeKuttaIntegrator, IntegratorDeleter>;

// One binary: masses in solar masses, dimensionless aligned spins, with its records (EobBinary)
// under the names the inspiral tests use.
struct InspiralBinary : EobBinary {
    double m1, m2, chi1, chi2;
    double M, eta, Msec;
    HamiltonianCoeffs &hamCoeffs = coeffs;
    const double *S1 = model.S1(), *S2 = model.S2();

    InspiralBinary(double m1_, double m2_, double chi1_ = 0.0, double chi2_ = 0.0)
        : EobBinary(m1_, m2_, chi1_, chi2_), m1(m1_), m2(m2_), chi1(chi1_), chi2(chi2_),
          M(m1_ + m2_), eta(model.eta()), Msec(zv::SOLAR_MASS_S * M)
    {
    }
    InspiralBinary(const InspiralBinary &) = delete;
    InspiralBinary &operator=(const InspiralBinary &) = delete;

    // Initial conditions at gravitational-wave frequency fGW (Hz) as the driver asks for them:
    // 14 entries, inclination 0. Returns the status.
    int initial_conditions(double fGW, double e0, double out[14])
    {
        zv::REAL8VectorOwner ic(VARECreateREAL8Vector(14));
        std::memset(ic->data, 0, sizeof(double) * 14);
        const int status =
            VARESimIMRSpinEOBInitialConditions(ic.get(), m1, m2, fGW, e0, 0.0, S1, S2, &params);
        std::memcpy(out, ic->data, sizeof(double) * 14);
        return status;
    }

    // The aligned state from the Cartesian initial conditions, with the Hamiltonian
    // coefficients restored for (eta, a) afterwards, as the driver does.
    int start_state(double fMin, double e0, double state[4])
    {
        const double fMinEcc = fMin / std::pow(1.0 - e0 * e0, 1.5);
        double ic[14];
        const int status = initial_conditions(fMinEcc, e0, ic);
        state[0] = ic[0];
        state[1] = 0.0;
        state[2] = ic[3];
        state[3] = ic[0] * ic[4];
        model.set_aligned_hamiltonian_coeffs();
        return status;
    }
};

// One integration as the driver runs it (stop on the condition only, one retry), at output
// step deltaT seconds. Returns the trajectory (rows t, r, phi, p_r, p_phi) or null.
inline REAL8Array *run_inspiral(InspiralBinary &b, double state[4], double deltaT,
                                int (*stop)(double, const double *, double *, void *),
                                INT4 *length, INT4 *lastStatus = nullptr)
{
    IntegratorOwner rk(
        VAREAdaptiveRungeKutta4Init(4, VARESpinAlignedHcapDerivative, stop, 1e-10, 1e-9));
    rk->stopOnConditionOnly = 1;
    rk->retryLimit = 1;
    REAL8Array *out = nullptr;
    *length = VAREAdaptiveRungeKutta4(rk.get(), &b.params, state, 0.0, 20.0 / b.Msec,
                                      deltaT / b.Msec, &out);
    if (lastStatus)
        *lastStatus = rk->lastStatus;
    return out;
}

inline double row(const REAL8Array *a, UINT4 r, UINT4 j) { return a->data[r * a->dims->data[1] + j]; }

} // namespace zvtest

#endif
