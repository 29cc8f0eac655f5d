// labels: physics
// Coefficients of the factorized resummed modes: record layout, the equal-mass and test-mass
// limits against the post-Newtonian expansions of rho_lm, exchange of the bodies, rejection of
// eta > 1/4.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <set>
#include <vector>

#include "ZUD_ODEZEVA.h"
#include "core/constants.h"

namespace {

// Other tests address coefficients by bare slot number, so adding, removing or moving a field
// means changing this count, the index lists below and the layout table together.
constexpr int N_SLOTS = 187;

// Copies the record into a vector of doubles so that tests can loop over it by index. The copy
// length is sizeof c while the vector holds N_SLOTS values, so the two sizes must agree or memcpy
// writes past the end; the layout test checks that equality.
std::vector<double> slots(const FactorizedWaveformCoeffs &c)
{
    std::vector<double> s(N_SLOTS);
    std::memcpy(s.data(), &c, sizeof c);
    return s;
}

FactorizedWaveformCoeffs fill(double m1, double m2, double a, double chiS, double chiA)
{
    const double M = m1 + m2;
    FactorizedWaveformCoeffs c;
    // The fill pattern is a finite, huge, nonzero double. A slot the call leaves unwritten
    // therefore fails a comparison with 0, though a plain isfinite check would let it through.
    std::memset(&c, 0x5a, sizeof c);
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
    // After a failure the record is still returned and the test goes on.
    EXPECT_EQ(0, VARESimIMREOBCalcSpinFacWaveformCoefficients(&c, m1, m2, m1 * m2 / (M * M), a,
                                                              chiS, chiA));
    return c;
}

// Slot index ranges of the phase and amplitude coefficients of the odd-m modes.
std::set<int> odd_m_series_slots()
{
    std::set<int> s;
    // Both ends are inclusive, so {180, 180} is a single slot. The gaps at 35, 50, 78, 97 and 115
    // are deliberate: those are f21v1, f33v3, f31v3, f43v1 and f41v1, which stay nonzero at equal
    // masses.
    const int ranges[][2] = {{16, 34},   {36, 49},   {64, 77},   {88, 96},   {106, 114},
                             {116, 122}, {128, 132}, {138, 142}, {147, 149}, {154, 156},
                             {161, 163}, {164, 166}, {168, 170}, {172, 174}, {176, 178},
                             {180, 180}, {182, 182}, {184, 184}, {186, 186}};
    for (const auto &r : ranges)
        for (int i = r[0]; i <= r[1]; ++i)
            s.insert(i);
    return s;
}

const std::set<int> SPIN_TERM_SLOTS = {35, 50, 78, 97, 115};
// Slots expected to read exactly 0 whatever the masses and spins, for example 21 (delta21v7) and
// 122 (rho55v6). Slot 81 is the one outside the odd-m ranges.
const std::set<int> NEVER_SET_SLOTS = {21, 40, 81, 117, 122};

// Turns a byte offset into a slot index, which works because the record is made up of REAL8 values
// without padding; the size check in the next test would expose a change in that.
#define SLOT(name) (offsetof(FactorizedWaveformCoeffs, name) / sizeof(REAL8))

TEST(FactorizedCoeffs, RecordIsTheSlotTableInOrder)
{
    EXPECT_EQ(sizeof(FactorizedWaveformCoeffs), N_SLOTS * sizeof(REAL8));
    // Samples block starts, block ends and the f slots between them. A field inserted or dropped
    // shifts each later index, so the next sampled entry fails.
    const struct {
        size_t slot;
        size_t index;
    } cases[] = {
        {SLOT(delta22vh3), 0},   {SLOT(delta22v5), 4},    {SLOT(rho22v2), 5},
        {SLOT(rho22v10l), 15},   {SLOT(delta21vh3), 16},  {SLOT(delta21v7), 21},
        {SLOT(rho21v1), 22},     {SLOT(f21v1), 35},       {SLOT(delta33vh3), 36},
        {SLOT(f33v3), 50},       {SLOT(delta32vh3), 51},  {SLOT(rho32v1), 55},
        {SLOT(rho32v8l), 63},    {SLOT(delta31vh3), 64},  {SLOT(f31v3), 78},
        {SLOT(delta44vh3), 79},  {SLOT(rho44v6l), 87},    {SLOT(delta43vh3), 88},
        {SLOT(f43v1), 97},       {SLOT(delta42vh3), 98},  {SLOT(rho42v6l), 105},
        {SLOT(delta41vh3), 106}, {SLOT(f41v1), 115},      {SLOT(delta55vh3), 116},
        {SLOT(rho55v6), 122},    {SLOT(delta54vh3), 123}, {SLOT(delta53vh3), 128},
        {SLOT(delta52vh3), 133}, {SLOT(delta51vh3), 138}, {SLOT(rho51v5), 142},
        {SLOT(delta66vh3), 143}, {SLOT(delta65vh3), 147}, {SLOT(delta64vh3), 150},
        {SLOT(delta63vh3), 154}, {SLOT(delta62vh3), 157}, {SLOT(delta61vh3), 161},
        {SLOT(delta77vh3), 164}, {SLOT(rho76v2), 167},    {SLOT(delta75vh3), 168},
        {SLOT(rho74v2), 171},    {SLOT(delta73vh3), 172}, {SLOT(rho72v2), 175},
        {SLOT(delta71vh3), 176}, {SLOT(rho88v2), 179},    {SLOT(rho87v2), 180},
        {SLOT(rho82v2), 185},    {SLOT(rho81v2), 186},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.slot, c.index);
}

TEST(FactorizedCoeffs, EtaAboveOneQuarterIsRejectedAndLeavesTheRecord)
{
    FactorizedWaveformCoeffs c;
    std::memset(&c, 0x5a, sizeof c);
    const auto before = slots(c);
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, VARESimIMREOBCalcSpinFacWaveformCoefficients(&c, 1., 1., 0.25000000000000006,
                                                               0., 0.1, 0.1));
    EXPECT_EQ("VARE Error: Eta seems to be > 0.25 - this isn't allowed!\n",
              testing::internal::GetCapturedStderr());
    // A byte comparison with the pattern shows that the check comes before the first write to the
    // record.
    EXPECT_EQ(0, std::memcmp(before.data(), &c, sizeof c));
    EXPECT_EQ(0, VARESimIMREOBCalcSpinFacWaveformCoefficients(&c, 1., 1., 0.25, 0., 0.1, 0.1));
}

