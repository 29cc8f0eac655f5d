// The waveform driver: from the physical parameters of an eccentric, aligned-spin binary to the
// two polarizations h+ and hx.
//
// One request runs as a short sequence of stages, each with its own record (see "the typed
// stages" below):
//   prepare            units, fine rate, ringdown-frequency check, the binary model, the start
//                      state from the initial conditions
//   coarse_run         the EOB dynamics at the output rate until the orbital frequency turns
//                      over inside r = 6 M
//   fine_run           the last 50 M again at a finer step down to near the horizon
//   the fine mode      sampled (raw), aligned with the reference phase at the orbital-frequency
//                      peak (set_epoch: time zero there), NQC and eccentric-corrected with the
//                      attachment time found, and with the quasi-normal-mode ringdown attached
//   assemble           the (2,2) mode along the coarse trajectory, the dynamics file, the merge of
//                      coarse and fine samples and the projection on the harmonics
// Every stage returns 0 or -1; the records own every container they hold, so a -1 anywhere
// releases everything and leaves the caller's slots untouched.
#include "ZUD_ODEZEVA.h"
#include "core/messages.h"
#include "model/dynamics/hamiltonian_internal.h"

#include "model/driver/binary_model.h"
#include "model/driver/driver_entry.h"
#include "model/driver/fast_coarse_mode.h"
#include "model/dynamics/equations_of_motion.h"
#include "model/dynamics/fast_equations_of_motion.h"
#include "model/dynamics/fast_integration.h"
#include "model/dynamics/hamiltonian_gradient.h"
#include "model/dynamics/post_adiabatic.h"
#include "model/driver/driver_stages.h"
#include "model/nqc/nqc_factor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/c_locale.h"
#include "core/cancellation.h"
#include "core/constants.h"
#include "core/cubic_spline.h"
#include "core/decimal_text.h"
#include "core/failure_codes.h"
#include "core/inspiral_time.h"
#include "core/messages.h"
#include "core/output_file.h"
#include "core/owners.h"
#include "core/parallel.h"
#include "core/progress.h"
#include "model/dynamics/integrator_internal.h"
#include "model/dynamics/tortoise.h"

