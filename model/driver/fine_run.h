// The fine run: the last 50 M of the inspiral again at the fine step, from the restart sample of
// the coarse run down to near the horizon, and its stop test. C++ only, internal to the library.
#ifndef ZIVERER_MODEL_DRIVER_FINE_RUN_H
#define ZIVERER_MODEL_DRIVER_FINE_RUN_H

#include "ZUD_ODEZEVA.h"
#include "model/driver/binary_model.h"
#include "model/driver/stage_records.h"

namespace zv {

// The fine run's stop test: near the horizon (the model's high-sampling-rate test), or where the
// plunge has ended at it (see plunge_has_ended); or where the orbital frequency dvalues[1] is no
// longer positive (with counter-rotating spins frame dragging can turn it negative outside the
// stop radius, and no mode is defined beyond: the merger lies well before); or, with
// FINE_RUN_TIMED_OUT, after FINE_RUN_LIMIT_M without getting there. The fine run covers the last
// 50 M and the plunge, at most a few orbits: one still going after this long has left the
// plunge, e.g. an orbital frequency that turns negative near a counter-rotating horizon and
// throws the orbit outwards, and would only end when the state stops being finite.
constexpr REAL8 FINE_RUN_LIMIT_M = 2000.0;
constexpr int FINE_RUN_TIMED_OUT = 2;
int fine_stop_test(double t, const REAL8 values[], REAL8 dvalues[], void *params);

// Whether a plunge has come to its end at the horizon: the separation r (M) no longer falls
// (rDot >= 0) within half a mass of the Kerr horizon 1 + sqrt(1 - a^2) of the background spin a.
// The deformed-Kerr horizon of the model can lie a hair outside the radius at which the fine run
// is stopped (high prograde spins, eta about 0.15-0.24), and in the coordinate time of the
// dynamics r then only creeps towards it while p_r grows without bound; a counter-rotating orbit
// can be thrown back there. Either way nothing of the merger is left to integrate.
bool plunge_has_ended(REAL8 r, REAL8 rDot, REAL8 a);

} // namespace zv

namespace zv::stage {

// The last stretch again at the fine step, from the restart sample down to near the horizon: its
// trajectory, the time, r and p_r rows, and the room for the ringdown after it.
INT4 fine_run(const RequestInput &in, const Setup &s, BinaryModel &model,
              RungeKuttaIntegrator *integrator, const CoarseRun &coarse, FineRun *fine);

} // namespace zv::stage

#endif
