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
#include "model/driver/orbital_rates.h"
#include "model/driver/stage_support.h"
#include "model/dynamics/hamiltonian_gradient.h"
#include "model/waveform/full_mode22.h"

namespace zv::stage {

namespace {

// The full (2,2) mode in strain (amp0 per mode unit) at the coarse state st, and its orbital
// frequency *omega. A failed mode leaves the sample at zero; a failed NQC factor leaves it
// uncorrected. The eccentric correction is the same as on the fine stretch, so that the strain is
// continuous where the fine samples take over.
COMPLEX16 strain_at(BinaryModel &model, REAL8 st[STATE_SIZE], const NqcCoeffs *nqc, REAL8 amp0,
                    REAL8 *omega)
{
    REAL8Vector state{STATE_SIZE, st};
    *omega = VARESimIMRSpinAlignedEOBCalcOmega(st, model.dynamics());
    const REAL8 v = MYcbrt(*omega);
    const REAL8 H = model.H(st);
    COMPLEX16 h = 0.0;
    if (VARESimIMRSpinEOBGetSpinFactorizedWaveform(&h, &state, v, H, 2, 2, model.dynamics()) !=
        0) {
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        h = 0.0;
    }
    const zv::Mode22Point at{st, *omega, st, zv::radial_rate(st, model.dynamics()), *omega};
    COMPLEX16 strain;
    if (zv::full_mode22(&strain, h, at, nqc, model.dynamics(), {amp0, amp0}) != 0)
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
    return strain;
}

} // namespace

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
            BinaryModel::state_at(coarse.trajectory, j, accel.get(), st, epoch.phaseShift);
            REAL8 omega;
            const COMPLEX16 strain = strain_at(model, st, &nqc, s.amp0, &omega);
            if (omegaOut)
                omegaOut[j] = omega;
            re[j] = strain.real();
            im[j] = strain.imag();
        }
    });
    if (!allocated)
        return allocation_failed();
    return 0;
}

} // namespace zv::stage
