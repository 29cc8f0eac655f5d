// One binary's records, built and wired together once: its masses and symmetric mass ratio, the
// spin vectors S_i, the spin combinations sigma* and sigmaKerr of the deformed-Kerr background,
// the Hamiltonian, factorized-waveform and Newtonian-prefix coefficient records, and the
// DynamicsParams bundle that every stage of the dynamics, the initial conditions and the modes
// reads. The bundle points into the object itself, so a BinaryModel can be neither copied nor
// moved: make it where it is used. C++ only.
#ifndef ZIVERER_MODEL_DRIVER_BINARY_MODEL_H
#define ZIVERER_MODEL_DRIVER_BINARY_MODEL_H

#include <gsl/gsl_interp.h>

#include "ZUD_ODEZEVA.h"
#include "core/owners.h"

namespace zv {

class ResampledTrajectory;

// Entries of the aligned-spin EOB state: separation, orbital phase, radial and angular momenta
// (units of M, rad, mu and mu M).
enum StateIndex : UINT4 { STATE_R = 0, STATE_PHI = 1, STATE_PR = 2, STATE_PPHI = 3 };
constexpr UINT4 STATE_SIZE = 4;

// Rows of an integrated trajectory: time, then the state entries.
enum TrajectoryRow : UINT4 { TRAJ_T = 0, TRAJ_R = 1, TRAJ_PHI = 2, TRAJ_PR = 3, TRAJ_PPHI = 4 };

// eta = m1 m2 / M^2, taken as 1/4 where nearly equal masses round it a unit in the last place
// above that bound (which every stage would refuse).
REAL8 symmetric_mass_ratio(REAL8 m1, REAL8 m2);

class BinaryModel {
public:
    BinaryModel() = default;
    BinaryModel(const BinaryModel &) = delete;
    BinaryModel &operator=(const BinaryModel &) = delete;

    // Spins along the orbital axis: dimensionless chi1, chi2, S_i = (0, 0, m_i^2 chi_i). Masses in
    // solar masses. 0, or -1 with a message (an allocation or a record that failed).
    INT4 init(REAL8 m1, REAL8 m2, REAL8 chi1, REAL8 chi2);
    // Spins as vectors S1, S2 in solar masses squared; the waveform records take their components
    // along the orbital axis, chi_i = S_i,z / m_i^2.
    INT4 init(REAL8 m1, REAL8 m2, const REAL8 S1[3], const REAL8 S2[3]);
    // As init(m1, m2, chi1, chi2), with eta as given instead of formed from the masses: for a
    // grid in eta whose masses are derived from it.
    INT4 init_with_eta(REAL8 m1, REAL8 m2, REAL8 eta, REAL8 chi1, REAL8 chi2);

    // The bundle the stages take, and the records it points at.
    DynamicsParams *dynamics() { return &dynamics_; }
    const DynamicsParams *dynamics() const { return &dynamics_; }
    BinaryParams *binary() { return &binary_; }
    HamiltonianCoeffs *hamiltonian_coeffs() { return &hamCoeffs_; }
    const FactorizedWaveformCoeffs *waveform_coeffs() const { return &waveformCoeffs_; }
    const NewtonPrefixTable *newton_prefixes() const { return &newtonPrefixes_; }
    const REAL8Vector *sigma_kerr() const { return sigmaKerr_.get(); }
    const REAL8Vector *sigma_star() const { return sigmaStar_.get(); }
    const REAL8 *S1() const { return S1_->data; }
    const REAL8 *S2() const { return S2_->data; }

    REAL8 m1() const { return binary_.m1; }
    REAL8 m2() const { return binary_.m2; }
    REAL8 eta() const { return binary_.eta; }
    REAL8 a() const { return dynamics_.a; } // sigmaKerr along the orbital axis
    REAL8 chiS() const { return chiS_; }    // (chi1 + chi2) / 2
    REAL8 chiA() const { return chiA_; }    // (chi1 - chi2) / 2

    // Refills the Hamiltonian coefficients for (eta, a): the initial conditions leave them filled
    // for their own spin parameter.
    INT4 restore_hamiltonian_coeffs();

    // H_real / M at the aligned state (r, phi, p_r, p_phi), seen as the position (r, 0, 0) and the
    // momentum (p_r, p_phi / r, 0), with the bundle's tortoise flag.
    REAL8 H(const REAL8 state[STATE_SIZE]) const;
    // H_real / M at a Cartesian position and momentum.
    REAL8 H(const REAL8 x[3], const REAL8 p[3]) const;

    // Sample j of a trajectory (rows t, r, phi, p_r, p_phi), its phase less phaseShift.
    static void state_at(const REAL8Array *trajectory, UINT4 j, REAL8 state[STATE_SIZE],
                         REAL8 phaseShift = 0.0);
    // Output sample j of a resampled trajectory (variables r, phi, p_r, p_phi), its phase less
    // phaseShift, read with the calling thread's accelerator.
    static void state_at(const ResampledTrajectory &trajectory, UINT4 j, gsl_interp_accel *accel,
                         REAL8 state[STATE_SIZE], REAL8 phaseShift = 0.0);

private:
    INT4 build(REAL8 m1, REAL8 m2, REAL8 eta, const REAL8 S1[3], const REAL8 S2[3], REAL8 chi1,
               REAL8 chi2);

    BinaryParams binary_{};
    DynamicsParams dynamics_{};
    HamiltonianCoeffs hamCoeffs_{};
    FactorizedWaveformCoeffs waveformCoeffs_{};
    NewtonPrefixTable newtonPrefixes_{};
    REAL8VectorOwner sigmaStar_, sigmaKerr_, S1_, S2_;
    REAL8 chiS_ = 0.0, chiA_ = 0.0;
};

} // namespace zv

#endif
