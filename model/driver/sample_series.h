// Running quantities of a series read sample by sample: the unwrapped phase of a mode that turns
// clockwise, and the first sample at which a series stops growing. C++ only.
#ifndef ZIVERER_MODEL_DRIVER_SAMPLE_SERIES_H
#define ZIVERER_MODEL_DRIVER_SAMPLE_SERIES_H

#include "core/constants.h"
#include "core/types.h"

namespace zv {

// The unwrapped phase of a mode that turns clockwise, sample by sample: every rise of the phase
// from one sample to the next is a wrap, and takes one turn off.
class ClockwisePhase {
public:
    // The phase of the next sample, from its value in (-pi, pi].
    REAL8 next(REAL8 wrapped)
    {
        REAL8 phase = zv::TWO_PI * turns_ + wrapped;
        if (any_ && phase > last_) {
            turns_ = turns_ - 1;
            phase -= zv::TWO_PI;
        }
        any_ = true;
        last_ = phase;
        return phase;
    }

private:
    INT4 turns_ = 0;
    bool any_ = false;
    REAL8 last_ = 0.0;
};

// The first sample at which a series stops growing (0 while it has not).
class FirstTurnover {
public:
    void next(UINT4 i, REAL8 value)
    {
        if (previous_ >= value && index_ == 0)
            index_ = i;
        previous_ = value;
    }
    UINT4 index() const { return index_; }

private:
    REAL8 previous_ = 0.0;
    UINT4 index_ = 0;
};

} // namespace zv

#endif
