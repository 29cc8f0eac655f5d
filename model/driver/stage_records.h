// The records of the waveform driver's stages: what a request gives, what each stage makes. Each
// record owns the containers it holds, so a stage that fails releases everything with it. C++
// only, internal to the library.
//
// request --prepare--> setup, binary model, start state
//         --coarse_run--> coarse run --fine_run--> fine run
//         --sample_fine_mode--> fine mode (raw) --set_epoch--> epoch --align_phase--> fine mode
//         (phase-aligned) --correct_fine_mode--> fine mode (NQC and eccentric-corrected)
//         --attach_ringdown--> fine mode (with ringdown)
//         --create_output_series, coarse_rate_mode, merge_fine_samples, project_polarizations-->
//         output
// Each stage reads its inputs by const reference and writes only its own record; the binary model
// is the one record the model's functions take by pointer (the coarse run's stop test keeps the
// last orbital frequency in a record of the run's own, not in it).
#ifndef ZIVERER_MODEL_DRIVER_STAGE_RECORDS_H
#define ZIVERER_MODEL_DRIVER_STAGE_RECORDS_H

#include "ZUD_ODEZEVA.h"
#include "core/owners.h"
#include "model/driver/driver_entry.h"
#include "model/driver/fine_rate.h"
#include "model/dynamics/integrator_internal.h"

namespace zv::stage {

// The request as given (masses in kg, distance in m, times in s, angles in rad), and the threads
// for the per-sample stages.
struct RequestInput {
    REAL8 phiRef = 0, deltaT = 0, m1SI = 0, m2SI = 0, fMin = 0, e0 = 0, distance = 0;
    REAL8 inclination = 0, spin1z = 0, spin2z = 0;
    unsigned threads = 1;
    zv::DriverSettings settings; // the fast mode's right-hand side and coarse-rate mode
    bool trial = false; // a trial start of the search for a starting frequency: no search itself
    // The runs' right-hand side and its parameters; null: the model's equations of motion on the
    // binary model's bundle. Other parameters (a tool's) begin with such a bundle, which the stop
    // tests read.
    int (*equations)(double t, const REAL8 y[], REAL8 dydt[], void *params) = nullptr;
    void *equationsParams = nullptr;
    // Keep, with the raw fine mode, the terms of the full mode at each fine sample before the
    // phase alignment: the factorized mode unrounded (mode units) and the eccentric correction.
    bool keepModeTerms = false;
};

// What the request fixes before the dynamics: masses in solar masses and the time unit, the
// strain scale, the effective starting frequency, the fine rate and the ringdown frequency.
struct Setup {
    REAL8 m1 = 0, m2 = 0, Mtot = 0, Msec = 0, amp0 = 0, fMinEcc = 0;
    zv::FineRateSetup fineRate{};
    COMPLEX16 omegaQNM = 0.0;
};

// The run at the output step (r, phi, p_r, p_phi read from its accepted steps sample by sample),
// and the sample from which the fine run starts again.
struct CoarseRun {
    zv::ResampledTrajectory trajectory;
    UINT4 length = 0;
    UINT4 restartIndex = 0;
};

// The run at the fine step from the restart to near the horizon (rows t, r, phi, p_r, p_phi), its
// time, r and p_r rows as vectors, the orbital frequency along it, and the room left after it for
// the ringdown.
struct FineRun {
    REAL8ArrayOwner trajectory;
    UINT4 length = 0;
    UINT4 ringdownLength = 0;
    REAL8VectorOwner time, r, pr, omega;
};

// Time zero of the output (at the orbital-frequency peak) and the phase alignment there.
struct Epoch {
    REAL8 peakTime = 0;   // M on the fine time axis
    REAL8 phaseShift = 0; // orbital phase at the peak less the reference phase
    GPSTime epoch{0, 0};
};

// The (2,2) mode at the fine rate: its strain (single precision) and, of the raw mode, amplitude
// and unwrapped phase. Its contents change from step to step.
enum class FineModeContent { raw, phase_aligned, corrected, with_ringdown };
struct FineMode {
    FineModeContent content = FineModeContent::raw;
    REAL8VectorOwner re, im; // fine samples, then the ringdown
    REAL8VectorOwner amp, phase;
    NqcCoeffs nqc{};
    REAL8 tAttach = 0; // attachment time of the ringdown, M
    COMPLEX16VectorOwner factorized, correction; // with keepModeTerms: the fine samples' terms
};

// The two polarizations. Until the projection they hold the (2,2) mode on the output grid,
// already in strain: its real part in hPlus, its imaginary part in hCross.
struct Output {
    REAL8TimeSeriesOwner hPlus, hCross;
};

} // namespace zv::stage

#endif
