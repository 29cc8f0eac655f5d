// Internal pieces of the Newtonian multipoles, shared by the exported functions and by the
// factorized modes' evaluation of many modes of one state, so that both give the same bits.
// C++ only.
#ifndef ZIVERER_MODEL_WAVEFORM_NEWTONIAN_MULTIPOLES_H
#define ZIVERER_MODEL_WAVEFORM_NEWTONIAN_MULTIPOLES_H

#include "ZUD_ODEZEVA.h"

namespace zv {

// Y_lm(pi/2, phi) from the normalized Legendre value P = VAREAssociatedLegendreXIsZero(l, |m|)
// and cos(m phi), sin(m phi), m phi formed as double(m) * phi.
COMPLEX16 harmonic_in_orbital_plane(REAL8 legendre, REAL8 cosMPhi, REAL8 sinMPhi, INT4 m);

// N_lm x^((l+eps)/2) Y: the prefix times the power of x, times the harmonic.
COMPLEX16 newtonian_multipole(COMPLEX16 prefix, REAL8 xPower, COMPLEX16 harmonic);

} // namespace zv

#endif
