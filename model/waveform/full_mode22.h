// The full (2,2) mode of the model at one state: the factorized mode h22 times its NQC factor c,
// plus the eccentric post-Newtonian correction h22_ecc at the same orbital phase,
//     h22_full = (h22 c) modeScale + correctionScale h22_ecc.
// The one place where the driver (its fine and coarse samples and the fast coarse-rate mode), the
// energy flux and the NQC calibration put the three together. C++ only.
#ifndef ZIVERER_MODEL_WAVEFORM_FULL_MODE22_H
#define ZIVERER_MODEL_WAVEFORM_FULL_MODE22_H

#include "ZUD_ODEZEVA.h"

namespace zv {

// Where the full mode is evaluated: the state (r, phi, p_r, p_phi) and orbital frequency omega
// of the NQC factor, and the planar orbit (r, phi, ...) with its rates dr/dt, dphi/dt (t in M) of
// the eccentric correction; orbit null: no correction (the quasi-circular flux).
struct Mode22Point {
    const REAL8 *state;
    REAL8 omega;
    const REAL8 *orbit;
    REAL8 rDot, phiDot;
};

// The units of the result. The factorized mode is multiplied by `mode` after its NQC factor, the
// correction (mode units) by `correction`: mode units {1, 1}; strain from a mode in mode units
// {amp0, amp0}; strain from a mode already in strain {1, amp0}. A scale of 1 changes no bit.
struct Mode22Scale {
    REAL8 mode = 1.0;
    REAL8 correction = 1.0;
};

// The full mode from its three terms.
inline COMPLEX16 full_mode22_from_terms(COMPLEX16 h22, COMPLEX16 nqcFactor, COMPLEX16 correction,
                                        const Mode22Scale &scale = Mode22Scale())
{
    return h22 * nqcFactor * scale.mode + scale.correction * correction;
}

// *h = the full mode at `at` from the factorized mode h22 there (however the caller had it:
// evaluated at the state, or a stored sample of it): the NQC factor of the coefficients nqc,
// weighted for the plunge by params (see plunge_nqc_factor), and the correction for the symmetric
// mass ratio of params. 0, or -1 when the NQC factor failed (it is then 1; the caller reports).
INT4 full_mode22(COMPLEX16 *h, COMPLEX16 h22, const Mode22Point &at, const NqcCoeffs *nqc,
                 const DynamicsParams *params, const Mode22Scale &scale = Mode22Scale());

} // namespace zv

#endif
