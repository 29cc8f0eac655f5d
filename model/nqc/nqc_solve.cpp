// The non-quasi-circular phase coefficients b3, b4 of the (2,2) mode, solved at the end of the
// inspiral so that the corrected mode's frequency and its time derivative equal the values fitted
// to numerical relativity at a matching point shortly before the orbital-frequency peak; and the
// analogous 3 x 3 amplitude conditions for a3Spin, a4, a5, which a calibration uses.
//
// The NQC factor multiplies h22 by
//   A = 1 + q (a1 + a2/r + (a3 + a3Spin)/r^{3/2} + a4/r^2 + a5/r^{5/2}),  q = p_r^2/(r omega)^2,
//   Phi = b1 p + p^3 (b2 + b3/sqrt(r) + b4/r),  p = p_r/(r omega), p^3 meaning p_r^2 p;
// so on a sampled stretch each unknown coefficient multiplies one known time series, and the
// matching conditions at the matching time are linear in the unknowns. All times are in units of
// the total mass M.

#include "model/nqc/nqc_solve.h"
#include "core/cmath_helpers.h"
#include "core/containers.h"
#include "model/nqc/nqc_lookup.h"
#include "model/nqc/peak_fits.h"
#include "core/messages.h"

#include <cmath>
#include <cstdio>

#include "core/cubic_spline.h"
#include "core/failure_codes.h"
#include "core/linear_solve.h"
#include "core/owners.h"
#include "model/nqc/nqc_factor.h"

