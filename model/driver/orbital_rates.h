// The rates dr/dt and dphi/dt of the aligned-spin equations of motion at a state, without the
// energy flux. C++ only, internal to the library.
#ifndef ZIVERER_MODEL_DRIVER_ORBITAL_RATES_H
#define ZIVERER_MODEL_DRIVER_ORBITAL_RATES_H

#include "core/records.h"
#include "core/types.h"

namespace zv {

// dr/dt and dphi/dt of the aligned-spin equations of motion at values = (r, phi, p_r, p_phi), t in
// M: the same central differences of the Hamiltonian and the same tortoise factor as
// VARESpinAlignedHcapDerivative, so both agree with it to the bit, without the energy flux,
// which only enters the momentum equations.
void orbital_rates(const REAL8 values[4], DynamicsParams *params, REAL8 *rDot, REAL8 *phiDot);

// The dr/dt of orbital_rates alone. Its dphi/dt is the orbital frequency
// VARESimIMRSpinAlignedEOBCalcOmega of the same state to the bit (the same central difference of
// the same wrapper at the same point), so a caller that has the frequency needs only this.
REAL8 radial_rate(const REAL8 values[4], DynamicsParams *params);

} // namespace zv

#endif
