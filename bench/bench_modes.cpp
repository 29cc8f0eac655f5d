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
#include "bench_binary.h"
#include "model/waveform/factorized_modes.h"

namespace {

constexpr double MODE_STATE[4] = {9., 0.7, -0.01, 3.6};

struct Setup : BenchBinary {
    double v = MYcbrt(omega);

    Setup() : BenchBinary(30., 12., 0.6, -0.2, MODE_STATE) {}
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

// The 35 modes of a state per iteration, alternating between two states: state_part(s) is the
// work done once per state, mode(s, part, l, m, h) one mode.
template <typename StatePart, typename Mode>
void all_35_modes(benchmark::State &st, StatePart state_part, Mode mode)
{
    Setup s;
    COMPLEX16 h;
    const double r0 = s.state[0];
    unsigned n = 0;
    for (auto _ : st) {
        s.state[0] = r0 + 1e-9 * (++n & 1u);
        auto part = state_part(s);
        for (int l = 2; l <= 8; ++l)
            for (int m = 1; m <= l; ++m) {
                mode(s, part, l, m, &h);
                benchmark::DoNotOptimize(h);
            }
    }
}

void BM_All35Modes(benchmark::State &st)
{
    all_35_modes(
        st, [](Setup &) { return 0; },
        [](Setup &s, int, int l, int m, COMPLEX16 *h) {
            VARESimIMRSpinEOBGetSpinFactorizedWaveform(h, &s.values, s.v, s.H, l, m, &s.params);
        });
}
BENCHMARK(BM_All35Modes);

void BM_All35ModesOneNonKeplerCoeff(benchmark::State &st)
{
    all_35_modes(
        st, [](Setup &s) { return VARESimIMRSpinAlignedEOBNonKeplerCoeff(s.state, &s.params); },
        [](Setup &s, double cNK, int l, int m, COMPLEX16 *h) {
            zv::spin_factorized_mode(h, s.state, s.v, s.H, l, m, &s.params, cNK);
        });
}
BENCHMARK(BM_All35ModesOneNonKeplerCoeff);

void BM_All35ModesPreparedState(benchmark::State &st)
{
    all_35_modes(
        st,
        [](Setup &s) {
            const double cNK = VARESimIMRSpinAlignedEOBNonKeplerCoeff(s.state, &s.params);
            zv::FactorizedModeState prepared;
            zv::prepare_factorized_modes(&prepared, s.state, s.v, s.H, &s.params, cNK);
            return prepared;
        },
        [](Setup &, zv::FactorizedModeState &prepared, int l, int m, COMPLEX16 *h) {
            zv::factorized_mode(h, &prepared, l, m);
        });
}
BENCHMARK(BM_All35ModesPreparedState);

} // namespace
