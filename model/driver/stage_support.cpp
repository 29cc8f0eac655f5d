// Small helpers the driver's stages share (see stage_support.h).
#include "model/driver/stage_support.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/failure_codes.h"
#include "core/messages.h"
#include "model/driver/binary_model.h"

namespace zv::stage {

// Guards the driver's stages against malformed trajectories, failed allocations and counts that do
// not fit. Failure shows in the return value: a length of 0, a null owner or -1, which the calling
// stage has to test.
UINT4 trajectory_length(const REAL8ArrayOwner &trajectory, INT4 count)
{
    // The sign is tested first, so a negative count never reaches the unsigned cast.
    if (count <= 0 || !trajectory || !trajectory->dims || trajectory->dims->length != 2 ||
        trajectory->dims->data[0] != STATE_SIZE + 1 || trajectory->dims->data[1] != (UINT4)count)
        return 0;
    return (UINT4)count;
}

// Row k of a trajectory.
const REAL8 *row(const REAL8ArrayOwner &trajectory, UINT4 k)
{
    // Rows lie end to end: with 1000 samples, row 2 starts at entry 2000. Widening k first keeps
    // the product from wrapping at 32 bits.
    return trajectory->data + (size_t)k * trajectory->dims->data[1];
}

INT4 allocation_failed()
{
    zv::report_failure(zv::NO_MEMORY);
    zv::report("\nVARE Error -: memory exhausted: the request's working arrays could not be "
               "allocated; no waveform is given.\n");
    return -1;
}

// A request whose caller cancelled it (see core/cancellation.h).
INT4 request_interrupted()
{
    zv::report("VARE Error -: the request was interrupted; no waveform is given.\n");
    return -1;
}

REAL8VectorOwner new_vector(UINT4 length)
{
    return REAL8VectorOwner(VARECreateREAL8Vector(length));
}

REAL8VectorOwner new_zero_vector(UINT4 length)
{
    REAL8VectorOwner v(VARECreateREAL8Vector(length));
    if (v && length > 0)
        std::memset(v->data, 0, sizeof(REAL8) * (size_t)length);
    return v;
}

// A non-negative count ceil(x) that fits 32 bits, or -1.
INT4 ceil_to_count(REAL8 x, UINT4 *count)
{
    const REAL8 c = std::ceil(x);
    // Written as a negation so that NaN is refused too; 12.3 gives 13, and -0.5 gives 0.
    if (!(c >= 0.0 && c <= 4294967295.0))
        return -1;
    *count = (UINT4)c;
    return 0;
}

std::unique_ptr<TaskPartner> task_partner(const RequestInput &in)
{
    // A failed allocation also gives null, and the right-hand side then computes everything on its
    // own thread.
    return std::unique_ptr<TaskPartner>(in.threads > 1 ? new (std::nothrow) TaskPartner
                                                       : nullptr);
}

} // namespace zv::stage
