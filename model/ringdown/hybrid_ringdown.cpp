// The ringdown of the (2,2) mode and its attachment to the inspiral-plus-merger signal.
//
// After the attachment time the mode is a sum of eight damped complex exponentials of the final
// black hole: seven (2,2) quasi-normal modes and one pseudo-mode between the fundamental and the
// frequency at the amplitude peak, which absorbs the transition. Their eight complex amplitudes
// are fixed by matching the signal at a comb of six points ending at the attachment time: the
// value at all six, and the first derivative at both ends, for the real and imaginary parts -
// sixteen real conditions for sixteen real unknowns.
//
// Times in units of the total mass M on the fine grid; Msec converts them to seconds.

#include "model/ringdown/hybrid_ringdown.h"
#include "core/containers.h"
#include "model/nqc/peak_fits.h"
#include "model/ringdown/final_black_hole.h"
#include "core/messages.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/constants.h"
#include "core/cubic_spline.h"
#include "core/failure_codes.h"
#include "core/linear_solve.h"
#include "core/owners.h"

namespace {

using zv::COMPLEX16VectorOwner;
using zv::GslMatrix;
using zv::GslVector;
using zv::REAL8VectorOwner;
using zv::REAL8VectorSequenceOwner;

// Ringdown modes: seven quasi-normal overtones and the pseudo-mode.
constexpr UINT4 N_MODES = 8;
// Points of the matching comb.
constexpr UINT4 N_COMB = 6;
// Rows of a derivative record: value, first and second derivative.
constexpr UINT4 N_DERIVS = 3;

void report_error(const char *function, const char *what)
{
    zv::report("VARE Error - %s: %s\n", function, what);
}

bool positive_finite(REAL8 x) { return x > 0.0 && std::isfinite(x); }

// The six comb points tau_0 ... tau_5 in units of M, built by successive addition so that
// tau_5 is the attachment time exactly.
void comb_points(const REAL8Vector *matchRange, REAL8 tau[N_COMB])
{
    const REAL8 delta = (matchRange->data[1] - matchRange->data[0]) / 5.0;
    tau[0] = matchRange->data[0];
    for (UINT4 k = 1; k < N_COMB - 1; ++k)
        tau[k] = tau[k - 1] + delta;
    tau[N_COMB - 1] = matchRange->data[1];
}

} // namespace

