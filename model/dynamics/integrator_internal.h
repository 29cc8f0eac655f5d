// Internal interface of the adaptive integrator: the integration with its accepted steps kept and
// their resampling on the uniform output grid evaluated sample by sample, so that a caller can
// read a long trajectory in blocks instead of holding every row of every output sample. The
// values are those of VAREAdaptiveRungeKutta4's result array, bit for bit. C++ only.
#ifndef ZIVERER_MODEL_DYNAMICS_INTEGRATOR_INTERNAL_H
#define ZIVERER_MODEL_DYNAMICS_INTEGRATOR_INTERNAL_H

#include <memory>

#include "ZUD_ODEZEVA.h"
#include "core/owners.h"
#include "model/dynamics/integrator_gsl.h"

namespace zv {

// The accepted steps of one integration (times and the n variables) and one natural cubic spline
// per variable through them. Reading is thread-safe: each thread brings its own accelerator.
class ResampledTrajectory {
public:
    ResampledTrajectory() = default;
    ResampledTrajectory(const ResampledTrajectory &) = delete;
    ResampledTrajectory &operator=(const ResampledTrajectory &) = delete;

    // Number of output samples L (0 when there is no trajectory) and variables n.
    UINT4 length() const { return length_; }
    int variables() const { return n_; }
    // Time of output sample j: j * deltat + tinit.
    REAL8 time(UINT4 j) const { return j * deltat_ + tinit_; }
    // Variable k (0 .. n-1) at output sample j; row k + 1 of VAREAdaptiveRungeKutta4's result.
    REAL8 value(int k, UINT4 j, gsl_interp_accel *accel) const;
    // Takes the accepted steps of an integration (the last at lastTime) and their splines, for
    // the output samples j deltat + tinit, j < length.
    void adopt(REAL8ArrayOwner steps, std::unique_ptr<GslSpline[]> splines, int n, UINT4 length,
               REAL8 deltat, REAL8 tinit, REAL8 lastTime);

private:
    REAL8ArrayOwner steps_; // rows time, y_1 .. y_n of the accepted steps
    std::unique_ptr<GslSpline[]> splines_;
    int n_ = 0;
    UINT4 length_ = 0;
    REAL8 deltat_ = 0.0, tinit_ = 0.0, lastTime_ = 0.0;
};

// VAREAdaptiveRungeKutta4 with the same arguments, messages and statuses, keeping the accepted
// steps in *trajectory instead of resampling them into an array. Returns the number L of output
// samples, 0 when VAREAdaptiveRungeKutta4 would give no result (*trajectory then stays empty).
INT4 adaptive_runge_kutta_steps(RungeKuttaIntegrator *integrator, void *params, REAL8 *yinit,
                                REAL8 tinit, REAL8 tend, REAL8 deltat,
                                ResampledTrajectory *trajectory);

// Samples of the trajectory known before the integration (from another solution of the same
// equations): count samples, times increasing, `values` variable-major (values[k * count + i]
// is variable k at time[i]). The last one is where the integration starts. The output grid
// starts at gridStart, which lies inside them.
struct LeadingSamples {
    const REAL8 *time = nullptr;
    const REAL8 *values = nullptr;
    UINT4 count = 0;
    REAL8 gridStart = 0.0;
};

// adaptive_runge_kutta_steps from the last leading sample (yinit: its values, in: out: the final
// state), with the leading samples kept before the accepted steps: the splines run through both,
// and the output grid starts at lead.gridStart. 0 as adaptive_runge_kutta_steps, also when the
// leading samples are fewer than two or not increasing in time.
INT4 adaptive_runge_kutta_steps_after(const LeadingSamples &lead, RungeKuttaIntegrator *integrator,
                                      void *params, REAL8 *yinit, REAL8 tend, REAL8 deltat,
                                      ResampledTrajectory *trajectory);

// The rule of the coarse stop test XQEVEOBSpinAlignedStopCondition, with the orbital frequency
// of its previous call in *previousOmega (0 before the first): VARE_RK_STATUS_UNPHYSICAL for a
// state that is not finite or has r <= 0, 1 (stop) when r = values[0] < 6 and the orbital
// frequency dvalues[1] has fallen below *previousOmega, otherwise 0 with *previousOmega set to
// that frequency and the inspiral's progress noted. The exported test keeps the frequency in
// BinaryParams.omega; the driver's coarse run keeps it in a record of its own.
int orbital_frequency_turnover(const REAL8 values[], const REAL8 dvalues[], REAL8 *previousOmega);

} // namespace zv

#endif
