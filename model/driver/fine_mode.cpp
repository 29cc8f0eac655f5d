// The (2,2) mode at the fine rate (see fine_mode.h).
#include "model/driver/fine_mode.h"

#include <cmath>

#include "core/cmath_helpers.h"
#include "core/failure_codes.h"
#include "core/messages.h"
#include "core/parallel.h"
#include "model/driver/attachment.h"
#include "model/driver/fast_coarse_mode.h"
#include "model/driver/orbital_rates.h"
#include "model/driver/sample_series.h"
#include "model/driver/stage_support.h"
#include "model/dynamics/hamiltonian_gradient.h"
#include "model/nqc/nqc_factor.h"
#include "model/waveform/eccentric_correction.h"
#include "model/waveform/full_mode22.h"

namespace zv::stage {

namespace {

// Whether the fast mode takes the fine-rate frequency, mode and radial rate from the closed-form
// gradient of the Hamiltonian.
bool fast_fine_mode(const RequestInput &in, BinaryModel &model)
{
    return in.settings.fast && in.settings.parts.closedFormFineMode &&
           zv::aligned_gradient_applies(model.dynamics());
}

// dr/dt at the state s, for the eccentric correction: from the closed-form gradient of the
// Hamiltonian in the fast mode, otherwise as the equations of motion form it. The rates do not
// depend on the phase (aligned spins).
REAL8 radial_rate_at(BinaryModel &model, const REAL8 s[STATE_SIZE], bool closedForm)
{
    return closedForm ? zv::aligned_radial_rate(s, model.dynamics())
                      : zv::radial_rate(s, model.dynamics());
}

// The orbital frequency *omega and the factorized (2,2) mode *h (mode units) at the fine state st.
void factorized_fine_sample(BinaryModel &model, REAL8 st[STATE_SIZE], bool closedForm,
                            REAL8 *omega, COMPLEX16 *h)
{
    REAL8Vector state{STATE_SIZE, st};
    // A failed mode leaves the sample at zero. So does a sample whose orbital frequency is no
    // longer positive (the last ones of a counter-rotating plunge, where the fine run stops): it
    // carries no mode, and that is no failure to report.
    *omega = 0.0;
    *h = 0.0;
    if (closedForm) {
        if (zv::fast_fine_sample(st, model.dynamics(), omega, h) != 0)
            zv::report("Error!");
        return;
    }
    *omega = VARESimIMRSpinAlignedEOBCalcOmega(st, model.dynamics());
    const REAL8 v = MYcbrt(*omega);
    const REAL8 H = model.H(st);
    if (!(*omega <= 0.0) &&
        VARESimIMRSpinEOBGetSpinFactorizedWaveform(h, &state, v, H, 2, 2, model.dynamics()) != 0) {
        zv::report("Error!");
        *h = 0.0;
    }
}

// The terms of the full mode at fine sample i before the phase alignment: the factorized mode h
// (mode units, unrounded) and the eccentric correction at the state's own phase.
void keep_mode_terms(BinaryModel &model, const REAL8 st[STATE_SIZE], REAL8 omega, COMPLEX16 h,
                     UINT4 i, bool closedForm, FineMode *mode)
{
    mode->factorized->data[i] = h;
    mode->correction->data[i] = zv::eccentric_mode_correction(
        st, radial_rate_at(model, st, closedForm), omega, model.eta());
}

} // namespace

INT4 sample_fine_mode(const RequestInput &in, const Setup &s, BinaryModel &model, FineRun *fine,
                      FineMode *mode, UINT4 *turnoverIndex)
{
    const UINT4 Nf = fine->length;
    const UINT4 length = Nf + fine->ringdownLength;
    mode->re = new_zero_vector(length);
    mode->im = new_zero_vector(length);
    mode->amp = new_zero_vector(Nf);
    mode->phase = new_zero_vector(Nf);
    if (!mode->re || !mode->im || !mode->amp || !mode->phase)
        return allocation_failed();
    if (in.keepModeTerms) {
        mode->factorized.reset(VARECreateCOMPLEX16Vector(Nf));
        mode->correction.reset(VARECreateCOMPLEX16Vector(Nf));
        if (!mode->factorized || !mode->correction)
            return allocation_failed();
    }
    const bool closedForm = fast_fine_mode(in, model);
    // Each sample on its own, spread over the threads; the phase first holds the bare phase.
    zv::for_each_block(Nf, in.threads, [&](UINT4 begin, UINT4 end) {
        for (UINT4 i = begin; i < end; i++) {
            REAL8 st[STATE_SIZE];
            BinaryModel::state_at(fine->trajectory.get(), i, st);
            REAL8 omega;
            COMPLEX16 h;
            factorized_fine_sample(model, st, closedForm, &omega, &h);
            if (in.keepModeTerms)
                keep_mode_terms(model, st, omega, h, i, closedForm, mode);
            fine->omega->data[i] = omega;
            mode->amp->data[i] = cabs(h);
            mode->re->data[i] = round_to_single(h.real() * s.amp0);
            mode->im->data[i] = round_to_single(h.imag() * s.amp0);
            mode->phase->data[i] = std::atan2(h.imag(), h.real());
        }
    });
    zv::ClockwisePhase phase;
    zv::FirstTurnover turnover;
    for (UINT4 i = 0; i < Nf; i++) {
        mode->phase->data[i] = phase.next(mode->phase->data[i]);
        turnover.next(i, fine->omega->data[i]);
    }
    mode->content = FineModeContent::raw;
    *turnoverIndex = turnover.index();
    return 0;
}

void align_phase(const FineRun &fine, const Epoch &epoch, FineMode *mode)
{
    const REAL8 c = std::cos(2 * epoch.phaseShift);
    const REAL8 s = std::sin(2 * epoch.phaseShift);
    for (UINT4 i = 0; i < fine.length; i++) {
        const REAL8 x = mode->re->data[i];
        const REAL8 y = mode->im->data[i];
        mode->re->data[i] = x * c - y * s;
        mode->im->data[i] = y * c + x * s;
    }
    mode->content = FineModeContent::phase_aligned;
}

INT4 correct_fine_mode(const RequestInput &in, const Setup &s, BinaryModel &model,
                       const FineRun &fine, const Epoch &epoch, FineMode *mode)
{
    const REAL8 eta = model.eta(), a = model.a();
    if (VARESimIMRGetEOBCalibratedSpinNQC(&mode->nqc, 2, 2, eta, a) != 0)
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
    // p_phi along the fine run, a view of its trajectory row, for the plunge weight.
    REAL8Vector pphi{fine.length, const_cast<REAL8 *>(row(fine.trajectory, TRAJ_PPHI))};
    if (zv::calculate_plunge_nqc_coefficients(
            mode->amp.get(), mode->phase.get(), fine.r.get(), fine.pr.get(), &pphi,
            fine.omega.get(), 2, 2, epoch.peakTime, s.fineRate.fineStep / s.Msec, eta, a,
            &mode->nqc, model.dynamics()->nqcPlungeMomentum) != 0)
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);

