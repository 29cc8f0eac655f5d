// The black hole left by the merger: its mass and spin from fits in the symmetric mass ratio and
// the aligned spins, and its quasi-normal frequencies, interpolated in the spin from the tables
// of dimensionless Kerr frequencies M_f*omega.
#include "model/ringdown/final_black_hole.h"

#include <cstdio>

#include "core/containers.h"
#include "core/messages.h"
#include "core/cubic_spline.h"
#include "model/ringdown/qnm_tables.h"
#include "core/constants.h"

namespace {

// Final-spin fit.
const REAL8 s4 = -0.1229;
const REAL8 s5 = 0.4537;
const REAL8 t0 = -2.8904;
const REAL8 t2 = -3.5171;
const REAL8 t3 = 2.5763;
const REAL8 TWO_SQRT3 = 3.4641016151377544;
// Final-mass fit: 4 (0.9515 - 1) as stored, and the spin term.
const REAL8 MASS_LOSS = -0.19399999999999995;
const REAL8 MASS_SPIN = 0.208;

// The tabulated frequencies of one mode (l, m): real and imaginary parts, overtone by overtone on
// the spin grid. For l = 2 the modes m = 2, 1, 0 are tabulated (m = -2 is not); for l = 3, 4, 5
// only m = l.
struct TablePair {
    UINT4 l;
    INT4 m;
    const double *re;
    const double *im;
};

const TablePair QNM_TABLES[] = {
    {2, 2, zv::qnm_re_22, zv::qnm_im_22}, {2, 1, zv::qnm_re_21, zv::qnm_im_21},
    {2, 0, zv::qnm_re_20, zv::qnm_im_20}, {3, 3, zv::qnm_re_33, zv::qnm_im_33},
    {4, 4, zv::qnm_re_44, zv::qnm_im_44}, {5, 5, zv::qnm_re_55, zv::qnm_im_55},
};

// The tables of (l, m); false when the pair is not tabulated.
bool select_tables(UINT4 l, INT4 m, TablePair &pair)
{
    for (const TablePair &t : QNM_TABLES)
        if (t.l == l && t.m == m) {
            pair = t;
            return true;
        }
    return false;
}

} // namespace

extern "C" {

INT4 VARESimIMREOBFinalMassSpin_re(REAL8 *finalMass, REAL8 *finalSpin, const REAL8 mass1, const REAL8 mass2,
                                   const REAL8 spin1[3], const REAL8 spin2[3])
{
    if (!finalMass || !finalSpin || !spin1 || !spin2) {
        zv::report("VARE Error - %s: missing result slot or spin vector\n", __func__);
        return -1;
    }
    const REAL8 eta = mass1 * mass2 / ((mass1 + mass2) * (mass1 + mass2));
    const REAL8 chi1 = spin1[2];
    const REAL8 chi2 = spin2[2];
    const REAL8 q = mass1 / mass2;

    const REAL8 eta2 = eta * eta;

    *finalMass = 1. + MASS_LOSS * eta - MASS_SPIN * eta2 * (chi1 + chi2);

    // Mass-weighted spin (chi1 q^2 + chi2)/(q^2 + 1).
    const REAL8 atl = (chi2 / q / q + chi1) / (1. / q / q + 1.);
    *finalSpin = atl + atl * eta * (s4 * atl + s5 * eta + t0) + eta * (TWO_SQRT3 + t2 * eta + t3 * eta2);
    return 0;
}

INT4 VARESimIMREOBGenerateQNMFreqV2_re(COMPLEX16Vector *modefreqs, const REAL8 mass1, const REAL8 mass2,
                                       const REAL8 spin1[3], const REAL8 spin2[3], UINT4 l, INT4 m,
                                       UINT4 nmodes)
{
    TablePair pair;
    if (!select_tables(l, m, pair)) {
        zv::report("Unsupported combination of l, m (%d, %d)\n", (int)l, m);
        return -1;
    }
    if (nmodes < 1 || nmodes > (UINT4)zv::QNM_OVERTONE_COUNT) {
        zv::report("VARE Error - %s: the number of overtones must be 1 to %d, not %u\n", __func__,
                   zv::QNM_OVERTONE_COUNT, nmodes);
        return -1;
    }
    if (!modefreqs || !modefreqs->data || modefreqs->length < nmodes) {
        zv::report("VARE Error - %s: the frequency vector must hold %u entries\n", __func__,
                   nmodes);
        return -1;
    }

    REAL8 finalMass, finalSpin;
    if (VARESimIMREOBFinalMassSpin_re(&finalMass, &finalSpin, mass1, mass2, spin1, spin2) != 0)
        return -1;

    const double *grid = zv::qnm_spin_grid;
    const int count = zv::QNM_SPIN_COUNT;
    // The tables end at |chi| = 0.9996; beyond that (or for a final spin that is not a number)
    // the spline would extrapolate, which it must not.
    if (!(finalSpin >= grid[0] && finalSpin <= grid[count - 1])) {
        zv::report(
            "VARE Error - %s: final spin %.17g lies outside the tabulated range [%g, %g] of the "
            "quasi-normal-mode tables\n",
            __func__, finalSpin, grid[0], grid[count - 1]);
        return -1;
    }

    // One spline on the spin grid, refitted for the real and imaginary part of each overtone.
    zv::CubicSpline spline;
    int status = spline.set_abscissa(grid, count);
    const REAL8 totalMassSec = zv::SOLAR_MASS_S * (mass1 + mass2);
    for (UINT4 n = 0; n < nmodes && status == 0; ++n) {
        REAL8 omegaRe = 0., omegaIm = 0.;
        status = spline.fit(pair.re + count * n);
        if (status == 0)
            status = spline.value(finalSpin, &omegaRe);
        if (status == 0)
            status = spline.fit(pair.im + count * n);
        if (status == 0)
            status = spline.value(finalSpin, &omegaIm);
        if (status == 0)
            modefreqs->data[n] = COMPLEX16(omegaRe, omegaIm) / (finalMass * totalMassSec);
    }
    if (status != 0) {
        zv::report("VARE Error - %s: ", __func__);
        zv::report_failure(static_cast<zv::FailureCode>(status));
        return -1;
    }
    return 0;
}

} // extern "C"