namespace {

using zv::GslMatrix;
using zv::GslVector;
using zv::REAL8VectorOwner;
using zv::SplineJet;

void report_error(const char *function, const char *what)
{
    zv::report("VARE Error - %s: %s\n", function, what);
}

bool strictly_increasing(const REAL8 *x, size_t n)
{
    for (size_t i = 1; i < n; ++i)
        if (!(x[i - 1] < x[i]))
            return false;
    return true;
}

// Value and first and second derivatives of the natural cubic spline through (x, y) at t, with
// the spline over x refitted for each ordinate series y. The caller has checked that t lies inside
// the samples. false on a failure.
bool jet(zv::CubicSpline &spline, const REAL8 *y, REAL8 t, SplineJet *out)
{
    return spline.fit(y) == 0 && spline.jet(t, out) == 0;
}

// The time series that multiply each NQC coefficient along the sampled stretch.
struct NqcBasis {
    REAL8VectorOwner times;
    REAL8VectorOwner q1, q2, q3;   // amplitude series of a3Spin, a4, a5
    REAL8VectorOwner p1, p2;       // phase series of b3, b4
    REAL8VectorOwner qNS, pNS;     // tabulated (non-spinning) amplitude part and b1, b2 phase part
    REAL8VectorOwner q1A, q2A, q3A, qNSA; // amplitude series times the mode amplitude
};

bool allocate_basis(NqcBasis *b, UINT4 n)
{
    REAL8VectorOwner *all[] = {&b->times, &b->q1, &b->q2,  &b->q3,  &b->p1,  &b->p2,
                               &b->qNS,   &b->pNS, &b->q1A, &b->q2A, &b->q3A, &b->qNSA};
    for (REAL8VectorOwner *v : all) {
        v->reset(VARECreateREAL8Vector(n));
        if (!*v)
            return false;
    }
    return true;
}

// plungeMomentum > 0: the phase series carry the plunge weight of their sample's p_phi (see
// nqc_factor.h).
void fill_basis(NqcBasis *b, const REAL8Vector *amplitude, const REAL8Vector *rVec,
                const REAL8Vector *prVec, const REAL8Vector *pphiVec,
                const REAL8Vector *orbOmegaVec, REAL8 deltaT, const NqcCoeffs *c,
                REAL8 plungeMomentum)
{
    const UINT4 n = amplitude->length;
    for (UINT4 i = 0; i < n; ++i) {
        const REAL8 r = rVec->data[i];
        const REAL8 pr = prVec->data[i];
        const REAL8 omega = orbOmegaVec->data[i];
        const REAL8 amp = amplitude->data[i];
        const REAL8 rOmega = r * omega;
        const REAL8 sqrtR = std::sqrt(r);

        b->times->data[i] = i * deltaT;

        const REAL8 q = pr * pr / (rOmega * rOmega);
        const REAL8 q1 = q / (r * sqrtR);
        const REAL8 q2 = q / (r * r);
        const REAL8 q3 = q1 / r;
        const REAL8 p = pr / rOmega;
        const REAL8 p3 = pr * pr * p;
        const REAL8 p1 = p3 / sqrtR;
        const REAL8 p2 = p3 / r;

        b->q1->data[i] = q1;
        b->q2->data[i] = q2;
        b->q3->data[i] = q3;
        b->p1->data[i] = p1;
        b->p2->data[i] = p2;
        b->qNS->data[i] = c->a1 * q + c->a2 * q / r + c->a3 * q1;
        b->pNS->data[i] = c->b1 * p + c->b2 * p3;
        b->q1A->data[i] = q1 * amp;
        b->q2A->data[i] = q2 * amp;
        b->q3A->data[i] = q3 * amp;
        b->qNSA->data[i] = b->qNS->data[i] * amp;
        if (plungeMomentum > 0.0) {
            const REAL8 w = zv::nqc_plunge_weight(pphiVec->data[i], plungeMomentum);
            b->p1->data[i] = w * b->p1->data[i];
            b->p2->data[i] = w * b->p2->data[i];
            b->pNS->data[i] = w * b->pNS->data[i];
        }
    }
}

// Checks shared by both solves: the inputs exist, have matching lengths and enough samples, and
// the step is a positive number. Writes the report and returns false otherwise.
bool check_stretch(const char *fn, const REAL8Vector *amplitude, const REAL8Vector *phase,
                   const REAL8Vector *rVec, const REAL8Vector *prVec,
                   const REAL8Vector *orbOmegaVec, REAL8 deltaT)
{
    if (!amplitude || !rVec || !prVec || !orbOmegaVec || !amplitude->data || !rVec->data ||
        !prVec->data || !orbOmegaVec->data || (phase && !phase->data)) {
        report_error(fn, "missing input vector");
        zv::report_failure(zv::INVALID_INPUT);
        return false;
    }
    const UINT4 n = amplitude->length;
    if ((phase && phase->length != n) || rVec->length != n || prVec->length != n ||
        orbOmegaVec->length < n) {
        report_error(fn, "input vectors of mismatched lengths");
        zv::report_failure(zv::SIZE_MISMATCH);
        return false;
    }
    if (n < zv::CubicSpline::min_points()) {
        report_error(fn, "too few samples for a cubic spline");
        zv::report_failure(zv::TOO_FEW_SAMPLES);
        return false;
    }
    if (!(deltaT > 0.0) || !std::isfinite(deltaT)) {
        report_error(fn, "sample spacing must be positive and finite");
        zv::report_failure(zv::INVALID_INPUT);
        return false;
    }
    return true;
}

// The matching time must lie inside the sampled stretch for the splines to be evaluated there.
bool check_matching_time(const char *fn, REAL8 tMatch, const NqcBasis &b)
{
    const REAL8 tLast = b.times->data[b.times->length - 1];
    if (!(tMatch >= b.times->data[0] && tMatch <= tLast)) {
        zv::report("VARE Error - %s: matching time %.16g outside the sampled range [0, %.16g]\n",
                   fn, tMatch, tLast);
        zv::report_failure(zv::TOO_FEW_SAMPLES);
        return false;
    }
    if (!strictly_increasing(b.times->data, b.times->length)) {
        report_error(fn, "sample times not strictly increasing");
        zv::report_failure(zv::INVALID_INPUT);
        return false;
    }
    return true;
}

// Solves the dense system m x = rhs (m is overwritten) by LU decomposition with partial
// pivoting, each failure with its message.
bool lu_solve(const char *fn, gsl_matrix *m, const gsl_vector *rhs, gsl_vector *x)
{
    switch (zv::solve_linear_system(m, rhs, x)) {
    case zv::LinearSolveStatus::solved:
        return true;
    case zv::LinearSolveStatus::non_finite_system:
        report_error(fn, "non-finite matching condition");
        return false;
    case zv::LinearSolveStatus::no_memory:
        zv::report_failure(zv::NO_MEMORY);
        return false;
    case zv::LinearSolveStatus::decomposition_failed:
        report_error(fn, "LU decomposition failed");
        return false;
    case zv::LinearSolveStatus::singular:
        report_error(fn, "singular matching system");
        return false;
    case zv::LinearSolveStatus::solve_failed:
        report_error(fn, "LU solve failed");
        return false;
    case zv::LinearSolveStatus::non_finite_solution:
        report_error(fn, "non-finite solution of the matching system");
        return false;
    }
    return false;
}

// Solves the n matching conditions A x = b (A given row by row, n at most 3) by the checked LU
// solve. false with the report when the system cannot be allocated or solved.
bool solve_matching_conditions(const char *fn, size_t n, const REAL8 *A, const REAL8 *b, REAL8 *x)
{
    GslMatrix mat(gsl_matrix_alloc(n, n));
    GslVector rhs(gsl_vector_alloc(n));
    GslVector sol(gsl_vector_alloc(n));
    if (!mat || !rhs || !sol) {
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j)
            gsl_matrix_set(mat.get(), i, j, A[i * n + j]);
        gsl_vector_set(rhs.get(), i, b[i]);
    }
    if (!lu_solve(fn, mat.get(), rhs.get(), sol.get())) {
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        return false;
    }
    for (size_t i = 0; i < n; ++i)
        x[i] = gsl_vector_get(sol.get(), i);
    return true;
}