namespace {

using zv::BinaryModel;
using zv::REAL8ArrayOwner;
using zv::REAL8TimeSeriesOwner;
using zv::REAL8VectorOwner;
using zv::STATE_PHI;
using zv::STATE_PPHI;
using zv::STATE_PR;
using zv::STATE_R;
using zv::STATE_SIZE;
using zv::TRAJ_PHI;
using zv::TRAJ_PPHI;
using zv::TRAJ_PR;
using zv::TRAJ_R;
using zv::TRAJ_T;
using IntegratorOwner = zv::Owner<RungeKuttaIntegrator, VAREAdaptiveRungeKutta4Free>;

// Stretch integrated again at the fine step, and length of the ringdown comb (units of M).
constexpr REAL8 FINE_STRETCH_M = 50.0;
constexpr REAL8 COMB_SIZE_M = 7.5;
// A sum of damped quasi-normal modes decays after the attachment; it rises a little only where the
// attachment comes at the fitted time just before the amplitude's peak (by at most about 20 %).
// A ringdown that grows further comes from matching conditions it cannot follow. Likewise the
// merger's amplitude stays within a few tens of per cent of the fitted peak amplitude.
constexpr REAL8 RINGDOWN_GROWTH_LIMIT = 1.5;
constexpr REAL8 PEAK_FIT_LIMIT = 2.0;
// The merger's stretch of the amplitude check begins this long (M) before the attachment or the
// fitted matching time; the rise to the peak is judged over at least MERGER_RISE_M before it.
constexpr REAL8 MERGER_LEAD_M = 10.0;
constexpr REAL8 MERGER_RISE_M = 20.0;
// Integration end passed to the integrator, in seconds; the runs end on their stop tests.
constexpr REAL8 INTEGRATION_END_S = 20.0;
constexpr REAL8 ABS_TOLERANCE = 1e-10;
constexpr REAL8 REL_TOLERANCE = 1e-9;
// The inspiral's integration ends after INSPIRAL_TIME_FACTOR times the Newtonian time to
// coalescence from the start, plus INSPIRAL_TIME_FLOOR_M: a binary still going then moves
// outwards (a start at or inside the innermost stable orbit, whose radial momentum points out)
// or does not approach its merger. Every inspiral of the model takes a fraction of this: an
// eccentric one is shorter than the circular one from the same start, the post-Newtonian and
// spin terms change the time well below a factor of three before the last orbits, and the last
// orbits of the most aligned spins take a few hundred M.
constexpr REAL8 INSPIRAL_TIME_FACTOR = 10.0;
constexpr REAL8 INSPIRAL_TIME_FLOOR_M = 1e4;
// The search for the largest starting frequency that gives an inspiral: steps down by this
// factor (at most FMIN_STEPS_DOWN of them), then halvings of the last step.
constexpr REAL8 FMIN_STEP_DOWN = 0.9;
constexpr int FMIN_STEPS_DOWN = 22;
constexpr int FMIN_HALVINGS = 10;
// The inspiral a trial start must give, in multiples of the samples the fine run restarts from.
constexpr REAL8 FMIN_SAMPLES_ROOM = 1.1;

// ---- the typed stages ------------------------------------------------------------------------
//
// request --prepare--> setup, binary model, start state
//         --coarse_run--> coarse run --fine_run--> fine run
//         --sample_fine_mode--> fine mode (raw) --set_epoch--> epoch --align_phase--> fine mode
//         (phase-aligned) --correct_fine_mode--> fine mode (NQC and eccentric-corrected)
//         --attach_ringdown--> fine mode (with ringdown)
//         --create_output_series, coarse_rate_mode, merge_fine_samples, project_polarizations-->
//         output
// Each stage reads its inputs by const reference and writes only its own record; the binary model
// is the one record the model's functions take by pointer (the coarse stop test keeps the last
// orbital frequency in it).

// The request as given (masses in kg, distance in m, times in s, angles in rad), and the threads
// for the per-sample stages.
struct RequestInput {
    REAL8 phiRef = 0, deltaT = 0, m1SI = 0, m2SI = 0, fMin = 0, e0 = 0, distance = 0;
    REAL8 inclination = 0, spin1z = 0, spin2z = 0;
    const char *jobtag = nullptr;
    unsigned threads = 1;
    zv::DriverSettings settings; // the fast mode's right-hand side and coarse-rate mode
    bool trial = false; // a trial start of the search for a starting frequency: no search itself
};

// What the request fixes before the dynamics: masses in solar masses and the time unit, the
// strain scale, the effective starting frequency, the fine rate, the ringdown frequency and the
// dynamics file.
struct Setup {
    REAL8 m1 = 0, m2 = 0, Mtot = 0, Msec = 0, amp0 = 0, fMinEcc = 0;
    zv::FineRateSetup fineRate{};
    COMPLEX16 omegaQNM = 0.0;
    bool writeDynamics = false;
    char dynamicsName[256] = {0};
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
};

// The two polarizations. Until the projection they hold the (2,2) mode on the output grid,
// already in strain: its real part in hPlus, its imaginary part in hCross.
struct Output {
    REAL8TimeSeriesOwner hPlus, hCross;
    zv::PendingFile dynamicsFile; // renamed onto its name when the request succeeds
};

// ---- helpers ---------------------------------------------------------------------------------

// Samples of a trajectory returned by the integrator: its length when it holds the rows time,
// r, phi, p_r, p_phi of `count` samples, otherwise 0.
UINT4 trajectory_length(const REAL8ArrayOwner &trajectory, INT4 count)
{
    if (count <= 0 || !trajectory || !trajectory->dims || trajectory->dims->length != 2 ||
        trajectory->dims->data[0] != STATE_SIZE + 1 || trajectory->dims->data[1] != (UINT4)count)
        return 0;
    return (UINT4)count;
}

// Row k of a trajectory.
const REAL8 *row(const REAL8ArrayOwner &trajectory, UINT4 k)
{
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
    if (!(c >= 0.0 && c <= 4294967295.0))
        return -1;
    *count = (UINT4)c;
    return 0;
}

// Sample j of the coarse trajectory as a state (r, phi - shift, p_r, p_phi), with the calling
// thread's accelerator.
void state_at(const zv::ResampledTrajectory &trajectory, UINT4 j, REAL8 shift,
              gsl_interp_accel *accel, REAL8 s[STATE_SIZE])
{
    s[STATE_R] = trajectory.value(STATE_R, j, accel);
    s[STATE_PHI] = trajectory.value(STATE_PHI, j, accel) - shift;
    s[STATE_PR] = trajectory.value(STATE_PR, j, accel);
    s[STATE_PPHI] = trajectory.value(STATE_PPHI, j, accel);
}

REAL8 round_to_single(REAL8 x)
{
    return (REAL8)(REAL4)x;
}

// With threads to spare, one of them takes a part of every right-hand side of a run.
std::unique_ptr<zv::TaskPartner> task_partner(const RequestInput &in)
{
    return std::unique_ptr<zv::TaskPartner>(in.threads > 1 ? new (std::nothrow) zv::TaskPartner
                                                           : nullptr);
}

// ---- prepare ---------------------------------------------------------------------------------

// A cheap look, before the integrations, at whether the dynamics file can be placed at all: its
// folder exists and may be written, the name is not a folder, and an existing file may be
// written by this user. The write itself still checks everything.
INT4 check_dynamics_file_place(const char *name)
{
    const int problem = zv::output_place_problem(name);
    if (problem == 0)
        return 0;
    zv::report("VARE Error -: cannot open the dynamics file %s for writing: %s\n", name,
               std::strerror(problem));
    return -1;
}

// Units, the fine-rate set-up and the ringdown frequency against the Nyquist limit.
INT4 prepare_setup(const RequestInput &in, Setup *setup)
{
    Setup &s = *setup;
    if (in.spin1z > 0.6 || in.spin2z > 0.6) {
        zv::report("VARE Error -: Component spin larger than 0.6!\nVODEVIz1 is only "
                   "available for spins in the range -1 < a/M < 0.6.\n");
        zv::report("(A warning only: the waveform is generated; component spins above 0.6 lie "
                   "outside the range the inspiral was calibrated for.)\n");
    }
    s.fMinEcc = in.fMin / std::pow(1.0 - in.e0 * in.e0, 1.5);
    s.m1 = in.m1SI / zv::SOLAR_MASS_KG;
    s.m2 = in.m2SI / zv::SOLAR_MASS_KG;
    s.Mtot = s.m1 + s.m2;
    s.Msec = zv::SOLAR_MASS_S * s.Mtot;
    s.amp0 = zv::SOLAR_MASS_M * s.Mtot / in.distance;
    if (zv::fine_rate_setup(s.Msec, in.deltaT, &s.fineRate) != 0)
        return -1;

    zv::COMPLEX16VectorOwner qnm(VARECreateCOMPLEX16Vector(1));
    if (!qnm)
        return allocation_failed();
    REAL8 spin1[3] = {0.0, 0.0, in.spin1z};
    REAL8 spin2[3] = {0.0, 0.0, in.spin2z};
    if (VARESimIMREOBGenerateQNMFreqV2_re(qnm.get(), s.m1, s.m2, spin1, spin2, 2, 2, 1) != 0)
        return -1;
    s.omegaQNM = qnm->data[0];
    if (in.deltaT > zv::PI / s.omegaQNM.real()) {
        zv::report("VARE Error -: Ringdown frequency > Nyquist frequency = %f!\nAt "
                   "present this situation is not supported.\n",
                   zv::PI / s.omegaQNM.real());
        // What to change: the smallest power-of-two sampling rate whose interval passes the test.
        REAL8 rate = 1.0;
        while (1.0 / rate > zv::PI / s.omegaQNM.real() && rate < 0x1p60)
            rate *= 2.0;
        zv::report("The ringdown frequency is %.1f Hz: the smallest --sample-rate that resolves "
                   "it is %.0f Hz (a power of two).\n",
                   s.omegaQNM.real() / zv::TWO_PI, rate);
        return -1;
    }
    return 0;
}

// Initial conditions for the effective frequency fMin / (1 - e0^2)^(3/2) and e0; they leave the
// Hamiltonian coefficients filled for their own spins, so these are refilled for (eta, a).
INT4 start_state(const RequestInput &in, const Setup &s, BinaryModel &model,
                 REAL8 state[STATE_SIZE])
{
    REAL8VectorOwner initConds = new_zero_vector(14);
    if (!initConds)
        return allocation_failed();
    if (VARESimIMRSpinEOBInitialConditions(initConds.get(), s.m1, s.m2, s.fMinEcc, in.e0, 0.0,
                                           model.S1(), model.S2(), model.dynamics()) != 0)
        return -1;
    const REAL8 *ic = initConds->data;
    state[STATE_R] = ic[0];
    state[STATE_PHI] = 0.0;
    state[STATE_PR] = ic[3];
    state[STATE_PPHI] = ic[0] * ic[4];
    return model.restore_hamiltonian_coeffs();
}

INT4 prepare(const RequestInput &in, Setup *setup, BinaryModel &model, REAL8 state[STATE_SIZE])
{
    setup->writeDynamics = in.jobtag != nullptr && std::strcmp(in.jobtag, "None") != 0;
    if (setup->writeDynamics && (zv::dynamics_file_name(in.jobtag, setup->dynamicsName) != 0 ||
                                 check_dynamics_file_place(setup->dynamicsName) != 0))
        return -1;
    if (prepare_setup(in, setup) != 0 ||
        model.init(setup->m1, setup->m2, in.spin1z, in.spin2z) != 0)
        return -1;
    // On an eccentric orbit the NQC factor corrects the plunge alone (see nqc_factor.h).
    model.dynamics()->nqcPlungeMomentum = zv::nqc_plunge_momentum(in.e0, model.a());
    if (start_state(in, *setup, model, state) != 0)
        return -1;
    return 0;
}

// ---- coarse_run ------------------------------------------------------------------------------

// Longest time (M) the inspiral's integration may take: see INSPIRAL_TIME_FACTOR.
REAL8 inspiral_time_limit(const Setup &s, REAL8 eta)
{
    return INSPIRAL_TIME_FACTOR * zv::newtonian_time_to_merger(s.fMinEcc, s.Msec, eta) / s.Msec +
           INSPIRAL_TIME_FLOOR_M;
}

// Says which starting frequency would give this binary an inspiral (defined with the start's
// checks below).
void report_largest_working_fmin(const RequestInput &in);

// The EOB dynamics at the output rate from the start state, until the orbital frequency turns
// over inside r = 6 M.
INT4 coarse_run(const RequestInput &in, const Setup &s, BinaryModel &model,
                RungeKuttaIntegrator *integrator, REAL8 state[STATE_SIZE], CoarseRun *coarse)
{
    integrator->stopTest = XQEVEOBSpinAlignedStopCondition;
    const zv::FastParts &fast = in.settings.parts;
    if (in.settings.fast &&
        zv::use_fast_integration(integrator, zv::hcap_derivative_for(fast.gradient, fast.fluxModuli),
                                 fast.eighthOrderSteps && fast.gradient) != 0)
        return allocation_failed();
    const std::unique_ptr<zv::TaskPartner> partner = task_partner(in);
    const zv::ScopedTaskPartner sharing(partner.get());
    const REAL8 timeLimit = inspiral_time_limit(s, model.eta());
    integrator->timeLimit = timeLimit;
    const INT4 count =
        in.settings.fast && fast.postAdiabatic && in.e0 == 0.0 && fast.gradient &&
                zv::aligned_gradient_applies(model.dynamics())
            ? zv::post_adiabatic_then_steps(integrator, model.dynamics(), state,
                                            fast.handoverRadius > 0.0
                                                ? fast.handoverRadius
                                                : zv::post_adiabatic_handover_radius(model.a()),
                                            INTEGRATION_END_S / s.Msec, in.deltaT / s.Msec,
                                            &coarse->trajectory)
            : zv::adaptive_runge_kutta_steps(integrator, model.dynamics(), state, 0.0,
                                             INTEGRATION_END_S / s.Msec, in.deltaT / s.Msec,
                                             &coarse->trajectory);
    integrator->timeLimit = 0.0;
    coarse->length =
        count > 0 && coarse->trajectory.variables() == (int)STATE_SIZE ? (UINT4)count : 0;
    switch (integrator->lastStatus) {
    case VARE_RK_STATUS_CANCELLED:
        return request_interrupted();
    case VARE_RK_STATUS_NO_MEMORY:
        return -1; // the integration has said how much it needed
    case VARE_RK_STATUS_TIME_LIMIT:
        if (!in.trial) {
            zv::report("VARE Error -: the inspiral did not approach its merger within %.4g M "
                       "(%.4g s, %g times its Newtonian duration from the start and %g M): the "
                       "binary moves outwards or stays in orbit; no waveform is given for this "
                       "start.\n",
                       timeLimit, timeLimit * s.Msec, INSPIRAL_TIME_FACTOR, INSPIRAL_TIME_FLOOR_M);
            report_largest_working_fmin(in);
        }
        return -1;
    default:
        break;
    }
    // The fine run restarts stepBackCount output samples before the end.
    if ((REAL8)coarse->length < s.fineRate.stepBackCount) {
        if (!in.trial) {
            zv::report("VARE Error -: the inspiral integration gave %u samples, fewer than the "
                       "%.0f needed to restart its last %g M at the fine step.\n",
                       coarse->length, s.fineRate.stepBackCount, FINE_STRETCH_M);
            report_largest_working_fmin(in);
        }
        return -1;
    }
    coarse->restartIndex = coarse->length - (UINT4)s.fineRate.stepBackCount;
    return 0;
}

// ---- the start -------------------------------------------------------------------------------

// One integrator for both runs, which differ in their step and stop test.
RungeKuttaIntegrator *new_integrator()
{
    RungeKuttaIntegrator *integrator =
        VAREAdaptiveRungeKutta4Init(STATE_SIZE, VARESpinAlignedHcapDerivative,
                                    XQEVEOBSpinAlignedStopCondition, ABS_TOLERANCE, REL_TOLERANCE);
    if (integrator) {
        integrator->stopOnConditionOnly = 1;
        integrator->retryLimit = 1;
    }
    return integrator;
}

// Whether the start state is bound: its energy H below the rest mass M. Close to the innermost
// stable circular orbit of the binary's own dynamics the radial momentum that the initial
// conditions give the adiabatic inspiral, -F / (dE/dr) through dH/dp_r, grows without bound
// (dE/dr vanishes there; inside, it points outwards), and a start that it makes unbound recedes
// for ever instead of merging.
bool start_is_bound(const BinaryModel &model, const REAL8 state[STATE_SIZE])
{
    const REAL8 H = model.H(state);
    return H < 1.0;
}

// Whether a start at fMin (the request's other inputs) gives the model its inspiral: a bound
// start, and a coarse run that ends on its stop test within its time limit with the samples the
// fine run restarts from (and FMIN_SAMPLES_ROOM to spare). Its messages are dropped.
bool start_gives_inspiral(const RequestInput &request, REAL8 fMin)
{
    RequestInput in = request;
    in.fMin = fMin;
    in.jobtag = "None";
    in.trial = true;
    zv::CapturedMessages dropped;
    const zv::ScopedMessageSink quiet(&dropped);
    const zv::ScopedProgressObserver unobserved(nullptr);
    struct Records {
        Setup setup;
        BinaryModel model;
        CoarseRun coarse;
    };
    std::unique_ptr<Records> w(new (std::nothrow) Records());
    REAL8 state[STATE_SIZE] = {0.0, 0.0, 0.0, 0.0};
    if (!w || prepare(in, &w->setup, w->model, state) != 0 || !start_is_bound(w->model, state))
        return false;
    IntegratorOwner integrator(new_integrator());
    // Where the run ends moves by a step of the integrator from one start to the next, so the
    // samples near the limit do not fall steadily with the start: some room above it.
    return integrator &&
           coarse_run(in, w->setup, w->model, integrator.get(), state, &w->coarse) == 0 &&
           w->coarse.length >= FMIN_SAMPLES_ROOM * w->setup.fineRate.stepBackCount + 2.0;
}

// The largest starting frequency below the request's that gives the binary its inspiral (see
// start_gives_inspiral), to about 1e-4 of itself: steps down by FMIN_STEP_DOWN, then halvings
// of the last step; 0 when none does down to FMIN_STEP_DOWN^FMIN_STEPS_DOWN of it.
REAL8 largest_working_fmin(const RequestInput &in)
{
    REAL8 high = in.fMin, low = 0.0;
    for (int k = 0; k < FMIN_STEPS_DOWN && low == 0.0 && !zv::request_cancelled(); ++k) {
        const REAL8 f = high * FMIN_STEP_DOWN;
        if (start_gives_inspiral(in, f))
            low = f;
        else
            high = f;
    }
    if (low == 0.0)
        return 0.0;
    for (int k = 0; k < FMIN_HALVINGS && !zv::request_cancelled(); ++k) {
        const REAL8 mid = 0.5 * (low + high);
        if (start_gives_inspiral(in, mid))
            low = mid;
        else
            high = mid;
    }
    // Four significant digits, rounded down: a lower start gives a longer inspiral.
    const REAL8 unit = std::pow(10.0, std::floor(std::log10(low)) - 3.0);
    return std::floor(low / unit) * unit;
}

void report_largest_working_fmin(const RequestInput &in)
{
    const REAL8 f = largest_working_fmin(in);
    if (zv::request_cancelled())
        return;
    if (f > 0.0)
        zv::report("Start lower: the largest starting frequency (--f-min, f_lower) that gives "
                   "this binary an inspiral at e0 = %g and this sampling interval is %g Hz.\n",
                   in.e0, f);
    else
        zv::report("No starting frequency down to %g Hz gives this binary an inspiral at e0 = "
                   "%g: give a smaller e0.\n",
                   in.fMin * std::pow(FMIN_STEP_DOWN, FMIN_STEPS_DOWN), in.e0);
}

// The start's own check, before the integrations: a bound start.
INT4 check_start(const RequestInput &in, const BinaryModel &model, const REAL8 state[STATE_SIZE])
{
    if (start_is_bound(model, state))
        return 0;
    zv::report("VARE Error -: the start at fMin = %g Hz with e0 = %g lies at the innermost "
               "stable circular orbit of this binary's dynamics, where the radial momentum of "
               "its initial conditions grows without bound: the start's energy %.6g M is not "
               "below the binary's rest mass, and the binary would recede instead of merging.\n",
               in.fMin, in.e0, model.H(state));
    report_largest_working_fmin(in);
    return -1;
}

// ---- fine_run --------------------------------------------------------------------------------

// The last stretch again at the fine step, from the restart sample down to near the horizon.
INT4 fine_run(const RequestInput &in, const Setup &s, BinaryModel &model,
              RungeKuttaIntegrator *integrator, const CoarseRun &coarse, FineRun *fine)
{
    zv::GslInterpAccel accel(gsl_interp_accel_alloc());
    if (!accel)
        return allocation_failed();
    REAL8 state[STATE_SIZE];
    state_at(coarse.trajectory, coarse.restartIndex, 0.0, accel.get(), state);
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
    const INT4 count = VAREAdaptiveRungeKutta4(integrator, model.dynamics(), state, 0.0,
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

// ---- the fine mode, step by step -------------------------------------------------------------

// Whether the fast mode takes the fine-rate frequency, mode and radial rate from the closed-form
// gradient of the Hamiltonian.
bool fast_fine_mode(const RequestInput &in, BinaryModel &model)
{
    return in.settings.fast && in.settings.parts.closedFormFineMode &&
           zv::aligned_gradient_applies(model.dynamics());
}

// Raw: the (2,2) mode along the fine trajectory in strain (single precision), its amplitude and
// unwrapped (decreasing) phase, and the orbital frequency into the fine run; *turnoverIndex is the
// first sample at which the orbital frequency stops growing (0: it never does).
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
    const bool closedForm = fast_fine_mode(in, model);
    // Each sample on its own, spread over the threads; the phase first holds the bare phase.
    zv::for_each_block(Nf, in.threads, [&](UINT4 begin, UINT4 end) {
        for (UINT4 i = begin; i < end; i++) {
            REAL8 st[STATE_SIZE];
            BinaryModel::state_at(fine->trajectory.get(), i, st);
            REAL8Vector state{STATE_SIZE, st};
            // A failed mode leaves the sample at zero. So does a sample whose orbital frequency
            // is no longer positive (the last ones of a counter-rotating plunge, where the fine
            // run stops): it carries no mode, and that is no failure to report.
            REAL8 omega = 0.0;
            COMPLEX16 h = 0.0;
            if (closedForm) {
                if (zv::fast_fine_sample(st, model.dynamics(), &omega, &h) != 0)
                    zv::report("Error!");
            } else {
                omega = VARESimIMRSpinAlignedEOBCalcOmega(st, model.dynamics());
                const REAL8 v = MYcbrt(omega);
                const REAL8 H = model.H(st);
                if (!(omega <= 0.0) && VARESimIMRSpinEOBGetSpinFactorizedWaveform(
                                           &h, &state, v, H, 2, 2, model.dynamics()) != 0) {
                    zv::report("Error!");
                    h = 0.0;
                }
            }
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

// Time zero of the output at the peak of the orbital frequency, and the phase shift that meets
// the reference phase there.
INT4 set_epoch(const RequestInput &in, const Setup &s, const CoarseRun &coarse, const FineRun &fine,
               UINT4 peakIndex, Epoch *epoch)
{
    if (zv::orbital_frequency_peak(fine.time->data, fine.omega->data, fine.length, peakIndex,
                                   &epoch->peakTime) != 0)
        return -1;
    const REAL8 restartTime = coarse.trajectory.time(coarse.restartIndex);
    XQEVGPSAdd(&epoch->epoch, -s.Msec * (restartTime + epoch->peakTime));
    const REAL8 phiPeak = zv::spline_value_at(fine.time->data, row(fine.trajectory, TRAJ_PHI),
                                              fine.length, epoch->peakTime);
    epoch->phaseShift = phiPeak - in.phiRef;
    return 0;
}

// Phase-aligned: the mode rotated by twice the phase shift (it carries twice the orbital phase).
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

// The eccentric post-Newtonian correction of the (2,2) mode at the state s, whose phase holds
// phi - phaseShift. The mode itself carries that shifted phase (it is rotated by 2 phaseShift to
// meet the reference phase at the peak), so the correction is evaluated at the same phase and the
// two add coherently, whatever the length of the inspiral before. The rates do not depend on the
// phase (aligned spins). omega is the orbital frequency of the state, which is its dphi/dt (the
// same central difference as in orbital_rates, to the bit), already computed for the mode.
COMPLEX16 eccentric_correction(BinaryModel &model, const REAL8 s[STATE_SIZE], REAL8 omega,
                               bool closedForm = false)
{
    const REAL8 rDot = closedForm ? zv::aligned_radial_rate(s, model.dynamics())
                                  : zv::radial_rate(s, model.dynamics());
    return zv::eccentric_mode_correction(s, rDot, omega, model.eta());
}

// NQC and eccentric-corrected: the NQC coefficients solved on the raw mode, the NQC factor
// applied, the eccentric correction added (rounded to single precision), and the attachment time
// of the ringdown found on the corrected mode.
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
            REAL8Vector state{STATE_SIZE, st};
            COMPLEX16 c = 1.0;
            if (zv::plunge_nqc_factor(&c, &state, fine.omega->data[i], &mode->nqc,
                                      model.dynamics()) != 0)
                zv::report_failure(zv::CALLED_FUNCTION_FAILED);
            COMPLEX16 h = COMPLEX16(mode->re->data[i], mode->im->data[i]) * c;
            h = h + s.amp0 * eccentric_correction(model, st, fine.omega->data[i], closedForm);
            mode->re->data[i] = round_to_single(h.real());
            mode->im->data[i] = round_to_single(h.imag());
            q->data[i] = h.imag() * h.imag() + h.real() * h.real();
        }
    });
    zv::AttachmentSearch attach(VARESimIMREOBGetNRSpinPeakDeltaT(2, 2, eta, a));
    for (UINT4 i = 0; i < fine.length; i++)
        attach.sample(i, q->data[i], s.fineRate.fineStep, s.Msec, epoch.peakTime);
    mode->tAttach = attach.attachment_time(epoch.peakTime);
    mode->content = FineModeContent::corrected;
    return 0;
}

// With ringdown: the quasi-normal modes attached on the comb before the attachment time.
INT4 attach_ringdown(const RequestInput &in, const Setup &s, const BinaryModel &model,
                     const FineRun &fine, FineMode *mode)
{
    REAL8VectorOwner matchRange = new_zero_vector(3);
    if (!matchRange)
        return allocation_failed();
    REAL8 *range = matchRange->data;
    zv::ringdown_comb(mode->tAttach, fine.time->data[fine.length - 1], range);
    if (!zv::comb_fits_fine_data(range, s.Msec, s.fineRate.fineStep)) {
        zv::report("VARE Error -: the fine integration (%g M) is too short for the ringdown "
                   "comb from %g M to the attachment at %g M.\n",
                   range[2], range[0], range[1]);
        return -1;
    }
    // Without its ringdown the signal would stop dead near the horizon: no waveform then.
    if (VARESimIMREOBHybridAttachRingdown(mode->re.get(), mode->im.get(), 2, 2, s.fineRate.fineStep,
                                          s.m1, s.m2, 0.0, 0.0, in.spin1z, 0.0, 0.0, in.spin2z,
                                          fine.time.get(), matchRange.get()) != 0) {
        zv::report_failure(zv::CALLED_FUNCTION_FAILED);
        zv::report("\nVARE Error -: the ringdown could not be attached.\n");
        return -1;
    }
    mode->content = FineModeContent::with_ringdown;
    return zv::ringdown_is_bounded(mode->re->data, mode->im->data, mode->re->length,
                                   range[1] * s.Msec / s.fineRate.fineStep,
                                   s.amp0 * GetNRSpinPeakAmplitude(2, 2, model.eta(), model.a()))
               ? 0
               : -1;
}

// ---- assemble --------------------------------------------------------------------------------

// The output series, of N coarse samples and the fine ones on the output grid after them, with
// the samples after the coarse ones zero.
INT4 create_output_series(const RequestInput &in, const Setup &s, const CoarseRun &coarse,
                          const Epoch &epoch, const FineMode &mode, Output *out)
{
    const UINT4 N = coarse.length;
    const UINT4 fineLength = mode.re->length;
    const UINT4 fineOnGrid = fineLength / s.fineRate.resampleFactor +
                             (fineLength % s.fineRate.resampleFactor != 0 ? 1u : 0u);
    if (fineOnGrid > 4294967295u - N) {
        zv::report("VARE Error -: output series too long.\n");
        return -1;
    }
    const UINT4 length = N + fineOnGrid;
    out->hPlus.reset(
        VARECreateREAL8TimeSeries("H_PLUS", &epoch.epoch, 0.0, in.deltaT, &qevStrainUnit, length));
    out->hCross.reset(
        VARECreateREAL8TimeSeries("H_CROSS", &epoch.epoch, 0.0, in.deltaT, &qevStrainUnit, length));
    if (!out->hPlus || !out->hCross)
        return allocation_failed();
    std::memset(out->hPlus->data->data + N, 0, sizeof(REAL8) * (size_t)fineOnGrid);
    std::memset(out->hCross->data->data + N, 0, sizeof(REAL8) * (size_t)fineOnGrid);
    return 0;
}

// The NQC-corrected (2,2) mode plus the eccentric correction along the coarse trajectory
// (strain, double precision): its real part into hPlus, its imaginary part into hCross. The
// orbital frequency of each sample into omega when it is given (for the dynamics file).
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

// The numbers of the dynamics file for coarse sample j: time (s, from the epoch), omega (given),
// and r, p_r, phi, p_phi read from the trajectory again.
constexpr int DYNAMICS_COLUMNS = 6;
void dynamics_columns(const RequestInput &in, const CoarseRun &coarse, const Epoch &epoch,
                      REAL8 epochSeconds, const REAL8 *omega, UINT4 j, gsl_interp_accel *accel,
                      REAL8 columns[DYNAMICS_COLUMNS])
{
    REAL8 st[STATE_SIZE];
    state_at(coarse.trajectory, j, epoch.phaseShift, accel, st);
    columns[0] = j * in.deltaT + epochSeconds;
    columns[1] = omega[j];
    columns[2] = st[STATE_R];
    columns[3] = st[STATE_PR];
    columns[4] = st[STATE_PHI];
    columns[5] = st[STATE_PPHI];
}

// One line per coarse sample: time (s, from the epoch), omega, r, p_r, phi, p_phi, with '.' as
// the decimal point whatever locale the calling program chose; r, phi, p_r and p_phi are read
// from the trajectory again, omega given. The file is written under a temporary name beside its
// destination and appears only when the whole request has succeeded (see VARESimZIVERER's end);
// a file that cannot be written fails the request and nothing is left behind, the old file
// untouched.
INT4 write_dynamics_file(const RequestInput &in, const Setup &s, const CoarseRun &coarse,
                         const Epoch &epoch, const REAL8 *omega, Output *out)
{
    static const zv::FileMessages DYNAMICS_FILE_MESSAGES = {
        "VARE Error -: cannot open the dynamics file %s for writing: %s\n",
        "VARE Error -: could not write the dynamics file %s: %s\n",
    };
    const REAL8 epochSeconds = XQEVGPSGetREAL8(&epoch.epoch);
    zv::GslInterpAccel accel(gsl_interp_accel_alloc());
    if (!accel)
        return allocation_failed();
    const auto write_columns = [&](FILE *file) {
        zv::TextBlock text(file);
        if (!text.ready()) {
            allocation_failed();
            return 1;
        }
        errno = 0;
        for (UINT4 j = 0; j < coarse.length && !text.failed(); j++) {
            REAL8 columns[DYNAMICS_COLUMNS];
            dynamics_columns(in, coarse, epoch, epochSeconds, omega, j, accel.get(), columns);
            char *p = text.line(DYNAMICS_COLUMNS * (zv::DECIMAL_TEXT_MAX + 1));
            for (int c = 0; c < DYNAMICS_COLUMNS; c++) {
                p = zv::put_e16(p, columns[c]);
                *p++ = c < DYNAMICS_COLUMNS - 1 ? ' ' : '\n';
            }
            text.done(p);
        }
        if (!text.flush()) {
            zv::report("VARE Error -: could not write the dynamics file %s: %s\n", s.dynamicsName,
                       std::strerror(errno != 0 ? errno : EIO));
            return 1;
        }
        return 0;
    };
    if (zv::write_file_pending(s.dynamicsName, write_columns, &out->dynamicsFile,
                               zv::message_stream(), DYNAMICS_FILE_MESSAGES) != 0)
        return -1;
    return 0;
}

// The (2,2) mode on the output grid (held by the series before the projection) and the orbit's
// numbers, those of the dynamics file, into the caller's record.
INT4 keep_mode_and_orbit(const RequestInput &in, const CoarseRun &coarse, const Epoch &epoch,
                         const REAL8 *omega, const Output &out, zv::ModeAndOrbit *kept)
{
    REAL8VectorOwner *orbit[DYNAMICS_COLUMNS] = {&kept->t,  &kept->omega, &kept->r,
                                                 &kept->pr, &kept->phi,   &kept->pphi};
    const UINT4 length = out.hPlus->data->length;
    kept->h22Re = new_vector(length);
    kept->h22Im = new_vector(length);
    for (REAL8VectorOwner *column : orbit)
        *column = new_vector(coarse.length);
    zv::GslInterpAccel accel(gsl_interp_accel_alloc());
    if (!kept->h22Re || !kept->h22Im || !kept->t || !kept->omega || !kept->r || !kept->pr ||
        !kept->phi || !kept->pphi || !accel)
        return allocation_failed();
    std::memcpy(kept->h22Re->data, out.hPlus->data->data, sizeof(REAL8) * (size_t)length);
    std::memcpy(kept->h22Im->data, out.hCross->data->data, sizeof(REAL8) * (size_t)length);
    const REAL8 epochSeconds = XQEVGPSGetREAL8(&epoch.epoch);
    for (UINT4 j = 0; j < coarse.length; j++) {
        REAL8 columns[DYNAMICS_COLUMNS];
        dynamics_columns(in, coarse, epoch, epochSeconds, omega, j, accel.get(), columns);
        for (int c = 0; c < DYNAMICS_COLUMNS; c++)
            (*orbit[c])->data[j] = columns[c];
    }
    return 0;
}

// Fine samples replace the coarse ones from the restart on: every resampleFactor-th fine sample
// lies on the output grid.
void merge_fine_samples(const Setup &s, const CoarseRun &coarse, const FineMode &mode, Output *out)
{
    const UINT4 factor = s.fineRate.resampleFactor;
    const UINT4 count = mode.re->length / factor;
    REAL8 *re = out->hPlus->data->data;
    REAL8 *im = out->hCross->data->data;
    for (UINT4 i = 0; i < count; i++) {
        re[coarse.restartIndex + i] = mode.re->data[(size_t)i * factor];
        im[coarse.restartIndex + i] = mode.im->data[(size_t)i * factor];
    }
}

// The amplitude of the (2,2) mode on the output grid (still h22 in the two series), judged before
// anything is written: a collapsing or bursting inspiral, a second merger peak or a notch in the
// ringdown is refused with what was seen, where, and what to change.
INT4 check_amplitude(const Setup &s, const BinaryModel &model, const CoarseRun &coarse,
                     const Epoch &epoch, const FineMode &mode, const Output &out)
{
    const REAL8 *re = out.hPlus->data->data;
    const REAL8 *im = out.hCross->data->data;
    UINT4 n = out.hPlus->data->length;
    while (n > 0 && re[n - 1] == 0.0 && im[n - 1] == 0.0)
        n--;
    // The merger: from MERGER_LEAD_M before the attachment or the fitted matching time,
    // whichever comes first, on the fine time axis, which starts at the restart sample.
    const REAL8 tMatch =
        epoch.peakTime - VARESimIMREOBGetNRSpinPeakDeltaT(2, 2, model.eta(), model.a());
    const REAL8 tStart = std::fmin(mode.tAttach, tMatch) - MERGER_LEAD_M;
    const REAL8 startOnGrid = (REAL8)coarse.restartIndex + tStart * s.Msec / (s.fineRate.fineStep *
                                                                              s.fineRate.resampleFactor);
    const UINT4 mergerStart = startOnGrid > 0.0 ? (UINT4)std::fmin(startOnGrid, (REAL8)n) : 0u;
    const REAL8 stepM = s.fineRate.fineStep * s.fineRate.resampleFactor / s.Msec;
    zv::AmplitudeVerdict verdict;
    if (zv::judge_mode_amplitude(re, im, n, mergerStart, (UINT4)std::ceil(MERGER_RISE_M / stepM),
                                 &verdict) != 0)
        return allocation_failed();
    // Times in M from the orbital-frequency peak.
    const REAL8 t0 = coarse.trajectory.time(coarse.restartIndex) + epoch.peakTime;
    // What was seen, with its ratio and a time in M: before the peak for the inspiral's faults,
    // after (or before) the merger's peak for the merger's.
    static const char *const seen[] = {
        nullptr,
        "VARE Error -: the (2,2) amplitude of the inspiral falls to %.3g of its largest value over "
        "the surrounding 1.5 orbits at %.1f M before the peak, a collapse that no eccentric orbit "
        "shows; no waveform is given for this binary. A smaller --e0 or smaller aligned spins "
        "avoid it.\n",
        "VARE Error -: the (2,2) amplitude of the inspiral reaches %.3g times the merger's peak at "
        "%.1f M before it, a burst that no inspiral shows; no waveform is given for this binary. "
        "A smaller --e0 or smaller aligned spins avoid it.\n",
        "VARE Error -: the (2,2) amplitude dips by %.3g of its peak %.1f M before the merger's "
        "peak and rises again: the merger would have two maxima; no waveform is given for this "
        "binary. Smaller aligned spins (or a smaller --e0) avoid it.\n",
        "VARE Error -: the (2,2) amplitude rises again by %.3g of its peak %.1f M after the "
        "merger's peak: a second maximum or a notch in the ringdown; no waveform is given for "
        "this binary. Smaller aligned spins (or a smaller --e0) avoid it.\n",
    };
    const zv::AmplitudeFault f = verdict.fault;
    if (f == zv::AmplitudeFault::none)
        return 0;
    const REAL8 fromPeak = ((REAL8)verdict.index - (REAL8)verdict.peak) * stepM;
    const REAL8 when = f == zv::AmplitudeFault::collapse || f == zv::AmplitudeFault::burst
                           ? t0 - verdict.index * stepM
                           : std::fabs(fromPeak);
    zv::report(seen[static_cast<int>(f)], verdict.ratio, when);
    return -1;
}

// h+ - i hx = h22 Y22 + conj(h22) Y2-2, with the harmonics at the inclination and azimuth 0; the
// series hold h22 on entry (real part in hPlus, imaginary part in hCross).
INT4 project_polarizations(const RequestInput &in, Output *out)
{
    const UINT4 length = out->hPlus->data->length;
    const COMPLEX16 Y22 = VARESpinWeightedSphericalHarmonic(in.inclination, 0.0, -2, 2, 2);
    const COMPLEX16 Y2m2 = VARESpinWeightedSphericalHarmonic(in.inclination, 0.0, -2, 2, -2);
    const REAL8 c1 = Y2m2.real() + Y22.real();
    const REAL8 c2 = Y2m2.imag() - Y22.imag();
    const REAL8 c3 = -Y2m2.imag() - Y22.imag();
    const REAL8 c4 = Y2m2.real() - Y22.real();
    REAL8 *hp = out->hPlus->data->data;
    REAL8 *hc = out->hCross->data->data;
    bool finite = true;
    for (UINT4 j = 0; j < length; j++) {
        const REAL8 x = hp[j];
        const REAL8 y = hc[j];
        hp[j] = c2 * y + c1 * x;
        hc[j] = c4 * y + c3 * x;
        finite = finite && std::isfinite(hp[j]) && std::isfinite(hc[j]);
    }
    if (!finite) {
        zv::report("VARE Error -: the waveform has non-finite samples.\n");
        return -1;
    }
    return 0;
}

INT4 assemble(const RequestInput &in, const Setup &s, BinaryModel &model, const CoarseRun &coarse,
              const Epoch &epoch, const FineMode &mode, Output *out)
{
    if (create_output_series(in, s, coarse, epoch, mode, out) != 0)
        return -1;
    zv::ModeAndOrbit *kept = in.settings.modeAndOrbit;
    REAL8VectorOwner omega;
    if (s.writeDynamics || kept) {
        omega = new_vector(coarse.length);
        if (!omega)
            return allocation_failed();
    }
    if (coarse_rate_mode(in, s, model, coarse, epoch, mode, out, omega ? omega->data : nullptr) !=
        0)
        return -1;
    merge_fine_samples(s, coarse, mode, out);
    if (check_amplitude(s, model, coarse, epoch, mode, *out) != 0)
        return -1;
    if (s.writeDynamics && write_dynamics_file(in, s, coarse, epoch, omega->data, out) != 0)
        return -1;
    if (kept && keep_mode_and_orbit(in, coarse, epoch, omega->data, *out, kept) != 0)
        return -1;
    return project_polarizations(in, out);
}

// Inputs that would make the sample counts or the unit conversions meaningless.
INT4 check_request(REAL8TimeSeries **hplus, REAL8TimeSeries **hcross, REAL8 deltaT, REAL8 m1,
                   REAL8 m2)
{
    if (!hplus || !hcross) {
        zv::report("VARE Error -: no place for the polarizations.\n");
        return -1;
    }
    if (!(deltaT > 0.0 && std::isfinite(deltaT)) || !(m1 > 0.0 && std::isfinite(m1)) ||
        !(m2 > 0.0 && std::isfinite(m2))) {
        zv::report("VARE Error -: the sampling interval and both masses must be "
                   "positive and finite.\n");
        return -1;
    }
    return 0;
}

} // namespace

// ---- pure pieces -----------------------------------------------------------------------------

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

INT4 fine_rate_setup(REAL8 Msec, REAL8 deltaT, FineRateSetup *out)
{
    FineRateSetup s{};
    s.stepBackCount = std::ceil(FINE_STRETCH_M * Msec / deltaT);
    const REAL8 resampleEstimate = FINE_STRETCH_M * deltaT / Msec;
    s.resampleFactor = 1;
    if (resampleEstimate > 1.0) {
        const REAL8 p = std::ceil(MYlog2(resampleEstimate));
        if (!(p <= 30.0)) {
            zv::report("VARE Error -: the output step %g s is too coarse for a total "
                       "mass of %g s.\n",
                       deltaT, Msec);
            return -1;
        }
        for (INT4 j = 0; j < (INT4)p; j++)
            s.resampleFactor *= 2;
    }
    s.fineStep = deltaT / s.resampleFactor;
    *out = s;
    return 0;
}

INT4 orbital_frequency_peak(const REAL8 *time, const REAL8 *omega, UINT4 n, UINT4 p,
                            REAL8 *peakTime)
{
    // p = 0: the frequency grows over the whole run (or starts non-positive); p = n - 1 with a
    // growing spline there: the turn lies beyond the last sample.
    if (n < 3 || p == 0 || p >= n) {
        zv::report("VARE Error -: the orbital frequency does not turn over within the "
                   "fine integration.\n");
        return -1;
    }
    CubicSpline spline;
    int status = spline.set_abscissa(time, n);
    if (status == 0)
        status = spline.fit(omega);
    if (status != 0) {
        report_failure(static_cast<FailureCode>(status));
        return -1;
    }
    // Every point asked for lies inside the samples.
    const auto slope = [&spline](REAL8 t) {
        REAL8 d = 0.0;
        spline.slope(t, &d);
        return d;
    };
    UINT4 k = p; // index of the bracket's left end
    REAL8 dleft = slope(time[k]);
    REAL8 dright;
    if (dleft > 0) {
        if (p + 1 >= n) {
            zv::report("VARE Error -: the orbital frequency does not turn over within "
                       "the fine integration.\n");
            return -1;
        }
        dright = slope(time[k + 1]);
    } else {
        dright = dleft;
        k = p - 1;
        dleft = slope(time[k]);
    }
    // The bracket holds the turn when the spline rises at its left end and falls (or is flat) at
    // its right end. The samples can straddle the turn so that it lies an interval further out:
    // the frequency still grew from t[p-2] to t[p-1] while the spline already falls at t[p-1],
    // or the spline still rises at both t[p] and t[p+1]. Halving such a bracket slides to its
    // right end, up to two samples past the turn; instead the bracket moves, one sample interval
    // at a time, towards the turn until it holds it (it stays put if no interval does).
    if (!(dleft > 0 && dright <= 0)) {
        const bool earlier = !(dleft > 0);
        UINT4 j = k;
        REAL8 dl = dleft, dr = dright;
        while (earlier ? j > 0 : j + 2 < n) {
            if (earlier) {
                j = j - 1;
                dr = dl;
                dl = slope(time[j]);
            } else {
                j = j + 1;
                dl = dr;
                dr = slope(time[j + 1]);
            }
            if (dl > 0 && dr <= 0) {
                k = j;
                dleft = dl;
                break;
            }
        }
    }
    REAL8 left = time[k];
    REAL8 right = time[k + 1];
    // Halving [left, right] until it is 1e-5 M wide; the cap only guards against a bracket
    // whose ends no longer move in floating point.
    REAL8 mid;
    UINT4 iterations = 0;
    do {
        mid = (left + right) / 2.0;
        const REAL8 dmid = slope(mid);
        if (dmid * dleft < 0) {
            right = mid;
        } else {
            dleft = dmid;
            left = mid;
        }
    } while (right - left > 1e-5 && ++iterations < 200);
    *peakTime = mid;
    return 0;
}

bool plunge_has_ended(REAL8 r, REAL8 rDot, REAL8 a)
{
    const REAL8 kerrHorizon = 1.0 + std::sqrt(1.0 - a * a);
    return !(rDot < 0.0) && r < kerrHorizon + 0.5;
}

UINT4 merger_turnover_index(const REAL8 *omega, const REAL8 *r, UINT4 n, UINT4 p)
{
    if (p == 0 || p >= n)
        return p;
    UINT4 highest = 0;
    for (UINT4 i = 1; i < n; i++)
        if (omega[i] > omega[highest])
            highest = i;
    // The turnover at p lies at sample p - 1 or between p - 1 and p.
    const REAL8 firstTurn = omega[p - 1] > omega[p] ? omega[p - 1] : omega[p];
    if (!(highest > p && highest + 1 < n && omega[highest] > firstTurn))
        return p;
    for (UINT4 i = highest + 1; i < n; i++)
        if (!(r[i] < r[i - 1]))
            return p;
    return highest + 1;
}

REAL8 radial_rate(const REAL8 values[4], DynamicsParams *params)
{
    const REAL8 r = values[STATE_R];
    const REAL8 tf =
        tortoise_factor(params->hamCoeffs, r, params->binary->eta, params->sigmaKerr->data[2]);
    const REAL8 cartValues[6] = {r, 0.0, 0.0, values[STATE_PR], values[STATE_PPHI] / r, 0.0};
    return tf * hamiltonian_partial(cartValues, params, 3);
}

void orbital_rates(const REAL8 values[4], DynamicsParams *params, REAL8 *rDot, REAL8 *phiDot)
{
    const REAL8 r = values[STATE_R];
    const REAL8 cartValues[6] = {r, 0.0, 0.0, values[STATE_PR], values[STATE_PPHI] / r, 0.0};
    *rDot = radial_rate(values, params);
    *phiDot = hamiltonian_partial(cartValues, params, 4) / r;
}

REAL8 spline_value_at(const REAL8 *time, const REAL8 *y, UINT4 n, REAL8 x)
{
    CubicSpline spline;
    REAL8 value = std::nan("");
    int status = spline.set_abscissa(time, n);
    if (status == 0)
        status = spline.fit(y);
    if (status == 0)
        status = spline.value(x, &value);
    if (status != 0) {
        report_failure(static_cast<FailureCode>(status));
        return std::nan("");
    }
    return value;
}

void AttachmentSearch::sample(UINT4 i, REAL8 q, REAL8 fineStep, REAL8 Msec, REAL8 peakTime)
{
    const REAL8 fittedTime = peakTime - nrPeakDelta_;
    // A later sample before the fitted time above the candidate: it was no merger peak.
    if (haveCandidate_ && q > candidateQ_ && (REAL8)i * fineStep / Msec < fittedTime)
        haveCandidate_ = false;
    // Sample i - 1 is a local maximum (the first drop of the run always is one).
    if (previousQ_ > q && !haveCandidate_ && (i < 2 || previousQ_ >= beforePreviousQ_)) {
        const REAL8 tA = ((REAL8)i - 1) * fineStep / Msec;
        const bool combFits = tA > COMB_SIZE_M && (tA - COMB_SIZE_M) * Msec / fineStep >= 5;
        if (peakTime - nrPeakDelta_ > tA && (i < 2 || combFits)) {
            candidateTime_ = tA;
            candidateQ_ = previousQ_;
            haveCandidate_ = true;
        }
    }
    beforePreviousQ_ = previousQ_;
    previousQ_ = q;
}

REAL8 AttachmentSearch::attachment_time(REAL8 peakTime) const
{
    // The candidate's time; without one (or for one at the very start) the fitted time
    // peakTime - nrPeakDelta, formed as the two differences below form it.
    REAL8 D = haveCandidate_ ? candidateTime_ : nrPeakDelta_;
    if (D < 1e-16 || !haveCandidate_)
        D = peakTime - D;
    const REAL8 deltaAttach = peakTime - D;
    return peakTime - deltaAttach;
}

void ringdown_comb(REAL8 tAttach, REAL8 lastFineTime, REAL8 matchRange[3])
{
    if (COMB_SIZE_M > tAttach)
        zv::report("The comb size looks to be too big!!!\n");
    matchRange[0] = tAttach > COMB_SIZE_M ? tAttach - COMB_SIZE_M : 0;
    matchRange[1] = tAttach;
    matchRange[2] = lastFineTime;
}

INT4 comb_fits_fine_data(const REAL8 matchRange[3], REAL8 Msec, REAL8 fineStep)
{
    const REAL8 start = matchRange[0] * Msec / fineStep;
    const REAL8 attach = matchRange[1] * Msec / fineStep;
    const REAL8 end = matchRange[2] * Msec / fineStep;
    return (start >= 5 && attach <= end - 2) ? 1 : 0;
}

bool ringdown_is_bounded(const REAL8 *re, const REAL8 *im, UINT4 length, REAL8 attachment,
                         REAL8 peakFit)
{
    if (!(attachment >= 0.0 && attachment < (REAL8)length))
        return true;
    const UINT4 attachIdx = (UINT4)attachment;
    const REAL8 atAttachment = std::hypot(re[attachIdx], im[attachIdx]);
    REAL8 before = 0.0, after = 0.0;
    for (UINT4 j = 0; j <= attachIdx; j++)
        before = std::fmax(before, std::hypot(re[j], im[j]));
    for (UINT4 j = attachIdx + 1; j < length; j++)
        after = std::fmax(after, std::hypot(re[j], im[j]));
    const REAL8 loudest = std::fmax(before, after);
    if (after > RINGDOWN_GROWTH_LIMIT * atAttachment) {
        zv::report("VARE Error -: the ringdown grows after the attachment, to %g times the "
                   "amplitude there; no waveform is given for this binary.\n",
                   after / atAttachment);
        return false;
    }
    if (loudest > PEAK_FIT_LIMIT * peakFit) {
        zv::report("VARE Error -: the merger amplitude is %g times the fitted peak amplitude; no "
                   "waveform is given for this binary.\n",
                   loudest / peakFit);
        return false;
    }
    return true;
}

INT4 judge_mode_amplitude(const REAL8 *re, const REAL8 *im, UINT4 n, UINT4 mergerStart,
                          UINT4 riseSamples, AmplitudeVerdict *verdict)
{
    *verdict = AmplitudeVerdict{};
    if (n == 0)
        return 0;
    if (mergerStart >= n)
        mergerStart = n - 1;
    std::unique_ptr<REAL8[]> amp(new (std::nothrow) REAL8[n]);
    std::unique_ptr<REAL8[]> orbit(new (std::nothrow) REAL8[n]);
    std::unique_ptr<UINT4[]> window(new (std::nothrow) UINT4[n]);
    if (!amp || !orbit || !window)
        return -1;
    for (UINT4 j = 0; j < n; j++)
        amp[j] = std::hypot(re[j], im[j]);
    // The merger peak: the largest |h| from mergerStart on; its rise from riseSamples before it.
    UINT4 peak = mergerStart;
    for (UINT4 j = mergerStart; j < n; j++)
        if (amp[j] > amp[peak])
            peak = j;
    verdict->peak = peak;
    const REAL8 peakAmp = amp[peak];
    const UINT4 rise = std::min(mergerStart, peak > riseSamples ? peak - riseSamples : 0u);
    // The orbital phase along the inspiral, half the mode's unwrapped phase, made non-decreasing
    // (a mode that passes through zero can step back in phase there).
    ClockwisePhase phase;
    for (UINT4 j = 0; j < rise; j++) {
        orbit[j] = -0.5 * phase.next(std::atan2(im[j], re[j]));
        if (j > 0 && orbit[j] < orbit[j - 1])
            orbit[j] = orbit[j - 1];
    }
    // The inspiral: no sample above the merger peak, and a sliding maximum over +-1.5 pi of
    // orbital phase (a queue of decreasing amplitudes) against which none collapses.
    const REAL8 halfWindow = 1.5 * PI;
    UINT4 head = 0, tail = 0, next = 0;
    REAL8 worst = 2.0;
    for (UINT4 j = 0; j < rise; j++) {
        if (amp[j] > peakAmp) {
            verdict->fault = AmplitudeFault::burst;
            verdict->index = j;
            verdict->ratio = amp[j] / peakAmp;
            return 0;
        }
        while (next < rise && orbit[next] <= orbit[j] + halfWindow) {
            while (tail > head && amp[window[tail - 1]] <= amp[next])
                tail--;
            window[tail++] = next++;
        }
        while (orbit[window[head]] < orbit[j] - halfWindow)
            head++;
        const REAL8 ratio = amp[j] / amp[window[head]];
        if (ratio < worst) {
            worst = ratio;
            verdict->index = j;
            verdict->ratio = ratio;
        }
    }
    if (worst < INSPIRAL_AMPLITUDE_FLOOR) {
        verdict->fault = AmplitudeFault::collapse;
        return 0;
    }
    // The merger: rising to its peak without a dip, decaying after it without a rise.
    REAL8 highest = 0.0;
    for (UINT4 j = rise; j <= peak; j++) {
        highest = std::fmax(highest, amp[j]);
        if (highest - amp[j] > MERGER_AMPLITUDE_TOLERANCE * peakAmp) {
            verdict->fault = AmplitudeFault::second_peak;
            verdict->index = j;
            verdict->ratio = (highest - amp[j]) / peakAmp;
            return 0;
        }
    }
    REAL8 lowest = peakAmp;
    for (UINT4 j = peak; j < n && amp[j] > 0.01 * peakAmp; j++) {
        lowest = std::fmin(lowest, amp[j]);
        if (amp[j] - lowest > MERGER_AMPLITUDE_TOLERANCE * peakAmp) {
            verdict->fault = AmplitudeFault::notch;
            verdict->index = j;
            verdict->ratio = (amp[j] - lowest) / peakAmp;
            return 0;
        }
    }
    verdict->ratio = 0.0;
    verdict->index = 0;
    return 0;
}

void nqc_calibration_point(REAL8 m1SI, REAL8 m2SI, REAL8 spin1z, REAL8 spin2z, REAL8 *eta,
                           REAL8 *a)
{
    // As prepare_setup and the binary model form them.
    const REAL8 m1 = m1SI / SOLAR_MASS_KG;
    const REAL8 m2 = m2SI / SOLAR_MASS_KG;
    *eta = symmetric_mass_ratio(m1, m2);
    REAL8 s1[3] = {0.0, 0.0, m1 * m1 * spin1z};
    REAL8 s2[3] = {0.0, 0.0, m2 * m2 * spin2z};
    REAL8 sigma[3] = {0.0, 0.0, 0.0};
    REAL8Vector S1{3, s1}, S2{3, s2}, sigmaKerr{3, sigma};
    VARESimIMRSpinEOBCalculateSigmaKerr(&sigmaKerr, m1, m2, &S1, &S2);
    *a = sigma[2];
}

INT4 dynamics_file_name(const char *jobtag, char name[256])
{
    const int written = std::snprintf(name, 256, "%s%s%s", "dynamic_v1_", jobtag, ".txt");
    if (written < 0 || written > 255) {
        zv::report("VARE Error -: the dynamics file name for this jobtag would have %d "
                   "characters; at most 255 are allowed.\n",
                   written);
        name[0] = '\0';
        return -1;
    }
    return 0;
}

} // namespace zv

