// The first stage of a request: units, the fine rate, the ringdown frequency against the Nyquist
// limit, the binary model and the start state from the initial conditions. C++ only, internal to
// the library.
#ifndef ZIVERER_MODEL_DRIVER_PREPARE_H
#define ZIVERER_MODEL_DRIVER_PREPARE_H

#include "core/types.h"
#include "model/driver/binary_model.h"
#include "model/driver/stage_records.h"

namespace zv {

// The point at which the driver looks up the calibrated NQC coefficients for masses m1SI, m2SI
// (kg) and aligned spins spin1z, spin2z: the symmetric mass ratio of the masses in solar masses
// and the Kerr parameter a = sigmaKerr[2] of the deformed-Kerr background, with the driver's own
// arithmetic, so that a caller can tell in advance whether the calibration covers a request.
void nqc_calibration_point(REAL8 m1SI, REAL8 m2SI, REAL8 spin1z, REAL8 spin2z, REAL8 *eta,
                           REAL8 *a);

} // namespace zv

namespace zv::stage {

// The binary's part of the setup: masses m1, m2 (solar masses) and their sum, the time unit, the
// fine rate for the output step deltaT, and the ringdown frequency for the aligned spins spin1z,
// spin2z against the Nyquist limit of deltaT. -1 with a message.
INT4 binary_setup(REAL8 m1, REAL8 m2, REAL8 spin1z, REAL8 spin2z, REAL8 deltaT, Setup *setup);

// Units, the fine-rate set-up and the ringdown frequency against the Nyquist limit.
INT4 prepare_setup(const RequestInput &in, Setup *setup);

// Initial conditions for the effective frequency fMin / (1 - e0^2)^(3/2) and e0; they leave the
// Hamiltonian coefficients filled for their own spins, so these are refilled for (eta, a).
INT4 start_state(const RequestInput &in, const Setup &s, BinaryModel &model,
                 REAL8 state[STATE_SIZE]);

// The setup, the binary model with its NQC plunge momentum, and the start state.
INT4 prepare(const RequestInput &in, Setup *setup, BinaryModel &model, REAL8 state[STATE_SIZE]);

} // namespace zv::stage

#endif
