// Calibration of the NQC coefficients of the (2,2) mode at one grid point.
//
// At a grid point (eta, chi) the model's own dynamics run from a few thousand M before merger (see
// start_radius) to near the horizon, the (2,2) factorized mode is sampled on the fine stretch
// exactly as the waveform driver samples it, and the NQC coefficients are solved at the matching
// time
// t* = t_peak(Omega) - Delta t_NR so that the corrected mode has the amplitude and frequency of
// the numerical-relativity fits there:
//   chi = 0:  (a1, a2, a3) from the amplitude, its first and its second derivative,
//             (b1, b2) from the mode frequency and its derivative;
//   chi != 0: (a3Spin, a4, a5) from the amplitude conditions, with the non-spinning part
//             (a1, a2, a3, b1, b2) held at the values of the chi = 0 calibration at that eta.
// The energy flux of the dynamics itself carries the NQC factor of the (2,2) mode, so the
// coefficients change the trajectory they are solved on: the solve is repeated on the dynamics of
// the previous coefficients until they stop changing.
//
// Header-only so that the calibration program and its test share one implementation. Everything
// a run needs lives in the run's own records; threads may calibrate different points at once.
#ifndef ZIVERER_TOOLS_NQC_CALIBRATION_CALIBRATION_H
#define ZIVERER_TOOLS_NQC_CALIBRATION_CALIBRATION_H

#include "ZUD_ODEZEVA.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/constants.h"
#include "core/cubic_spline.h"
#include "core/linear_solve.h"
#include "core/owners.h"
#include "model/driver/binary_model.h"
#include "model/driver/fine_mode.h"
#include "model/driver/fine_run.h"
#include "model/driver/inspiral_run.h"
#include "model/driver/peak_and_epoch.h"
#include "model/driver/prepare.h"
#include "model/driver/stage_records.h"
#include "model/driver/stage_support.h"
#include "model/dynamics/equations_of_motion.h"
#include "model/waveform/flux_internal.h"
#include "model/nqc/nqc_factor.h"
#include "model/nqc/nqc_tables.h"
#include "model/waveform/full_mode22.h"

