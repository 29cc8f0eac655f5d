// The coarse run: the EOB dynamics at the output rate from the start state until the orbital
// frequency turns over inside r = 6 M, with one integrator that the fine run takes over. C++
// only, internal to the library.
#ifndef ZIVERER_MODEL_DRIVER_INSPIRAL_RUN_H
#define ZIVERER_MODEL_DRIVER_INSPIRAL_RUN_H

#include "ZUD_ODEZEVA.h"
#include "model/driver/binary_model.h"
#include "model/driver/stage_records.h"

namespace zv::stage {

// Integration end passed to the integrator, in seconds; the runs end on their stop tests.
constexpr REAL8 INTEGRATION_END_S = 20.0;
// The integrator's absolute and relative error tolerances.
constexpr REAL8 ABS_TOLERANCE = 1e-10;
constexpr REAL8 REL_TOLERANCE = 1e-9;

// One integrator for both runs, which differ in their step and stop test, with the request's
// right-hand side; null when it cannot be allocated.
RungeKuttaIntegrator *new_integrator(const RequestInput &in);

// The parameters the runs' right-hand side takes: the request's own, or the model's bundle.
inline void *equations_params(const RequestInput &in, BinaryModel &model)
{
    return in.equationsParams ? in.equationsParams : model.dynamics();
}

// The EOB dynamics at the output rate from the start state, until the orbital frequency turns
// over inside r = 6 M.
INT4 coarse_run(const RequestInput &in, const Setup &s, BinaryModel &model,
                RungeKuttaIntegrator *integrator, REAL8 state[STATE_SIZE], CoarseRun *coarse);

} // namespace zv::stage

#endif
