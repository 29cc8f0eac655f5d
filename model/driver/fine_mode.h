// The (2,2) mode at the fine rate, step by step: sampled along the fine run (raw), rotated to meet
// the reference phase at the orbital-frequency peak (phase-aligned), and with the NQC factor and
// the eccentric correction (corrected), the ringdown's attachment time found on it. C++ only,
// internal to the library.
#ifndef ZIVERER_MODEL_DRIVER_FINE_MODE_H
#define ZIVERER_MODEL_DRIVER_FINE_MODE_H

#include "ZUD_ODEZEVA.h"
#include "model/driver/binary_model.h"
#include "model/driver/stage_records.h"

namespace zv::stage {

// Raw: the (2,2) mode along the fine trajectory in strain (single precision), its amplitude and
// unwrapped (decreasing) phase, and the orbital frequency into the fine run; *turnoverIndex is the
// first sample at which the orbital frequency stops growing (0: it never does).
INT4 sample_fine_mode(const RequestInput &in, const Setup &s, BinaryModel &model, FineRun *fine,
                      FineMode *mode, UINT4 *turnoverIndex);

// Phase-aligned: the mode rotated by twice the phase shift (it carries twice the orbital phase).
void align_phase(const FineRun &fine, const Epoch &epoch, FineMode *mode);

// NQC and eccentric-corrected: the NQC coefficients solved on the raw mode, the NQC factor
// applied, the eccentric correction added (rounded to single precision), and the attachment time
// of the ringdown found on the corrected mode.
INT4 correct_fine_mode(const RequestInput &in, const Setup &s, BinaryModel &model,
                       const FineRun &fine, const Epoch &epoch, FineMode *mode);

} // namespace zv::stage

#endif
