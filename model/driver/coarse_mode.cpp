// The (2,2) mode along the coarse trajectory (see coarse_mode.h).
#include "model/driver/coarse_mode.h"

#include <atomic>

#include "ZUD_ODEZEVA.h"
#include "core/cmath_helpers.h"
#include "core/failure_codes.h"
#include "core/messages.h"
#include "core/owners.h"
#include "core/parallel.h"
#include "core/progress.h"
#include "model/driver/fast_coarse_mode.h"
#include "model/driver/fine_mode.h"
#include "model/driver/stage_support.h"
#include "model/dynamics/hamiltonian_gradient.h"
#include "model/nqc/nqc_factor.h"

namespace zv::stage {

INT4 coarse_rate_mode(const RequestInput &in, const Setup &s, BinaryModel &model,
                      const CoarseRun &coarse, const Epoch &epoch, const FineMode &mode,
                      Output *out, REAL8 *omegaOut)
{
    const UINT4 N = coarse.length;
    REAL8 *re = out->hPlus->data->data;
    REAL8 *im = out->hCross->data->data;
    NqcCoeffs nqc = mode.nqc; // the C interface takes the record by pointer; only read
    if (in.settings.fast && in.settings.parts.coarseKnots &&
        zv::aligned_gradient_applies(model.dynamics()))
        return zv::fast_coarse_rate_mode({&coarse.trajectory, N, in.deltaT / s.Msec,
                                          epoch.phaseShift, in.e0 == 0.0},
                                         model.dynamics(), &nqc, s.amp0, in.threads, re, im,
                                         omegaOut);
    std::atomic<bool> allocated{true};
    zv::for_each_block(N, in.threads, [&](UINT4 begin, UINT4 end) {
        zv::GslInterpAccel accel(gsl_interp_accel_alloc());
        if (!accel) {
            allocated = false;
            return;
        }
        for (UINT4 j = begin; j < end; j++) {
            // Progress is seen only by the calling thread's observer (none on pool threads).
            zv::note_samples_done(zv::ProgressStage::Waveform, j, N);
            REAL8 st[STATE_SIZE];
            state_at(coarse.trajectory, j, epoch.phaseShift, accel.get(), st);
            REAL8Vector state{STATE_SIZE, st};
            const REAL8 omega = VARESimIMRSpinAlignedEOBCalcOmega(st, model.dynamics());
            if (omegaOut)
                omegaOut[j] = omega;
            const REAL8 v = MYcbrt(omega);
            const REAL8 H = model.H(st);
            // A failed mode leaves the sample at zero; a failed NQC factor leaves it uncorrected.
            COMPLEX16 h = 0.0;
            COMPLEX16 c = 1.0;
            if (VARESimIMRSpinEOBGetSpinFactorizedWaveform(&h, &state, v, H, 2, 2,
                                                           model.dynamics()) != 0) {
                zv::report_failure(zv::CALLED_FUNCTION_FAILED);
                h = 0.0;
            }
            if (zv::plunge_nqc_factor(&c, &state, omega, &nqc, model.dynamics()) != 0)
                zv::report_failure(zv::CALLED_FUNCTION_FAILED);
            // The same eccentric correction as on the fine stretch, so that the strain is
            // continuous where the fine samples take over.
            h = h * c;
            const COMPLEX16 strain = h * s.amp0 + s.amp0 * eccentric_correction(model, st, omega);
            re[j] = strain.real();
            im[j] = strain.imag();
        }
    });
    if (!allocated)
        return allocation_failed();
    return 0;
}

} // namespace zv::stage
