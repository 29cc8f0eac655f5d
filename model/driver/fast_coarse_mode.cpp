// The coarse-rate (2,2) mode of the fast mode: exact at knots, interpolated in modulus and
// orbit-relative phase in between (see fast_coarse_mode.h).

#include "model/driver/fast_coarse_mode.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include <gsl/gsl_spline.h>

#include "core/messages.h"
#include "core/constants.h"
#include "core/owners.h"
#include "core/parallel.h"
#include "core/progress.h"
#include "model/driver/binary_model.h"
#include "model/dynamics/hamiltonian_gradient.h"
#include "model/waveform/factorized_modes.h"
#include "model/waveform/full_mode22.h"

namespace {

using zv::TWO_PI;
// Samples that share one exact cosine and sine of the mode's phase, and the largest phase
// difference (rad) from it taken by the Taylor series.
constexpr UINT4 ROTATION_BLOCK = 16;
constexpr double ROTATION_TAYLOR_LIMIT = 1.0;
// Ratios of successive Taylor coefficients: 1 / ((2k)(2k + 1)) of the sine, 1 / ((2k - 1)(2k)) of
// the cosine.
constexpr double SIN_TAYLOR[9] = {0.,        1. / 6.,   1. / 20.,  1. / 42.,  1. / 72.,
                                  1. / 110., 1. / 156., 1. / 210., 1. / 272.};
constexpr double COS_TAYLOR[10] = {0.,        1. / 2.,   1. / 12.,  1. / 30.,  1. / 56.,
                                   1. / 90.,  1. / 132., 1. / 182., 1. / 240., 1. / 306.};

// h22 c + h22_ecc at the state s with its Hamiltonian gradient g.
COMPLEX16 corrected_mode(REAL8 s[4], const zv::AlignedHamiltonianGradient &g,
                         DynamicsParams *params, NqcCoeffs *nqc)
{
    const REAL8 omega = g.dHdpphi;
    const REAL8 v = MYcbrt(omega);
    COMPLEX16 h = 0.0;
    zv::FactorizedModeState m;
    if (zv::prepare_factorized_modes(&m, s, v, g.H, params, g.nonKeplerCoeff) != 0 ||
        zv::factorized_mode(&h, &m, 2, 2) != 0) {
        zv::report("Error(%d)", 1024);
        h = 0.0;
    }
    const zv::Mode22Point at{s, omega, s, g.tf * g.dHdpr, omega};
    COMPLEX16 full;
    if (zv::full_mode22(&full, h, at, nqc, params) != 0)
        zv::report("Error(%d)", 1024);
    return full;
}

// An array that grows by doubling (the library's own, so that no container code of the standard
// library is instantiated in it and exported). push returns false when memory runs out.
template <class T> struct GrowingArray {
    std::unique_ptr<T[]> data;
    size_t size = 0, capacity = 0;
    bool push(const T &value)
    {
        if (size == capacity) {
            const size_t grown = capacity == 0 ? 1024 : 2 * capacity;
            std::unique_ptr<T[]> bigger(new (std::nothrow) T[grown]);
            if (!bigger)
                return false;
            if (size > 0)
                std::memcpy(bigger.get(), data.get(), sizeof(T) * size);
            data = std::move(bigger);
            capacity = grown;
        }
        data[size++] = value;
        return true;
    }
    void clear() { size = 0; }
    T &operator[](size_t i) { return data[i]; }
};

// The knots' sample positions, KNOTS_PER_ORBIT per orbit (CIRCULAR_KNOTS_PER_ORBIT on a circular
// one; every sample where the orbit is faster), spaced by
// the trajectory's own phase advance per sample; every sample when that gives fewer than three.
// false when memory ran out.
bool place_knots(const zv::CoarseTrajectory &t, gsl_interp_accel *accel, GrowingArray<UINT4> *k)
{
    const UINT4 N = t.N;
    UINT4 j = 0;
    for (;;) {
        if (!k->push(j))
            return false;
        if (j + 1 >= N)
            break;
        const double advance = t.samples->value(1, j + 1, accel) - t.samples->value(1, j, accel);
        const double knotPhase = TWO_PI / (t.circular ? zv::CIRCULAR_KNOTS_PER_ORBIT
                                                      : zv::KNOTS_PER_ORBIT);
        const double stride = std::floor(knotPhase / advance);
        const UINT4 step = stride >= 1.0 && stride < (double)N ? (UINT4)stride : 1u;
        j = (j + step < N - 1) ? j + step : N - 1;
    }
    if (k->size < 3 && N > k->size) {
        k->clear();
        for (j = 0; j < N; ++j)
            if (!k->push(j))
                return false;
    }
    return true;
}

} // namespace

