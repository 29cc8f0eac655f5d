// The waveform driver: from the physical parameters of an eccentric, aligned-spin binary to the
// two polarizations h+ and hx.
//
// One request runs as a short sequence of stages over one working set:
//   prepare            parameter scalars, ringdown-frequency check, parameter records, initial
//                      conditions
//   inspiral           the EOB dynamics at the output rate until the orbital frequency turns over
//                      inside r = 6 M
//   fine_stretch       the last 50 M again at a finer step down to near the horizon, and the
//                      (2,2) mode there
//   peak_and_epoch     the peak of the orbital frequency (time zero of the output) and the phase
//                      alignment with the reference phase
//   merger_calibration the non-quasi-circular correction, the eccentric correction and the
//                      attachment time of the ringdown
//   ringdown           the comb and the quasi-normal-mode ringdown
//   assemble           the (2,2) mode along the coarse trajectory, the dynamics file, the merge of
//                      coarse and fine samples and the projection on the harmonics
// Every stage returns 0 or -1; the working set owns every container it creates, so a -1 anywhere
// releases everything and leaves the caller's slots untouched.
#include "ZUD_ODEZEVA.h"
#include "core/messages.h"
#include "model/dynamics/hamiltonian_internal.h"

#include "model/driver/driver_entry.h"
#include "model/driver/driver_stages.h"
#include "model/driver/fast_coarse_mode.h"
#include "model/dynamics/fast_equations_of_motion.h"
#include "model/dynamics/fast_integration.h"
#include "model/dynamics/hamiltonian_gradient.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <gsl/gsl_deriv.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_spline.h>

#include "core/c_locale.h"
#include "core/decimal_text.h"
#include "core/output_file.h"
#include "core/owners.h"
#include "core/parallel.h"
#include "model/dynamics/integrator_internal.h"
#include "core/progress.h"

namespace {

using zv::REAL8ArrayOwner;
using zv::REAL8TimeSeriesOwner;
using zv::REAL8VectorOwner;
using IntegratorOwner = zv::Owner<RungeKuttaIntegrator, VAREAdaptiveRungeKutta4Free>;

constexpr REAL8 SOLAR_MASS_KG = 1.98892e30;
constexpr REAL8 SOLAR_MASS_S = 4.92549095e-6;
constexpr REAL8 SOLAR_MASS_M = 1476.62504;
constexpr REAL8 PI = 3.141592653589793;
constexpr REAL8 TWO_PI = 6.283185307179586;
// Stretch integrated again at the fine step, and length of the ringdown comb (units of M).
constexpr REAL8 FINE_STRETCH_M = 50.0;
constexpr REAL8 COMB_SIZE_M = 7.5;
// A sum of damped quasi-normal modes decays after the attachment; it rises a little only where the
// attachment comes at the fitted time just before the amplitude's peak (by at most about 20 %).
// A ringdown that grows further comes from matching conditions it cannot follow. Likewise the
// merger's amplitude stays within a few tens of per cent of the fitted peak amplitude.
constexpr REAL8 RINGDOWN_GROWTH_LIMIT = 1.5;
constexpr REAL8 PEAK_FIT_LIMIT = 2.0;
// Integration end passed to the integrator, in seconds; the runs end on their stop tests.
constexpr REAL8 INTEGRATION_END_S = 20.0;
constexpr REAL8 ABS_TOLERANCE = 1e-10;
constexpr REAL8 REL_TOLERANCE = 1e-9;
constexpr INT4 STATE_DIM = 4;
// Step of the central differences of the Hamiltonian in the equations of motion.
constexpr REAL8 HAMILTONIAN_STEP = 1.0e-4;
// The fine run covers the last 50 M and the plunge, at most a few orbits. One still going after
// this long (in M) has left the plunge, e.g. an orbital frequency that turns negative near a
// counter-rotating horizon and throws the orbit outwards, and would only end when the state
// stops being finite.
constexpr REAL8 FINE_RUN_LIMIT_M = 2000.0;
constexpr int FINE_RUN_TIMED_OUT = 2;

// Everything one request holds, from the parameter scalars to the output series.
struct WorkingSet {
    // The request, as given (masses in kg, distance in m, times in s).
    REAL8 phiRef = 0, deltaT = 0, fMin = 0, e0 = 0, distance = 0, inclination = 0;
    REAL8 spin1z = 0, spin2z = 0;
    bool writeDynamics = false;
    char dynamicsName[256] = {0};
    zv::DriverSettings settings; // the fast mode's right-hand side and coarse-rate mode
    zv::PendingFile dynamicsFile; // written, renamed onto dynamicsName when the request succeeds

    // Scalars (masses in solar masses).
    REAL8 m1 = 0, m2 = 0, Mtot = 0, Msec = 0, eta = 0, amp0 = 0, chiS = 0, chiA = 0;
    REAL8 fMinEcc = 0;
    zv::FineRateSetup fineRate{};
    UINT4 restartIndex = 0;
    REAL8 peakTime = 0, phaseShift = 0, nrPeakDelta = 0, tAttach = 0;
    COMPLEX16 omegaQNM = 0.0;
    GPSTime epoch{0, 0};

    // Parameter and coefficient records, all cleared to zero.
    DynamicsParams dynamics{};
    BinaryParams binary{};
    HamiltonianCoeffs hamCoeffs{};
    FactorizedWaveformCoeffs waveformCoeffs{};
    NewtonPrefixTable newtonPrefixes{};
    NqcCoeffs nqc{};

    // State (r, phi, p_r, p_phi), Cartesian position and momentum for the Hamiltonian, spins.
    REAL8VectorOwner state, position, momentum;
    REAL8VectorOwner sigmaStar, sigmaKerr, spin1Vector, spin2Vector, S1, S2;
    IntegratorOwner integrator;

