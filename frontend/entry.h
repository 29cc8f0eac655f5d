// The request entry points (declared in the chief header): thin adapters that fill a request
// record and hand it to the model's one request entry (model/driver/request.h); and the copy of a
// result into the arrays of an outside caller. The checks they rely on are the request's own
// (model/driver/request_checks.h), included here for the tests of the entry points.
#ifndef ZIVERER_FRONTEND_ENTRY_H
#define ZIVERER_FRONTEND_ENTRY_H

#include "ZUD_ODEZEVA.h"
#include "model/driver/request_checks.h"

namespace zv {

// The largest number of samples genwaveform copies into its caller's arrays.
constexpr UINT4 GENWAVEFORM_MAX_SAMPLES = 100000;

// genwaveform's copy of a result: the first min(n, GENWAVEFORM_MAX_SAMPLES) samples of each
// series into the caller's arrays, the full count n into *length (with a message on stderr when
// it exceeds the limit) and the epoch of hp in seconds into *epoch.
void copy_to_caller_arrays(const REAL8TimeSeries *hp, const REAL8TimeSeries *hc, REAL8 *hplus,
                           REAL8 *hcross, REAL8 *epoch, INT4 *length);

} // namespace zv

#endif
