// Time per evaluation of the fast mode's right-hand side and of its parts, for a slightly
// eccentric inspiral state of a 10 + 10 solar-mass binary at r = 14 M (the eccentric fast run's
// hot loop): the closed-form gradient of the Hamiltonian, the flux through the moduli of its
// modes, the eccentric correction in the orbit's frame, and the whole right-hand side, on the
// calling thread alone.
#include <benchmark/benchmark.h>

#include "ZUD_ODEZEVA.h"
#include "bench_binary.h"
#include "model/dynamics/fast_equations_of_motion.h"
#include "model/dynamics/hamiltonian_gradient.h"
#include "model/waveform/eccentric_correction.h"
#include "model/waveform/fast_flux.h"

namespace {

constexpr double STATE[4] = {14.0, 0.0, -0.004, 4.05};

struct Setup : BenchBinary {
    Setup() : BenchBinary(10, 10, 0.0, 0.0, STATE) {}
};

void BM_FastGradient(benchmark::State &bs)
{
    Setup s;
    zv::AlignedHamiltonianGradient g;
    int k = 0;
    for (auto _ : bs) {
        s.state[0] = STATE[0] + 1e-7 * (k++ & 7);
        zv::aligned_hamiltonian_gradient(s.state, &s.params, &g);
        benchmark::DoNotOptimize(g);
    }
}

void BM_FastFlux(benchmark::State &bs)
{
    Setup s;
    zv::AlignedHamiltonianGradient g;
    zv::aligned_hamiltonian_gradient(s.state, &s.params, &g);
    const double dvalues[2] = {g.tf * g.dHdpr, g.dHdpphi};
    for (auto _ : bs) {
        const double f = zv::fast_eccentric_flux(s.state, dvalues, dvalues[1], &s.params, g.H,
                                                 g.nonKeplerCoeff);
        benchmark::DoNotOptimize(f);
    }
}

void BM_EccentricCorrectionInOrbitFrame(benchmark::State &bs)
{
    for (auto _ : bs) {
        const COMPLEX16 h = zv::eccentric_mode_correction_in_orbit_frame(14.0, -0.004, 0.02, 0.25);
        benchmark::DoNotOptimize(h);
    }
}

void BM_FastRightHandSide(benchmark::State &bs)
{
    Setup s;
    double d[4];
    int k = 0;
    for (auto _ : bs) {
        s.state[0] = STATE[0] + 1e-7 * (k++ & 7);
        zv::fast_spin_aligned_hcap_derivative(0.0, s.state, d, &s.params);
        benchmark::DoNotOptimize(d);
    }
}

} // namespace

BENCHMARK(BM_FastGradient);
BENCHMARK(BM_FastFlux);
BENCHMARK(BM_EccentricCorrectionInOrbitFrame);
BENCHMARK(BM_FastRightHandSide);
