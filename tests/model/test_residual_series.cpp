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

// Coefficient records: three binaries as the model fills them, and random ones that give every
// term a value of its own.
std::vector<C> records()
{
    std::vector<C> out;
    const double binaries[][4] = {
        {30., 12., 0.6, -0.2}, {10., 10., 0.3, 0.3}, {50., 2., -0.9, 0.5}};
    for (const auto &b : binaries) {
        const double M = b[0] + b[1], eta = b[0] * b[1] / (M * M);
        C c{};
        EXPECT_EQ(0, VARESimIMREOBCalcSpinFacWaveformCoefficients(
                         &c, b[0], b[1], eta, 0., 0.5 * (b[2] + b[3]), 0.5 * (b[2] - b[3])));
        out.push_back(c);
    }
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

// The nested form that the table replaced, kept here to prove that the table gives its bits.
zv::ResidualSeries nested_residual_series(const FactorizedWaveformCoeffs &c, INT4 l, INT4 m,
                                          const zv::FactorizedModeState &s)
{
    const REAL8 v = s.v, v2 = s.v2, v3 = s.v3, v5 = s.v5, v7 = s.v7, v8 = s.v8;
    const REAL8 vh = s.vh, vh3 = s.vh3, el = s.eulerlog[m];
    zv::ResidualSeries r{0., 1., 0.};

    switch (l * 10 + m) {
    case 22:
        r.delta = vh3 * (c.delta22vh3 + vh3 * (c.delta22vh6 + c.delta22vh9 * vh * vh * vh)) +
                  c.delta22v5 * v5 + c.delta22v8 * v8;
        r.rho =
            1. + v2 * (c.rho22v2 +
                       v * (c.rho22v3 +
                            v * (c.rho22v4 +
                                 v * (c.rho22v5 +
                                      v * (c.rho22v6 + c.rho22v6l * el +
                                           v * (c.rho22v7 +
                                                v * (c.rho22v8 + c.rho22v8l * el +
                                                     (c.rho22v10 + c.rho22v10l * el) * v2)))))));
        break;
    case 21:
        r.delta = vh3 * (c.delta21vh3 +
                         vh3 * (c.delta21vh6 + c.delta21vh7 * vh + c.delta21vh9 * vh * vh * vh)) +
                  c.delta21v5 * v5 + c.delta21v7 * v7;
        r.rho =
            1. +
            v * (c.rho21v1 +
                 v * (c.rho21v2 +
                      v * (c.rho21v3 +
                           v * (c.rho21v4 +
                                v * (c.rho21v5 +
                                     v * (c.rho21v6 + c.rho21v6l * el +
                                          v * (c.rho21v7 + c.rho21v7l * el +
                                               v * (c.rho21v8 + c.rho21v8l * el +
                                                    (c.rho21v10 + c.rho21v10l * el) * v2))))))));
        r.f = c.f21v1 * v;
        break;
    case 33:
        r.delta = vh3 * (c.delta33vh3 + vh3 * (c.delta33vh6 + c.delta33vh9 * vh * vh * vh)) +
                  c.delta33v5 * v5 + c.delta33v7 * v7;
        r.rho =
            1. + v2 * (c.rho33v2 +
                       v * (c.rho33v3 +
                            v * (c.rho33v4 +
                                 v * (c.rho33v5 +
                                      v * (c.rho33v6 + c.rho33v6l * el +
                                           v * (c.rho33v7 + v * (c.rho33v8 + c.rho33v8l * el)))))));
        r.f = c.f33v3 * v3;
        break;
    case 32:
        r.delta = vh3 * (c.delta32vh3 + c.delta32vh4 * vh +
                         vh3 * (c.delta32vh6 + c.delta32vh9 * vh * vh * vh));
        r.rho =
            1. + v * (c.rho32v1 +
                      v * (c.rho32v2 +
                           v * (c.rho32v3 +
                                v * (c.rho32v4 +
                                     v * (c.rho32v5 + v * (c.rho32v6 + c.rho32v6l * el +
                                                           v2 * (c.rho32v8 + c.rho32v8l * el)))))));
        break;
    case 31:
        r.delta = vh3 * (c.delta31vh3 +
                         vh3 * (c.delta31vh6 + c.delta31vh7 * vh + c.delta31vh9 * vh * vh * vh)) +
                  c.delta31v5 * v5;
        r.rho =
            1. + v2 * (c.rho31v2 +
                       v * (c.rho31v3 +
                            v * (c.rho31v4 +
                                 v * (c.rho31v5 +
                                      v * (c.rho31v6 + c.rho31v6l * el +
                                           v * (c.rho31v7 + v * (c.rho31v8 + c.rho31v8l * el)))))));
        r.f = c.f31v3 * v3;
        break;
    case 44:
        r.delta = vh3 * (c.delta44vh3 + vh3 * c.delta44vh6) + c.delta44v5 * v5;
        r.rho =
            1. + v2 * (c.rho44v2 +
                       v * (c.rho44v3 +
                            v * (c.rho44v4 + v * (c.rho44v5 + v * (c.rho44v6 + c.rho44v6l * el)))));
        break;
    case 43:
        r.delta = vh3 * (c.delta43vh3 + c.delta43vh4 * vh + vh3 * c.delta43vh6);
        r.rho =
            1. + v * (c.rho43v1 +
                      v * (c.rho43v2 +
                           v2 * (c.rho43v4 + v * (c.rho43v5 + v * (c.rho43v6 + c.rho43v6l * el)))));
        r.f = c.f43v1 * v;
        break;
    case 42:
        r.delta = vh3 * (c.delta42vh3 + vh3 * c.delta42vh6);
        r.rho =
            1. + v2 * (c.rho42v2 +
                       v * (c.rho42v3 +
                            v * (c.rho42v4 + v * (c.rho42v5 + v * (c.rho42v6 + c.rho42v6l * el)))));
        break;
    case 41:
        r.delta = vh3 * (c.delta41vh3 + c.delta41vh4 * vh + vh3 * c.delta41vh6);
        r.rho =
            1. + v * (c.rho41v1 +
                      v * (c.rho41v2 +
                           v2 * (c.rho41v4 + v * (c.rho41v5 + v * (c.rho41v6 + c.rho41v6l * el)))));
        r.f = c.f41v1 * v;
        break;
    case 55:
        r.delta = vh3 * c.delta55vh3 + c.delta55v5 * v5;
        r.rho = 1. + v2 * (c.rho55v2 +
                           v * (c.rho55v3 + v * (c.rho55v4 + v * (c.rho55v5 + v * c.rho55v6))));
        break;
    case 54:
        r.delta = vh3 * (c.delta54vh3 + c.delta54vh4 * vh);
        r.rho = 1. + v2 * (c.rho54v2 + v * (c.rho54v3 + v * c.rho54v4));
        break;
    case 53:
        r.delta = vh3 * c.delta53vh3;
        r.rho = 1. + v2 * (c.rho53v2 + v * (c.rho53v3 + v * (c.rho53v4 + v * c.rho53v5)));
        break;
    case 52:
        r.delta = vh3 * (c.delta52vh3 + c.delta52vh4 * vh);
        r.rho = 1. + v2 * (c.rho52v2 + v * (c.rho52v3 + v * c.rho52v4));
        break;
    case 51:
        r.delta = vh3 * c.delta51vh3;
        r.rho = 1. + v2 * (c.rho51v2 + v * (c.rho51v3 + v * (c.rho51v4 + v * c.rho51v5)));
        break;
    case 66:
        r.delta = vh3 * c.delta66vh3;
        r.rho = 1. + v2 * (c.rho66v2 + v * (c.rho66v3 + v * c.rho66v4));
        break;
    case 65:
        r.delta = vh3 * c.delta65vh3;
        r.rho = 1. + v2 * (c.rho65v2 + v * c.rho65v3);
        break;
    case 64:
        r.delta = vh3 * c.delta64vh3;
        r.rho = 1. + v2 * (c.rho64v2 + v * (c.rho64v3 + v * c.rho64v4));
        break;
    case 63:
        r.delta = vh3 * c.delta63vh3;
        r.rho = 1. + v2 * (c.rho63v2 + v * c.rho63v3);
        break;
    case 62:
        r.delta = vh3 * c.delta62vh3;
        r.rho = 1. + v2 * (c.rho62v2 + v * (c.rho62v3 + v * c.rho62v4));
        break;
    case 61:
        r.delta = vh3 * c.delta61vh3;
        r.rho = 1. + v2 * (c.rho61v2 + v * c.rho61v3);
        break;
    case 77:
        r.delta = vh3 * c.delta77vh3;
        r.rho = 1. + v2 * (c.rho77v2 + v * c.rho77v3);
        break;
    case 76:
        r.rho = 1. + v2 * c.rho76v2;
        break;
    case 75:
        r.delta = vh3 * c.delta75vh3;
        r.rho = 1. + v2 * (c.rho75v2 + v * c.rho75v3);
        break;
    case 74:
        r.rho = 1. + v2 * c.rho74v2;
        break;
    case 73:
        r.delta = vh3 * c.delta73vh3;
        r.rho = 1. + v2 * (c.rho73v2 + v * c.rho73v3);
        break;
    case 72:
        r.rho = 1. + v2 * c.rho72v2;
        break;
    case 71:
        r.delta = vh3 * c.delta71vh3;
        r.rho = 1. + v2 * (c.rho71v2 + v * c.rho71v3);
        break;
    case 88:
        r.rho = 1. + v2 * c.rho88v2;
        break;
    case 87:
        r.rho = 1. + v2 * c.rho87v2;
        break;
    case 86:
        r.rho = 1. + v2 * c.rho86v2;
        break;
    case 85:
        r.rho = 1. + v2 * c.rho85v2;
        break;
    case 84:
        r.rho = 1. + v2 * c.rho84v2;
        break;
    case 83:
        r.rho = 1. + v2 * c.rho83v2;
        break;
    case 82:
        r.rho = 1. + v2 * c.rho82v2;
        break;
    case 81:
        r.rho = 1. + v2 * c.rho81v2;
        break;
    default:
        break; // not reached: the caller admits 2 <= l <= 8, 1 <= m <= l only
    }
    return r;
}

TEST(ResidualSeries, SameBitsAsTheNestedForm)
{
    uint64_t hash = 1469598103934665603ULL;
    for (const C &c : records())
        for (double v : {0.02, 0.07, 0.13, 0.21, 0.3, 0.38, 0.47, 0.55, 0.7})
            for (double vhOverV : {0.93, 0.985, 1.0, 1.04})
                for (double el : {-3.1, -0.4, 0.57, 1.9}) {
                    const zv::FactorizedModeState s = state_at(v, v * vhOverV, el);
                    for (int l = 2; l <= 8; ++l)
                        for (int m = 1; m <= l; ++m) {
                            const zv::ResidualSeries a = zv::residual_series(c, l, m, s);
                            const zv::ResidualSeries b = nested_residual_series(c, l, m, s);
                            ASSERT_EQ(bits(a.delta), bits(b.delta)) << l << m << " v " << v;
                            ASSERT_EQ(bits(a.rho), bits(b.rho)) << l << m << " v " << v;
                            ASSERT_EQ(bits(a.f), bits(b.f)) << l << m << " v " << v;
                            for (double x : {a.delta, a.rho, a.f})
                                hash = (hash ^ bits(x)) * 1099511628211ULL;
                        }
                }
    std::printf("checksum %llu\n", (unsigned long long)hash);
}

} // namespace
