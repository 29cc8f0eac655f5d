// The first stage of a request (see prepare.h).
#include "model/driver/prepare.h"

#include <cmath>

#include "core/constants.h"
#include "core/messages.h"
#include "core/owners.h"
#include "model/driver/stage_support.h"
#include "model/nqc/nqc_factor.h"

namespace zv::stage {

INT4 binary_setup(REAL8 m1, REAL8 m2, REAL8 spin1z, REAL8 spin2z, REAL8 deltaT, Setup *setup)
{
    Setup &s = *setup;
    s.m1 = m1;
    s.m2 = m2;
    s.Mtot = s.m1 + s.m2;
    s.Msec = zv::SOLAR_MASS_S * s.Mtot;
    if (zv::fine_rate_setup(s.Msec, deltaT, &s.fineRate) != 0)
        return -1;

    zv::COMPLEX16VectorOwner qnm(VARECreateCOMPLEX16Vector(1));
    if (!qnm)
        return allocation_failed();
    REAL8 spin1[3] = {0.0, 0.0, spin1z};
    REAL8 spin2[3] = {0.0, 0.0, spin2z};
    if (VARESimIMREOBGenerateQNMFreqV2_re(qnm.get(), s.m1, s.m2, spin1, spin2, 2, 2, 1) != 0)
        return -1;
    s.omegaQNM = qnm->data[0];
    if (deltaT > zv::PI / s.omegaQNM.real()) {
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
    if (binary_setup(in.m1SI / zv::SOLAR_MASS_KG, in.m2SI / zv::SOLAR_MASS_KG, in.spin1z,
                     in.spin2z, in.deltaT, setup) != 0)
        return -1;
    s.amp0 = zv::SOLAR_MASS_M * s.Mtot / in.distance;
    return 0;
}

namespace {

// Copies of the binary's records for the initial conditions, wired like the binary's own bundle.
struct StartRecords {
    HamiltonianCoeffs hamCoeffs;
    FactorizedWaveformCoeffs waveformCoeffs;
    BinaryParams binary;
    DynamicsParams dynamics;
    explicit StartRecords(BinaryModel &model)
        : hamCoeffs(*model.hamiltonian_coeffs()), waveformCoeffs(*model.waveform_coeffs()),
          binary(*model.binary()), dynamics(*model.dynamics())
    {
        binary.waveformCoeffs = &waveformCoeffs;
        dynamics.binary = &binary;
        dynamics.hamCoeffs = &hamCoeffs;
    }
    StartRecords(const StartRecords &) = delete;
    StartRecords &operator=(const StartRecords &) = delete;
};

} // namespace

INT4 start_state(const RequestInput &in, const Setup &s, BinaryModel &model,
                 REAL8 state[STATE_SIZE])
{
    REAL8VectorOwner initConds = new_zero_vector(14);
    if (!initConds)
        return allocation_failed();
    // The initial conditions refill the Hamiltonian and waveform coefficients for the spins of
    // their own frame: they work on copies of the binary's records, so that the dynamics' records
    // change only as this stage says below.
    StartRecords start(model);
    if (VARESimIMRSpinEOBInitialConditions(initConds.get(), s.m1, s.m2, s.fMinEcc, in.e0, 0.0,
                                           model.S1(), model.S2(), &start.dynamics) != 0)
        return -1;
    const REAL8 *ic = initConds->data;
    state[STATE_R] = ic[0];
    state[STATE_PHI] = 0.0;
    state[STATE_PR] = ic[3];
    state[STATE_PPHI] = ic[0] * ic[4];
    // The modes of the whole request use the waveform coefficients the initial conditions formed
    // (from the spins as they see them); the dynamics use the Hamiltonian coefficients for
    // (eta, a), a the Kerr parameter along the orbital axis.
    model.set_waveform_coeffs(start.waveformCoeffs);
    return model.set_aligned_hamiltonian_coeffs();
}

INT4 prepare(const RequestInput &in, Setup *setup, BinaryModel &model, REAL8 state[STATE_SIZE])
{
    if (prepare_setup(in, setup) != 0 ||
        model.init(setup->m1, setup->m2, in.spin1z, in.spin2z) != 0)
        return -1;
    // On an eccentric orbit the NQC factor corrects the plunge alone (see nqc_factor.h).
    model.dynamics()->nqcPlungeMomentum = zv::nqc_plunge_momentum(in.e0, model.a());
    if (start_state(in, *setup, model, state) != 0)
        return -1;
    return 0;
}

} // namespace zv::stage

namespace zv {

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

} // namespace zv