bool fit_failed(REAL8 x) { return VAREIsREAL8FailNaN(x) != 0; }

// The basis series of a checked stretch. false with the report when they cannot be allocated.
bool basis_of_stretch(NqcBasis *basis, const REAL8Vector *amplitude, const REAL8Vector *rVec,
                      const REAL8Vector *prVec, const REAL8Vector *orbOmegaVec, REAL8 deltaT,
                      const NqcCoeffs *coeffs, const REAL8Vector *pphiVec = nullptr,
                      REAL8 plungeMomentum = 0.0)
{
    if (!allocate_basis(basis, amplitude->length)) {
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        return false;
    }
    fill_basis(basis, amplitude, rVec, prVec, pphiVec, orbOmegaVec, deltaT, coeffs,
               plungeMomentum);
    return true;
}

// The spline over the stretch's times, for evaluation at the matching time tMatch. false with the
// report when tMatch lies outside the samples or the spline cannot be made.
bool spline_for_matching_time(const char *fn, REAL8 tMatch, const NqcBasis &basis,
                              zv::CubicSpline *interp)
{
    if (!check_matching_time(fn, tMatch, basis))
        return false;
    if (interp->set_abscissa(basis.times->data, basis.times->length) != 0) {
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        return false;
    }
    return true;
}

} // namespace

INT4 zv::calculate_plunge_nqc_coefficients(const REAL8Vector *amplitude, const REAL8Vector *phase,
                                           const REAL8Vector *rVec, const REAL8Vector *prVec,
                                           const REAL8Vector *pphiVec,
                                           const REAL8Vector *orbOmegaVec, INT4 l, INT4 m,
                                           REAL8 timePeak, REAL8 deltaT, REAL8 eta, REAL8 a,
                                           NqcCoeffs *coeffs, REAL8 plungeMomentum)
{
    static const char *const fn = "VARESimIMRSpinEOBCalculateNQCCoefficients";
    if (!coeffs || !phase) {
        report_error(fn, "missing input");
        zv::report_failure(zv::INVALID_INPUT);
        return -1;
    }

    // Start from the tabulated coefficients; b3 and b4 are set only by a successful solve.
    *coeffs = NqcCoeffs{};
    if (VARESimIMRGetEOBCalibratedSpinNQC(coeffs, l, m, eta, a) != 0) {
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        return -1;
    }

    if (!check_stretch(fn, amplitude, phase, rVec, prVec, orbOmegaVec, deltaT))
        return -1;

    NqcBasis basis;
    if (plungeMomentum > 0.0 &&
        (!pphiVec || !pphiVec->data || pphiVec->length != amplitude->length)) {
        report_error(fn, "the plunge weight needs p_phi at every sample");
        zv::report_failure(zv::INVALID_INPUT);
        return -1;
    }
    if (!basis_of_stretch(&basis, amplitude, rVec, prVec, orbOmegaVec, deltaT, coeffs, pphiVec,
                          plungeMomentum))
        return -1;

    const REAL8 nrDeltaT = VARESimIMREOBGetNRSpinPeakDeltaT(l, m, eta, a);
    if (fit_failed(nrDeltaT)) {
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        return -1;
    }
    const REAL8 tMatch = timePeak - nrDeltaT;
    zv::CubicSpline interp;
    if (!spline_for_matching_time(fn, tMatch, basis, &interp))
        return -1;
    SplineJet p1, p2, phi, pNS;
    if (!jet(interp, basis.p1->data, tMatch, &p1) || !jet(interp, basis.p2->data, tMatch, &p2) ||
        !jet(interp, phase->data, tMatch, &phi) || !jet(interp, basis.pNS->data, tMatch, &pNS)) {
        report_error(fn, "spline evaluation failed");
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        return -1;
    }

    // The mode's frequency and its derivative, oriented so that a growing frequency counts as
    // positive whichever way the phase runs.
    const REAL8 omegaMode = std::fabs(phi.d1);
    const REAL8 omegaDotMode = phi.d1 * phi.d2 > 0.0 ? std::fabs(phi.d2) : -std::fabs(phi.d2);

    const REAL8 nrOmega = GetNRSpinPeakOmega(l, m, eta, a);
    const REAL8 nrOmegaDot = GetNRSpinPeakOmegaDot(l, m, eta, a);
    if (fit_failed(nrOmega) || fit_failed(nrOmegaDot)) {
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        return -1;
    }

    const REAL8 A[2 * 2] = {-p1.d1, -p2.d1, -p1.d2, -p2.d2};
    const REAL8 b[2] = {nrOmega - omegaMode + pNS.d1, nrOmegaDot - omegaDotMode + pNS.d2};
    REAL8 b34[2];
    if (!solve_matching_conditions(fn, 2, A, b, b34))
        return -1;
    coeffs->b3 = b34[0];
    coeffs->b4 = b34[1];
    return 0;
}

