// The coarse-rate (2,2) mode of the fast mode: exact at knots, interpolated in modulus and
// orbit-relative phase in between (see fast_coarse_mode.h).

#include "model/driver/fast_coarse_mode.h"

#include <cmath>
#include <new>
#include <vector>

#include <gsl/gsl_spline.h>

#include "core/messages.h"
#include "core/owners.h"
#include "model/dynamics/hamiltonian_gradient.h"
#include "model/waveform/factorized_modes.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;
// Orbital phase between two knots (rad): 32 knots per orbit.
constexpr double KNOT_PHASE = TWO_PI / 32.0;

// h22 c at the state (r, phi - phaseShift, p_r, p_phi), and its orbital frequency.
COMPLEX16 corrected_mode(REAL8 state[4], DynamicsParams *params, NqcCoeffs *nqc, REAL8 *omega)
{
    zv::AlignedHamiltonianGradient g;
    zv::aligned_hamiltonian_gradient(state, params, &g);
    *omega = g.dHdpphi;
    const REAL8 v = MYcbrt(g.dHdpphi);
    COMPLEX16 h = 0.0;
    COMPLEX16 c = 1.0;
    zv::FactorizedModeState s;
    if (zv::prepare_factorized_modes(&s, state, v, g.H, params, g.nonKeplerCoeff) != 0 ||
        zv::factorized_mode(&h, &s, 2, 2) != 0) {
        zv::report("Error(%d)", 1024);
        h = 0.0;
    }
    REAL8Vector stateVector = {4, state};
    if (VARESimIMREOBNonQCCorrection(&c, &stateVector, g.dHdpphi, nqc) != 0)
        zv::report("Error(%d)", 1024);
    return h * c;
}

void load(const zv::CoarseTrajectory &t, UINT4 j, REAL8 state[4])
{
    state[0] = t.r[j];
    state[1] = t.phi[j] - t.phaseShift;
    state[2] = t.pr[j];
    state[3] = t.pphi[j];
}

} // namespace

namespace zv {

INT4 fast_coarse_rate_mode(const CoarseTrajectory &t, DynamicsParams *params, NqcCoeffs *nqc,
                           REAL8 amp0, REAL8 *re, REAL8 *im, REAL8 *omega)
{
    const UINT4 N = t.N;
    // Knots: sample positions, modulus, orbit-relative phase (unwrapped).
    std::vector<double> knot, modulus, phase;
    try {
        knot.reserve(1024);
        modulus.reserve(1024);
        phase.reserve(1024);
        REAL8 state[4];
        UINT4 j = 0;
        for (;;) {
            load(t, j, state);
            REAL8 w = 0.0;
            const COMPLEX16 h = corrected_mode(state, params, nqc, &w);
            double psi = std::atan2(h.imag(), h.real()) + 2.0 * state[1];
            if (!phase.empty())
                psi -= TWO_PI * std::round((psi - phase.back()) / TWO_PI);
            knot.push_back((double)j);
            modulus.push_back(std::abs(h));
            phase.push_back(psi);
            if (j + 1 >= N)
                break;
            const double stride = std::floor(KNOT_PHASE / (w * t.dtM));
            const UINT4 step = stride >= 1.0 && stride < (double)N ? (UINT4)stride : 1u;
            j = (j + step < N - 1) ? j + step : N - 1;
        }
    } catch (const std::bad_alloc &) {
        zv::report("Error(%d)", 12);
        return -1;
    }

    size_t n = knot.size();
    if (n < 3 && N >= 3) {
        // Too few knots for a spline (a very short trajectory): every sample is one.
        try {
            knot.resize(N);
            modulus.resize(N);
            phase.resize(N);
        } catch (const std::bad_alloc &) {
            zv::report("Error(%d)", 12);
            return -1;
        }
        REAL8 state[4];
        for (UINT4 j = 0; j < N; ++j) {
            load(t, j, state);
            REAL8 w = 0.0;
            const COMPLEX16 h = corrected_mode(state, params, nqc, &w);
            double psi = std::atan2(h.imag(), h.real()) + 2.0 * state[1];
            if (j > 0)
                psi -= TWO_PI * std::round((psi - phase[j - 1]) / TWO_PI);
            knot[j] = (double)j;
            modulus[j] = std::abs(h);
            phase[j] = psi;
        }
        n = N;
    }
    GslSpline modulusSpline, phaseSpline;
    GslInterpAccel accel;
    if (n >= 3) {
        modulusSpline.reset(gsl_spline_alloc(gsl_interp_cspline, n));
        phaseSpline.reset(gsl_spline_alloc(gsl_interp_cspline, n));
        accel.reset(gsl_interp_accel_alloc());
        if (!modulusSpline || !phaseSpline || !accel) {
            zv::report("Error(%d)", 12);
            return -1;
        }
        gsl_spline_init(modulusSpline.get(), knot.data(), modulus.data(), n);
        gsl_spline_init(phaseSpline.get(), knot.data(), phase.data(), n);
    }
    for (UINT4 j = 0; j < N; ++j) {
        double A, psi;
        if (n >= 3) {
            A = gsl_spline_eval(modulusSpline.get(), (double)j, accel.get());
            psi = gsl_spline_eval(phaseSpline.get(), (double)j, accel.get());
        } else {
            A = modulus[j]; // fewer than three samples, each a knot
            psi = phase[j];
        }
        const double arg = psi - 2.0 * (t.phi[j] - t.phaseShift);
        re[j] = A * std::cos(arg) * amp0;
        im[j] = A * std::sin(arg) * amp0;
        if (omega) {
            REAL8 state[4];
            load(t, j, state);
            omega[j] = aligned_orbital_frequency(state, params);
        }
    }
    return 0;
}

} // namespace zv
