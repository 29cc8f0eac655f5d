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
#include "core/owners.h"
#include "core/constants.h"

namespace zvtest {

struct IntegratorDeleter {
    void operator()(RungeKuttaIntegrator *i) const { VAREAdaptiveRungeKutta4Free(i); }
};
using IntegratorOwner = std::unique_ptr<RungeKuttaIntegrator, IntegratorDeleter>;

// One binary: masses in solar masses, dimensionless aligned spins.
struct InspiralBinary {
    double m1, m2, chi1, chi2;
    double M, eta, Msec;
    BinaryParams binary{};
    DynamicsParams params{};
    HamiltonianCoeffs hamCoeffs{};
    std::unique_ptr<FactorizedWaveformCoeffs> waveformCoeffs{new FactorizedWaveformCoeffs()};
    std::unique_ptr<NewtonPrefixTable> newtonPrefixes{new NewtonPrefixTable()};
    zv::REAL8VectorOwner sigmaStar{VARECreateREAL8Vector(3)};
    zv::REAL8VectorOwner sigmaKerr{VARECreateREAL8Vector(3)};
    zv::REAL8VectorOwner spin1{VARECreateREAL8Vector(3)};
    zv::REAL8VectorOwner spin2{VARECreateREAL8Vector(3)};
    double S1[3], S2[3];

    InspiralBinary(double m1_, double m2_, double chi1_ = 0.0, double chi2_ = 0.0)
        : m1(m1_), m2(m2_), chi1(chi1_), chi2(chi2_)
    {
        M = m1 + m2;
        eta = m1 * m2 / (M * M);
        Msec = zv::SOLAR_MASS_S * M;
        S1[0] = S1[1] = S2[0] = S2[1] = 0.0;
        S1[2] = m1 * m1 * chi1;
        S2[2] = m2 * m2 * chi2;
        binary.eta = eta;
        binary.m1 = m1;
        binary.m2 = m2;
        binary.waveformCoeffs = waveformCoeffs.get();
        binary.newtonPrefixes = newtonPrefixes.get();
        params.binary = &binary;
        params.hamCoeffs = &hamCoeffs;
        params.sigmaStar = sigmaStar.get();
        params.sigmaKerr = sigmaKerr.get();
        params.spinsAligned = 1;
        params.tortoise = 1;
        params.spin1Vector = spin1.get();
        params.spin2Vector = spin2.get();
        REAL8Vector s1v{3, S1}, s2v{3, S2};
        VARESimIMRSpinEOBCalculateSigmaStar(sigmaStar.get(), m1, m2, &s1v, &s2v);
        VARESimIMRSpinEOBCalculateSigmaKerr(sigmaKerr.get(), m1, m2, &s1v, &s2v);
        params.a = sigmaKerr->data[2];
        VARESimIMREOBCalcSpinFacWaveformCoefficients(waveformCoeffs.get(), m1, m2, eta, 0.0,
                                                     0.5 * (chi1 + chi2), 0.5 * (chi1 - chi2));
        VARESimIMREOBComputeNewtonMultipolePrefixes(newtonPrefixes.get(), m1, m2);
        VARESimIMRCalculateSpinEOBHCoeffs(&hamCoeffs, eta, params.a);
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
        VARESimIMRCalculateSpinEOBHCoeffs(&hamCoeffs, eta, params.a);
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
