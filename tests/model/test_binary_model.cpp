// The records of one binary built in one place: wired to each other inside the object, filled as
// the stages' own functions fill them, the Hamiltonian of the aligned state, trajectory samples,
// and the exchange of the two bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>

#include "ZUD_ODEZEVA.h"
#include "core/owners.h"
#include "model/driver/binary_model.h"

namespace {

using zv::BinaryModel;

// The bundle holds raw addresses of records inside the same object, so a member-wise copy or move
// would leave the new bundle pointing into the old model. These asserts stop the build if either
// constructor becomes available.
static_assert(!std::is_copy_constructible<BinaryModel>::value, "the bundle points into the model");
static_assert(!std::is_move_constructible<BinaryModel>::value, "the bundle points into the model");

TEST(BinaryModel, BundleWiredToItsOwnRecords)
{
    BinaryModel b;
    ASSERT_EQ(b.init(30., 12., 0.6, -0.2), 0);
    // The pointer checks below compare addresses, not contents: an equal copy held elsewhere would
    // fail. The spins are compared through data, because the bundle reaches them through a vector
    // header.
    const DynamicsParams *d = b.dynamics();
    EXPECT_EQ(d->binary, b.binary());
    EXPECT_EQ(d->hamCoeffs, b.hamiltonian_coeffs());
    EXPECT_EQ(d->sigmaKerr, b.sigma_kerr());
    EXPECT_EQ(d->sigmaStar, b.sigma_star());
    EXPECT_EQ(d->spin1Vector->data, b.S1());
    EXPECT_EQ(d->spin2Vector->data, b.S2());
    EXPECT_EQ(b.binary()->waveformCoeffs, b.waveform_coeffs());
    EXPECT_EQ(b.binary()->newtonPrefixes, b.newton_prefixes());
    EXPECT_EQ(d->spinsAligned, 1);
    EXPECT_EQ(d->tortoise, 1);
    EXPECT_EQ(d->a, b.sigma_kerr()->data[2]);
    EXPECT_EQ(b.binary()->omega, 0.0);
}

TEST(BinaryModel, RecordsAsTheStagesFillThem)
{
    // Unequal masses with opposed spins expose a swapped body or a lost sign: S1z = 625 * -0.4 =
    // -250 outweighs S2z = 49 * 0.8 = 39.2, and chiS = 0.2 while chiA = -0.6.
    const double m1 = 25., m2 = 7., chi1 = -0.4, chi2 = 0.8;
    BinaryModel b;
    ASSERT_EQ(b.init(m1, m2, chi1, chi2), 0);
    const double M = m1 + m2, eta = m1 * m2 / (M * M);
    EXPECT_EQ(b.eta(), eta);
    EXPECT_EQ(b.S1()[2], m1 * m1 * chi1);
    EXPECT_EQ(b.S2()[2], m2 * m2 * chi2);
    EXPECT_EQ(b.chiS(), 0.5 * (chi1 + chi2));
    EXPECT_EQ(b.chiA(), 0.5 * (chi1 - chi2));

    double k[3], st[3], s1[3] = {0, 0, m1 * m1 * chi1}, s2[3] = {0, 0, m2 * m2 * chi2};
    // These vectors only wrap the stack arrays, which must outlive them; nothing here is to be
    // freed.
    REAL8Vector kv{3, k}, sv{3, st}, s1v{3, s1}, s2v{3, s2};
    ASSERT_EQ(VARESimIMRSpinEOBCalculateSigmaKerr(&kv, m1, m2, &s1v, &s2v), 0);
    ASSERT_EQ(VARESimIMRSpinEOBCalculateSigmaStar(&sv, m1, m2, &s1v, &s2v), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b.sigma_kerr()->data[i], k[i]);
        EXPECT_EQ(b.sigma_star()->data[i], st[i]);
    }
    EXPECT_LT(b.a(), 0.0); // the heavier body spins against the orbit

    // The reference records start zeroed because memcmp below also compares fields that the
    // filling functions leave unset. The model's records must start out the same way.
    HamiltonianCoeffs h{};
    ASSERT_EQ(VARESimIMRCalculateSpinEOBHCoeffs(&h, eta, k[2]), 0);
    FactorizedWaveformCoeffs w{};
    ASSERT_EQ(VARESimIMREOBCalcSpinFacWaveformCoefficients(
                  &w, m1, m2, eta, 0.0, 0.5 * (chi1 + chi2), 0.5 * (chi1 - chi2)),
              0);
    NewtonPrefixTable n{};
    ASSERT_EQ(VARESimIMREOBComputeNewtonMultipolePrefixes(&n, m1, m2), 0);
    // The coefficients depend on a^2 only: the length of sigmaKerr gives the same bits.
    EXPECT_EQ(std::memcmp(&h, b.hamiltonian_coeffs(), sizeof h), 0);
    EXPECT_EQ(std::memcmp(&w, b.waveform_coeffs(), sizeof w), 0);
    EXPECT_EQ(std::memcmp(&n, b.newton_prefixes(), sizeof n), 0);
}

