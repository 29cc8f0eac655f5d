// Wall time of the coarse inspiral as the driver runs it (initial conditions, then the adaptive
// integration to the turn of the orbital frequency inside r = 6 M at the output step 1/4096 s),
// the fine stretch of the last 50 M, and a single right-hand side, with the number of
// right-hand-side evaluations per run as counters.
#include <benchmark/benchmark.h>

#include <cmath>

#include "tests/model/test_inspiral_setup.h"

namespace {

// Counts the evaluations of the equations of motion; the bundle is passed through unchanged.
struct Counted {
    DynamicsParams *params;
    long calls;
};

int counted_derivative(double t, const double y[], double dydt[], void *p)
{
    Counted *c = static_cast<Counted *>(p);
    ++c->calls;
    return VARESpinAlignedHcapDerivative(t, y, dydt, c->params);
}

int counted_coarse_stop(double t, const double y[], double dydt[], void *p)
{
    return XQEVEOBSpinAlignedStopCondition(t, y, dydt, static_cast<Counted *>(p)->params);
}

int counted_fine_stop(double t, const double y[], double dydt[], void *p)
{
    return VARESpinAlignedHiSRStopCondition(t, y, dydt, static_cast<Counted *>(p)->params);
}

const double DELTA_T = 1.0 / 4096.0;

// One coarse run (and optionally the fine one after it); returns the RHS evaluations.
long inspiral(double m1, double m2, double fMin, double e0, bool fine, long *fineCalls,
              INT4 *samples)
{
    zvtest::InspiralBinary b(m1, m2);
    double state[4];
    if (b.start_state(fMin, e0, state) != 0)
        return -1;
    Counted counted{&b.params, 0};
    zvtest::IntegratorOwner rk(VAREAdaptiveRungeKutta4Init(4, counted_derivative,
                                                           counted_coarse_stop, 1e-10, 1e-9));
    rk->stopOnConditionOnly = 1;
    rk->retryLimit = 1;
    REAL8Array *coarse = nullptr;
    const INT4 N = VAREAdaptiveRungeKutta4(rk.get(), &counted, state, 0.0, 20.0 / b.Msec,
                                           DELTA_T / b.Msec, &coarse);
    zv::REAL8ArrayOwner own(coarse);
    *samples = N;
    const long coarseCalls = counted.calls;
    if (fine && N > 0) {
        const int stepBack = (int)std::ceil(50.0 * b.Msec / DELTA_T);
        const double estimate = 50.0 * DELTA_T / b.Msec;
        double factor = 1.0;
        if (estimate > 1.0)
            factor = std::pow(2.0, std::ceil(MYlog2(estimate)));
        double fineState[4];
        for (int k = 0; k < 4; ++k)
            fineState[k] = zvtest::row(coarse, (UINT4)k + 1, (UINT4)(N - stepBack));
        rk->stopTest = counted_fine_stop;
        counted.calls = 0;
        REAL8Array *fineOut = nullptr;
        VAREAdaptiveRungeKutta4(rk.get(), &counted, fineState, 0.0, 20.0 / b.Msec,
                                DELTA_T / factor / b.Msec, &fineOut);
        VAREDestroyREAL8Array(fineOut);
        *fineCalls = counted.calls;
    }
    return coarseCalls;
}

void run(benchmark::State &st, double m1, double m2, double fMin, double e0, bool fine)
{
    long calls = 0, fineCalls = 0;
    INT4 samples = 0;
    for (auto _ : st)
        calls = inspiral(m1, m2, fMin, e0, fine, &fineCalls, &samples);
    st.counters["rhs_calls"] = (double)calls;
    st.counters["samples"] = (double)samples;
    if (fine)
        st.counters["fine_rhs_calls"] = (double)fineCalls;
}

void BM_CoarseInspiral_10_1p4_40Hz(benchmark::State &st) { run(st, 10.0, 1.4, 40.0, 0.0, false); }
void BM_CoarseInspiral_10_10_20Hz_e0p1(benchmark::State &st) { run(st, 10.0, 10.0, 20.0, 0.1, false); }
void BM_CoarseAndFine_10_1p4_40Hz(benchmark::State &st) { run(st, 10.0, 1.4, 40.0, 0.0, true); }

void BM_InitialConditions_10_1p4_40Hz(benchmark::State &st)
{
    zvtest::InspiralBinary b(10.0, 1.4);
    double state[4];
    for (auto _ : st) {
        b.start_state(40.0, 0.0, state);
        benchmark::DoNotOptimize(state[0]);
    }
}

void BM_RightHandSide(benchmark::State &st)
{
    zvtest::InspiralBinary b(10.0, 1.4);
    const double y[4] = {12.0, 1.0, -0.002, 3.9};
    double dy[4];
    for (auto _ : st) {
        VARESpinAlignedHcapDerivative(0.0, y, dy, &b.params);
        benchmark::DoNotOptimize(dy[3]);
    }
}

} // namespace

BENCHMARK(BM_CoarseInspiral_10_1p4_40Hz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoarseInspiral_10_10_20Hz_e0p1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoarseAndFine_10_1p4_40Hz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitialConditions_10_1p4_40Hz)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RightHandSide)->Unit(benchmark::kMicrosecond);
