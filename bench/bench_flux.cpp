// Time per energy-flux evaluation for a typical inspiral state: the exported (fast) path, which
// shares one non-Keplerian coefficient among the 35 modes and keeps the NQC coefficients of the
// last binary, against the plain evaluation (one non-Keplerian coefficient per mode, a fresh
// NQC table lookup of 158 splines per call). Both give the same bits.
#include <benchmark/benchmark.h>

#include <cmath>

#include "ZUD_ODEZEVA.h"
#include "bench_binary.h"
#include "model/waveform/factorized_modes.h"
#include "model/waveform/flux_internal.h"

namespace {

// A 30 + 10 solar-mass binary with spins 0.5 and -0.2 at r = 10 M, slightly eccentric.
constexpr double FLUX_STATE[4] = {10.0, 1.3, -0.002, 3.9};

struct Setup : BenchBinary {
    REAL8Vector &stateVec = values;
    double dvalues[4] = {-0.004, 0, 0, 0};

    Setup() : BenchBinary(30, 10, 0.5, -0.2, FLUX_STATE) { dvalues[1] = omega; }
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
