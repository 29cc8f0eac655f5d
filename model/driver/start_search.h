// The start of a request: whether the start state is bound, and, for a start that gives no
// inspiral, the search for the largest starting frequency that does. C++ only, internal to the
// library.
#ifndef ZIVERER_MODEL_DRIVER_START_SEARCH_H
#define ZIVERER_MODEL_DRIVER_START_SEARCH_H

#include "model/driver/binary_model.h"
#include "model/driver/stage_records.h"

namespace zv::stage {

// The start's own check, before the integrations: a bound start. -1 with a message (and the
// largest starting frequency that works) otherwise.
INT4 check_start(const RequestInput &in, const BinaryModel &model, const REAL8 state[STATE_SIZE]);

// Says which starting frequency would give this binary an inspiral.
void report_largest_working_fmin(const RequestInput &in);

} // namespace zv::stage

#endif