TEST(BinaryModel, NearlyEqualMassesTakeTheBoundOfEta)
{
    // Some of these masses give m1 m2 / M^2 a unit in the last place above 1/4.
    int above = 0;
    // The exact ratio is about 1/4 - (k * 1e-9)^2 / 16. At k = 1 the deficit is near 6e-20, far
    // below the spacing of doubles there, so rounding alone decides on which side of 1/4 the
    // quotient falls.
    for (int k = 1; k <= 1000; ++k) {
        const double m1 = 30., m2 = 30. * (1. + k * 1e-9), M = m1 + m2;
        // Counts the unbounded quotients above 1/4. If there were none, the check on eta() would
        // pass even without a bound.
        above += m1 * m2 / (M * M) > 0.25;
        BinaryModel b;
        ASSERT_EQ(b.init(m1, m2, 0.1, 0.1), 0) << k;
        EXPECT_LE(b.eta(), 0.25) << k;
    }
    EXPECT_GT(above, 0) << "no case tests the bound";
}

TEST(BinaryModel, HamiltonianOfTheAlignedStateAndExchangeOfTheBodies)
{
    BinaryModel b, swapped;
    ASSERT_EQ(b.init(13., 4., 0.5, -0.3), 0);
    // Masses and spins are exchanged together, so this is the same physical binary with its labels
    // swapped.
    ASSERT_EQ(swapped.init(4., 13., -0.3, 0.5), 0);
    for (const double s : {8.0, 15.0, 40.0}) {
        const double state[4] = {s, 1.1, -0.003, 1.05 * std::sqrt(s)};
        // The same state in Cartesian form, with the body on the x axis: p_y = p_phi / r, so r =
        // 15 gives 4.067 / 15 = 0.271. The phase 1.1 is left out, so exact equality also shows
        // that H ignores it.
        double x[3] = {s, 0, 0}, p[3] = {state[2], state[3] / s, 0};
        REAL8Vector xv{3, x}, pv{3, p};
        const double H = VARESimIMRSpinEOBHamiltonian(b.eta(), &xv, &pv, b.sigma_kerr(),
                                                      b.sigma_star(), 1, b.hamiltonian_coeffs());
        EXPECT_EQ(b.H(state), H) << s;
        EXPECT_EQ(b.H(x, p), H) << s;
        // Bound orbits: H_real / M lies below the rest mass.
        EXPECT_LT(H, 1.0) << s;
        // The exchange reorders floating-point operations, so this needs a tolerance where the
        // checks above are exact.
        EXPECT_NEAR(swapped.H(state), H, 1e-15) << s;
    }
}

TEST(BinaryModel, StateAtASampleOfATrajectory)
{
    const UINT4 length = 3;
    zv::REAL8ArrayOwner traj(VARECreateREAL8ArrayL(2, 5, length));
    ASSERT_TRUE(traj);
    // Each entry encodes its place as 10 * row + column. Sample 2 must read 12, 22, 32, 42, which
    // are rows 1 to 4; row 0 is not part of the state.
    for (UINT4 row = 0; row < 5; ++row)
        for (UINT4 j = 0; j < length; ++j)
            traj->data[row * length + j] = 10. * row + j;
    double s[4];
    BinaryModel::state_at(traj.get(), 2, s);
    EXPECT_EQ(s[zv::STATE_R], 12.);
    EXPECT_EQ(s[zv::STATE_PHI], 22.);
    EXPECT_EQ(s[zv::STATE_PR], 32.);
    EXPECT_EQ(s[zv::STATE_PPHI], 42.);
    // The optional last argument is subtracted from the phase alone: 21 becomes 20.5 while r stays
    // 11.
    BinaryModel::state_at(traj.get(), 1, s, 0.5);
    EXPECT_EQ(s[zv::STATE_PHI], 21. - 0.5);
    EXPECT_EQ(s[zv::STATE_R], 11.);
}

} // namespace
