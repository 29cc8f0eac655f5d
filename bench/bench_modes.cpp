// Time per factorized mode and per set of all 35 modes (2 <= l <= 8, 1 <= m <= l) of one EOB
// state, as the energy flux evaluates them: through the exported function (which computes the
// non-Keplerian coefficient for every mode), with that coefficient computed once, or with the
// whole per-state part prepared once. The orbital frequency may be memoized per thread for the
// last state, so the benchmarks of the coefficient and of the sets of modes alternate between two
// states, as the dynamics moves from state to state between flux evaluations.
#include <benchmark/benchmark.h>

#include <cmath>

#include "ZUD_ODEZEVA.h"
#include "core/owners.h"
#include "model/waveform/factorized_modes.h"

namespace {

struct Setup {
    BinaryParams binary{};
    DynamicsParams params{};
    HamiltonianCoeffs hamCoeffs{};
    FactorizedWaveformCoeffs waveformCoeffs{};
    NewtonPrefixTable prefixes{};
    zv::REAL8VectorOwner sigmaStar{VARECreateREAL8Vector(3)};
    zv::REAL8VectorOwner sigmaKerr{VARECreateREAL8Vector(3)};
    zv::REAL8VectorOwner s1{VARECreateREAL8Vector(3)};
    zv::REAL8VectorOwner s2{VARECreateREAL8Vector(3)};
    double state[4] = {9., 0.7, -0.01, 3.6};
    REAL8Vector values{4, state};
    double v = 0., H = 0.;

    Setup()
    {
        const double m1 = 30., m2 = 12., chi1 = 0.6, chi2 = -0.2, M = m1 + m2;
        binary.eta = m1 * m2 / (M * M);
        binary.m1 = m1;
        binary.m2 = m2;
        for (int i = 0; i < 3; ++i)
            s1->data[i] = s2->data[i] = 0.;
        s1->data[2] = chi1 * m1 * m1;
        s2->data[2] = chi2 * m2 * m2;
        VARESimIMRSpinEOBCalculateSigmaStar(sigmaStar.get(), m1, m2, s1.get(), s2.get());
        VARESimIMRSpinEOBCalculateSigmaKerr(sigmaKerr.get(), m1, m2, s1.get(), s2.get());
        VARESimIMRCalculateSpinEOBHCoeffs(&hamCoeffs, binary.eta, sigmaKerr->data[2]);
        VARESimIMREOBCalcSpinFacWaveformCoefficients(&waveformCoeffs, m1, m2, binary.eta, 0.,
                                                     0.5 * (chi1 + chi2), 0.5 * (chi1 - chi2));
        VARESimIMREOBComputeNewtonMultipolePrefixes(&prefixes, m1, m2);
        binary.waveformCoeffs = &waveformCoeffs;
        binary.newtonPrefixes = &prefixes;
        params.binary = &binary;
        params.hamCoeffs = &hamCoeffs;
        params.sigmaStar = sigmaStar.get();
        params.sigmaKerr = sigmaKerr.get();
        params.a = sigmaKerr->data[2];
        params.spinsAligned = 1;
        params.tortoise = 1;
        params.spin1Vector = s1.get();
        params.spin2Vector = s2.get();

        double x[3] = {state[0], 0., 0.};
        double p[3] = {state[2], state[3] / state[0], 0.};
        REAL8Vector xv{3, x}, pv{3, p};
        H = VARESimIMRSpinEOBHamiltonian(binary.eta, &xv, &pv, sigmaKerr.get(), sigmaStar.get(),
                                         1, &hamCoeffs);
        v = MYcbrt(VARESimIMRSpinAlignedEOBCalcOmega(state, &params));
    }
};

void BM_Mode(benchmark::State &st)
{
    Setup s;
    const int l = static_cast<int>(st.range(0)), m = static_cast<int>(st.range(1));
    COMPLEX16 h;
    for (auto _ : st) {
        VARESimIMRSpinEOBGetSpinFactorizedWaveform(&h, &s.values, s.v, s.H, l, m, &s.params);
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_Mode)->Args({2, 2})->Args({8, 8});

void BM_ModePrecomputedNonKeplerCoeff(benchmark::State &st)
{
    Setup s;
    const int l = static_cast<int>(st.range(0)), m = static_cast<int>(st.range(1));
    const double cNK = VARESimIMRSpinAlignedEOBNonKeplerCoeff(s.state, &s.params);
    COMPLEX16 h;
    for (auto _ : st) {
        zv::spin_factorized_mode(&h, s.state, s.v, s.H, l, m, &s.params, cNK);
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_ModePrecomputedNonKeplerCoeff)->Args({2, 2})->Args({2, 1})->Args({8, 8});

void BM_NonKeplerCoeff(benchmark::State &st)
{
    Setup s;
    const double r0 = s.state[0];
    unsigned n = 0;
    for (auto _ : st) {
        s.state[0] = r0 + 1e-9 * (++n & 1u);
        benchmark::DoNotOptimize(VARESimIMRSpinAlignedEOBNonKeplerCoeff(s.state, &s.params));
    }
}
BENCHMARK(BM_NonKeplerCoeff);

void BM_All35Modes(benchmark::State &st)
{
    Setup s;
    COMPLEX16 h;
    const double r0 = s.state[0];
    unsigned n = 0;
    for (auto _ : st) {
        s.state[0] = r0 + 1e-9 * (++n & 1u);
        for (int l = 2; l <= 8; ++l)
            for (int m = 1; m <= l; ++m) {
                VARESimIMRSpinEOBGetSpinFactorizedWaveform(&h, &s.values, s.v, s.H, l, m, &s.params);
                benchmark::DoNotOptimize(h);
            }
    }
}
BENCHMARK(BM_All35Modes);

void BM_All35ModesOneNonKeplerCoeff(benchmark::State &st)
{
    Setup s;
    COMPLEX16 h;
    const double r0 = s.state[0];
    unsigned n = 0;
    for (auto _ : st) {
        s.state[0] = r0 + 1e-9 * (++n & 1u);
        const double cNK = VARESimIMRSpinAlignedEOBNonKeplerCoeff(s.state, &s.params);
        for (int l = 2; l <= 8; ++l)
            for (int m = 1; m <= l; ++m) {
                zv::spin_factorized_mode(&h, s.state, s.v, s.H, l, m, &s.params, cNK);
                benchmark::DoNotOptimize(h);
            }
    }
}
BENCHMARK(BM_All35ModesOneNonKeplerCoeff);

void BM_All35ModesPreparedState(benchmark::State &st)
{
    Setup s;
    COMPLEX16 h;
    const double r0 = s.state[0];
    unsigned n = 0;
    for (auto _ : st) {
        s.state[0] = r0 + 1e-9 * (++n & 1u);
        const double cNK = VARESimIMRSpinAlignedEOBNonKeplerCoeff(s.state, &s.params);
        zv::FactorizedModeState prepared;
        zv::prepare_factorized_modes(&prepared, s.state, s.v, s.H, &s.params, cNK);
        for (int l = 2; l <= 8; ++l)
            for (int m = 1; m <= l; ++m) {
                zv::factorized_mode(&h, &prepared, l, m);
                benchmark::DoNotOptimize(h);
            }
    }
}
BENCHMARK(BM_All35ModesPreparedState);

} // namespace
