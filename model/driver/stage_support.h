// Small helpers the driver's stages share: the trajectory rows, the working vectors, the failure
// messages of an allocation and of a cancelled request. C++ only, internal to the library.
#ifndef ZIVERER_MODEL_DRIVER_STAGE_SUPPORT_H
#define ZIVERER_MODEL_DRIVER_STAGE_SUPPORT_H

#include <memory>

#include "ZUD_ODEZEVA.h"
#include "core/owners.h"
#include "core/parallel.h"
#include "model/driver/binary_model.h"
#include "model/driver/stage_records.h"

namespace zv::stage {

using IntegratorOwner = Owner<RungeKuttaIntegrator, VAREAdaptiveRungeKutta4Free>;

// Samples of a trajectory returned by the integrator: its length when it holds the rows time,
// r, phi, p_r, p_phi of `count` samples, otherwise 0.
UINT4 trajectory_length(const REAL8ArrayOwner &trajectory, INT4 count);

// Row k of a trajectory.
const REAL8 *row(const REAL8ArrayOwner &trajectory, UINT4 k);

// -1 with the message of working arrays that could not be allocated.
INT4 allocation_failed();

// A request whose caller cancelled it (see core/cancellation.h): -1 with its message.
INT4 request_interrupted();

// A vector of `length` entries (null when the allocation fails), and one filled with zeros.
REAL8VectorOwner new_vector(UINT4 length);
REAL8VectorOwner new_zero_vector(UINT4 length);

// A non-negative count ceil(x) that fits 32 bits, or -1.
INT4 ceil_to_count(REAL8 x, UINT4 *count);

// x rounded to single precision, the precision of the fine-rate strain.
inline REAL8 round_to_single(REAL8 x)
{
    return (REAL8)(REAL4)x;
}

// With threads to spare, one of them takes a part of every right-hand side of a run.
std::unique_ptr<TaskPartner> task_partner(const RequestInput &in);

} // namespace zv::stage

#endif
