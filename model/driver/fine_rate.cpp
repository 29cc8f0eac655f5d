// The fine step of the last stretch of the inspiral (see fine_rate.h).
#include "model/driver/fine_rate.h"

#include <cmath>

#include "ZUD_ODEZEVA.h"
#include "core/messages.h"

namespace zv {

INT4 fine_rate_setup(REAL8 Msec, REAL8 deltaT, FineRateSetup *out)
{
    // Filled locally and copied to out only on success, so a rejected step leaves the caller's
    // record unchanged.
    FineRateSetup s{};
    s.stepBackCount = std::ceil(FINE_STRETCH_M * Msec / deltaT);
    const REAL8 resampleEstimate = FINE_STRETCH_M * deltaT / Msec;
    s.resampleFactor = 1;
    if (resampleEstimate > 1.0) {
        const REAL8 p = std::ceil(MYlog2(resampleEstimate));
        if (!(p <= 30.0)) {
            zv::report("VARE Error -: the output step %g s is too coarse for a total "
                       "mass of %g s.\n",
                       deltaT, Msec);
            return -1;
        }
        // For deltaT = Msec / 10 the estimate is 5, p = ceil(2.32) = 3 and the factor 8, so the
        // fine step is Msec / 80. The bound of 30 on p keeps the product within UINT4.
        for (INT4 j = 0; j < (INT4)p; j++)
            s.resampleFactor *= 2;
    }
    s.fineStep = deltaT / s.resampleFactor;
    *out = s;
    return 0;
}

} // namespace zv
