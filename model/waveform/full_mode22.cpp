// The full (2,2) mode of the model at one state (see full_mode22.h).
#include "model/waveform/full_mode22.h"

#include "model/nqc/nqc_factor.h"
#include "model/waveform/eccentric_correction.h"

namespace zv {

INT4 full_mode22(COMPLEX16 *h, COMPLEX16 h22, const Mode22Point &at, const NqcCoeffs *nqc,
                 const DynamicsParams *params, const Mode22Scale &scale)
{
    // REAL8Vector takes a pointer to writable data, so the four const state values are copied to
    // the stack.
    REAL8 stateData[4] = {at.state[0], at.state[1], at.state[2], at.state[3]};
    REAL8Vector state = {4, stateData};
    COMPLEX16 c = 1.0;
    const INT4 status = plunge_nqc_factor(&c, &state, at.omega, nqc, params);
    // A failed factor does not stop the evaluation: *h is still written, with c = 1, and only the
    // returned status tells.
    if (status != 0)
        c = 1.0;
    // Without an orbit, neither eta nor scale.correction is read here.
    const COMPLEX16 correction =
        at.orbit ? eccentric_mode_correction(at.orbit, at.rDot, at.phiDot, params->binary->eta)
                 : COMPLEX16(0.0);
    *h = at.orbit ? full_mode22_from_terms(h22, c, correction, scale) : h22 * c * scale.mode;
    return status;
}

} // namespace zv