    const bool closedForm = fast_fine_mode(in, model);
    // |h22|^2 of each sample, before its rounding, for the attachment search.
    REAL8VectorOwner q = new_vector(fine.length);
    if (!q)
        return allocation_failed();
    zv::for_each_block(fine.length, in.threads, [&](UINT4 begin, UINT4 end) {
        for (UINT4 i = begin; i < end; i++) {
            REAL8 st[STATE_SIZE];
            BinaryModel::state_at(fine.trajectory.get(), i, st, epoch.phaseShift);
            // The state's phase holds phi - phaseShift, and so does the mode (rotated by
            // 2 phaseShift to meet the reference phase at the peak): the correction is evaluated
            // at the same phase and the two add coherently, whatever the length of the inspiral
            // before. The orbital frequency is the state's dphi/dt (the same central difference
            // as in orbital_rates, to the bit), already computed for the mode, which is in strain.
            const REAL8 omega = fine.omega->data[i];
            const zv::Mode22Point at{st, omega, st, radial_rate_at(model, st, closedForm), omega};
            COMPLEX16 h;
            if (zv::full_mode22(&h, COMPLEX16(mode->re->data[i], mode->im->data[i]), at, &mode->nqc,
                                model.dynamics(), {1.0, s.amp0}) != 0)
                zv::report_failure(zv::CALLED_FUNCTION_FAILED);
            mode->re->data[i] = round_to_single(h.real());
            mode->im->data[i] = round_to_single(h.imag());
            q->data[i] = h.imag() * h.imag() + h.real() * h.real();
        }
    });
    mode->tAttach = attachment_time(
        q->data, fine.length, VARESimIMREOBGetNRSpinPeakDeltaT(2, 2, eta, a), s, epoch.peakTime);
    mode->content = FineModeContent::corrected;
    return 0;
}

} // namespace zv::stage