// Equal masses: dM = 0, the odd-m series are absent and the spin terms take their dM -> 0
// limits, which depend on chiA alone.
TEST(FactorizedCoeffs, EqualMassesKeepOnlyTheSpinTermsOfOddM)
{
    // chiS is nonzero on purpose: if it leaked into the limits below, the exact comparisons would
    // fail. With chiA = 0.3 they expect f21v1 = -0.45 and f33v3 = 0.1125.
    const double chiA = 0.3, chiS = -0.2;
    const auto c = fill(7., 7., 0., chiS, chiA);
    const auto s = slots(c);
    const auto odd = odd_m_series_slots();
    for (int i = 0; i < N_SLOTS; ++i) {
        if (odd.count(i))
            EXPECT_EQ(0., s[i]) << "slot " << i;
        else
            EXPECT_TRUE(std::isfinite(s[i])) << "slot " << i;
    }
    EXPECT_EQ(c.f21v1, -3. * chiA / 2.);
    EXPECT_EQ(c.f33v3, 3. * chiA / 8.);
    EXPECT_EQ(c.f31v3, -5. * chiA / 8.);
    EXPECT_EQ(c.f43v1, -5. * chiA / 4.);
    EXPECT_EQ(c.f41v1, -5. * chiA / 4.);

    // The Newtonian mass factor of (2,1), (3,3), (3,1) is -dM, that of (4,3), (4,1) is
    // -dM (1 - 2 eta); the equal-mass prefix uses -1 and -1/2 instead. So dM f and
    // dM (1 - 2 eta) f / (1/2) of nearly equal masses must tend to the equal-mass f.
    const double m1 = 1. + 1e-4, m2 = 1. - 1e-4;
    // Here eta is (1 - 1e-8)/4, so dM is about 1e-4: small enough to be near the limit, yet large
    // enough that rounding in 1 - 4 eta, about 1e-16 against 1e-8, does no harm.
    const double eta = m1 * m2 / ((m1 + m2) * (m1 + m2));
    const double dM = std::sqrt(1. - 4. * eta);
    const auto u = fill(m1, m2, 0., chiS, chiA);
    // The chiS part of dM f21v1 is 1.5 * 0.2 * 1e-4 = 3e-5, well inside this tolerance of 3e-4.
    const double tol = 1e-3 * std::fabs(chiA);
    EXPECT_NEAR(dM * u.f21v1, c.f21v1, tol);
    EXPECT_NEAR(dM * u.f33v3, c.f33v3, tol);
    EXPECT_NEAR(dM * u.f31v3, c.f31v3, tol);
    EXPECT_NEAR(dM * (1. - 2. * eta) * u.f43v1 / 0.5, c.f43v1, tol);
    EXPECT_NEAR(dM * (1. - 2. * eta) * u.f41v1 / 0.5, c.f41v1, tol);
}

