// The output series: made for the coarse samples and the fine ones after them, the fine samples
// merged in over the coarse ones from the restart on, and the (2,2) mode they hold projected on
// the harmonics into h+ and hx. C++ only, internal to the library.
#ifndef ZIVERER_MODEL_DRIVER_OUTPUT_MERGE_H
#define ZIVERER_MODEL_DRIVER_OUTPUT_MERGE_H

#include "core/types.h"
#include "model/driver/stage_records.h"

namespace zv::stage {

// The output series, of N coarse samples and the fine ones on the output grid after them, with
// the samples after the coarse ones zero.
INT4 create_output_series(const RequestInput &in, const Setup &s, const CoarseRun &coarse,
                          const Epoch &epoch, const FineMode &mode, Output *out);

// Fine samples replace the coarse ones from the restart on: every resampleFactor-th fine sample
// lies on the output grid.
void merge_fine_samples(const Setup &s, const CoarseRun &coarse, const FineMode &mode, Output *out);

// h+ - i hx = h22 Y22 + conj(h22) Y2-2, with the harmonics at the inclination and azimuth 0; the
// series hold h22 on entry (real part in hPlus, imaginary part in hCross).
INT4 project_polarizations(const RequestInput &in, Output *out);

} // namespace zv::stage

#endif