// ---- the exported driver ---------------------------------------------------------------------

INT4 zv::simulate_ziverer(REAL8TimeSeries **hplus, REAL8TimeSeries **hcross, REAL8 phiRef,
                          REAL8 deltaT, REAL8 m1, REAL8 m2, REAL8 fMin, REAL8 e0, REAL8 distance,
                          REAL8 inclination, REAL8 spin1z, REAL8 spin2z, const char *jobtag,
                          const DriverSettings &settings)
{
    if (check_request(hplus, hcross, deltaT, m1, m2) != 0)
        return -1;
    const RequestInput in{phiRef,   deltaT,      m1,     m2,     fMin,   e0,
                          distance, inclination, spin1z, spin2z, jobtag, zv::request_threads(),
                          settings, false};

    // Every record of the request, released together on any way out.
    struct Records {
        Setup setup;
        BinaryModel model;
        CoarseRun coarse;
        FineRun fine;
        Epoch epoch;
        FineMode mode;
        Output out;
    };
    std::unique_ptr<Records> records(new (std::nothrow) Records());
    if (!records)
        return allocation_failed();
    Records &w = *records;

    REAL8 state[STATE_SIZE] = {0.0, 0.0, 0.0, 0.0};
    if (prepare(in, &w.setup, w.model, state) != 0 || check_start(in, w.model, state) != 0)
        return -1;
    const Setup &s = w.setup;
    IntegratorOwner integrator(new_integrator());
    if (!integrator)
        return allocation_failed();

    UINT4 turnover = 0;
    if (coarse_run(in, s, w.model, integrator.get(), state, &w.coarse) != 0 ||
        fine_run(in, s, w.model, integrator.get(), w.coarse, &w.fine) != 0 ||
        sample_fine_mode(in, s, w.model, &w.fine, &w.mode, &turnover) != 0)
        return -1;
    const UINT4 peakIndex =
        zv::merger_turnover_index(w.fine.omega->data, w.fine.r->data, w.fine.length, turnover);
    if (set_epoch(in, s, w.coarse, w.fine, peakIndex, &w.epoch) != 0)
        return -1;
    align_phase(w.fine, w.epoch, &w.mode);
    if (correct_fine_mode(in, s, w.model, w.fine, w.epoch, &w.mode) != 0 ||
        attach_ringdown(in, s, w.model, w.fine, &w.mode) != 0 ||
        assemble(in, s, w.model, w.coarse, w.epoch, w.mode, &w.out) != 0 ||
        (zv::request_cancelled() && request_interrupted() != 0) ||
        zv::defer_or_commit(std::move(w.out.dynamicsFile), zv::message_stream()) != 0)
        return -1;

    *hplus = w.out.hPlus.release();
    *hcross = w.out.hCross.release();
    return 0;
}

extern "C" INT4 VARESimZIVERER(REAL8TimeSeries **hplus, REAL8TimeSeries **hcross, REAL8 phiRef,
                               REAL8 deltaT, REAL8 m1, REAL8 m2, REAL8 fMin, REAL8 e0,
                               REAL8 distance, REAL8 inclination, REAL8 spin1z, REAL8 spin2z,
                               const char *jobtag)
{
    return zv::simulate_ziverer(hplus, hcross, phiRef, deltaT, m1, m2, fMin, e0, distance,
                                inclination, spin1z, spin2z, jobtag, zv::DriverSettings());
}