namespace nqccal {

// Which energy flux drives the calibration dynamics.
// The model's equations of motion use the eccentric flux; the quasi-circular one reproduces the
// documented table entries more closely and makes the tables.
enum class FluxVariant {
    Eccentric,     // the model's: the (2,2) mode with NQC factor and the eccentric terms
    QuasiCircular, // the (2,2) mode with NQC factor only
};

// Settings of a calibration; the defaults are the ones the committed tables were made with.
struct Settings {
    FluxVariant flux = FluxVariant::QuasiCircular;
    // Sign with which the fitted peak curvature GetNRSpinPeakADDot enters as the target second
    // derivative of the corrected amplitude (+1: as fitted, negative, a maximum; -1: negated,
    // which asks for a minimum and reproduces none of the documented entries).
    int curvatureSign = 1;
    // Target first derivative of the corrected amplitude at t*: 0 (a stationary point), or, with
    // matchSlopeAtPeak set, the slope that a parabola with the fitted curvature peaking at t_peak
    // has at t* (the amplitude then peaks at the orbital-frequency peak instead of at t*).
    bool matchSlopeAtPeak = false;
    // Total mass (solar masses) and output step (s) of the sampling: fix the fine step in M.
    double totalMass = 20.0;
    double deltaT = 1.0 / 16384.0;
    // Start: an orbit with time to merger about startTime (M) at leading post-Newtonian order,
    // but never inside startRadiusMin (M).
    double startTime = 3000.0;
    double startRadiusMin = 9.0;
    // Iteration (see calibrate_point): stop when an update moves every unknown by less than
    // tolerance * max(1, |value|).
    double tolerance = 1e-3;
    int maxIterations = 60;
    // Whether the amplitude conditions see the eccentric correction the driver adds to the mode
    // (the waveform's own amplitude), or the NQC-corrected factorized mode alone.
    bool withCorrection = true;
};

// Grids of the tables: the library's own (each entry the double nearest to its decimal value).
inline double eta_fine(int i) { return zv::kNqcGridEtaFine[i]; } // i = 0..99
inline double eta_coarse(int i) { return zv::kNqcGridEta[i]; }   // i = 0..49
inline double chi_grid(int j) { return zv::kNqcGridChi[j]; }     // j = 0..68
constexpr int kChiZero = 40;

// The fine stretch near merger, as the driver samples it (times in M from the restart).
struct FineStretch {
    std::vector<double> time, r, pr, omega, amp, phase;
    // The factorized (2,2) mode and the eccentric correction that the driver adds to it after
    // the NQC factor, at the same orbital phase (mode units).
    std::vector<COMPLEX16> mode, correction;
    double peakTime = 0.0;
    int coarseSamples = 0;
};

// The run's records: the model's parameter bundle first, so that the model's stop tests, which
// see the bundle, can be handed this record; then the NQC coefficients the flux applies.
struct CalibrationParams {
    DynamicsParams dynamics{};
    NqcCoeffs fluxNqc{};
    FluxVariant flux = FluxVariant::Eccentric;
};

// The model's flux sum with the (2,2) NQC factor of the given coefficients (the model takes them
// from the tables at (eta, a)); values/dvalues non-null add the eccentric terms.
inline double calibration_flux(const double *state4, const double *values, const double *dvalues,
                               double omega, DynamicsParams *params, double H,
                               const NqcCoeffs &nqcCoeffs)
{
    double stateData[4] = {state4[0], state4[1], state4[2], state4[3]};
    REAL8Vector state = {4, stateData};
    return zv::spin_factorized_flux(&state, values, dvalues, omega, params, H, 8,
                                    zv::FluxEvaluation::Shared, &nqcCoeffs);
}

// The model's aligned-spin equations of motion, with the flux of the chosen variant carrying the
// NQC coefficients being iterated.
inline int calibration_derivative(double /*t*/, const REAL8 values[], REAL8 dvalues[],
                                  void *funcParams)
{
    CalibrationParams *cal = static_cast<CalibrationParams *>(funcParams);
    return zv::spin_aligned_hcap_derivative(values, dvalues, &cal->dynamics,
                                            cal->flux == FluxVariant::Eccentric, &cal->fluxNqc);
}

using IntegratorOwner = zv::stage::IntegratorOwner;

// Radius of the innermost stable circular equatorial orbit of a Kerr black hole of unit mass and
// spin a (negative: counter-rotating orbit), in M.
inline double kerr_isco_radius(double a)
{
    return zv::kerr_isco_radius(a);
}

// Initial orbital radius of the run (units of M): the radius from which the leading-order
// inspiral takes about startTime to merge, but at least startRadiusMin and at least 1.5 times the
// innermost stable orbit of the deformed-Kerr background, so that the adiabatic initial data
// start well outside the plunge also for counter-rotating spins.
inline double start_radius(double eta, double a, const Settings &s)
{
    double r = std::pow(256.0 / 5.0 * eta * s.startTime, 0.25);
    if (r < s.startRadiusMin)
        r = s.startRadiusMin;
    const double rIsco = 1.5 * kerr_isco_radius(a);
    return r > rIsco ? r : rIsco;
}

// The fine stretch from the records of the driver's stages: the fine run's rows, the raw mode's
// frequency, amplitude and phase, and the terms of the full mode the stage kept.
inline void keep_fine_stretch(const zv::stage::CoarseRun &coarse, const zv::stage::FineRun &fine,
                              const zv::stage::FineMode &mode, FineStretch *out)
{
    const UINT4 Nf = fine.length;
    out->coarseSamples = (int)coarse.length;
    out->time.assign(fine.time->data, fine.time->data + Nf);
    out->r.assign(fine.r->data, fine.r->data + Nf);
    out->pr.assign(fine.pr->data, fine.pr->data + Nf);
    out->omega.assign(fine.omega->data, fine.omega->data + Nf);
    out->amp.assign(mode.amp->data, mode.amp->data + Nf);
    out->phase.assign(mode.phase->data, mode.phase->data + Nf);
    out->mode.assign(mode.factorized->data, mode.factorized->data + Nf);
    out->correction.assign(mode.correction->data, mode.correction->data + Nf);
}

// The model's dynamics for (eta, chi) with the flux NQC coefficients `fluxNqc`, and the (2,2)
// mode on the fine stretch, through the driver's own stages: the binary's setup, the initial
// conditions of a circular orbit at start_radius, the coarse run until the orbital frequency
// turns over inside r = 6 M, the last 50 M again at the fine step to near the horizon (where the
// driver's fine run stops: near the horizon or where the plunge has ended there, where the
// orbital frequency is no longer positive, or refused after 2000 M), the raw fine mode with the
// terms of its full mode, and the orbital-frequency peak after the first turnover of the
// frequency. For strongly counter-rotating spins the orbit can turn outwards after the peak
// instead of reaching the horizon; the calibration needs the stretch up to the peak only.
// 0, or -1 with a message.
inline int run_fine_stretch(double eta, double chi, const NqcCoeffs &fluxNqc, const Settings &s,
                            FineStretch *out)
{
    // Equal component spins chi1 = chi2 = chi give a / (1 - 2 eta) = chi; eta is the grid's own.
    const double Mtot = s.totalMass;
    const double m1 = 0.5 * Mtot * (1.0 + std::sqrt(1.0 - 4.0 * eta));
    const double m2 = Mtot - m1;
    zv::BinaryModel model;
    zv::stage::Setup setup;
    if (model.init_with_eta(m1, m2, eta, chi, chi) != 0 ||
        zv::stage::binary_setup(m1, m2, chi, chi, s.deltaT, &setup) != 0)
        return -1;
    DynamicsParams &d = *model.dynamics();
    // A circular orbit at the start radius (its Kepler frequency).
    setup.fMinEcc = std::pow(start_radius(eta, d.a, s), -1.5) / (zv::PI * setup.Msec);
    // The bundle the equations of motion see, with the NQC coefficients the flux applies.
    CalibrationParams cal{};
    cal.fluxNqc = fluxNqc;
    cal.flux = s.flux;
    zv::stage::RequestInput in;
    in.deltaT = s.deltaT;
    in.trial = true; // no search for a starting frequency
    in.equations = calibration_derivative;
    in.equationsParams = &cal;
    in.keepModeTerms = true;

    double state[4];
    if (zv::stage::start_state(in, setup, model, state) != 0)
        return -1;
    cal.dynamics = d;
    IntegratorOwner integrator(zv::stage::new_integrator(in));
    if (!integrator)
        return -1;
    zv::stage::CoarseRun coarse;
    if (zv::stage::coarse_run(in, setup, model, integrator.get(), state, &coarse) != 0 ||
        (double)coarse.length < setup.fineRate.stepBackCount + 2) {
        std::fprintf(stderr, "calibration: the inspiral gave %u samples (eta %g, chi %g)\n",
                     coarse.length, eta, chi);
        return -1;
    }
    zv::stage::FineRun fine;
    zv::stage::FineMode mode;
    UINT4 turnover = 0;
    if (zv::stage::fine_run(in, setup, model, integrator.get(), coarse, &fine) != 0 ||
        zv::stage::sample_fine_mode(in, setup, model, &fine, &mode, &turnover) != 0) {
        std::fprintf(stderr, "calibration: the fine run failed (eta %g, chi %g): %u samples\n",
                     eta, chi, fine.length);
        return -1;
    }
    keep_fine_stretch(coarse, fine, mode, out);
    return zv::orbital_frequency_peak(fine.time->data, fine.omega->data, fine.length, turnover,
                                      &out->peakTime) != 0
               ? -1
               : 0;
}

// Value, first and second derivative of the natural cubic spline through (x, y) at t.
struct Jet {
    double v, d1, d2;
};

inline bool spline_jet(const std::vector<double> &x, const std::vector<double> &y, double t,
                       Jet *out)
{
    zv::CubicSpline spline;
    zv::SplineJet j;
    if (spline.set_abscissa(x.data(), x.size()) != 0 || spline.fit(y.data()) != 0 ||
        spline.jet(t, &j) != 0)
        return false;
    *out = {j.value, j.d1, j.d2};
    return std::isfinite(out->v) && std::isfinite(out->d1) && std::isfinite(out->d2);
}

// Solves m x = rhs (n = 2 or 3, m by rows) by LU with partial pivoting; false when singular or not
// finite.
inline bool solve_dense(int n, const double *m, const double *rhs, double *x)
{
    zv::GslMatrix M(gsl_matrix_alloc(n, n));
    zv::GslVector b(gsl_vector_alloc(n)), sol(gsl_vector_alloc(n));
    if (!M || !b || !sol)
        return false;
    for (int i = 0; i < n; ++i) {
        gsl_vector_set(b.get(), i, rhs[i]);
        for (int j = 0; j < n; ++j)
            gsl_matrix_set(M.get(), i, j, m[i * n + j]);
    }
    if (zv::solve_linear_system(M.get(), b.get(), sol.get()) != zv::LinearSolveStatus::solved)
        return false;
    for (int i = 0; i < n; ++i)
        x[i] = gsl_vector_get(sol.get(), i);
    return true;
}

// One solve on a fine stretch. chi = 0: fills a1, a2, a3, b1, b2 of *c (the rest zero);
// otherwise fills a3Spin, a4, a5 with a1, a2, a3 of *c held. 0 or -1.
inline int solve_coefficients(const FineStretch &f, double eta, double chi, const Settings &s,
                              NqcCoeffs *c)
{
    const size_t n = f.time.size();
    const double a = chi * (1.0 - 2.0 * eta);
    const double tMatch = f.peakTime - VARESimIMREOBGetNRSpinPeakDeltaT(2, 2, eta, a);
    if (!(tMatch >= f.time[0] && tMatch <= f.time[n - 1]))
        return -1;
    const bool spinning = chi != 0.0;
    // Basis series: each multiplies one unknown in the corrected amplitude A (1 + ...) or phase.
    std::vector<double> col[3], phaseCol[2], nsA(n);
    for (auto &v : col)
        v.resize(n);
    for (auto &v : phaseCol)
        v.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const double r = f.r[i], pr = f.pr[i], rOmega = r * f.omega[i], A = f.amp[i];
        const double sqrtR = std::sqrt(r);
        const double q = pr * pr / (rOmega * rOmega);
        const double q1 = q / (r * sqrtR);
        if (spinning) {
            col[0][i] = q1 * A;
            col[1][i] = q / (r * r) * A;
            col[2][i] = q1 / r * A;
            nsA[i] = (c->a1 * q + c->a2 * q / r + c->a3 * q1) * A;
        } else {
            col[0][i] = q * A;
            col[1][i] = q / r * A;
            col[2][i] = q1 * A;
            nsA[i] = 0.0;
        }
        const double p = pr / rOmega;
        phaseCol[0][i] = p;
        phaseCol[1][i] = pr * pr * p;
    }
    // What the eccentric correction adds to the amplitude of the NQC-corrected mode, with the
    // present coefficients: the conditions hold for the amplitude of the waveform the driver
    // makes, mode x NQC factor + correction. It depends on the coefficients only weakly; the
    // iteration of calibrate_point settles it with them.
    std::vector<double> eccA(n, 0.0);
    if (s.withCorrection) {
        double stateData[4] = {0.0, 0.0, 0.0, 0.0};
        REAL8Vector state = {4, stateData};
        for (size_t i = 0; i < n; ++i) {
            stateData[0] = f.r[i];
            stateData[2] = f.pr[i];
            COMPLEX16 factor = 1.0;
            VARESimIMREOBNonQCCorrection(&factor, &state, f.omega[i], c);
            const COMPLEX16 corrected = f.mode[i] * factor;
            const COMPLEX16 full = zv::full_mode22_from_terms(f.mode[i], factor, f.correction[i]);
            eccA[i] = cabs(full) - cabs(corrected);
        }
    }
    Jet jc[3], jA, jNS, jEcc;
    for (int k = 0; k < 3; ++k)
        if (!spline_jet(f.time, col[k], tMatch, &jc[k]))
            return -1;
    if (!spline_jet(f.time, f.amp, tMatch, &jA) || !spline_jet(f.time, nsA, tMatch, &jNS) ||
        !spline_jet(f.time, eccA, tMatch, &jEcc))
        return -1;
    const double ampNR = GetNRSpinPeakAmplitude(2, 2, eta, a);
    const double curvNR = s.curvatureSign * GetNRSpinPeakADDot(2, 2, eta, a);
    const double slopeNR =
        s.matchSlopeAtPeak ? -curvNR * VARESimIMREOBGetNRSpinPeakDeltaT(2, 2, eta, a) : 0.0;
    const double m3[9] = {jc[0].v,  jc[1].v,  jc[2].v,  jc[0].d1, jc[1].d1,
                          jc[2].d1, jc[0].d2, jc[1].d2, jc[2].d2};
    const double r3[3] = {ampNR - jA.v - jNS.v - jEcc.v, slopeNR - jA.d1 - jNS.d1 - jEcc.d1,
                          curvNR - jA.d2 - jNS.d2 - jEcc.d2};
    double x3[3] = {0.0, 0.0, 0.0};
    if (!solve_dense(3, m3, r3, x3))
        return -1;
    if (spinning) {
        c->a3Spin = x3[0];
        c->a4 = x3[1];
        c->a5 = x3[2];
        return 0;
    }
    c->a1 = x3[0];
    c->a2 = x3[1];
    c->a3 = x3[2];
    // Frequency conditions, oriented as in the model's phase solve.
    Jet jp[2], jPhi;
    for (int k = 0; k < 2; ++k)
        if (!spline_jet(f.time, phaseCol[k], tMatch, &jp[k]))
            return -1;
    if (!spline_jet(f.time, f.phase, tMatch, &jPhi))
        return -1;
    const double omegaMode = std::fabs(jPhi.d1);
    const double omegaDotMode = jPhi.d1 * jPhi.d2 > 0.0 ? std::fabs(jPhi.d2) : -std::fabs(jPhi.d2);
    const double m2x2[4] = {-jp[0].d1, -jp[1].d1, -jp[0].d2, -jp[1].d2};
    const double r2[2] = {GetNRSpinPeakOmega(2, 2, eta, a) - omegaMode,
                          GetNRSpinPeakOmegaDot(2, 2, eta, a) - omegaDotMode};
    double x2[2] = {0.0, 0.0};
    if (!solve_dense(2, m2x2, r2, x2))
        return -1;
    c->b1 = x2[0];
    c->b2 = x2[1];
    return 0;
}