TEST(FactorizedCoeffs, EvenMCoefficientsAreFiniteAcrossAllMassRatios)
{
    // Starts at q = 1, where dM is zero, then grows geometrically to cover the range in 18 steps.
    // All slots are checked, those of the odd-m modes included.
    for (double q = 1.; q <= 1e4; q *= 1.7) {
        const auto s = slots(fill(q, 1., 0., 0.4, -0.3));
        for (int i = 0; i < N_SLOTS; ++i)
            EXPECT_TRUE(std::isfinite(s[i])) << "q " << q << " slot " << i;
        for (int i : NEVER_SET_SLOTS)
            EXPECT_EQ(0., s[i]);
    }
}

// Test-mass limit eta -> 0: the amplitudes are the expansions of the factorized Schwarzschild
// test-particle fluxes, known in closed rational form.
TEST(FactorizedCoeffs, TestMassLimitMatchesTheTestParticleExpansion)
{
    FactorizedWaveformCoeffs c;
    // Body 2 has zero mass and eta is passed as 0 directly. ASSERT stops the test on failure,
    // since c would otherwise be read without having been filled.
    ASSERT_EQ(0, VARESimIMREOBCalcSpinFacWaveformCoefficients(&c, 1., 0., 0., 0., 0., 0.));
    const struct {
        double value, expected;
        const char *name;
    } cases[] = {
        // clang-format off
        {c.rho22v2, -43. / 42., "rho22 v^2"},        {c.rho22v4, -20555. / 10584., "rho22 v^4"},
        {c.rho22v6l, -428. / 105., "rho22 v^6 log"}, {c.rho21v2, -59. / 56., "rho21 v^2"},
        {c.rho21v4, -47009. / 56448., "rho21 v^4"},  {c.rho33v2, -7. / 6., "rho33 v^2"},
        {c.rho33v4, -6719. / 3960., "rho33 v^4"},    {c.rho32v2, -164. / 135., "rho32 v^2"},
        {c.rho31v2, -13. / 18., "rho31 v^2"},        {c.rho31v4, 101. / 7128., "rho31 v^4"},
        {c.rho44v2, -269. / 220., "rho44 v^2"},      {c.rho42v2, -191. / 220., "rho42 v^2"},
        {c.rho43v2, -111. / 88., "rho43 v^2"},       {c.rho41v2, -301. / 264., "rho41 v^2"},
        {c.rho55v2, -487. / 390., "rho55 v^2"},      {c.rho66v2, -53. / 42., "rho66 v^2"},
        {c.rho88v2, -1741. / 1368., "rho88 v^2"},    {c.delta32vh3, 2. / 3., "delta32 vh^3"},
        {c.delta22vh6, 428. * zv::PI / 105., "delta22 vh^6"},
        {c.delta21vh6, 107. * zv::PI / 105., "delta21 vh^6"},
        {c.delta33vh6, 39. * zv::PI / 7., "delta33 vh^6"},
        {c.delta32vh6, 52. * zv::PI / 21., "delta32 vh^6"},
        {c.delta31vh6, 13. * zv::PI / 21., "delta31 vh^6"},
        // clang-format on
    };
    // The relative part allows only a few units in the last place. The absolute floor matters for
    // small values such as rho31 v^4, about 0.014, where it exceeds the relative part.
    for (const auto &t : cases)
        EXPECT_NEAR(t.value, t.expected, 4e-16 * std::fabs(t.expected) + 1e-17) << t.name;
    EXPECT_EQ(c.delta22v5, 0.);
}

