#include "model/driver/binary_model.h"
#include "model/dynamics/integrator_internal.h"

#include <cmath>

#include "core/failure_codes.h"

namespace zv {

namespace {

REAL8VectorOwner zero_vector3()
{
    REAL8VectorOwner v(VARECreateREAL8Vector(3));
    if (v)
        v->data[0] = v->data[1] = v->data[2] = 0.0;
    return v;
}

} // namespace

// eta = m1 m2 / M^2. For masses that differ by less than about one part in 1e7 the rounded
// quotient can come out a unit in the last place above its bound 1/4 (0.25000000000000006),
// which every stage refuses (sqrt(1 - 4 eta) is not a number there); the true value lies within
// that unit of 1/4, so the bound itself is taken.
REAL8 symmetric_mass_ratio(REAL8 m1, REAL8 m2)
{
    const REAL8 M = m1 + m2;
    const REAL8 eta = m1 * m2 / (M * M);
    return eta > 0.25 ? 0.25 : eta;
}

INT4 BinaryModel::init(REAL8 m1, REAL8 m2, REAL8 chi1, REAL8 chi2)
{
    // S_i = m_i^2 chi_i along the orbital axis (solar masses squared).
    const REAL8 S1[3] = {0.0, 0.0, m1 * m1 * chi1};
    const REAL8 S2[3] = {0.0, 0.0, m2 * m2 * chi2};
    return build(m1, m2, symmetric_mass_ratio(m1, m2), S1, S2, chi1, chi2);
}

INT4 BinaryModel::init_with_eta(REAL8 m1, REAL8 m2, REAL8 eta, REAL8 chi1, REAL8 chi2)
{
    const REAL8 S1[3] = {0.0, 0.0, m1 * m1 * chi1};
    const REAL8 S2[3] = {0.0, 0.0, m2 * m2 * chi2};
    return build(m1, m2, eta, S1, S2, chi1, chi2);
}

INT4 BinaryModel::init(REAL8 m1, REAL8 m2, const REAL8 S1[3], const REAL8 S2[3])
{
    return build(m1, m2, symmetric_mass_ratio(m1, m2), S1, S2, S1[2] / (m1 * m1),
                 S2[2] / (m2 * m2));
}

INT4 BinaryModel::build(REAL8 m1, REAL8 m2, REAL8 eta, const REAL8 S1[3], const REAL8 S2[3],
                        REAL8 chi1, REAL8 chi2)
{
    sigmaStar_ = zero_vector3();
    sigmaKerr_ = zero_vector3();
    S1_ = zero_vector3();
    S2_ = zero_vector3();
    if (!sigmaStar_ || !sigmaKerr_ || !S1_ || !S2_) {
        report_failure(NO_MEMORY);
        return -1;
    }
    for (int i = 0; i < 3; ++i) {
        S1_->data[i] = S1[i];
        S2_->data[i] = S2[i];
    }

    binary_ = BinaryParams{};
    binary_.eta = eta;
    binary_.m1 = m1;
    binary_.m2 = m2;
    binary_.waveformCoeffs = &waveformCoeffs_;
    binary_.newtonPrefixes = &newtonPrefixes_;

    dynamics_ = DynamicsParams{};
    dynamics_.binary = &binary_;
    dynamics_.hamCoeffs = &hamCoeffs_;
    dynamics_.sigmaStar = sigmaStar_.get();
    dynamics_.sigmaKerr = sigmaKerr_.get();
    dynamics_.spinsAligned = 1;
    dynamics_.tortoise = 1;
    dynamics_.spin1Vector = S1_.get();
    dynamics_.spin2Vector = S2_.get();

    chiS_ = 0.5 * (chi1 + chi2);
    chiA_ = 0.5 * (chi1 - chi2);
    if (VARESimIMRSpinEOBCalculateSigmaStar(sigmaStar_.get(), m1, m2, S1_.get(), S2_.get()) != 0 ||
        VARESimIMRSpinEOBCalculateSigmaKerr(sigmaKerr_.get(), m1, m2, S1_.get(), S2_.get()) != 0)
        return -1;
    dynamics_.a = sigmaKerr_->data[2];
    // The waveform coefficients take the Kerr parameter as 0: the spins enter through chiS, chiA.
    if (VARESimIMREOBCalcSpinFacWaveformCoefficients(&waveformCoeffs_, m1, m2, binary_.eta, 0.0,
                                                     chiS_, chiA_) != 0)
        return -1;
    if (VARESimIMREOBComputeNewtonMultipolePrefixes(&newtonPrefixes_, m1, m2) != 0)
        return -1;
    // The Hamiltonian coefficients depend on the Kerr parameter through its square only: its
    // length |sigmaKerr| serves for spins in any direction (for aligned spins, |a|).
    const REAL8 *k = sigmaKerr_->data;
    const REAL8 aLength = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
    return VARESimIMRCalculateSpinEOBHCoeffs(&hamCoeffs_, binary_.eta, aLength);
}

INT4 BinaryModel::restore_hamiltonian_coeffs()
{
    return VARESimIMRCalculateSpinEOBHCoeffs(&hamCoeffs_, binary_.eta, dynamics_.a);
}

REAL8 BinaryModel::H(const REAL8 state[STATE_SIZE]) const
{
    const REAL8 r = state[STATE_R];
    const REAL8 x[3] = {r, 0.0, 0.0};
    const REAL8 p[3] = {state[STATE_PR], state[STATE_PPHI] / r, 0.0};
    return H(x, p);
}

REAL8 BinaryModel::H(const REAL8 x[3], const REAL8 p[3]) const
{
    REAL8 xData[3] = {x[0], x[1], x[2]}, pData[3] = {p[0], p[1], p[2]};
    const REAL8Vector xv{3, xData}, pv{3, pData};
    return VARESimIMRSpinEOBHamiltonian(binary_.eta, &xv, &pv, sigmaKerr_.get(), sigmaStar_.get(),
                                        dynamics_.tortoise, &hamCoeffs_);
}

void BinaryModel::state_at(const REAL8Array *trajectory, UINT4 j, REAL8 state[STATE_SIZE],
                           REAL8 phaseShift)
{
    const UINT4 length = trajectory->dims->data[1];
    const REAL8 *d = trajectory->data;
    state[STATE_R] = d[(size_t)TRAJ_R * length + j];
    state[STATE_PHI] = d[(size_t)TRAJ_PHI * length + j] - phaseShift;
    state[STATE_PR] = d[(size_t)TRAJ_PR * length + j];
    state[STATE_PPHI] = d[(size_t)TRAJ_PPHI * length + j];
}

void BinaryModel::state_at(const ResampledTrajectory &trajectory, UINT4 j, gsl_interp_accel *accel,
                           REAL8 state[STATE_SIZE], REAL8 phaseShift)
{
    state[STATE_R] = trajectory.value(STATE_R, j, accel);
    state[STATE_PHI] = trajectory.value(STATE_PHI, j, accel) - phaseShift;
    state[STATE_PR] = trajectory.value(STATE_PR, j, accel);
    state[STATE_PPHI] = trajectory.value(STATE_PPHI, j, accel);
}

} // namespace zv