// Result of one grid point.
struct PointResult {
    int status = -1;     // 0 converged; 1 not converged within maxIterations; -1 failed
    int iterations = 0;  // solves done
    double lastChange = 0.0; // largest scaled change of the last iteration
    NqcCoeffs coeffs{};
};

// The unknowns of a point, in table order.
inline int unknowns(const NqcCoeffs &c, bool spinning, double *u)
{
    if (spinning) {
        u[0] = c.a3Spin;
        u[1] = c.a4;
        u[2] = c.a5;
        return 3;
    }
    u[0] = c.a1;
    u[1] = c.a2;
    u[2] = c.a3;
    u[3] = c.b1;
    u[4] = c.b2;
    return 5;
}

// The unknowns of a point into *c, in the order of unknowns(); the other coefficients are kept.
inline void set_unknowns(NqcCoeffs *c, bool spinning, const double *u)
{
    if (spinning) {
        c->a3Spin = u[0];
        c->a4 = u[1];
        c->a5 = u[2];
        return;
    }
    c->a1 = u[0];
    c->a2 = u[1];
    c->a3 = u[2];
    c->b1 = u[3];
    c->b2 = u[4];
}

// Calibrates one grid point. For chi != 0, `nonSpinning` holds a1, a2, a3, b1, b2 at that eta
// (ignored for chi = 0). The first dynamics run with the flux NQC coefficients `start` (the
// unknowns of it; zero is fine).
//
// The map coefficients -> dynamics -> coefficients contracts strongly (the NQC factor changes the
// flux only in the last orbits), but it is not smooth at the level of the integrator's error
// control: any change of the trajectory moves the adaptive steps, and the second derivatives at
// t* of the sampled stretch, fed through the nearly collinear amplitude columns, turn relative
// changes of 1e-10 in the samples into 1e-3 in the coefficients. A plain iteration therefore
// settles into a small random walk around the fixed point instead of converging. So after
// `kPlainIterations` plain steps the update is averaged: c <- c + (G(c) - c) / (n + 1) at the
// n-th averaged step, which converges to the fixed point of the mean map; it stops once an
// update moves every unknown by less than tolerance * max(1, |value|) (after at least
// kMinAveraged averaged steps).
constexpr int kPlainIterations = 3;
constexpr int kMinAveraged = 4;

