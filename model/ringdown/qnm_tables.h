// The tabulated dimensionless Kerr quasi-normal frequencies M_f*omega used by the ringdown
// (internal to the library; the data live in the generated qnm_tables.cpp).
#ifndef ZIVERER_MODEL_RINGDOWN_QNM_TABLES_H
#define ZIVERER_MODEL_RINGDOWN_QNM_TABLES_H

namespace zv {

constexpr int QNM_SPIN_COUNT = 107;     // spin nodes, ascending, -0.9996 ... 0.9996
constexpr int QNM_OVERTONE_COUNT = 8;   // rows per table; overtone n starts at entry 107 n

extern const double qnm_spin_grid[QNM_SPIN_COUNT];

// Real parts (oscillation frequency) and imaginary parts (damping rate, positive) per (l, m).
extern const double qnm_re_22[QNM_OVERTONE_COUNT * QNM_SPIN_COUNT];
extern const double qnm_im_22[QNM_OVERTONE_COUNT * QNM_SPIN_COUNT];
extern const double qnm_re_21[QNM_OVERTONE_COUNT * QNM_SPIN_COUNT];
extern const double qnm_im_21[QNM_OVERTONE_COUNT * QNM_SPIN_COUNT];
extern const double qnm_re_20[QNM_OVERTONE_COUNT * QNM_SPIN_COUNT];
extern const double qnm_im_20[QNM_OVERTONE_COUNT * QNM_SPIN_COUNT];
extern const double qnm_re_33[QNM_OVERTONE_COUNT * QNM_SPIN_COUNT];
extern const double qnm_im_33[QNM_OVERTONE_COUNT * QNM_SPIN_COUNT];
extern const double qnm_re_44[QNM_OVERTONE_COUNT * QNM_SPIN_COUNT];
extern const double qnm_im_44[QNM_OVERTONE_COUNT * QNM_SPIN_COUNT];
extern const double qnm_re_55[QNM_OVERTONE_COUNT * QNM_SPIN_COUNT];
extern const double qnm_im_55[QNM_OVERTONE_COUNT * QNM_SPIN_COUNT];

} // namespace zv

#endif
