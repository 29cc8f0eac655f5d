// Internal interface of the factorized resummed modes, for the energy flux, which evaluates all
// 35 modes of one EOB state and so computes the state's non-Keplerian coefficient only once.
// C++ only.
#ifndef ZIVERER_MODEL_WAVEFORM_FACTORIZED_MODES_H
#define ZIVERER_MODEL_WAVEFORM_FACTORIZED_MODES_H

#include "ZUD_ODEZEVA.h"

namespace zv {

// The mode h_lm of the EOB state values[0..3] = (r, phi, p_r, p_phi), exactly as
// VARESimIMRSpinEOBGetSpinFactorizedWaveform computes it, except that the non-Keplerian
// coefficient 1/(omega_c^2 r^3) of the state is supplied by the caller: nonKeplerCoeff must be
// VARESimIMRSpinAlignedEOBNonKeplerCoeff(values, params) when params->spinsAligned is non-zero
// (it is not read otherwise). The result is then bit-identical to the exported function's.
// Allocates nothing. 0 on success; -1 with *hlm untouched on failure (same conditions and
// messages as the exported function).
INT4 spin_factorized_mode(COMPLEX16 *hlm, const REAL8 *values, REAL8 v, REAL8 H, INT4 l, INT4 m,
                          const DynamicsParams *params, REAL8 nonKeplerCoeff);

} // namespace zv

#endif
