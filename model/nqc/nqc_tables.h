// The calibration tables of the NQC coefficients of the (2,2) mode, and the lookup through them.
// Internal to the library (C++). The data are written by tools/nqc_tables into nqc_tables.cpp.
#ifndef ZIVERER_MODEL_NQC_NQC_TABLES_H
#define ZIVERER_MODEL_NQC_NQC_TABLES_H

#include "ZUD_ODEZEVA.h"

namespace zv {

// Grid sizes: 100 mass ratios 0.0025..0.25 for the one-dimensional tables, 50 mass ratios
// 0.005..0.25 and 69 reduced spins -1..0.7 for the two-dimensional ones.
constexpr int kNqcEtaFineCount = 100;
constexpr int kNqcEtaCount = 50;
constexpr int kNqcChiCount = 69;
constexpr int kNqcTableCount2D = kNqcEtaCount * kNqcChiCount;

extern const double kNqcGridEtaFine[kNqcEtaFineCount];
extern const double kNqcGridEta[kNqcEtaCount];
extern const double kNqcGridChi[kNqcChiCount];

// One set of the eight tables. The one-dimensional tables hold kNqcEtaFineCount values on
// kNqcGridEtaFine; the two-dimensional ones kNqcTableCount2D values stored row by row, row i for
// kNqcGridEta[i] and, within it, entry j for kNqcGridChi[j]. b1 and b2 hold the negatives of
// the coefficients.
struct NqcCalibrationTables {
    const double *a1;
    const double *a2;
    const double *a3;
    const double *b1;
    const double *b2;
    const double *a3Spin;
    const double *a4;
    const double *a5;
};

// The tables compiled into the library.
const NqcCalibrationTables &nqc_calibration_tables();

// Where (eta, a) lies relative to the calibration grids: inside both, or outside the grid of
// the two-dimensional tables in eta, or outside the reduced-spin grid in chi = a / (1 - 2 eta)
// (in that order; a NaN is outside). The lookup refuses exactly the points that are not Inside.
enum class NqcGridPlacement { Inside, EtaOutside, ChiOutside };
NqcGridPlacement nqc_grid_placement(REAL8 eta, REAL8 a);

// The reduced spin of the chi grid: a / (1 - 2 eta), the lookup's own arithmetic. A binary at
// the edge of the grid (equal spins of exactly -1 or 0.7) can land a few units of the last
// place outside it through the rounding of a and of the division; such a value is taken as
// the edge itself. Anything further out is returned as it is (and refused by the lookup).
constexpr REAL8 kNqcChiEdgeTolerance = 1e-12;
inline REAL8 nqc_reduced_spin(REAL8 eta, REAL8 a)
{
    const REAL8 chi = a / (1 - 2 * eta);
    const REAL8 lo = -1.0, hi = 0.7; // the ends of kNqcGridChi
    if (chi < lo && chi >= lo - kNqcChiEdgeTolerance)
        return lo;
    if (chi > hi && chi <= hi + kNqcChiEdgeTolerance)
        return hi;
    return chi;
}

// The lookup of VARESimIMRGetEOBCalibratedSpinNQC through any set of tables on the standard
// grids: *coeffs zeroed, then filled; -1 with a message when eta or chi = a/(1-2 eta) lies outside
// the grids.
INT4 calibrated_nqc_from_tables(const NqcCalibrationTables &tables, NqcCoeffs *coeffs, REAL8 eta,
                                REAL8 a);

// The same lookup, remembered per thread for the last (tables, eta, a): a repeated call returns
// the stored result, bit for bit that of the lookup. A refused lookup is remembered too, so that
// its message is written once per change of (eta, a) rather than at every flux evaluation.
INT4 calibrated_nqc_cached(const NqcCalibrationTables &tables, NqcCoeffs *coeffs, REAL8 eta,
                           REAL8 a);

} // namespace zv

#endif
