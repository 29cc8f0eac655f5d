// The fine step of the last stretch of the inspiral: the stretch before the end of the coarse run
// that is integrated again, and the power-of-two number of fine samples per output sample. C++
// only, internal to the library.
#ifndef ZIVERER_MODEL_DRIVER_FINE_RATE_H
#define ZIVERER_MODEL_DRIVER_FINE_RATE_H

#include "core/types.h"

namespace zv {

// Stretch integrated again at the fine step (units of M).
constexpr REAL8 FINE_STRETCH_M = 50.0;

// The last 50 M before the end of the coarse run are integrated again at a finer step.
struct FineRateSetup {
    REAL8 stepBackCount;  // ceil(50 Msec / deltaT): output samples that the fine run replaces
    UINT4 resampleFactor; // power of two: fine samples per output sample
    REAL8 fineStep;       // deltaT / resampleFactor, seconds
};

// Fills `out` for a total mass of Msec seconds and an output step deltaT (seconds): the fine step
// is the output step divided by the smallest power of two that brings it to at most Msec / 50.
// -1 with a message when the step would need more than 2^30 fine samples per output sample.
INT4 fine_rate_setup(REAL8 Msec, REAL8 deltaT, FineRateSetup *out);

} // namespace zv

#endif