// Values computed by hand from the formulas for eta = 4/25 (q = 4), a = 0.
TEST(FactorizedCoeffs, HandComputedValuesForMassRatioFour)
{
    const double chiS = 0.25, chiA = -0.15;
    const auto c = fill(4., 1., 0., chiS, chiA);
    // From q = 4: eta = 4/25 and dM = 3/5. The literals below are built from these, such as 0.84 =
    // 1 - eta, 0.52 = 1 - 3 eta and 5.28 = 33 eta.
    const double eta = 0.16, dM = 0.6;
    EXPECT_DOUBLE_EQ(c.rho22v2, -43. / 42. + 55. * 0.16 / 84.);
    EXPECT_DOUBLE_EQ(c.rho22v3, -2. * (0.25 * 0.84 - 0.15 * 0.6) / 3.);
    EXPECT_DOUBLE_EQ(c.rho22v4, -1.94208238851096 - 33025. * eta / 21168. + 19583. * eta * eta / 42336.);
    EXPECT_DOUBLE_EQ(c.rho22v6, 12.736034731834051 - 48993925. * eta / 9779616. -
                                    6292061. * eta * eta / 3259872. +
                                    10620745. * eta * eta * eta / 39118464. +
                                    41. * zv::PI * zv::PI * eta / 192.);
    EXPECT_DOUBLE_EQ(c.delta22v5, -3.84);
    EXPECT_DOUBLE_EQ(c.delta32vh3, (10. + 5.28) / (15. * 0.52));
    EXPECT_DOUBLE_EQ(c.rho32v1, 4. * 0.25 * 0.16 / (3. * 0.52));
    // These spins cancel: 0.15/0.6 is 0.25, so the expected value is zero and a comparison in
    // units of the last place leaves almost no slack.
    EXPECT_DOUBLE_EQ(c.f21v1, -1.5 * (0.25 - 0.15 / dM));
    EXPECT_DOUBLE_EQ(c.f43v1, 5. * eta * (chiA - chiS * dM) / (2. * dM * (2. * eta - 1.)));
    EXPECT_DOUBLE_EQ(c.rho44v3, (0.25 * (10. - 6.56 + 42. * 0.0256) - 0.15 * 0.6 * (10. - 6.24))
                                    / (15. * -0.52));
    // with a = 0 the pure multiples of a vanish
    EXPECT_EQ(c.delta22v8, 0.);
    // The value of delta22 vh^6 is 428 pi/105, the same as in the test-mass limit, so it does not
    // vary with eta.
    EXPECT_EQ(c.rho22v5, 0.);
    EXPECT_EQ(c.delta32vh4, 0.);
    EXPECT_EQ(c.delta22vh6, 12.805730054632681);
}

TEST(FactorizedCoeffs, SpinParameterEntersWhereTheSeriesCarryIt)
{
    // a is an argument separate from chiS and chiA, so with both of those zero the spin terms here
    // come from a alone. Masses 3 and 1 give the eta = 0.1875 used below.
    const double a = 0.4;
    const auto c = fill(3., 1., a, 0., 0.);
    EXPECT_DOUBLE_EQ(c.delta22v8, 20. * a / 63.);
    EXPECT_DOUBLE_EQ(c.rho22v5, -34. * a / 21.);
    EXPECT_DOUBLE_EQ(c.rho22v8, -2.4172313935587004 - 5.6 * 0.1875 - 117.6 * 0.1875 * 0.1875
                                    + 18353. * a * a / 21168. - a * a * a * a / 8.);
    EXPECT_DOUBLE_EQ(c.rho21v5, -98635. * a / 75264. + 2031. * a * a * a / 7168.
                                    - 1701. * std::pow(a, 5) / 8192.);
    EXPECT_DOUBLE_EQ(c.delta32vh4, 4. * a);
}

// Exchanging the bodies flips dM. With the spins exchanged as well (chiA -> -chiA) the record
// is unchanged bit for bit; with the spins kept, only the slots with a chiA dM or chiA/dM term
// change.
TEST(FactorizedCoeffs, ExchangingTheBodies)
{
    const double chiS = 0.3, chiA = 0.2;
    const auto c12 = slots(fill(3., 1.5, 0., chiS, chiA));
    // Exact equality is possible because m1 + m2 and m1 * m2 round the same in either order,
    // leaving M and eta identical.
    const auto physical = slots(fill(1.5, 3., 0., chiS, -chiA));
    EXPECT_EQ(c12, physical);

    const auto kept = slots(fill(1.5, 3., 0., chiS, chiA));
    // The list must be exact in both directions, as listed slots have to differ and all others
    // have to match. For rho22v3, eta = 2/9 and dM = +-1/3 give -0.2 against -0.111. A zero chiA
    // would remove the differences and fail the test.
    const std::set<int> dMterms = {6, 35, 50, 78, 83, 97, 101, 115};
    for (int i = 0; i < N_SLOTS; ++i) {
        if (dMterms.count(i))
            EXPECT_NE(c12[i], kept[i]) << "slot " << i;
        else
            EXPECT_EQ(c12[i], kept[i]) << "slot " << i;
    }
}

} // namespace