extern "C" {

INT4 VAREGenerateHybridWaveDerivatives(REAL8Vector *rwave, REAL8Vector *dwave,
                                       REAL8Vector *ddwave, const REAL8Vector *timeVec,
                                       const REAL8Vector *wave, const REAL8Vector *matchRange,
                                       REAL8 dt, REAL8 mass1, REAL8 mass2)
{
    static const char *const fn = "VAREGenerateHybridWaveDerivatives";
    if (!rwave || !dwave || !ddwave || !timeVec || !wave || !matchRange || !rwave->data ||
        !dwave->data || !ddwave->data || !timeVec->data || !wave->data || !matchRange->data) {
        report_error(fn, "missing input vector");
        zv::report_failure_marked(zv::INVALID_INPUT);
        return -1;
    }
    if (rwave->length < N_COMB || dwave->length < N_COMB || ddwave->length < N_COMB ||
        matchRange->length < 3) {
        report_error(fn, "output vectors need 6 entries and the match range 3");
        zv::report_failure_marked(zv::SIZE_MISMATCH);
        return -1;
    }
    const REAL8 mTotal = mass1 + mass2;
    const REAL8 Msec = zv::SOLAR_MASS_S * mTotal;
    if (!positive_finite(Msec) || !positive_finite(dt)) {
        report_error(fn, "masses and sampling interval must be positive and finite");
        zv::report_failure_marked(zv::INVALID_INPUT);
        return -1;
    }

    REAL8 tau[N_COMB];
    comb_points(matchRange, tau);

    // The spline runs over the samples up to the last usable time.
    const REAL8 lastIndex = matchRange->data[2] * Msec / dt;
    const UINT4 available = timeVec->length < wave->length ? timeVec->length : wave->length;
    if (!(lastIndex >= 0.0 && lastIndex < (REAL8)available)) {
        report_error(fn, "the last usable time lies outside the sampled signal");
        zv::report_failure_marked(zv::TOO_FEW_SAMPLES);
        return -1;
    }
    const UINT4 count = (UINT4)lastIndex + 1;
    if (count < zv::CubicSpline::min_points()) {
        report_error(fn, "too few samples for a cubic spline");
        zv::report_failure_marked(zv::TOO_FEW_SAMPLES);
        return -1;
    }
    for (UINT4 k = 1; k < count; ++k)
        if (!(timeVec->data[k - 1] < timeVec->data[k])) {
            report_error(fn, "sample times not strictly increasing");
            zv::report_failure_marked(zv::INVALID_INPUT);
            return -1;
        }
    for (UINT4 k = 0; k < N_COMB; ++k)
        if (!(tau[k] >= timeVec->data[0] && tau[k] <= timeVec->data[count - 1])) {
            report_error(fn, "comb point outside the sampled times");
            zv::report_failure_marked(zv::TOO_FEW_SAMPLES);
            return -1;
        }

    REAL8VectorOwner y(VARECreateREAL8Vector(count));
    if (!y) {
        zv::report_failure_marked(zv::NO_MEMORY);
        return -1;
    }
    std::memcpy(y->data, wave->data, sizeof(REAL8) * (size_t)count);

    // The checks above leave only a failed allocation (NO_MEMORY) or a failure inside GSL.
    zv::CubicSpline spline;
    int status = spline.set_abscissa(timeVec->data, count);
    if (status == 0)
        status = spline.fit(y->data);
    if (status != 0) {
        zv::report_failure_marked(status == zv::NO_MEMORY ? zv::NO_MEMORY
                                                          : zv::CALLED_FUNCTION_FAILED);
        return -1;
    }

    for (UINT4 k = 0; k < N_COMB; ++k) {
        zv::SplineJet j;
        if (spline.jet(tau[k], &j) != 0) {
            zv::report_failure_marked(zv::CALLED_FUNCTION_FAILED);
            return -1;
        }
        // Derivatives with respect to t/M, converted to per second.
        rwave->data[k] = j.value;
        dwave->data[k] = j.d1 / Msec;
        ddwave->data[k] = j.d2 / Msec / Msec;
    }
    return 0;
}

INT4 VARESimIMREOBHybridRingdownWave(REAL8Vector *rdwave1, REAL8Vector *rdwave2,
                                     const REAL8VectorSequence *inspwaves1,
                                     const REAL8VectorSequence *inspwaves2,
                                     const COMPLEX16Vector *modefreqs,
                                     const REAL8Vector *matchRange, REAL8 dt, REAL8 mass1,
                                     REAL8 mass2)
{
    static const char *const fn = "VARESimIMREOBHybridRingdownWave";
    if (!rdwave1 || !rdwave2 || !inspwaves1 || !inspwaves2 || !modefreqs || !matchRange ||
        !inspwaves1->data || !inspwaves2->data || !modefreqs->data || !matchRange->data ||
        (rdwave1->length > 0 && !rdwave1->data) || (rdwave2->length > 0 && !rdwave2->data)) {
        report_error(fn, "missing input");
        zv::report_failure(zv::INVALID_INPUT);
        return -1;
    }
    if (inspwaves1->vectorCount != N_DERIVS || inspwaves2->vectorCount != N_DERIVS ||
        modefreqs->length != N_MODES) {
        zv::report_failure(zv::SIZE_MISMATCH);
        return -1;
    }
    if (inspwaves1->vectorLength < N_COMB || inspwaves2->vectorLength < N_COMB ||
        rdwave1->length != rdwave2->length || matchRange->length < 2) {
        report_error(fn, "derivative records, ringdown vectors or match range of wrong size");
        zv::report_failure(zv::SIZE_MISMATCH);
        return -1;
    }
    const REAL8 Msec = zv::SOLAR_MASS_S * (mass1 + mass2);
    if (!positive_finite(Msec) || !positive_finite(dt)) {
        report_error(fn, "masses and sampling interval must be positive and finite");
        zv::report_failure(zv::INVALID_INPUT);
        return -1;
    }

    // Comb times in seconds from the attachment (t = 0), negative before it: t_k is comb point
    // tau_(5-k).
    REAL8 t[6];
    t[5] = (matchRange->data[0] - matchRange->data[1]) * Msec;
    const REAL8 step = -t[5] / 5.0;
    for (int k = 4; k >= 1; --k)
        t[k] = t[k + 1] + step;

    const UINT4 nEq = 2 * N_MODES;
    GslMatrix coef(gsl_matrix_alloc(nEq, nEq));
    GslVector hderivs(gsl_vector_alloc(nEq));
    GslVector x(gsl_vector_alloc(nEq));
    if (!coef || !hderivs || !x) {
        zv::report_failure(zv::NO_MEMORY);
        return -1;
    }

    // Mode n contributes u = e^{-w_I t} cos(w_R t) and w = -e^{-w_I t} sin(w_R t):
    // Re h = sum A u - B w, Im h = sum A w + B u. Rows 0..7 match Re h, rows 8..15 Im h.
    for (UINT4 n = 0; n < N_MODES; ++n) {
        const REAL8 wR = modefreqs->data[n].real();
        const REAL8 wI = modefreqs->data[n].imag();
        REAL8 U[N_MODES], W[N_MODES];
        U[0] = 1.0;
        W[0] = 0.0;
        U[1] = -wI;
        W[1] = -wR;
        for (int k = 1; k <= 5; ++k) {
            const REAL8 e = std::exp(-wI * t[k]);
            U[k + 1] = e * std::cos(wR * t[k]);
            W[k + 1] = -e * std::sin(wR * t[k]);
        }
        const REAL8 e5 = std::exp(-wI * t[5]);
        U[7] = e5 * (-wI * std::cos(wR * t[5]) - wR * std::sin(wR * t[5]));
        W[7] = e5 * (wI * std::sin(wR * t[5]) - wR * std::cos(wR * t[5]));
        for (UINT4 r = 0; r < N_MODES; ++r) {
            gsl_matrix_set(coef.get(), r, n, U[r]);
            gsl_matrix_set(coef.get(), r + N_MODES, n, W[r]);
        }
    }
    for (UINT4 r = 0; r < N_MODES; ++r)
        for (UINT4 n = 0; n < N_MODES; ++n) {
            gsl_matrix_set(coef.get(), r, n + N_MODES,
                           -gsl_matrix_get(coef.get(), r + N_MODES, n));
            gsl_matrix_set(coef.get(), r + N_MODES, n + N_MODES, gsl_matrix_get(coef.get(), r, n));
        }

    // Right-hand side in the same row order: value and derivative at the attachment, values at
    // tau_4 ... tau_1, value and derivative at the comb start.
    const REAL8VectorSequence *recs[2] = {inspwaves1, inspwaves2};
    for (UINT4 s = 0; s < 2; ++s) {
        const UINT4 len = recs[s]->vectorLength;
        const REAL8 *v = recs[s]->data;
        const REAL8 *d = recs[s]->data + len;
        const UINT4 o = s * N_MODES;
        gsl_vector_set(hderivs.get(), o + 0, v[5]);
        gsl_vector_set(hderivs.get(), o + 1, d[5]);
        gsl_vector_set(hderivs.get(), o + 2, v[4]);
        gsl_vector_set(hderivs.get(), o + 3, v[3]);
        gsl_vector_set(hderivs.get(), o + 4, v[2]);
        gsl_vector_set(hderivs.get(), o + 5, v[1]);
        gsl_vector_set(hderivs.get(), o + 6, v[0]);
        gsl_vector_set(hderivs.get(), o + 7, d[0]);
    }

    switch (zv::solve_linear_system(coef.get(), hderivs.get(), x.get())) {
    case zv::LinearSolveStatus::solved:
    case zv::LinearSolveStatus::non_finite_solution: // reported for the amplitudes below
        break;
    case zv::LinearSolveStatus::non_finite_system:
        report_error(fn, "non-finite matching condition");
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        return -1;
    case zv::LinearSolveStatus::no_memory:
        zv::report_failure(zv::NO_MEMORY);
        return -1;
    case zv::LinearSolveStatus::singular:
        report_error(fn, "singular matching system");
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        return -1;
    case zv::LinearSolveStatus::decomposition_failed:
    case zv::LinearSolveStatus::solve_failed:
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        return -1;
    }

    REAL8VectorOwner modeamps(VARECreateREAL8Vector(nEq));
    if (!modeamps) {
        zv::report_failure(zv::NO_MEMORY);
        return -1;
    }
    for (UINT4 i = 0; i < nEq; ++i) {
        modeamps->data[i] = gsl_vector_get(x.get(), i);
        if (!std::isfinite(modeamps->data[i])) {
            report_error(fn, "non-finite ringdown amplitude");
            zv::report_failure(zv::CALLED_FUNCTION_FAILED);
            return -1;
        }
    }

    // The attachment lies t_off after the last sample at or before it. That sample is the one
    // the attachment keeps, trunc(tau_5 Msec / dt); when tau_5 sits on a sample, rounding can make
    // the remainder a whole step instead of zero, which would delay the ringdown by one sample, so
    // the remainder is re-referred to that sample.
    REAL8 tOff = Msec * std::fmod(matchRange->data[1], dt / Msec);
    const REAL8 keptReal = matchRange->data[1] * Msec / dt;
    if (keptReal >= 0.0 && keptReal < 4294967296.0) {
        const REAL8 kept = std::trunc(keptReal);
        const REAL8 implied = std::floor((matchRange->data[1] * Msec - tOff) / dt + 0.5);
        if (implied != kept)
            tOff += (implied - kept) * dt;
    }
    for (UINT4 j = 0; j < rdwave1->length; ++j) {
        const REAL8 tj = j * dt - tOff;
        rdwave1->data[j] = 0.0;
        rdwave2->data[j] = 0.0;
        for (UINT4 n = 0; n < N_MODES; ++n) {
            const REAL8 wR = modefreqs->data[n].real();
            const REAL8 wI = modefreqs->data[n].imag();
            const REAL8 A = modeamps->data[n];
            const REAL8 B = modeamps->data[n + N_MODES];
            const REAL8 e = std::exp(-wI * tj);
            const REAL8 c = std::cos(wR * tj);
            const REAL8 s = std::sin(wR * tj);
            rdwave1->data[j] += e * (A * c + B * s);
            rdwave2->data[j] += e * (-A * s + B * c);
        }
    }
    return 0;
}

INT4 VARESimIMREOBHybridAttachRingdown(REAL8Vector *signal1, REAL8Vector *signal2, INT4 l,
                                       INT4 m, REAL8 dt, REAL8 mass1, REAL8 mass2,
                                       REAL8 spin1x, REAL8 spin1y, REAL8 spin1z, REAL8 spin2x,
                                       REAL8 spin2y, REAL8 spin2z, const REAL8Vector *timeVec,
                                       const REAL8Vector *matchRange)
{
    static const char *const fn = "VARESimIMREOBHybridAttachRingdown";
    if (!signal1 || !signal2 || !timeVec || !matchRange || !matchRange->data ||
        (signal1->length > 0 && !signal1->data) || (signal2->length > 0 && !signal2->data)) {
        report_error(fn, "missing input");
        zv::report_failure(zv::INVALID_INPUT);
        return -1;
    }
    if (signal1->length != signal2->length || matchRange->length < 3) {
        report_error(fn, "signals of different lengths or match range without 3 entries");
        zv::report_failure(zv::SIZE_MISMATCH);
        return -1;
    }
    if (!(mass1 > 0.0) || !(mass2 > 0.0) || !positive_finite(mass1 + mass2) ||
        !positive_finite(dt) || !std::isfinite(matchRange->data[0]) ||
        !std::isfinite(matchRange->data[1]) || !std::isfinite(matchRange->data[2])) {
        report_error(fn, "masses, sampling interval and match range must be finite and positive");
        zv::report_failure(zv::INVALID_INPUT);
        return -1;
    }

    const REAL8 Msec = zv::SOLAR_MASS_S * (mass1 + mass2);
    const REAL8 eta = mass1 * mass2 / ((mass1 + mass2) * (mass1 + mass2));

    COMPLEX16VectorOwner modefreqs(VARECreateCOMPLEX16Vector(N_MODES));
    if (!modefreqs) {
        zv::report_failure(zv::NO_MEMORY);
        return -1;
    }
    REAL8 spin1[3] = {spin1x, spin1y, spin1z};
    REAL8 spin2[3] = {spin2x, spin2y, spin2z};
    if (VARESimIMREOBGenerateQNMFreqV2_re(modefreqs.get(), mass1, mass2, spin1, spin2, (UINT4)l,
                                          m, N_MODES) != 0) {
        modefreqs.reset();
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        return -1;
    }
    REAL8 finalMass = 0.0, finalSpin = 0.0;
    if (VARESimIMREOBFinalMassSpin_re(&finalMass, &finalSpin, mass1, mass2, spin1, spin2) != 0) {
        modefreqs.reset();
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        return -1;
    }

    // The pseudo-mode sits halfway between the fundamental and the frequency at the amplitude
    // peak (of the effective spin), and damps faster than the fundamental.
    const REAL8 chi = (spin1z + spin2z) / 2.0 * (1.0 - 2.0 * eta) +
                      (mass1 - mass2) * ((spin1z - spin2z) / 2.0) / (mass1 + mass2);
    const REAL8 omegaPeak = GetNRSpinPeakOmega(l, m, eta, chi) / Msec;
    const COMPLEX16 f0 = modefreqs->data[0];
    modefreqs->data[7] = COMPLEX16((f0.real() + omegaPeak / finalMass) / 2.0,
                                   3.3333333333333335 * f0.imag());

    // Ten damping times of the fundamental mode.
    const REAL8 nrdReal = 10.0 / f0.imag() / dt;
    const REAL8 nReal = (REAL8)signal1->length;
    if (!std::isfinite(modefreqs->data[7].real()) || !std::isfinite(modefreqs->data[7].imag())) {
        report_error(fn, "peak frequency of the pseudo-mode not finite");
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        return -1;
    }
    if (!(f0.imag() > 0.0) || !(nrdReal >= 1.0 && nrdReal <= nReal)) {
        report_error(fn, "ringdown of no samples or longer than the signals");
        zv::report_failure(zv::TOO_FEW_SAMPLES);
        return -1;
    }
    const UINT4 Nrd = (UINT4)nrdReal;

    // Room for the comb: it starts at least five samples into the grid and leaves at least two
    // samples after the attachment.
    if (matchRange->data[0] * Msec / dt < 5 ||
        matchRange->data[1] * Msec / dt > matchRange->data[2] * Msec / dt - 2) {
        zv::report("More inspiral points needed for ringdown matching.\n");
        modefreqs.reset();
        zv::report_failure(zv::TOO_FEW_SAMPLES);
        return -1;
    }
    if (!(matchRange->data[0] < matchRange->data[1])) {
        report_error(fn, "the comb must start before the attachment time");
        zv::report_failure(zv::INVALID_INPUT);
        return -1;
    }
    // The ringdown replaces samples attachIdx + 1 ... attachIdx + Nrd - 1; all must exist.
    const REAL8 attachReal = matchRange->data[1] * Msec / dt;
    if (!(attachReal < nReal - (REAL8)Nrd + 1.0)) {
        report_error(fn, "signals too short to hold the ringdown after the attachment time");
        zv::report_failure(zv::TOO_FEW_SAMPLES);
        return -1;
    }
    const UINT4 attachIdx = (UINT4)attachReal;

    REAL8VectorOwner rdwave1(VARECreateREAL8Vector(Nrd));
    REAL8VectorOwner rdwave2(VARECreateREAL8Vector(Nrd));
    REAL8VectorOwner rinspwave(VARECreateREAL8Vector(N_COMB));
    REAL8VectorOwner dinspwave(VARECreateREAL8Vector(N_COMB));
    REAL8VectorOwner ddinspwave(VARECreateREAL8Vector(N_COMB));
    REAL8VectorSequenceOwner inspwaves1(VARECreateREAL8VectorSequence(N_DERIVS, N_COMB));
    REAL8VectorSequenceOwner inspwaves2(VARECreateREAL8VectorSequence(N_DERIVS, N_COMB));
    if (!rdwave1 || !rdwave2 || !rinspwave || !dinspwave || !ddinspwave || !inspwaves1 ||
        !inspwaves2) {
        zv::report_failure(zv::NO_MEMORY);
        return -1;
    }
    std::memset(rdwave1->data, 0, sizeof(REAL8) * (size_t)Nrd);
    std::memset(rdwave2->data, 0, sizeof(REAL8) * (size_t)Nrd);

    const REAL8Vector *signals[2] = {signal1, signal2};
    REAL8VectorSequence *records[2] = {inspwaves1.get(), inspwaves2.get()};
    for (UINT4 s = 0; s < 2; ++s) {
        if (VAREGenerateHybridWaveDerivatives(rinspwave.get(), dinspwave.get(), ddinspwave.get(),
                                              timeVec, signals[s], matchRange, dt, mass1,
                                              mass2) != 0) {
            zv::report_failure(zv::CALLED_FUNCTION_FAILED);
            return -1;
        }
        for (UINT4 k = 0; k < N_COMB; ++k) {
            records[s]->data[k] = rinspwave->data[k];
            records[s]->data[k + N_COMB] = dinspwave->data[k];
            records[s]->data[k + 2 * N_COMB] = ddinspwave->data[k];
        }
    }

    if (VARESimIMREOBHybridRingdownWave(rdwave1.get(), rdwave2.get(), inspwaves1.get(),
                                        inspwaves2.get(), modefreqs.get(), matchRange, dt, mass1,
                                        mass2) != 0) {
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        return -1;
    }

    // Sample attachIdx keeps its value; the ringdown follows, then silence.
    for (UINT4 j = 1; j < Nrd; ++j) {
        signal1->data[attachIdx + j] = rdwave1->data[j];
        signal2->data[attachIdx + j] = rdwave2->data[j];
    }
    for (UINT4 j = attachIdx + Nrd; j < signal1->length; ++j) {
        signal1->data[j] = 0.0;
        signal2->data[j] = 0.0;
    }
    return 0;
}

} // extern "C"
