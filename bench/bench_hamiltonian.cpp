// Time per evaluation of the spin EOB Hamiltonian, of the orbital frequency and of the
// non-Keplerian coefficient, for a typical inspiral state: eta ~ 0.108, a ~ 0.3, r = 20 M.
#include <benchmark/benchmark.h>

#include <cmath>

#include <gsl/gsl_deriv.h>

#include "ZUD_ODEZEVA.h"
#include "model/dynamics/hamiltonian_internal.h"

namespace {

struct Inspiral {
    BinaryParams binary{};
    HamiltonianCoeffs coeffs{};
    DynamicsParams params{};
    double sKData[3], sSData[3], s1Data[3], s2Data[3];
    REAL8Vector sigmaKerr{3, sKData}, sigmaStar{3, sSData}, s1{3, s1Data}, s2{3, s2Data};

    Inspiral()
    {
        const double m1 = 30., m2 = 4.2, chi1 = 0.39, chi2 = 0.1;
        binary.m1 = m1;
        binary.m2 = m2;
        binary.eta = m1 * m2 / ((m1 + m2) * (m1 + m2));
        s1Data[0] = s1Data[1] = 0.;
        s1Data[2] = chi1 * m1 * m1;
        s2Data[0] = s2Data[1] = 0.;
        s2Data[2] = chi2 * m2 * m2;
        VARESimIMRSpinEOBCalculateSigmaStar(&sigmaStar, m1, m2, &s1, &s2);
        VARESimIMRSpinEOBCalculateSigmaKerr(&sigmaKerr, m1, m2, &s1, &s2);
        VARESimIMRCalculateSpinEOBHCoeffs(&coeffs, binary.eta, sKData[2]);
        params.binary = &binary;
        params.hamCoeffs = &coeffs;
        params.sigmaStar = &sigmaStar;
        params.sigmaKerr = &sigmaKerr;
        params.a = sKData[2];
        params.spinsAligned = 1;
        params.tortoise = 1;
        params.spin1Vector = &s1;
        params.spin2Vector = &s2;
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
        benchmark::DoNotOptimize(
            VARESimIMRSpinEOBHamiltonian(in.binary.eta, &xv, &pv, &in.sigmaKerr, &in.sigmaStar, 1, &in.coeffs));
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
        benchmark::DoNotOptimize(
            VARESimIMRSpinEOBHamiltonian(in.binary.eta, &xv, &pv, &in.sigmaKerr, &in.sigmaStar, 1, &in.coeffs));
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