extern "C" {

INT4 VARESimIMRSpinEOBCalculateNQCCoefficients(const REAL8Vector *amplitude,
                                               const REAL8Vector *phase, const REAL8Vector *rVec,
                                               const REAL8Vector *prVec,
                                               const REAL8Vector *orbOmegaVec, INT4 l, INT4 m,
                                               REAL8 timePeak, REAL8 deltaT, REAL8 eta, REAL8 a,
                                               NqcCoeffs *coeffs)
{
    return zv::calculate_plunge_nqc_coefficients(amplitude, phase, rVec, prVec, nullptr,
                                                 orbOmegaVec, l, m, timePeak, deltaT, eta, a,
                                                 coeffs, 0.0);
}

INT4 VARESimIMRSpinEOBCalculateNQCAmplitudeCoefficients(
    const REAL8Vector *amplitude, const REAL8Vector *rVec, const REAL8Vector *prVec,
    const REAL8Vector *orbOmegaVec, INT4 l, INT4 m, REAL8 timePeak, REAL8 deltaT, REAL8 eta,
    REAL8 a, const NqcCoeffs *coeffs, REAL8 *solution)
{
    static const char *const fn = "VARESimIMRSpinEOBCalculateNQCAmplitudeCoefficients";
    if (!coeffs || !solution) {
        report_error(fn, "missing input");
        zv::report_failure(zv::INVALID_INPUT);
        return -1;
    }
    if (!check_stretch(fn, amplitude, nullptr, rVec, prVec, orbOmegaVec, deltaT))
        return -1;

    NqcBasis basis;
    if (!basis_of_stretch(&basis, amplitude, rVec, prVec, orbOmegaVec, deltaT, coeffs))
        return -1;

    const REAL8 nrDeltaT = VARESimIMREOBGetNRSpinPeakDeltaT(l, m, eta, a);
    const REAL8 nrAmp = GetNRSpinPeakAmplitude(l, m, eta, a);
    // The fit is the (negative) curvature of the amplitude at its peak; matched with the opposite
    // sign, the conditions would ask for a minimum of the amplitude.
    const REAL8 nrAmpDDot = GetNRSpinPeakADDot(l, m, eta, a);
    if (fit_failed(nrDeltaT) || fit_failed(nrAmp) || fit_failed(nrAmpDDot)) {
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        return -1;
    }
    const REAL8 tMatch = timePeak - nrDeltaT;
    zv::CubicSpline interp;
    if (!spline_for_matching_time(fn, tMatch, basis, &interp))
        return -1;
    SplineJet q1A, q2A, q3A, qNSA, amp;
    if (!jet(interp, basis.q1A->data, tMatch, &q1A) ||
        !jet(interp, basis.q2A->data, tMatch, &q2A) ||
        !jet(interp, basis.q3A->data, tMatch, &q3A) ||
        !jet(interp, basis.qNSA->data, tMatch, &qNSA) ||
        !jet(interp, amplitude->data, tMatch, &amp)) {
        report_error(fn, "spline evaluation failed");
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        return -1;
    }

    const REAL8 A[3 * 3] = {q1A.value, q2A.value, q3A.value, // the amplitude,
                            q1A.d1,    q2A.d1,    q3A.d1,    // its rate
                            q1A.d2,    q2A.d2,    q3A.d2};   // and its curvature at the peak
    const REAL8 b[3] = {nrAmp - amp.value - qNSA.value, -amp.d1 - qNSA.d1,
                        nrAmpDDot - amp.d2 - qNSA.d2};
    return solve_matching_conditions(fn, 3, A, b, solution) ? 0 : -1;
}

} // extern "C"
