// The fine run (see fine_run.h).
#include "model/driver/fine_run.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "core/messages.h"
#include "core/owners.h"
#include "core/parallel.h"
#include "model/driver/inspiral_run.h"
#include "model/driver/stage_support.h"
#include "model/dynamics/fast_equations_of_motion.h"
#include "model/dynamics/fast_integration.h"

namespace zv {

int fine_stop_test(double t, const REAL8 values[], REAL8 dvalues[], void *params)
{
    const int stop = VARESpinAlignedHiSRStopCondition(t, values, dvalues, params);
    if (stop != 0)
        return stop;
    if (!(dvalues[1] > 0.0))
        return 1;
    if (plunge_has_ended(values[STATE_R], dvalues[STATE_R],
                         static_cast<DynamicsParams *>(params)->a))
        return 1;
    if (t > FINE_RUN_LIMIT_M)
        return FINE_RUN_TIMED_OUT;
    return 0;
}

bool plunge_has_ended(REAL8 r, REAL8 rDot, REAL8 a)
{
    const REAL8 kerrHorizon = 1.0 + std::sqrt(1.0 - a * a);
    return !(rDot < 0.0) && r < kerrHorizon + 0.5;
}

} // namespace zv

namespace zv::stage {

INT4 fine_run(const RequestInput &in, const Setup &s, BinaryModel &model,
              RungeKuttaIntegrator *integrator, const CoarseRun &coarse, FineRun *fine)
{
    zv::GslInterpAccel accel(gsl_interp_accel_alloc());
    if (!accel)
        return allocation_failed();
    REAL8 state[STATE_SIZE];
    BinaryModel::state_at(coarse.trajectory, coarse.restartIndex, accel.get(), state);
    integrator->stopTest = zv::fine_stop_test;
    // The fast mode integrates the plunge, to which the ringdown is matched, with the faithful
    // stepper and tolerances (and, unless told otherwise, the closed-form right-hand side).
    if (in.settings.fast &&
        (in.settings.parts.fastPlunge
             ? zv::use_fast_integration(integrator, zv::fast_spin_aligned_hcap_derivative, false)
             : zv::use_faithful_integration(integrator)) != 0)
        return allocation_failed();
    REAL8Array *trajectory = nullptr;
    const std::unique_ptr<zv::TaskPartner> partner = task_partner(in);
    const zv::ScopedTaskPartner sharing(partner.get());
    const INT4 count = VAREAdaptiveRungeKutta4(integrator, equations_params(in, model), state, 0.0,
                                               INTEGRATION_END_S / s.Msec,
                                               s.fineRate.fineStep / s.Msec, &trajectory);
    fine->trajectory.reset(trajectory);
    fine->length = trajectory_length(fine->trajectory, count);
    const UINT4 Nf = fine->length;
    if (integrator->lastStatus == VARE_RK_STATUS_CANCELLED)
        return request_interrupted();
    if (integrator->lastStatus == VARE_RK_STATUS_NO_MEMORY)
        return -1; // the integration has said how much it needed
    if (integrator->lastStatus == zv::FINE_RUN_TIMED_OUT) {
        zv::report("VARE Error -: the fine integration did not reach the horizon within "
                   "%g M of the restart.\n",
                   zv::FINE_RUN_LIMIT_M);
        return -1;
    }
    // The integrator keeps no trajectory of a run that failed; it has said why.
    if (Nf == 0 && (integrator->lastStatus == VARE_RK_STATUS_STALLED ||
                    integrator->lastStatus == VARE_RK_STATUS_UNPHYSICAL ||
                    integrator->lastStatus == VARE_RK_STATUS_STEP_BOUND)) {
        zv::report("VARE Error -: the plunge of this binary could not be integrated at the fine "
                   "step; no waveform is given for it.\n");
        return -1;
    }
    // The peak search needs a cubic spline (three samples) and the bracket around the peak.
    if (Nf < 3) {
        zv::report("VARE Error -: the fine integration gave %u samples, too few to locate the "
                   "peak of the orbital frequency.\n",
                   Nf);
        return -1;
    }
    // Room for twenty damping times of the fundamental quasi-normal mode after the fine data.
    if (ceil_to_count(20 / (s.omegaQNM.imag() * s.fineRate.fineStep), &fine->ringdownLength) != 0 ||
        fine->ringdownLength > 4294967295u - Nf) {
        zv::report("VARE Error -: no room for the ringdown after %u fine samples.\n", Nf);
        return -1;
    }
    fine->omega = new_zero_vector(Nf + fine->ringdownLength);
    fine->time = new_vector(Nf);
    fine->r = new_vector(Nf);
    fine->pr = new_vector(Nf);
    if (!fine->omega || !fine->time || !fine->r || !fine->pr)
        return allocation_failed();
    std::memcpy(fine->time->data, row(fine->trajectory, TRAJ_T), sizeof(REAL8) * Nf);
    std::memcpy(fine->r->data, row(fine->trajectory, TRAJ_R), sizeof(REAL8) * Nf);
    std::memcpy(fine->pr->data, row(fine->trajectory, TRAJ_PR), sizeof(REAL8) * Nf);
    return 0;
}

} // namespace zv::stage
