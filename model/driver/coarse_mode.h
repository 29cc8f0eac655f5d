// The (2,2) mode along the coarse trajectory, on the output grid before the fine samples take
// over. C++ only, internal to the library.
#ifndef ZIVERER_MODEL_DRIVER_COARSE_MODE_H
#define ZIVERER_MODEL_DRIVER_COARSE_MODE_H

#include "core/types.h"
#include "model/driver/binary_model.h"
#include "model/driver/stage_records.h"

namespace zv::stage {

// The NQC-corrected (2,2) mode plus the eccentric correction along the coarse trajectory
// (strain, double precision): its real part into hPlus, its imaginary part into hCross. The
// orbital frequency of each sample into omega when it is given (for the dynamics file).
INT4 coarse_rate_mode(const RequestInput &in, const Setup &s, BinaryModel &model,
                      const CoarseRun &coarse, const Epoch &epoch, const FineMode &mode,
                      Output *out, REAL8 *omegaOut);

} // namespace zv::stage

#endif
