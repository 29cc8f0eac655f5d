// Calibrated NQC coefficients of the (2,2) mode and the NQC correction factor.
//
// The coefficients are tabulated against the symmetric mass ratio eta and, for the spin terms,
// the reduced spin chi = a / (1 - 2 eta) of the deformed-Kerr background. Between grid points
// they are natural cubic splines: the two-dimensional tables are splined first along chi within
// each eta row, then along eta through the row values.

#include "model/nqc/nqc_lookup.h"
#include "model/nqc/nqc_tables.h"
#include "model/nqc/nqc_factor.h"
#include "core/messages.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/owners.h"

namespace zv {

namespace {

// Spline through (x, y) of n points evaluated at t, with t already known to lie in [x0, x_{n-1}].
// The spline object is reused between rows (gsl_spline_init refits it completely).
double spline_at(gsl_spline *spline, gsl_interp_accel *acc, const double *x, const double *y,
                 double t)
{
    gsl_spline_init(spline, x, y, spline->size);
    gsl_interp_accel_reset(acc);
    return gsl_spline_eval(spline, t, acc);
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

NqcGridPlacement nqc_grid_placement(REAL8 eta, REAL8 a)
{
    if (!(eta >= kNqcGridEta[0] && eta <= kNqcGridEta[kNqcEtaCount - 1]))
        return NqcGridPlacement::EtaOutside;
    const double chi = nqc_reduced_spin(eta, a);
    if (!(chi >= kNqcGridChi[0] && chi <= kNqcGridChi[kNqcChiCount - 1]))
        return NqcGridPlacement::ChiOutside;
    return NqcGridPlacement::Inside;
}

INT4 calibrated_nqc_from_tables(const NqcCalibrationTables &tables, NqcCoeffs *coeffs, REAL8 eta,
                                REAL8 a)
{
    std::memset(coeffs, 0, sizeof *coeffs);
    const double chi = nqc_reduced_spin(eta, a);

    // The spline evaluation has no defined value off the grids (and the numerical library would
    // abort there), so refuse before fitting anything.
    const NqcGridPlacement placement = nqc_grid_placement(eta, a);
    if (placement == NqcGridPlacement::EtaOutside) {
        zv::report("VARE Error - VARESimIMRGetEOBCalibratedSpinNQC: eta = %.17g lies outside the "
                   "calibrated range [%g, %g]\n",
                   eta, kNqcGridEta[0], kNqcGridEta[kNqcEtaCount - 1]);
        return -1;
    }
    if (placement == NqcGridPlacement::ChiOutside) {
        zv::report("VARE Error - VARESimIMRGetEOBCalibratedSpinNQC: reduced spin a/(1-2eta) = "
                   "%.17g (a = %.17g, eta = %.17g) lies outside the calibrated range [%g, %g]\n",
                   chi, a, eta, kNqcGridChi[0], kNqcGridChi[kNqcChiCount - 1]);
        return -1;
    }

    GslSpline chiSpline(gsl_spline_alloc(gsl_interp_cspline, kNqcChiCount));
    GslSpline etaSpline(gsl_spline_alloc(gsl_interp_cspline, kNqcEtaCount));
    GslSpline etaFineSpline(gsl_spline_alloc(gsl_interp_cspline, kNqcEtaFineCount));
    GslInterpAccel acc(gsl_interp_accel_alloc());
    if (!chiSpline || !etaSpline || !etaFineSpline || !acc) {
        zv::report("Error(%d)", 12);
        return -1;
    }

    // Two-dimensional tables: along chi in every eta row, then along eta.
    auto lookup2D = [&](const double *table) {
        double rows[kNqcEtaCount];
        for (int i = 0; i < kNqcEtaCount; ++i)
            rows[i] = spline_at(chiSpline.get(), acc.get(), kNqcGridChi, table + i * kNqcChiCount,
                                chi);
        return spline_at(etaSpline.get(), acc.get(), kNqcGridEta, rows, eta);
    };
    coeffs->a3Spin = lookup2D(tables.a3Spin);
    coeffs->a4 = lookup2D(tables.a4);
    coeffs->a5 = lookup2D(tables.a5);

    auto lookup1D = [&](const double *table) {
        return spline_at(etaFineSpline.get(), acc.get(), kNqcGridEtaFine, table, eta);
    };
    coeffs->a1 = lookup1D(tables.a1);
    coeffs->a2 = lookup1D(tables.a2);
    coeffs->a3 = lookup1D(tables.a3);
    coeffs->b1 = lookup1D(tables.b1);
    coeffs->b2 = lookup1D(tables.b2);

    // The phase tables hold the negatives of the coefficients.
    coeffs->b1 = -coeffs->b1;
    coeffs->b2 = -coeffs->b2;
    // b3 and b4 are not calibrated.
    return 0;
}

INT4 calibrated_nqc_cached(const NqcCalibrationTables &tables, NqcCoeffs *coeffs, REAL8 eta,
                           REAL8 a)
{
    // One entry per thread: the last (tables, eta, a) asked for, with its result. The lookup is a
    // pure function of these, so returning the stored copy is bit-identical to recomputing.
    struct Entry {
        const NqcCalibrationTables *tables = nullptr;
        double eta = 0.0;
        double a = 0.0;
        INT4 status = 0;
        NqcCoeffs coeffs{};
    };
    thread_local Entry last;
    if (last.tables == &tables && same_bits(last.eta, eta) && same_bits(last.a, a)) {
        *coeffs = last.coeffs;
        return last.status;
    }
    const INT4 status = calibrated_nqc_from_tables(tables, coeffs, eta, a);
    last.tables = &tables;
    last.eta = eta;
    last.a = a;
    last.status = status;
    last.coeffs = *coeffs;
    return status;
}

REAL8 kerr_isco_radius(REAL8 a)
{
    const REAL8 z1 = 1.0 + std::cbrt(1.0 - a * a) * (std::cbrt(1.0 + a) + std::cbrt(1.0 - a));
    const REAL8 z2 = std::sqrt(3.0 * a * a + z1 * z1);
    const REAL8 root = std::sqrt(std::fmax(0.0, (3.0 - z1) * (3.0 + z1 + 2.0 * z2)));
    return a >= 0.0 ? 3.0 + z2 - root : 3.0 + z2 + root;
}

REAL8 kerr_isco_angular_momentum(REAL8 a)
{
    const REAL8 r = kerr_isco_radius(a);
    const REAL8 sqrtR = std::sqrt(r);
    return (r * r - 2.0 * a * sqrtR + a * a) / (r * std::sqrt(r - 3.0 + 2.0 * a / sqrtR));
}

REAL8 nqc_plunge_momentum(REAL8 e0, REAL8 a)
{
    return e0 > 0.0 ? kerr_isco_angular_momentum(a) : 0.0;
}

REAL8 nqc_plunge_weight(REAL8 pphi, REAL8 plungeMomentum)
{
    if (!(plungeMomentum > 0.0) || pphi <= plungeMomentum)
        return 1.0;
    const REAL8 x = (pphi - plungeMomentum) / (NQC_PLUNGE_FADE * plungeMomentum);
    if (x >= 1.0)
        return 0.0;
    return 1.0 - x * x * x * (10.0 + x * (-15.0 + 6.0 * x));
}

INT4 weighted_nqc_factor(COMPLEX16 *nqc, REAL8Vector *values, REAL8 omega, const NqcCoeffs *coeffs,
                         REAL8 w)
{
    if (!nqc || !values || !values->data || values->length < 3 || !coeffs) {
        zv::report("VARE Error - VARESimIMREOBNonQCCorrection: the factor needs its "
                   "place, a state of at least (r, phi, p_r) and the coefficients\n");
        return -1;
    }
    if (w == 0.0) {
        *nqc = COMPLEX16(1.0, 0.0);
        return 0;
    }
    const double r = values->data[0];
    const double pr = values->data[2];
    const double sqrtR = std::sqrt(r);
    const double rOmega = r * omega;

    // Amplitude: 1 + (p_r / (r omega))^2 times a series in 1/sqrt(r).
    double ampCorrection =
        (pr * pr / (rOmega * rOmega)) *
        (coeffs->a1 + coeffs->a2 / r + (coeffs->a3 + coeffs->a3Spin) / (r * sqrtR) +
         coeffs->a4 / (r * r) + coeffs->a5 / (r * r * sqrtR));
    // Phase: odd powers of p_r / (r omega).
    double phase = coeffs->b1 * pr / rOmega +
                   (pr * pr * pr / rOmega) * (coeffs->b2 + coeffs->b3 / sqrtR + coeffs->b4 / r);
    if (w != 1.0) {
        ampCorrection = w * ampCorrection;
        phase = w * phase;
    }
    const double amp = 1 + ampCorrection;
    *nqc = COMPLEX16(amp * std::cos(phase), amp * std::sin(phase));
    return 0;
}

INT4 plunge_nqc_factor(COMPLEX16 *nqc, REAL8Vector *values, REAL8 omega, const NqcCoeffs *coeffs,
                       const DynamicsParams *params)
{
    const REAL8 w = values && values->data && values->length >= 4 && params
                        ? nqc_plunge_weight(values->data[3], params->nqcPlungeMomentum)
                        : 1.0;
    return weighted_nqc_factor(nqc, values, omega, coeffs, w);
}

} // namespace zv

extern "C" {

INT4 VARESimIMRGetEOBCalibratedSpinNQC(NqcCoeffs *coeffs, INT4 l, INT4 m, REAL8 eta, REAL8 a)
{
    // Only the (2,2) mode is calibrated; every mode gets its coefficients.
    (void)l;
    (void)m;
    if (!coeffs) {
        zv::report("VARE Error - VARESimIMRGetEOBCalibratedSpinNQC: no coefficient "
                   "record to fill\n");
        return -1;
    }
    return zv::calibrated_nqc_from_tables(zv::nqc_calibration_tables(), coeffs, eta, a);
}

INT4 VARESimIMREOBNonQCCorrection(COMPLEX16 *nqc, REAL8Vector *values, const REAL8 omega,
                                  NqcCoeffs *coeffs)
{
    return zv::weighted_nqc_factor(nqc, values, omega, coeffs, 1.0);
}

} // extern "C"
