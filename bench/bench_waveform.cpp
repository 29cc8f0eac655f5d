// Time per complete waveform (set-up, inspiral, fine stretch, merger, ringdown, assembly).
#include <benchmark/benchmark.h>

#include "ZUD_ODEZEVA.h"
#include "core/constants.h"

namespace {

// Masses arrive in solar masses and are converted to kg for the call; fMin is in Hz.
void run_waveform(benchmark::State &state, double m1, double m2, double fMin, double e0)
{
    for (auto _ : state) {
        REAL8TimeSeries *hp = nullptr, *hc = nullptr;
        const INT4 status = VARESimZIVERER(&hp, &hc, 0.0, 1.0 / 4096, m1 * zv::SOLAR_MASS_KG,
                                           m2 * zv::SOLAR_MASS_KG, fMin, e0, 100 * zv::MEGAPARSEC_M,
                                           0.0, 0.0, 0.0, "None");
        // SkipWithError only marks the run as failed; the break is what keeps hp from being
        // dereferenced below.
        if (status != 0) {
            state.SkipWithError("waveform request failed");
            break;
        }
        state.counters["samples"] = hp->data->length;
        benchmark::DoNotOptimize(hp->data->data[0]);
        // The caller owns both series. Freeing them inside the loop avoids a leak per iteration,
        // and its cost counts in the time.
        VAREDestroyREAL8TimeSeries(hp);
        VAREDestroyREAL8TimeSeries(hc);
    }
}

// The program's default binary: 10 + 1.4 solar masses from 40 Hz, circular, 4096 Hz.
void BM_WaveformDefault(benchmark::State &state) { run_waveform(state, 10.0, 1.4, 40.0, 0.0); }
void BM_WaveformEccentric10p10From20Hz(benchmark::State &state)
{
    run_waveform(state, 10.0, 10.0, 20.0, 0.1);
}
void BM_Waveform30p30From20Hz(benchmark::State &state)
{
    run_waveform(state, 30.0, 30.0, 20.0, 0.0);
}

} // namespace

// The fixed count replaces the library's own choice of iterations, so the reported time is the
// mean of three waveforms.
BENCHMARK(BM_WaveformDefault)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WaveformEccentric10p10From20Hz)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Waveform30p30From20Hz)->Unit(benchmark::kMillisecond)->Iterations(3);
