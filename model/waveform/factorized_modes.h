// Internal interface of the factorized resummed modes, for the energy flux, which evaluates all
// 35 modes of one EOB state: the work that depends on the state only (the non-Keplerian
// coefficient, the velocity variables, the source terms) is done once, and the work that depends
// on m or on l + eps only is done once per value and kept in the state record. Every mode is
// bit-identical to the exported VARESimIMRSpinEOBGetSpinFactorizedWaveform. C++ only; nothing
// here allocates.
#ifndef ZIVERER_MODEL_WAVEFORM_FACTORIZED_MODES_H
#define ZIVERER_MODEL_WAVEFORM_FACTORIZED_MODES_H

#include "ZUD_ODEZEVA.h"

namespace zv {

// l! for the modes' l = 0 .. 8 (exact integers), the normalization of their tail factor.
constexpr REAL8 MODE_L_FACTORIAL[9] = {1., 1., 2., 6., 24., 120., 720., 5040., 40320.};

// The shared part of the modes of one EOB state. Filled by prepare_factorized_modes; the
// per-m and per-power entries are filled by the first mode that needs them.
struct FactorizedModeState {
    const BinaryParams *binary;
    REAL8 eta;
    REAL8 r, phi, pphi;
    REAL8 v, v2, v3, v5, v7, v8;
    REAL8 H, vh3, vh; // vh^3 = H v^3
    REAL8 x;          // squared velocity variable of the Newtonian factor
    REAL8 sourceEven; // effective energy (H^2 - 1)/(2 eta) + 1
    REAL8 sourceOdd;  // v p_phi
    UINT4 haveM;      // bit m set: the entries [m] below are filled
    UINT4 havePower;  // bit n set: xPower[n] is filled
    REAL8 eulerlog[9];  // gamma_E + ln(2 m v)
    REAL8 tailLog[9];   // ln(4 k / sqrt(e)), k = m v^3
    REAL8 cosMPhi[9];   // cos(-m phi), sin(-m phi): the harmonic Y_{l-eps,-m}
    REAL8 sinMPhi[9];
    REAL8 xPower[10];   // x^(n/2), n = l + eps
};

// Prepare the modes of the state values[0..3] = (r, phi, p_r, p_phi) for the velocity variable v
// and the real Hamiltonian per unit total mass H. nonKeplerCoeff must be
// VARESimIMRSpinAlignedEOBNonKeplerCoeff(values, params) when params->spinsAligned is non-zero
// (it is not read otherwise). Only params->binary and params->spinsAligned are read; the state
// keeps a pointer to params->binary. 0 on success; -1 (with the messages of the exported
// function) for missing records, eta > 1/4, v or H not positive and finite, a non-Keplerian
// coefficient carrying the failure marker (silently) or not positive and finite, or r, phi,
// p_phi not finite.
INT4 prepare_factorized_modes(FactorizedModeState *state, const REAL8 *values, REAL8 v, REAL8 H,
                              const DynamicsParams *params, REAL8 nonKeplerCoeff);

// Mode (l, m) of a prepared state. 0 on success; -1 with *hlm untouched for l < |m| or m = 0
// (silently) and for modes outside 2 <= l <= 8, 1 <= m <= l (with a message).
INT4 factorized_mode(COMPLEX16 *hlm, FactorizedModeState *state, INT4 l, INT4 m);

// factorized_mode without any message: the same value and status, for threads that cannot
// report (a caller seeing -1 evaluates the mode again with factorized_mode to say why).
INT4 factorized_mode_quiet(COMPLEX16 *hlm, FactorizedModeState *state, INT4 l, INT4 m);

// One mode of one state in a single call, with the non-Keplerian coefficient supplied as for
// prepare_factorized_modes; the checks come in the order of the exported function.
INT4 spin_factorized_mode(COMPLEX16 *hlm, const REAL8 *values, REAL8 v, REAL8 H, INT4 l, INT4 m,
                          const DynamicsParams *params, REAL8 nonKeplerCoeff);

} // namespace zv

#endif
