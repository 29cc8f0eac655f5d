// labels: physics
// The residual series of the factorized modes from their table of terms: every coefficient of the
// record in exactly one place, ascending powers, and the bits of the nested form it replaced.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ZUD_ODEZEVA.h"
#include "model/waveform/residual_series.h"

namespace {

using C = FactorizedWaveformCoeffs;
constexpr size_t COEFF_COUNT = sizeof(C) / sizeof(REAL8);

size_t offset_of(zv::WaveformCoeff p)
{
    static const C record{};
    return static_cast<size_t>(&(record.*p) - reinterpret_cast<const REAL8 *>(&record));
}

template <size_t N> size_t count(const zv::SeriesTerm (&terms)[N])
{
    size_t n = 0;
    while (n < N && terms[n].power != 0)
        ++n;
    return n;
}

// Reproducible pseudo-random numbers in [-2, 2), from integer arithmetic only.
struct Lcg {
    uint64_t x;
    double next()
    {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        return (double)(x >> 11) * 0x1p-53 * 4.0 - 2.0;
    }
};

// The velocity variables of a state as prepare_factorized_modes forms them, with vh and the
// logarithm given (the series take them as they are).
zv::FactorizedModeState state_at(double v, double vh, double eulerlog)
{
    zv::FactorizedModeState s{};
    s.v = v;
    s.v2 = v * v;
    s.v3 = s.v2 * v;
    s.v5 = s.v2 * s.v3;
    s.v7 = s.v5 * s.v2;
    s.v8 = s.v2 * s.v2 * s.v2 * s.v2;
    s.vh = vh;
    s.vh3 = vh * vh * vh;
    for (double &e : s.eulerlog)
        e = eulerlog;
    return s;
}

// Coefficient records of random numbers, which give every term a value of its own (integer
// arithmetic only, so the same on every machine).
std::vector<C> random_records()
{
    std::vector<C> out;
    Lcg lcg{12345};
    for (int k = 0; k < 6; ++k) {
        C c{};
        REAL8 *v = reinterpret_cast<REAL8 *>(&c);
        for (size_t i = 0; i < COEFF_COUNT; ++i)
            v[i] = lcg.next() * (k % 2 ? 100. : 1.);
        out.push_back(c);
    }
    return out;
}

uint64_t bits(double x)
{
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

TEST(ResidualSeries, EveryCoefficientOfTheRecordInExactlyOnePlace)
{
    ASSERT_EQ(COEFF_COUNT, 187u);
    std::vector<int> uses(COEFF_COUNT, 0);
    auto use = [&](zv::WaveformCoeff p) {
        if (p)
            ++uses[offset_of(p)];
    };
    for (const zv::ModeSeriesTerms &row : zv::RESIDUAL_SERIES_TERMS) {
        for (const zv::SeriesTerm &t : row.rho) {
            use(t.coeff);
            use(t.logCoeff);
        }
        for (const zv::SeriesTerm &t : row.deltaVh)
            use(t.coeff);
        for (const zv::SeriesTerm &t : row.deltaV)
            use(t.coeff);
        use(row.f.coeff);
    }
    for (size_t i = 0; i < COEFF_COUNT; ++i)
        EXPECT_EQ(uses[i], 1) << "coefficient " << i << " of the record";
}

TEST(ResidualSeries, RowsInTheRecordsOrderWithPowersTheEvaluationKnows)
{
    int i = 0;
    for (int l = 2; l <= 8; ++l)
        for (int m = l; m >= 1; --m, ++i) {
            const zv::ModeSeriesTerms &row = zv::RESIDUAL_SERIES_TERMS[i];
            SCOPED_TRACE(testing::Message() << "mode " << l << "," << m);
            EXPECT_EQ(row.l, l);
            EXPECT_EQ(row.m, m);
            EXPECT_EQ(zv::residual_mode_index(l, m), i);
            // Amplitude: a first power of 1 or 2 and steps of 1 or 2 (v and v^2 are at hand).
            const size_t nRho = count(row.rho);
            ASSERT_GE(nRho, 1u);
            EXPECT_TRUE(row.rho[0].power == 1 || row.rho[0].power == 2);
            for (size_t k = 1; k < nRho; ++k) {
                const int step = row.rho[k].power - row.rho[k - 1].power;
                EXPECT_TRUE(step == 1 || step == 2) << "rho power " << row.rho[k].power;
            }
            for (size_t k = 0; k < nRho; ++k)
                EXPECT_TRUE(row.rho[k].coeff);
            // Phase in vh: starts at vh^3, ascending, at most vh^9.
            const size_t nVh = count(row.deltaVh);
            if (nVh > 0) {
                EXPECT_EQ(row.deltaVh[0].power, 3);
            }
            for (size_t k = 1; k < nVh; ++k)
                EXPECT_GT(row.deltaVh[k].power, row.deltaVh[k - 1].power);
            for (size_t k = 0; k < nVh; ++k) {
                EXPECT_LE(row.deltaVh[k].power, 9);
                EXPECT_TRUE(row.deltaVh[k].coeff && !row.deltaVh[k].logCoeff);
            }
            // Powers of v that the state keeps: 1, 2, 3, 5, 7, 8.
            auto kept = [](int k) {
                return k == 1 || k == 2 || k == 3 || k == 5 || k == 7 || k == 8;
            };
            for (size_t k = 0; k < count(row.deltaV); ++k)
                EXPECT_TRUE(kept(row.deltaV[k].power) && row.deltaV[k].coeff);
            if (row.f.power != 0) {
                EXPECT_TRUE(kept(row.f.power) && row.f.coeff && m % 2 == 1);
            }
        }
    EXPECT_EQ(i, zv::RESIDUAL_MODE_COUNT);
}

// The table replaced a nested form of the same series written out mode by mode, and gave its bits
// over this grid of states and records (proved against it before it was retired). This checksum
// of those bits keeps the order of operations, which is part of the model's output, from drifting.
TEST(ResidualSeries, SameBitsAsTheNestedFormItReplaced)
{
    uint64_t hash = 1469598103934665603ULL;
    for (const C &c : random_records())
        for (double v : {0.02, 0.07, 0.13, 0.21, 0.3, 0.38, 0.47, 0.55, 0.7})
            for (double vhOverV : {0.93, 0.985, 1.0, 1.04})
                for (double el : {-3.1, -0.4, 0.57, 1.9}) {
                    const zv::FactorizedModeState s = state_at(v, v * vhOverV, el);
                    for (int l = 2; l <= 8; ++l)
                        for (int m = 1; m <= l; ++m) {
                            const zv::ResidualSeries a = zv::residual_series(c, l, m, s);
                            for (double x : {a.delta, a.rho, a.f})
                                hash = (hash ^ bits(x)) * 1099511628211ULL;
                        }
                }
    EXPECT_EQ(hash, 1886258422497038199ULL);
}

} // namespace