    // Trajectories: coarse (N samples of r, phi, p_r, p_phi, read from its accepted steps sample
    // by sample) and fine (Nf samples, rows time, r, phi, p_r, p_phi).
    zv::ResampledTrajectory coarse;
    REAL8ArrayOwner fine;
    UINT4 N = 0, Nf = 0;
    UINT4 ringdownLength = 0;
    REAL8VectorOwner fineTime, fineR, finePr;
    REAL8VectorOwner fineRe, fineIm, fineOmega, fineAmp, finePhase;
    REAL8VectorOwner matchRange;

    // The two polarizations. Until the projection they hold the (2,2) mode on the output grid,
    // already in strain: its real part in hPlus, its imaginary part in hCross.
    REAL8TimeSeriesOwner hPlus, hCross;
    // Threads for the per-sample stages.
    unsigned threads = 1;
};

// Samples of a trajectory returned by the integrator: its length when it holds the rows time,
// r, phi, p_r, p_phi of `count` samples, otherwise 0.
UINT4 trajectory_length(const REAL8ArrayOwner &trajectory, INT4 count)
{
    if (count <= 0 || !trajectory || !trajectory->dims || trajectory->dims->length != 2 ||
        trajectory->dims->data[0] != (UINT4)STATE_DIM + 1 ||
        trajectory->dims->data[1] != (UINT4)count)
        return 0;
    return (UINT4)count;
}

// Row k of a trajectory of `length` samples.
REAL8 *row(const REAL8ArrayOwner &trajectory, UINT4 k, UINT4 length)
{
    return trajectory->data + (size_t)k * length;
}

INT4 allocation_failed()
{
    zv::report("Error(%d)", 12);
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

// Sample j of a trajectory of `length` samples as a state s = (r, phi - shift, p_r, p_phi).
void state_at(const REAL8ArrayOwner &trajectory, UINT4 length, UINT4 j, REAL8 shift, REAL8 s[4])
{
    s[0] = row(trajectory, 1, length)[j];
    s[1] = row(trajectory, 2, length)[j] - shift;
    s[2] = row(trajectory, 3, length)[j];
    s[3] = row(trajectory, 4, length)[j];
}

// The same from the coarse trajectory, with the calling thread's accelerator.
void state_at(const zv::ResampledTrajectory &trajectory, UINT4 j, REAL8 shift,
              gsl_interp_accel *accel, REAL8 s[4])
{
    s[0] = trajectory.value(0, j, accel);
    s[1] = trajectory.value(1, j, accel) - shift;
    s[2] = trajectory.value(2, j, accel);
    s[3] = trajectory.value(3, j, accel);
}

// Real Hamiltonian per unit total mass at the state s.
REAL8 hamiltonian_at_state(WorkingSet &w, const REAL8 s[4])
{
    REAL8 x[3] = {s[0], 0.0, 0.0};
    REAL8 p[3] = {s[2], s[3] / s[0], 0.0};
    REAL8Vector position{3, x}, momentum{3, p};
    return VARESimIMRSpinEOBHamiltonian(w.eta, &position, &momentum, w.sigmaKerr.get(),
                                        w.sigmaStar.get(), w.dynamics.tortoise,
                                        w.dynamics.hamCoeffs);
}

REAL8 round_to_single(REAL8 x)
{
    return (REAL8)(REAL4)x;
}

// eta = m1 m2 / M^2. For masses that differ by less than about one part in 1e7 the rounded
// quotient can come out a unit in the last place above its bound 1/4 (0.25000000000000006),
// which every stage refuses (sqrt(1 - 4 eta) is not a number there); the true value lies within
// that unit of 1/4, so the bound itself is taken.
REAL8 symmetric_mass_ratio(REAL8 m1, REAL8 m2, REAL8 Mtot)
{
    const REAL8 eta = m1 * m2 / (Mtot * Mtot);
    return eta > 0.25 ? 0.25 : eta;
}

// ---- prepare ---------------------------------------------------------------------------------

// Parameter scalars, the fine-rate set-up and the ringdown frequency against the Nyquist limit.
INT4 prepare_scalars(WorkingSet &w, REAL8 m1SI, REAL8 m2SI)
{
    if (w.spin1z > 0.6 || w.spin2z > 0.6)
        zv::report("VARE Error -: Component spin larger than 0.6!\nVODEVIz1 is only "
                   "available for spins in the range -1 < a/M < 0.6.\n");
    w.fMinEcc = w.fMin / std::pow(1.0 - w.e0 * w.e0, 1.5);
    w.m1 = m1SI / SOLAR_MASS_KG;
    w.m2 = m2SI / SOLAR_MASS_KG;
    w.Mtot = w.m1 + w.m2;
    w.Msec = SOLAR_MASS_S * w.Mtot;
    w.eta = symmetric_mass_ratio(w.m1, w.m2, w.Mtot);
    w.amp0 = SOLAR_MASS_M * w.Mtot / w.distance;
    if (zv::fine_rate_setup(w.Msec, w.deltaT, &w.fineRate) != 0)
        return -1;

    w.state = new_zero_vector(STATE_DIM);
    w.position = new_zero_vector(3);
    w.momentum = new_zero_vector(3);
    zv::COMPLEX16VectorOwner qnm(VARECreateCOMPLEX16Vector(1));
    if (!w.state || !w.position || !w.momentum || !qnm)
        return allocation_failed();
    REAL8 spin1[3] = {0.0, 0.0, w.spin1z};
    REAL8 spin2[3] = {0.0, 0.0, w.spin2z};
    if (VARESimIMREOBGenerateQNMFreqV2_re(qnm.get(), w.m1, w.m2, spin1, spin2, 2, 2, 1) != 0)
        return -1;
    w.omegaQNM = qnm->data[0];
    if (w.deltaT > PI / w.omegaQNM.real()) {
        zv::report("VARE Error -: Ringdown frequency > Nyquist frequency = %f!\nAt "
                   "present this situation is not supported.\n",
                   PI / w.omegaQNM.real());
        // What to change: the smallest power-of-two sampling rate whose interval passes the test.
        REAL8 rate = 1.0;
        while (1.0 / rate > PI / w.omegaQNM.real() && rate < 0x1p60)
            rate *= 2.0;
        zv::report("The ringdown frequency is %.1f Hz: the smallest --sample-rate that resolves "
                   "it is %.0f Hz (a power of two).\n",
                   w.omegaQNM.real() / TWO_PI, rate);
        return -1;
    }
    return 0;
}

// Spin combinations and the parameter and coefficient records for (eta, a).
INT4 prepare_records(WorkingSet &w)
{
    w.sigmaStar = new_zero_vector(3);
    w.sigmaKerr = new_zero_vector(3);
    w.spin1Vector = new_zero_vector(3);
    w.spin2Vector = new_zero_vector(3);
    w.S1 = new_zero_vector(3);
    w.S2 = new_zero_vector(3);
    if (!w.sigmaStar || !w.sigmaKerr || !w.spin1Vector || !w.spin2Vector || !w.S1 || !w.S2)
        return allocation_failed();

    DynamicsParams &d = w.dynamics;
    d.binary = &w.binary;
    d.hamCoeffs = &w.hamCoeffs;
    d.sigmaStar = w.sigmaStar.get();
    d.sigmaKerr = w.sigmaKerr.get();
    d.spinsAligned = 1;
    d.tortoise = 1;
    d.spin1Vector = w.spin1Vector.get();
    d.spin2Vector = w.spin2Vector.get();
    w.binary.eta = w.eta;
    w.binary.m1 = w.m1;
    w.binary.m2 = w.m2;
    w.binary.waveformCoeffs = &w.waveformCoeffs;
    w.binary.newtonPrefixes = &w.newtonPrefixes;

    w.chiS = 0.5 * (w.spin1z + w.spin2z);
    w.chiA = 0.5 * (w.spin1z - w.spin2z);
    // Dimensionful spins S_i = m_i^2 chi_i along the orbital axis (solar masses squared).
    w.S1->data[2] = w.m1 * w.m1 * w.spin1z;
    w.S2->data[2] = w.m2 * w.m2 * w.spin2z;
    if (VARESimIMRSpinEOBCalculateSigmaStar(w.sigmaStar.get(), w.m1, w.m2, w.S1.get(),
                                            w.S2.get()) != 0 ||
        VARESimIMRSpinEOBCalculateSigmaKerr(w.sigmaKerr.get(), w.m1, w.m2, w.S1.get(),
                                            w.S2.get()) != 0)
        return -1;
    d.a = w.sigmaKerr->data[2];
    // The waveform coefficients take the Kerr parameter as 0: the spins enter through chiS, chiA.
    if (VARESimIMREOBCalcSpinFacWaveformCoefficients(&w.waveformCoeffs, w.m1, w.m2, w.eta, 0.0,
                                                     w.chiS, w.chiA) != 0)
        return -1;
    if (VARESimIMREOBComputeNewtonMultipolePrefixes(&w.newtonPrefixes, w.m1, w.m2) != 0)
        return -1;
    return 0;
}

// Initial conditions for the effective frequency fMin / (1 - e0^2)^(3/2) and e0; they leave the
// Hamiltonian coefficients filled for their own spins, so these are recomputed for (eta, a).
INT4 prepare_initial_state(WorkingSet &w)
{
    REAL8VectorOwner initConds = new_zero_vector(14);
    if (!initConds)
        return allocation_failed();
    if (VARESimIMRSpinEOBInitialConditions(initConds.get(), w.m1, w.m2, w.fMinEcc, w.e0, 0.0,
                                           w.S1->data, w.S2->data, &w.dynamics) != 0)
        return -1;
    const REAL8 *ic = initConds->data;
    w.state->data[0] = ic[0];
    w.state->data[1] = 0.0;
    w.state->data[2] = ic[3];
    w.state->data[3] = ic[0] * ic[4];
    if (VARESimIMRCalculateSpinEOBHCoeffs(&w.hamCoeffs, w.eta, w.dynamics.a) != 0)
        return -1;
    return 0;
}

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

INT4 prepare(WorkingSet &w, REAL8 m1SI, REAL8 m2SI, const char *jobtag)
{
    w.writeDynamics = jobtag != nullptr && std::strcmp(jobtag, "None") != 0;
    if (w.writeDynamics && (zv::dynamics_file_name(jobtag, w.dynamicsName) != 0 ||
                            check_dynamics_file_place(w.dynamicsName) != 0))
        return -1;
    if (prepare_scalars(w, m1SI, m2SI) != 0 || prepare_records(w) != 0 ||
        prepare_initial_state(w) != 0)
        return -1;
    return 0;
}

// ---- inspiral --------------------------------------------------------------------------------

// The EOB dynamics at the output rate, until the orbital frequency turns over inside r = 6 M.
INT4 inspiral(WorkingSet &w)
{
    w.integrator.reset(VAREAdaptiveRungeKutta4Init(STATE_DIM, VARESpinAlignedHcapDerivative,
                                                   XQEVEOBSpinAlignedStopCondition,
                                                   ABS_TOLERANCE, REL_TOLERANCE));
    if (!w.integrator)
        return allocation_failed();
    const zv::FastParts &fast = w.settings.parts;
    if (w.settings.fast &&
        zv::use_fast_integration(w.integrator.get(),
                                 zv::hcap_derivative_for(fast.gradient, fast.fluxModuli),
                                 fast.eighthOrderSteps && fast.gradient) != 0)
        return allocation_failed();
    w.integrator->stopOnConditionOnly = 1;
    w.integrator->retryLimit = 1;

    // With threads to spare, one of them takes a part of every right-hand side.
    std::unique_ptr<zv::TaskPartner> partner(w.threads > 1 ? new (std::nothrow) zv::TaskPartner
                                                           : nullptr);
    const zv::ScopedTaskPartner sharing(partner.get());
    const INT4 count =
        zv::adaptive_runge_kutta_steps(w.integrator.get(), &w.dynamics, w.state->data, 0.0,
                                       INTEGRATION_END_S / w.Msec, w.deltaT / w.Msec, &w.coarse);
    w.N = count > 0 && w.coarse.variables() == STATE_DIM ? (UINT4)count : 0;
    // The fine run restarts stepBackCount output samples before the end.
    if ((REAL8)w.N < w.fineRate.stepBackCount) {
        zv::report("VARE Error -: the inspiral integration gave %u samples, fewer than the %.0f "
                   "needed to restart its last %g M at the fine step.\n",
                   w.N, w.fineRate.stepBackCount, FINE_STRETCH_M);
        return -1;
    }
    w.restartIndex = w.N - (UINT4)w.fineRate.stepBackCount;
    return 0;
}

// ---- fine_stretch ----------------------------------------------------------------------------

// The fine run's stop test: near the horizon, or where the plunge has ended at it (r no longer
// falling there); or where the orbital frequency dvalues[1] is no longer positive (with
// counter-rotating spins frame dragging can turn it negative outside the stop radius, and no mode
// is defined beyond: the merger lies well before); or after FINE_RUN_LIMIT_M without getting
// there.
int fine_stop_test(double t, const REAL8 values[], REAL8 dvalues[], void *params)
{
    const int stop = VARESpinAlignedHiSRStopCondition(t, values, dvalues, params);
    if (stop != 0)
        return stop;
    if (!(dvalues[1] > 0.0))
        return 1;
    if (zv::plunge_has_ended(values[0], dvalues[0], static_cast<DynamicsParams *>(params)->a))
        return 1;
    if (t > FINE_RUN_LIMIT_M)
        return FINE_RUN_TIMED_OUT;
    return 0;
}

// The last stretch again at the fine step, from the restart sample down to near the horizon.
INT4 fine_integration(WorkingSet &w)
{
    zv::GslInterpAccel accel(gsl_interp_accel_alloc());
    if (!accel)
        return allocation_failed();
    state_at(w.coarse, w.restartIndex, 0.0, accel.get(), w.state->data);
    w.integrator->stopTest = fine_stop_test;
    // The fast mode integrates the plunge, to which the ringdown is matched, as the faithful
    // mode does: the matching amplifies the smallest change of the last samples.
    if (w.settings.fast && zv::use_faithful_integration(w.integrator.get()) != 0)
        return allocation_failed();
    REAL8Array *fine = nullptr;
    std::unique_ptr<zv::TaskPartner> partner(w.threads > 1 ? new (std::nothrow) zv::TaskPartner
                                                           : nullptr);
    const zv::ScopedTaskPartner sharing(partner.get());
    const INT4 count = VAREAdaptiveRungeKutta4(w.integrator.get(), &w.dynamics, w.state->data, 0.0,
                                               INTEGRATION_END_S / w.Msec,
                                               w.fineRate.fineStep / w.Msec, &fine);
    w.fine.reset(fine);
    w.Nf = trajectory_length(w.fine, count);
    if (w.integrator->lastStatus == FINE_RUN_TIMED_OUT) {
        zv::report("VARE Error -: the fine integration did not reach the horizon within "
                   "%g M of the restart.\n",
                   FINE_RUN_LIMIT_M);
        return -1;
    }
    // The integrator keeps no trajectory of a run that failed; it has said why.
    if (w.Nf == 0 && (w.integrator->lastStatus == VARE_RK_STATUS_STALLED ||
                      w.integrator->lastStatus == VARE_RK_STATUS_UNPHYSICAL ||
                      w.integrator->lastStatus == VARE_RK_STATUS_STEP_BOUND)) {
        zv::report("VARE Error -: the plunge of this binary could not be integrated at the fine "
                   "step; no waveform is given for it.\n");
        return -1;
    }
    // The peak search needs a cubic spline (three samples) and the bracket around the peak.
    if (w.Nf < 3) {
        zv::report("VARE Error -: the fine integration gave %u samples, too few to locate the "
                   "peak of the orbital frequency.\n",
                   w.Nf);
        return -1;
    }
    // Room for twenty damping times of the fundamental quasi-normal mode after the fine data.
    const REAL8 fineStep = w.fineRate.fineStep;
    if (ceil_to_count(20 / (w.omegaQNM.imag() * fineStep), &w.ringdownLength) != 0 ||
        w.ringdownLength > 4294967295u - w.Nf) {
        zv::report("VARE Error -: no room for the ringdown after %u fine samples.\n", w.Nf);
        return -1;
    }
    const UINT4 length = w.Nf + w.ringdownLength;
    w.fineRe = new_zero_vector(length);
    w.fineIm = new_zero_vector(length);
    w.fineOmega = new_zero_vector(length);
    w.fineAmp = new_zero_vector(w.Nf);
    w.finePhase = new_zero_vector(w.Nf);
    w.fineTime = new_vector(w.Nf);
    w.fineR = new_vector(w.Nf);
    w.finePr = new_vector(w.Nf);
    if (!w.fineRe || !w.fineIm || !w.fineOmega || !w.fineAmp || !w.finePhase || !w.fineTime ||
        !w.fineR || !w.finePr)
        return allocation_failed();
    std::memcpy(w.fineTime->data, row(w.fine, 0, w.Nf), sizeof(REAL8) * w.Nf);
    std::memcpy(w.fineR->data, row(w.fine, 1, w.Nf), sizeof(REAL8) * w.Nf);
    std::memcpy(w.finePr->data, row(w.fine, 3, w.Nf), sizeof(REAL8) * w.Nf);
    return 0;
}

// The (2,2) mode along the fine trajectory, its amplitude and its unwrapped (decreasing) phase,
// and the first sample at which the orbital frequency stops growing (0: it never does).
UINT4 fine_rate_mode(WorkingSet &w)
{
    // Each sample on its own, spread over the threads; finePhase first holds the bare phase.
    zv::for_each_block(w.Nf, w.threads, [&w](UINT4 begin, UINT4 end) {
        for (UINT4 i = begin; i < end; i++) {
            REAL8 s[4];
            state_at(w.fine, w.Nf, i, 0.0, s);
            REAL8Vector state{4, s};
            const REAL8 omega = VARESimIMRSpinAlignedEOBCalcOmega(s, &w.dynamics);
            w.fineOmega->data[i] = omega;
            const REAL8 v = MYcbrt(omega);
            const REAL8 H = hamiltonian_at_state(w, s);
            // A failed mode leaves the sample at zero. So does a sample whose orbital frequency
            // is no longer positive (the last ones of a counter-rotating plunge, where the fine
            // run stops): it carries no mode, and that is no failure to report.
            COMPLEX16 h = 0.0;
            if (!(omega <= 0.0) && VARESimIMRSpinEOBGetSpinFactorizedWaveform(
                                       &h, &state, v, H, 2, 2, &w.dynamics) != 0) {
                zv::report("Error!");
                h = 0.0;
            }
            w.fineAmp->data[i] = cabs(h);
            w.fineRe->data[i] = round_to_single(h.real() * w.amp0);
            w.fineIm->data[i] = round_to_single(h.imag() * w.amp0);
            w.finePhase->data[i] = std::atan2(h.imag(), h.real());
        }
    });
    INT4 k = 0;
    REAL8 omegaPrev = 0.0;
    UINT4 p = 0;
    for (UINT4 i = 0; i < w.Nf; i++) {
        const REAL8 omega = w.fineOmega->data[i];
        // The mode turns clockwise: every rise from one sample to the next is a wrap.
        w.finePhase->data[i] = TWO_PI * k + w.finePhase->data[i];
        if (i > 0 && w.finePhase->data[i] > w.finePhase->data[i - 1]) {
            k = k - 1;
            w.finePhase->data[i] -= TWO_PI;
        }
        if (omegaPrev >= omega && p == 0)
            p = i;
        omegaPrev = omega;
    }
    return p;
}

INT4 fine_stretch(WorkingSet &w, UINT4 *peakIndex)
{
    if (fine_integration(w) != 0)
        return -1;
    *peakIndex =
        zv::merger_turnover_index(w.fineOmega->data, w.fineR->data, w.Nf, fine_rate_mode(w));
    return 0;
}

// ---- peak_and_epoch --------------------------------------------------------------------------

// Time zero of the output at the peak of the orbital frequency; the mode's phase aligned with
// the reference phase there.
INT4 peak_and_epoch(WorkingSet &w, UINT4 peakIndex)
{
    if (zv::orbital_frequency_peak(w.fineTime->data, w.fineOmega->data, w.Nf, peakIndex,
                                   &w.peakTime) != 0)
        return -1;
    const REAL8 restartTime = w.coarse.time(w.restartIndex);
    XQEVGPSAdd(&w.epoch, -w.Msec * (restartTime + w.peakTime));

    const REAL8 phiPeak = zv::spline_value_at(w.fineTime->data, row(w.fine, 2, w.Nf), w.Nf,
                                              w.peakTime);
    w.phaseShift = phiPeak - w.phiRef;
    // The (2,2) mode carries twice the orbital phase.
    const REAL8 c = std::cos(2 * w.phaseShift);
    const REAL8 s = std::sin(2 * w.phaseShift);
    for (UINT4 i = 0; i < w.Nf; i++) {
        const REAL8 x = w.fineRe->data[i];
        const REAL8 y = w.fineIm->data[i];
        w.fineRe->data[i] = x * c - y * s;
        w.fineIm->data[i] = y * c + x * s;
    }
    return 0;
}

// ---- merger_calibration ----------------------------------------------------------------------

// The eccentric post-Newtonian correction of the (2,2) mode at the state s, whose phase holds
// phi - phaseShift. The mode itself carries that shifted phase (it is rotated by 2 phaseShift to
// meet the reference phase at the peak), so the correction is evaluated at the same phase and the
// two add coherently, whatever the length of the inspiral before. The rates do not depend on the
// phase (aligned spins). omega is the orbital frequency of the state, which is its dphi/dt (the
// same central difference as in orbital_rates, to the bit), already computed for the mode.
COMPLEX16 eccentric_correction(WorkingSet &w, const REAL8 s[4], REAL8 omega)
{
    const REAL8 rDot = zv::radial_rate(s, &w.dynamics);
    const REAL8 phiDot = omega;
    const REAL8 r = s[0];
    const REAL8 phi = s[1];
    const REAL8 cphi = std::cos(phi);
    const REAL8 sphi = std::sin(phi);
    const REAL8 x = r * cphi, y = r * sphi, z = 0.0;
    const REAL8 vx = cphi * rDot - sphi * (r * phiDot);
    const REAL8 vy = cphi * (r * phiDot) + sphi * rDot;
    const REAL8 vz = 0.0;
    REAL8 pRe = 0.0, pIm = 0.0;
    PNwaveformPRD544813rdotc_22mode(&pRe, &pIm, x, y, z, vx, vy, vz, w.eta);
    return COMPLEX16(pRe, pIm);
}

// NQC coefficients, the NQC-corrected fine mode plus the eccentric correction (rounded to single
// precision), and the attachment time of the ringdown.
INT4 merger_calibration(WorkingSet &w)
{
    if (VARESimIMRGetEOBCalibratedSpinNQC(&w.nqc, 2, 2, w.eta, w.dynamics.a) != 0)
        zv::report("Error(%d)", 1024);
    if (VARESimIMRSpinEOBCalculateNQCCoefficients(
            w.fineAmp.get(), w.finePhase.get(), w.fineR.get(), w.finePr.get(), w.fineOmega.get(),
            2, 2, w.peakTime, w.fineRate.fineStep / w.Msec, w.eta, w.dynamics.a, &w.nqc) != 0)
        zv::report("Error(%d)", 1024);
    w.nrPeakDelta = VARESimIMREOBGetNRSpinPeakDeltaT(2, 2, w.eta, w.dynamics.a);

    // |h22|^2 of each sample, before its rounding, for the attachment search.
    REAL8VectorOwner q = new_vector(w.Nf);
    if (!q)
        return allocation_failed();
    zv::for_each_block(w.Nf, w.threads, [&w, &q](UINT4 begin, UINT4 end) {
        for (UINT4 i = begin; i < end; i++) {
            REAL8 s[4];
            state_at(w.fine, w.Nf, i, w.phaseShift, s);
            REAL8Vector state{4, s};
            COMPLEX16 c = 1.0;
            if (VARESimIMREOBNonQCCorrection(&c, &state, w.fineOmega->data[i], &w.nqc) != 0)
                zv::report("Error(%d)", 1024);
            COMPLEX16 h = COMPLEX16(w.fineRe->data[i], w.fineIm->data[i]) * c;
            h = h + w.amp0 * eccentric_correction(w, s, w.fineOmega->data[i]);
            w.fineRe->data[i] = round_to_single(h.real());
            w.fineIm->data[i] = round_to_single(h.imag());
            q->data[i] = h.imag() * h.imag() + h.real() * h.real();
        }
    });
    zv::AttachmentSearch attach(w.nrPeakDelta);
    for (UINT4 i = 0; i < w.Nf; i++)
        attach.sample(i, q->data[i], w.fineRate.fineStep, w.Msec, w.peakTime);
    w.tAttach = attach.attachment_time(w.peakTime);
    return 0;
}

// ---- ringdown --------------------------------------------------------------------------------

INT4 ringdown(WorkingSet &w)
{
    w.matchRange = new_zero_vector(3);
    if (!w.matchRange)
        return allocation_failed();
    REAL8 *range = w.matchRange->data;
    zv::ringdown_comb(w.tAttach, w.fineTime->data[w.Nf - 1], range);
    if (!zv::comb_fits_fine_data(range, w.Msec, w.fineRate.fineStep)) {
        zv::report("VARE Error -: the fine integration (%g M) is too short for the ringdown "
                   "comb from %g M to the attachment at %g M.\n",
                   range[2], range[0], range[1]);
        return -1;
    }
    // Without its ringdown the signal would stop dead near the horizon: no waveform then.
    if (VARESimIMREOBHybridAttachRingdown(w.fineRe.get(), w.fineIm.get(), 2, 2,
                                          w.fineRate.fineStep, w.m1, w.m2, 0.0, 0.0, w.spin1z, 0.0,
                                          0.0, w.spin2z, w.fineTime.get(), w.matchRange.get()) != 0) {
        zv::report("Error(%d)", 1024);
        zv::report("\nVARE Error -: the ringdown could not be attached.\n");
        return -1;
    }
    return zv::ringdown_is_bounded(w.fineRe->data, w.fineIm->data, w.fineRe->length,
                                   range[1] * w.Msec / w.fineRate.fineStep,
                                   w.amp0 * GetNRSpinPeakAmplitude(2, 2, w.eta, w.dynamics.a))
               ? 0
               : -1;
}

// ---- assemble --------------------------------------------------------------------------------

// The output series, of N coarse samples and the fine ones on the output grid after them, with
// the samples after the coarse ones zero.
INT4 create_output_series(WorkingSet &w)
{
    const UINT4 fineLength = w.fineRe->length;
    const UINT4 fineOnGrid = fineLength / w.fineRate.resampleFactor +
                             (fineLength % w.fineRate.resampleFactor != 0 ? 1u : 0u);
    if (fineOnGrid > 4294967295u - w.N) {
        zv::report("VARE Error -: output series too long.\n");
        return -1;
    }
    const UINT4 length = w.N + fineOnGrid;
    w.hPlus.reset(
        VARECreateREAL8TimeSeries("H_PLUS", &w.epoch, 0.0, w.deltaT, &qevStrainUnit, length));
    w.hCross.reset(
        VARECreateREAL8TimeSeries("H_CROSS", &w.epoch, 0.0, w.deltaT, &qevStrainUnit, length));
    if (!w.hPlus || !w.hCross)
        return allocation_failed();
    std::memset(w.hPlus->data->data + w.N, 0, sizeof(REAL8) * (size_t)fineOnGrid);
    std::memset(w.hCross->data->data + w.N, 0, sizeof(REAL8) * (size_t)fineOnGrid);
    return 0;
}

// The NQC-corrected (2,2) mode plus the eccentric correction along the coarse trajectory
// (strain, double precision): its real part into hPlus, its imaginary part into hCross. The
// orbital frequency of each sample into omega when it is given (for the dynamics file).
INT4 coarse_rate_mode(WorkingSet &w, REAL8 *omegaOut)
{
    REAL8 *re = w.hPlus->data->data;
    REAL8 *im = w.hCross->data->data;
    if (w.settings.fast && w.settings.parts.coarseKnots &&
        zv::aligned_gradient_applies(&w.dynamics))
        return zv::fast_coarse_rate_mode({&w.coarse, w.N, w.deltaT / w.Msec, w.phaseShift},
                                         &w.dynamics, &w.nqc, w.amp0, w.threads, re, im, omegaOut);
    std::atomic<bool> allocated{true};
    zv::for_each_block(w.N, w.threads, [&](UINT4 begin, UINT4 end) {
        zv::GslInterpAccel accel(gsl_interp_accel_alloc());
        if (!accel) {
            allocated = false;
            return;
        }
        for (UINT4 j = begin; j < end; j++) {
            // Progress is seen only by the calling thread's observer (none on pool threads).
            zv::note_samples_done(zv::ProgressStage::Waveform, j, w.N);
            REAL8 s[4];
            state_at(w.coarse, j, w.phaseShift, accel.get(), s);
            REAL8Vector state{4, s};
            const REAL8 omega = VARESimIMRSpinAlignedEOBCalcOmega(s, &w.dynamics);
            if (omegaOut)
                omegaOut[j] = omega;
            const REAL8 v = MYcbrt(omega);
            const REAL8 H = hamiltonian_at_state(w, s);
            // A failed mode leaves the sample at zero; a failed NQC factor leaves it uncorrected.
            COMPLEX16 h = 0.0;
            COMPLEX16 c = 1.0;
            if (VARESimIMRSpinEOBGetSpinFactorizedWaveform(&h, &state, v, H, 2, 2, &w.dynamics) !=
                0) {
                zv::report("Error(%d)", 1024);
                h = 0.0;
            }
            if (VARESimIMREOBNonQCCorrection(&c, &state, omega, &w.nqc) != 0)
                zv::report("Error(%d)", 1024);
            // The same eccentric correction as on the fine stretch, so that the strain is
            // continuous where the fine samples take over.
            h = h * c;
            const COMPLEX16 strain = h * w.amp0 + w.amp0 * eccentric_correction(w, s, omega);
            re[j] = strain.real();
            im[j] = strain.imag();
        }
    });
    if (!allocated)
        return allocation_failed();
    return 0;
}

// One line per coarse sample: time (s, from the epoch), omega, r, p_r, phi, p_phi, with '.' as
// the decimal point whatever locale the calling program chose; r, phi, p_r and p_phi are read
// from the trajectory again, omega given. The file is written under a temporary name beside its
// destination and appears only when the whole request has succeeded (see VARESimZIVERER's end);
// a file that cannot be written fails the request and nothing is left behind, the old file
// untouched.
INT4 write_dynamics_file(WorkingSet &w, const REAL8 *omega)
{
    static const zv::FileMessages DYNAMICS_FILE_MESSAGES = {
        "VARE Error -: cannot open the dynamics file %s for writing: %s\n",
        "VARE Error -: could not write the dynamics file %s: %s\n",
    };
    const REAL8 epochSeconds = XQEVGPSGetREAL8(&w.epoch);
    zv::GslInterpAccel accel(gsl_interp_accel_alloc());
    if (!accel)
        return allocation_failed();
    const auto write_columns = [&](FILE *out) {
        zv::TextBlock text(out);
        if (!text.ready()) {
            allocation_failed();
            return 1;
        }
        errno = 0;
        for (UINT4 j = 0; j < w.N && !text.failed(); j++) {
            REAL8 s[4];
            state_at(w.coarse, j, w.phaseShift, accel.get(), s);
            const REAL8 columns[6] = {
                j * w.deltaT + epochSeconds, omega[j], s[0], s[2], s[1], s[3]};
            char *p = text.line(6 * (zv::DECIMAL_TEXT_MAX + 1));
            for (int c = 0; c < 6; c++) {
                p = zv::put_e16(p, columns[c]);
                *p++ = c < 5 ? ' ' : '\n';
            }
            text.done(p);
        }
        if (!text.flush()) {
            zv::report("VARE Error -: could not write the dynamics file %s: %s\n", w.dynamicsName,
                       std::strerror(errno != 0 ? errno : EIO));
            return 1;
        }
        return 0;
    };
    if (zv::write_file_pending(w.dynamicsName, write_columns, &w.dynamicsFile, zv::message_stream(),
                               DYNAMICS_FILE_MESSAGES) != 0)
        return -1;
    return 0;
}

// Fine samples replace the coarse ones from the restart on: every resampleFactor-th fine sample
// lies on the output grid.
void merge_fine_samples(WorkingSet &w)
{
    const UINT4 factor = w.fineRate.resampleFactor;
    const UINT4 count = w.fineRe->length / factor;
    REAL8 *re = w.hPlus->data->data;
    REAL8 *im = w.hCross->data->data;
    for (UINT4 i = 0; i < count; i++) {
        re[w.restartIndex + i] = w.fineRe->data[(size_t)i * factor];
        im[w.restartIndex + i] = w.fineIm->data[(size_t)i * factor];
    }
}

// h+ - i hx = h22 Y22 + conj(h22) Y2-2, with the harmonics at the inclination and azimuth 0; the
// series hold h22 on entry (real part in hPlus, imaginary part in hCross).
INT4 project_polarizations(WorkingSet &w)
{
    const UINT4 length = w.hPlus->data->length;
    const COMPLEX16 Y22 = VARESpinWeightedSphericalHarmonic(w.inclination, 0.0, -2, 2, 2);
    const COMPLEX16 Y2m2 = VARESpinWeightedSphericalHarmonic(w.inclination, 0.0, -2, 2, -2);
    const REAL8 c1 = Y2m2.real() + Y22.real();
    const REAL8 c2 = Y2m2.imag() - Y22.imag();
    const REAL8 c3 = -Y2m2.imag() - Y22.imag();
    const REAL8 c4 = Y2m2.real() - Y22.real();
    REAL8 *hp = w.hPlus->data->data;
    REAL8 *hc = w.hCross->data->data;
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

INT4 assemble(WorkingSet &w)
{
    if (create_output_series(w) != 0)
        return -1;
    REAL8VectorOwner omega;
    if (w.writeDynamics) {
        omega = new_vector(w.N);
        if (!omega)
            return allocation_failed();
    }
    if (coarse_rate_mode(w, omega ? omega->data : nullptr) != 0)
        return -1;
    if (w.writeDynamics && write_dynamics_file(w, omega->data) != 0)
        return -1;
    merge_fine_samples(w);
    return project_polarizations(w);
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
    GslSpline spline(gsl_spline_alloc(gsl_interp_cspline, n));
    GslInterpAccel acc(gsl_interp_accel_alloc());
    if (!spline || !acc) {
        zv::report("Error(%d)", 12);
        return -1;
    }
    gsl_spline_init(spline.get(), time, omega, n);
    UINT4 k = p; // index of the bracket's left end
    REAL8 dleft = gsl_spline_eval_deriv(spline.get(), time[k], acc.get());
    REAL8 dright;
    if (dleft > 0) {
        if (p + 1 >= n) {
            zv::report("VARE Error -: the orbital frequency does not turn over within "
                       "the fine integration.\n");
            return -1;
        }
        dright = gsl_spline_eval_deriv(spline.get(), time[k + 1], acc.get());
    } else {
        dright = dleft;
        k = p - 1;
        dleft = gsl_spline_eval_deriv(spline.get(), time[k], acc.get());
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
                dl = gsl_spline_eval_deriv(spline.get(), time[j], acc.get());
            } else {
                j = j + 1;
                dl = dr;
                dr = gsl_spline_eval_deriv(spline.get(), time[j + 1], acc.get());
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
        const REAL8 dmid = gsl_spline_eval_deriv(spline.get(), mid, acc.get());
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

namespace {

// Partial derivative of H/mu along Cartesian entry `index` of (x, p), central differences with
// the step of the equations of motion.
REAL8 hamiltonian_partial(const REAL8 cartValues[6], DynamicsParams *params, UINT4 index)
{
    REAL8 result = 0.0;
    if (zv::aligned_hamiltonian_derivative(cartValues, params, index, HAMILTONIAN_STEP, &result) != GSL_SUCCESS)
        zv::report("VARE Error : Failure in GSL function\n");
    return result;
}

} // namespace

REAL8 radial_rate(const REAL8 values[4], DynamicsParams *params)
{
    const REAL8 eta = params->binary->eta;
    const REAL8 a = params->sigmaKerr->data[2];
    const REAL8 r = values[0];
    const REAL8 DeltaT = VARESimIMRSpinEOBHamiltonianDeltaT(params->hamCoeffs, r, eta, a);
    const REAL8 DeltaR = VARESimIMRSpinEOBHamiltonianDeltaR(params->hamCoeffs, r, eta, a);
    const REAL8 tf = std::sqrt(DeltaT * DeltaR) / (a * a + r * r);
    const REAL8 cartValues[6] = {r, 0.0, 0.0, values[2], values[3] / r, 0.0};
    return tf * hamiltonian_partial(cartValues, params, 3);
}

void orbital_rates(const REAL8 values[4], DynamicsParams *params, REAL8 *rDot, REAL8 *phiDot)
{
    const REAL8 r = values[0];
    const REAL8 cartValues[6] = {r, 0.0, 0.0, values[2], values[3] / r, 0.0};
    *rDot = radial_rate(values, params);
    *phiDot = hamiltonian_partial(cartValues, params, 4) / r;
}

REAL8 spline_value_at(const REAL8 *time, const REAL8 *y, UINT4 n, REAL8 x)
{
    GslSpline spline(gsl_spline_alloc(gsl_interp_cspline, n));
    GslInterpAccel acc(gsl_interp_accel_alloc());
    if (!spline || !acc) {
        zv::report("Error(%d)", 12);
        return std::nan("");
    }
    gsl_spline_init(spline.get(), time, y, n);
    return gsl_spline_eval(spline.get(), x, acc.get());
}

void AttachmentSearch::sample(UINT4 i, REAL8 q, REAL8 fineStep, REAL8 Msec, REAL8 peakTime)
{
    const REAL8 fittedTime = peakTime - nrPeakDelta_;
    if (found_ != 0 && q > qFound_ && (REAL8)i * fineStep / Msec < fittedTime) {
        found_ = 0;
        D_ = nrPeakDelta_;
    }
    // Sample i - 1 is a local maximum (the first drop of the run always is one).
    if (qprev_ > q && found_ == 0 && (i < 2 || qprev_ >= qprevprev_)) {
        const REAL8 tA = ((REAL8)i - 1) * fineStep / Msec;
        const bool combFits = tA > COMB_SIZE_M && (tA - COMB_SIZE_M) * Msec / fineStep >= 5;
        if (peakTime - D_ > tA && (i < 2 || combFits)) {
            D_ = tA;
            qFound_ = qprev_;
            found_ = 1;
        }
    }
    qprevprev_ = qprev_;
    qprev_ = q;
}

REAL8 AttachmentSearch::attachment_time(REAL8 peakTime) const
{
    REAL8 D = D_;
    if (D < 1e-16 || found_ == 0)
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

void nqc_calibration_point(REAL8 m1SI, REAL8 m2SI, REAL8 spin1z, REAL8 spin2z, REAL8 *eta,
                           REAL8 *a)
{
    // As prepare_scalars and prepare_records form them.
    const REAL8 m1 = m1SI / SOLAR_MASS_KG;
    const REAL8 m2 = m2SI / SOLAR_MASS_KG;
    const REAL8 Mtot = m1 + m2;
    *eta = symmetric_mass_ratio(m1, m2, Mtot);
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
    std::unique_ptr<WorkingSet> w(new (std::nothrow) WorkingSet());
    if (!w)
        return allocation_failed();
    w->phiRef = phiRef;
    w->deltaT = deltaT;
    w->fMin = fMin;
    w->e0 = e0;
    w->distance = distance;
    w->inclination = inclination;
    w->spin1z = spin1z;
    w->spin2z = spin2z;
    w->settings = settings;
    w->threads = zv::request_threads();

    UINT4 peakIndex = 0;
    if (prepare(*w, m1, m2, jobtag) != 0 || inspiral(*w) != 0 ||
        fine_stretch(*w, &peakIndex) != 0 || peak_and_epoch(*w, peakIndex) != 0 ||
        merger_calibration(*w) != 0 || ringdown(*w) != 0 || assemble(*w) != 0 ||
        zv::defer_or_commit(std::move(w->dynamicsFile), zv::message_stream()) != 0)
        return -1;

    *hplus = w->hPlus.release();
    *hcross = w->hCross.release();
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