namespace zv {

INT4 fast_coarse_rate_mode(const CoarseTrajectory &t, DynamicsParams *params, NqcCoeffs *nqc,
                           REAL8 amp0, unsigned threads, REAL8 *re, REAL8 *im, REAL8 *omega)
{
    const UINT4 N = t.N;
    if (N == 0)
        return 0;
    GslInterpAccel accel(gsl_interp_accel_alloc());
    if (!accel) {
        zv::report("Error(%d)", 12);
        return -1;
    }
    // Knots: their positions, modulus and phase plus 2 phi (unwrapped).
    GrowingArray<UINT4> knots;
    if (!place_knots(t, accel.get(), &knots)) {
        zv::report("Error(%d)", 12);
        return -1;
    }
    const UINT4 n = (UINT4)knots.size;
    std::unique_ptr<double[]> position(new (std::nothrow) double[n]);
    std::unique_ptr<double[]> modulus(new (std::nothrow) double[n]);
    std::unique_ptr<double[]> phase(new (std::nothrow) double[n]);
    if (!position || !modulus || !phase) {
        zv::report("Error(%d)", 12);
        return -1;
    }
    std::atomic<bool> allocated{true};
    for_each_block(n, threads, [&](UINT4 begin, UINT4 end) {
        GslInterpAccel blockAccel(gsl_interp_accel_alloc());
        if (!blockAccel) {
            allocated = false;
            return;
        }
        for (UINT4 i = begin; i < end; ++i) {
            REAL8 s[4];
            zv::BinaryModel::state_at(*t.samples, knots[i], blockAccel.get(), s, t.phaseShift);
            zv::AlignedHamiltonianGradient g;
            zv::aligned_hamiltonian_gradient(s, params, &g);
            const COMPLEX16 h = corrected_mode(s, g, params, nqc);
            position[i] = (double)knots[i];
            modulus[i] = std::abs(h);
            phase[i] = std::atan2(h.imag(), h.real()) + 2.0 * s[1];
        }
    });
    if (!allocated) {
        zv::report("Error(%d)", 12);
        return -1;
    }
    for (UINT4 i = 1; i < n; ++i)
        phase[i] -= TWO_PI * std::round((phase[i] - phase[i - 1]) / TWO_PI);

    // Fewer than three samples: each is a knot, no spline.
    GslSpline modulusSpline, phaseSpline;
    if (n >= 3) {
        modulusSpline.reset(gsl_spline_alloc(gsl_interp_cspline, n));
        phaseSpline.reset(gsl_spline_alloc(gsl_interp_cspline, n));
        if (!modulusSpline || !phaseSpline) {
            zv::report("Error(%d)", 12);
            return -1;
        }
        gsl_spline_init(modulusSpline.get(), position.get(), modulus.get(), n);
        gsl_spline_init(phaseSpline.get(), position.get(), phase.get(), n);
    }
    // The mode's phase psi - 2 phi of sample j, and its modulus.
    const auto mode_at = [&](UINT4 j, gsl_interp_accel *knotAccel, double phi, double *A) {
        double psi;
        if (n >= 3) {
            *A = gsl_spline_eval(modulusSpline.get(), (double)j, knotAccel);
            psi = gsl_spline_eval(phaseSpline.get(), (double)j, knotAccel);
        } else {
            *A = modulus[j];
            psi = phase[j];
        }
        return psi - 2.0 * phi;
    };
    for_each_block(N, threads, [&](UINT4 begin, UINT4 end) {
        GslInterpAccel stateAccel(gsl_interp_accel_alloc());
        GslInterpAccel knotAccel(gsl_interp_accel_alloc());
        if (!stateAccel || !knotAccel) {
            allocated = false;
            return;
        }
        // cos and sin of the phase from those of the phase at the last sample whose index is a
        // multiple of ROTATION_BLOCK (the same reference for any split of the samples over the
        // threads) and the Taylor series of the small difference.
        UINT4 refIndex = 0;
        bool haveRef = false;
        double cRef = 1.0, sRef = 0.0, argRef = 0.0;
        for (UINT4 j = begin; j < end; ++j) {
            // Progress is seen only by the calling thread's observer (none on pool threads).
            note_samples_done(ProgressStage::Waveform, j, N);
            REAL8 s[4];
            double phi;
            if (omega) {
                BinaryModel::state_at(*t.samples, j, stateAccel.get(), s, t.phaseShift);
                phi = s[1];
                omega[j] = aligned_orbital_frequency(s, params);
            } else {
                phi = t.samples->value(1, j, stateAccel.get()) - t.phaseShift;
            }
            double A;
            const double arg = mode_at(j, knotAccel.get(), phi, &A);
            const UINT4 j0 = j - j % ROTATION_BLOCK;
            if (!haveRef || refIndex != j0) {
                double A0;
                argRef = j0 == j ? arg
                                 : mode_at(j0, knotAccel.get(),
                                           t.samples->value(1, j0, stateAccel.get()) -
                                               t.phaseShift,
                                           &A0);
                cRef = std::cos(argRef);
                sRef = std::sin(argRef);
                refIndex = j0;
                haveRef = true;
            }
            const double d = arg - argRef;
            double c, sn;
            if (std::fabs(d) <= ROTATION_TAYLOR_LIMIT) {
                const double d2 = d * d;
                // Taylor series to the 17th and 18th powers: truncation below 1e-17 for |d| <= 1.
                double sinD = 1., cosD = 1.;
                for (int k = 8; k >= 1; --k)
                    sinD = 1. - d2 * SIN_TAYLOR[k] * sinD;
                sinD *= d;
                for (int k = 9; k >= 1; --k)
                    cosD = 1. - d2 * COS_TAYLOR[k] * cosD;
                c = cRef * cosD - sRef * sinD;
                sn = sRef * cosD + cRef * sinD;
            } else {
                c = std::cos(arg);
                sn = std::sin(arg);
            }
            re[j] = A * c * amp0;
            im[j] = A * sn * amp0;
        }
    });
    if (!allocated) {
        zv::report("Error(%d)", 12);
        return -1;
    }
    return 0;
}

INT4 fast_fine_sample(const REAL8 s[4], DynamicsParams *params, REAL8 *omega, COMPLEX16 *h)
{
    AlignedHamiltonianGradient g;
    aligned_hamiltonian_gradient(s, params, &g);
    *omega = g.dHdpphi;
    *h = 0.0;
    if (*omega <= 0.0)
        return 0;
    FactorizedModeState m;
    REAL8 state[4] = {s[0], s[1], s[2], s[3]};
    if (prepare_factorized_modes(&m, state, MYcbrt(*omega), g.H, params, g.nonKeplerCoeff) != 0 ||
        factorized_mode(h, &m, 2, 2) != 0) {
        *h = 0.0;
        return -1;
    }
    return 0;
}

} // namespace zv