inline PointResult calibrate_point(double eta, double chi, const NqcCoeffs &nonSpinning,
                                   const NqcCoeffs &start, const Settings &s)
{
    const bool spinning = chi != 0.0;
    PointResult res;
    NqcCoeffs current{};
    double u[5];
    if (spinning) {
        unknowns(nonSpinning, false, u);
        set_unknowns(&current, false, u);
    }
    unknowns(start, spinning, u);
    set_unknowns(&current, spinning, u);
    for (int it = 1; it <= s.maxIterations; ++it) {
        FineStretch f;
        if (run_fine_stretch(eta, chi, current, s, &f) != 0)
            return res;
        NqcCoeffs solved = current;
        if (solve_coefficients(f, eta, chi, s, &solved) != 0) {
            std::fprintf(stderr, "calibration: the matching system failed (eta %g, chi %g)\n",
                         eta, chi);
            return res;
        }
        double u0[5], g[5], u1[5];
        const int nu = unknowns(current, spinning, u0);
        unknowns(solved, spinning, g);
        const int averaged = it - kPlainIterations; // 0 for the last plain step
        const double weight = averaged > 0 ? 1.0 / (averaged + 1) : 1.0;
        double change = 0.0;
        for (int k = 0; k < nu; ++k) {
            u1[k] = u0[k] + weight * (g[k] - u0[k]);
            const double scale = std::fabs(u1[k]) > 1.0 ? std::fabs(u1[k]) : 1.0;
            const double dk = std::fabs(u1[k] - u0[k]) / scale;
            change = dk > change ? dk : change;
        }
        set_unknowns(&current, spinning, u1);
        res.iterations = it;
        res.lastChange = change;
        if (averaged >= kMinAveraged && change < s.tolerance) {
            res.status = 0;
            res.coeffs = current;
            return res;
        }
    }
    res.status = 1;
    res.coeffs = current;
    return res;
}

} // namespace nqccal

#endif
