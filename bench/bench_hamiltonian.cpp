// Time per evaluation of the spin EOB Hamiltonian, of the orbital frequency and of the
// non-Keplerian coefficient, for a typical inspiral state: eta ~ 0.108, a ~ 0.3, r = 20 M.
#include <benchmark/benchmark.h>

#include <cmath>

#include <gsl/gsl_deriv.h>

#include "ZUD_ODEZEVA.h"
#include "model/driver/binary_model.h"
#include "model/dynamics/hamiltonian_internal.h"

namespace {

// eta ~ 0.108 (30 + 4.2 solar masses), spins 0.39 and 0.1.
struct Inspiral {
    zv::BinaryModel model;
    BinaryParams &binary = *model.binary();
    HamiltonianCoeffs &coeffs = *model.hamiltonian_coeffs();
    DynamicsParams &params = *model.dynamics();
    const REAL8Vector *sigmaKerr = nullptr, *sigmaStar = nullptr;
    const double *sKData = nullptr, *sSData = nullptr, *s1Data = nullptr, *s2Data = nullptr;

    Inspiral()
    {
        model.init(30., 4.2, 0.39, 0.1);
        sigmaKerr = model.sigma_kerr();
        sigmaStar = model.sigma_star();
        sKData = sigmaKerr->data;
        sSData = sigmaStar->data;
        s1Data = model.S1();
        s2Data = model.S2();
    }
};

const double R = 20.;
const double PR = -1.0e-3;
const double PPHI = 4.65;

// Every call at a new position: the full evaluation.
void BM_Hamiltonian_NewPosition(benchmark::State &state)
{
    Inspiral in;
    double x[3] = {R, 0., 0.}, p[3] = {PR, PPHI / R, 0.};
    REAL8Vector xv{3, x}, pv{3, p};
    int k = 0;
    for (auto _ : state) {
        x[0] = R + 1e-6 * (k++ & 7);
        benchmark::DoNotOptimize(VARESimIMRSpinEOBHamiltonian(in.binary.eta, &xv, &pv, in.sigmaKerr,
                                                              in.sigmaStar, 1, &in.coeffs));
    }
}
BENCHMARK(BM_Hamiltonian_NewPosition);

// Same position, new momentum, as in the momentum derivatives.
void BM_Hamiltonian_NewMomentum(benchmark::State &state)
{
    Inspiral in;
    double x[3] = {R, 0., 0.}, p[3] = {PR, PPHI / R, 0.};
    REAL8Vector xv{3, x}, pv{3, p};
    int k = 0;
    for (auto _ : state) {
        p[1] = PPHI / R + 1e-6 * (k++ & 7);
        benchmark::DoNotOptimize(VARESimIMRSpinEOBHamiltonian(in.binary.eta, &xv, &pv, in.sigmaKerr,
                                                              in.sigmaStar, 1, &in.coeffs));
    }
}
BENCHMARK(BM_Hamiltonian_NewMomentum);

// The full evaluation without the position memo.
void BM_Hamiltonian_Uncached(benchmark::State &state)
{
    Inspiral in;
    const double x[3] = {R, 0., 0.}, p[3] = {PR, PPHI / R, 0.};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            zv::spin_eob_hamiltonian_uncached(in.binary.eta, x, p, in.sKData, in.sSData, 1, &in.coeffs));
}
BENCHMARK(BM_Hamiltonian_Uncached);

// A new state at every call: the full central-difference derivative.
void BM_CalcOmega_NewState(benchmark::State &state)
{
    Inspiral in;
    double values[4] = {R, 0., PR, PPHI};
    int k = 0;
    for (auto _ : state) {
        values[0] = R + 1e-6 * (k++ & 7);
        benchmark::DoNotOptimize(VARESimIMRSpinAlignedEOBCalcOmega(values, &in.params));
    }
}
BENCHMARK(BM_CalcOmega_NewState);

// The same state again, as the factorized modes of one flux evaluation ask for it.
void BM_CalcOmega_SameState(benchmark::State &state)
{
    Inspiral in;
    const double values[4] = {R, 0., PR, PPHI};
    for (auto _ : state)
        benchmark::DoNotOptimize(VARESimIMRSpinAlignedEOBCalcOmega(values, &in.params));
}
BENCHMARK(BM_CalcOmega_SameState);

void BM_CalcOmega_Uncached(benchmark::State &state)
{
    Inspiral in;
    const double values[4] = {R, 0., PR, PPHI};
    for (auto _ : state)
        benchmark::DoNotOptimize(zv::spin_aligned_omega_uncached(values, &in.params));
}
BENCHMARK(BM_CalcOmega_Uncached);

void BM_NonKeplerCoeff_NewState(benchmark::State &state)
{
    Inspiral in;
    double values[4] = {R, 0., PR, PPHI};
    int k = 0;
    for (auto _ : state) {
        values[0] = R + 1e-6 * (k++ & 7);
        benchmark::DoNotOptimize(VARESimIMRSpinAlignedEOBNonKeplerCoeff(values, &in.params));
    }
}
BENCHMARK(BM_NonKeplerCoeff_NewState);

// One flux evaluation's worth: the 35 modes l = 2..8, m = 1..l each ask for the coefficient.
void BM_NonKeplerCoeff_35Modes(benchmark::State &state)
{
    Inspiral in;
    double values[4] = {R, 0., PR, PPHI};
    int k = 0;
    for (auto _ : state) {
        values[0] = R + 1e-6 * (k++ & 7);
        for (int mode = 0; mode < 35; ++mode)
            benchmark::DoNotOptimize(VARESimIMRSpinAlignedEOBNonKeplerCoeff(values, &in.params));
    }
}
BENCHMARK(BM_NonKeplerCoeff_35Modes);

void BM_AlternativeOmega(benchmark::State &state)
{
    Inspiral in;
    const double values[4] = {R, 0., PR, PPHI};
    for (auto _ : state)
        benchmark::DoNotOptimize(XMYSimIMRSpinAlignedEOBCalcOmega(values, &in.params));
}
BENCHMARK(BM_AlternativeOmega);

// dH/dr of the aligned wrapper: a derivative in which the position changes at every call.
void BM_RadialDerivative(benchmark::State &state)
{
    Inspiral in;
    const double cart[6] = {R, 0., 0., PR, PPHI / R, 0.};
    NumDerivParams np{cart, &in.params, 0};
    gsl_function F{&GSLSpinAlignedHamiltonianWrapper, &np};
    for (auto _ : state) {
        double result = 0., err = 0.;
        gsl_deriv_central(&F, R, 1e-4, &result, &err);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_RadialDerivative);

// A first derivative of the general 12-entry wrapper (initial conditions).
void BM_GeneralFirstDerivative(benchmark::State &state)
{
    Inspiral in;
    const double values[12] = {R, 0., 0., PR, PPHI / R, 0., 0., 0., in.s1Data[2], 0., 0., in.s2Data[2]};
    for (auto _ : state)
        benchmark::DoNotOptimize(VARESpinHcapNumDerivWRTParam(4, values, &in.params));
}
BENCHMARK(BM_GeneralFirstDerivative);

} // namespace
