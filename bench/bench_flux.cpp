// Time per energy-flux evaluation for a typical inspiral state: the exported (fast) path, which
// shares one non-Keplerian coefficient among the 35 modes and keeps the NQC coefficients of the
// last binary, against the plain evaluation (one non-Keplerian coefficient per mode, a fresh
// NQC table lookup of 158 splines per call). Both give the same bits.
#include <benchmark/benchmark.h>

#include <cmath>

#include "ZUD_ODEZEVA.h"
#include "model/waveform/factorized_modes.h"
#include "model/waveform/flux_internal.h"

namespace {

// A 30 + 10 solar-mass binary with spins 0.5 and -0.2 at r = 10 M, slightly eccentric.
struct Setup {
    BinaryParams binary{};
    HamiltonianCoeffs hcoeffs{};
    FactorizedWaveformCoeffs wcoeffs{};
    NewtonPrefixTable prefixes{};
    DynamicsParams params{};
    REAL8Vector *sigmaStar = VARECreateREAL8Vector(3);
    REAL8Vector *sigmaKerr = VARECreateREAL8Vector(3);
    REAL8Vector *s1 = VARECreateREAL8Vector(3);
    REAL8Vector *s2 = VARECreateREAL8Vector(3);
    double state[4] = {10.0, 1.3, -0.002, 3.9};
    REAL8Vector stateVec{4, state};
    double omega = 0, H = 0;
    double dvalues[4] = {0, 0, 0, 0};

    Setup()
    {
        const double m1 = 30, m2 = 10, chi1 = 0.5, chi2 = -0.2;
        binary.eta = m1 * m2 / ((m1 + m2) * (m1 + m2));
        binary.m1 = m1;
        binary.m2 = m2;
        s1->data[0] = s1->data[1] = s2->data[0] = s2->data[1] = 0;
        s1->data[2] = chi1 * m1 * m1;
        s2->data[2] = chi2 * m2 * m2;
        VARESimIMRSpinEOBCalculateSigmaStar(sigmaStar, m1, m2, s1, s2);
        VARESimIMRSpinEOBCalculateSigmaKerr(sigmaKerr, m1, m2, s1, s2);
        const double a = sigmaKerr->data[2];
        VARESimIMRCalculateSpinEOBHCoeffs(&hcoeffs, binary.eta, std::fabs(a));
        VARESimIMREOBCalcSpinFacWaveformCoefficients(&wcoeffs, m1, m2, binary.eta, 0.0,
                                                     0.5 * (chi1 + chi2), 0.5 * (chi1 - chi2));
        VARESimIMREOBComputeNewtonMultipolePrefixes(&prefixes, m1, m2);
        binary.waveformCoeffs = &wcoeffs;
        binary.newtonPrefixes = &prefixes;
        params = DynamicsParams{&binary, &hcoeffs, sigmaStar, sigmaKerr, a, 1, 1, s1, s2};
        omega = VARESimIMRSpinAlignedEOBCalcOmega(state, &params);
        double x[3] = {state[0], 0, 0}, p[3] = {state[2], state[3] / state[0], 0};
        REAL8Vector xv{3, x}, pv{3, p};
        H = VARESimIMRSpinEOBHamiltonian(binary.eta, &xv, &pv, sigmaKerr, sigmaStar, 1, &hcoeffs);
        dvalues[0] = -0.004;
        dvalues[1] = omega;
    }
    ~Setup()
    {
        VAREDestroyREAL8Vector(sigmaStar);
        VAREDestroyREAL8Vector(sigmaKerr);
        VAREDestroyREAL8Vector(s1);
        VAREDestroyREAL8Vector(s2);
    }
};

void run(benchmark::State &bs, bool eccentric, zv::FluxEvaluation how)
{
    Setup s;
    for (auto _ : bs) {
        const double f = zv::spin_factorized_flux(&s.stateVec, eccentric ? s.state : nullptr,
                                                  eccentric ? s.dvalues : nullptr, s.omega,
                                                  &s.params, s.H, 8, how);
        benchmark::DoNotOptimize(f);
    }
}

void BM_FluxCircular_Fast(benchmark::State &bs) { run(bs, false, zv::FluxEvaluation::Shared); }
void BM_FluxCircular_Plain(benchmark::State &bs) { run(bs, false, zv::FluxEvaluation::Plain); }
void BM_FluxEccentric_Fast(benchmark::State &bs) { run(bs, true, zv::FluxEvaluation::Shared); }
void BM_FluxEccentric_Plain(benchmark::State &bs) { run(bs, true, zv::FluxEvaluation::Plain); }

void BM_NqcLookup(benchmark::State &bs)
{
    NqcCoeffs c;
    for (auto _ : bs) {
        VARESimIMRGetEOBCalibratedSpinNQC(&c, 2, 2, 0.1875, 0.21);
        benchmark::DoNotOptimize(c);
    }
}

void BM_EccentricCorrection(benchmark::State &bs)
{
    double re, im;
    for (auto _ : bs) {
        PNwaveformPRD544813rdotc_22mode(&re, &im, 8, 6, 0, -0.1, 0.25, 0, 0.2);
        benchmark::DoNotOptimize(re);
        benchmark::DoNotOptimize(im);
    }
}

// The parts of one fast flux call: the state's non-Keplerian coefficient, and the 35 modes.
void BM_NonKeplerCoeff(benchmark::State &bs)
{
    Setup s;
    for (auto _ : bs)
        benchmark::DoNotOptimize(VARESimIMRSpinAlignedEOBNonKeplerCoeff(s.state, &s.params));
}

void BM_ModeSum35(benchmark::State &bs)
{
    Setup s;
    const double v = MYcbrt(s.omega);
    const double c = VARESimIMRSpinAlignedEOBNonKeplerCoeff(s.state, &s.params);
    for (auto _ : bs) {
        double sum = 0;
        for (int l = 2; l <= 8; ++l)
            for (int m = 1; m <= l; ++m) {
                COMPLEX16 h;
                zv::spin_factorized_mode(&h, s.state, v, s.H, l, m, &s.params, c);
                sum += std::norm(h);
            }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_FluxCircular_Fast);
BENCHMARK(BM_FluxCircular_Plain);
BENCHMARK(BM_FluxEccentric_Fast);
BENCHMARK(BM_FluxEccentric_Plain);
BENCHMARK(BM_NqcLookup);
BENCHMARK(BM_EccentricCorrection);
BENCHMARK(BM_NonKeplerCoeff);
BENCHMARK(BM_ModeSum35);

} // namespace
