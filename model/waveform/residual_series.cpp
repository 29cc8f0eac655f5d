// The residual series of the factorized modes, one table row a mode:
//
//     rho_lm   = 1 + sum_k (c_k + c_k^log eulerlog_m(v)) v^k,
//     delta_lm = sum_k d_k vh^k + sum_k d'_k v^k,            vh^3 = H v^3,
//     f_lm     = f_k v^k                                      (odd-m modes with spin),
//
// eulerlog_m(v) = gamma_E + ln(2 m v). Each row names the coefficients of the record by power;
// one evaluator serves every row, unrolled per row when compiled (the rows are constants), so
// that it costs what a series written out by hand would. The amplitude is evaluated in nested (Horner) form from its
// highest power down, stepping by v or v^2 where a power is absent; the phase as
// vh^3 (d_3 + d_4 vh + vh^3 (d_6 + d_7 vh + d_9 vh vh vh)) + d'_5 v^5 + ..., each vh power a
// product of successive factors. That order of operations is part of the model's bits.

#include "model/waveform/residual_series.h"

#include <array>
#include <utility>

namespace zv {

using C = FactorizedWaveformCoeffs;

// clang-format off
constexpr ModeSeriesTerms RESIDUAL_SERIES_TERMS[RESIDUAL_MODE_COUNT] = {
    {2, 2,
     {{2, &C::rho22v2}, {3, &C::rho22v3}, {4, &C::rho22v4}, {5, &C::rho22v5},
      {6, &C::rho22v6, &C::rho22v6l}, {7, &C::rho22v7}, {8, &C::rho22v8, &C::rho22v8l},
      {10, &C::rho22v10, &C::rho22v10l}},
     {{3, &C::delta22vh3}, {6, &C::delta22vh6}, {9, &C::delta22vh9}},
     {{5, &C::delta22v5}, {8, &C::delta22v8}},
     {}},
    {2, 1,
     {{1, &C::rho21v1}, {2, &C::rho21v2}, {3, &C::rho21v3}, {4, &C::rho21v4}, {5, &C::rho21v5},
      {6, &C::rho21v6, &C::rho21v6l}, {7, &C::rho21v7, &C::rho21v7l},
      {8, &C::rho21v8, &C::rho21v8l}, {10, &C::rho21v10, &C::rho21v10l}},
     {{3, &C::delta21vh3}, {6, &C::delta21vh6}, {7, &C::delta21vh7}, {9, &C::delta21vh9}},
     {{5, &C::delta21v5}, {7, &C::delta21v7}},
     {1, &C::f21v1}},
    {3, 3,
     {{2, &C::rho33v2}, {3, &C::rho33v3}, {4, &C::rho33v4}, {5, &C::rho33v5},
      {6, &C::rho33v6, &C::rho33v6l}, {7, &C::rho33v7}, {8, &C::rho33v8, &C::rho33v8l}},
     {{3, &C::delta33vh3}, {6, &C::delta33vh6}, {9, &C::delta33vh9}},
     {{5, &C::delta33v5}, {7, &C::delta33v7}},
     {3, &C::f33v3}},
    {3, 2,
     {{1, &C::rho32v1}, {2, &C::rho32v2}, {3, &C::rho32v3}, {4, &C::rho32v4}, {5, &C::rho32v5},
      {6, &C::rho32v6, &C::rho32v6l}, {8, &C::rho32v8, &C::rho32v8l}},
     {{3, &C::delta32vh3}, {4, &C::delta32vh4}, {6, &C::delta32vh6}, {9, &C::delta32vh9}},
     {},
     {}},
    {3, 1,
     {{2, &C::rho31v2}, {3, &C::rho31v3}, {4, &C::rho31v4}, {5, &C::rho31v5},
      {6, &C::rho31v6, &C::rho31v6l}, {7, &C::rho31v7}, {8, &C::rho31v8, &C::rho31v8l}},
     {{3, &C::delta31vh3}, {6, &C::delta31vh6}, {7, &C::delta31vh7}, {9, &C::delta31vh9}},
     {{5, &C::delta31v5}},
     {3, &C::f31v3}},
    {4, 4,
     {{2, &C::rho44v2}, {3, &C::rho44v3}, {4, &C::rho44v4}, {5, &C::rho44v5},
      {6, &C::rho44v6, &C::rho44v6l}},
     {{3, &C::delta44vh3}, {6, &C::delta44vh6}},
     {{5, &C::delta44v5}},
     {}},
    {4, 3,
     {{1, &C::rho43v1}, {2, &C::rho43v2}, {4, &C::rho43v4}, {5, &C::rho43v5},
      {6, &C::rho43v6, &C::rho43v6l}},
     {{3, &C::delta43vh3}, {4, &C::delta43vh4}, {6, &C::delta43vh6}},
     {},
     {1, &C::f43v1}},
    {4, 2,
     {{2, &C::rho42v2}, {3, &C::rho42v3}, {4, &C::rho42v4}, {5, &C::rho42v5},
      {6, &C::rho42v6, &C::rho42v6l}},
     {{3, &C::delta42vh3}, {6, &C::delta42vh6}},
     {},
     {}},
    {4, 1,
     {{1, &C::rho41v1}, {2, &C::rho41v2}, {4, &C::rho41v4}, {5, &C::rho41v5},
      {6, &C::rho41v6, &C::rho41v6l}},
     {{3, &C::delta41vh3}, {4, &C::delta41vh4}, {6, &C::delta41vh6}},
     {},
     {1, &C::f41v1}},
    {5, 5, {{2, &C::rho55v2}, {3, &C::rho55v3}, {4, &C::rho55v4}, {5, &C::rho55v5}, {6, &C::rho55v6}},
           {{3, &C::delta55vh3}}, {{5, &C::delta55v5}}, {}},
    {5, 4, {{2, &C::rho54v2}, {3, &C::rho54v3}, {4, &C::rho54v4}},
           {{3, &C::delta54vh3}, {4, &C::delta54vh4}}, {}, {}},
    {5, 3, {{2, &C::rho53v2}, {3, &C::rho53v3}, {4, &C::rho53v4}, {5, &C::rho53v5}},
           {{3, &C::delta53vh3}}, {}, {}},
    {5, 2, {{2, &C::rho52v2}, {3, &C::rho52v3}, {4, &C::rho52v4}},
           {{3, &C::delta52vh3}, {4, &C::delta52vh4}}, {}, {}},
    {5, 1, {{2, &C::rho51v2}, {3, &C::rho51v3}, {4, &C::rho51v4}, {5, &C::rho51v5}},
           {{3, &C::delta51vh3}}, {}, {}},
    {6, 6, {{2, &C::rho66v2}, {3, &C::rho66v3}, {4, &C::rho66v4}}, {{3, &C::delta66vh3}}, {}, {}},
    {6, 5, {{2, &C::rho65v2}, {3, &C::rho65v3}},                   {{3, &C::delta65vh3}}, {}, {}},
    {6, 4, {{2, &C::rho64v2}, {3, &C::rho64v3}, {4, &C::rho64v4}}, {{3, &C::delta64vh3}}, {}, {}},
    {6, 3, {{2, &C::rho63v2}, {3, &C::rho63v3}},                   {{3, &C::delta63vh3}}, {}, {}},
    {6, 2, {{2, &C::rho62v2}, {3, &C::rho62v3}, {4, &C::rho62v4}}, {{3, &C::delta62vh3}}, {}, {}},
    {6, 1, {{2, &C::rho61v2}, {3, &C::rho61v3}},                   {{3, &C::delta61vh3}}, {}, {}},
    {7, 7, {{2, &C::rho77v2}, {3, &C::rho77v3}}, {{3, &C::delta77vh3}}, {}, {}},
    {7, 6, {{2, &C::rho76v2}},                   {},                    {}, {}},
    {7, 5, {{2, &C::rho75v2}, {3, &C::rho75v3}}, {{3, &C::delta75vh3}}, {}, {}},
    {7, 4, {{2, &C::rho74v2}},                   {},                    {}, {}},
    {7, 3, {{2, &C::rho73v2}, {3, &C::rho73v3}}, {{3, &C::delta73vh3}}, {}, {}},
    {7, 2, {{2, &C::rho72v2}},                   {},                    {}, {}},
    {7, 1, {{2, &C::rho71v2}, {3, &C::rho71v3}}, {{3, &C::delta71vh3}}, {}, {}},
    {8, 8, {{2, &C::rho88v2}}, {}, {}, {}},
    {8, 7, {{2, &C::rho87v2}}, {}, {}, {}},
    {8, 6, {{2, &C::rho86v2}}, {}, {}, {}},
    {8, 5, {{2, &C::rho85v2}}, {}, {}, {}},
    {8, 4, {{2, &C::rho84v2}}, {}, {}, {}},
    {8, 3, {{2, &C::rho83v2}}, {}, {}, {}},
    {8, 2, {{2, &C::rho82v2}}, {}, {}, {}},
    {8, 1, {{2, &C::rho81v2}}, {}, {}, {}},
};
// clang-format on

namespace {

using State = FactorizedModeState;

constexpr INT4 term_count(const SeriesTerm *terms, INT4 capacity)
{
    INT4 n = 0;
    while (n < capacity && terms[n].power != 0)
        ++n;
    return n;
}

// v^K for the powers the state keeps; the table uses no other.
template <INT4 K> REAL8 v_power(const State &s)
{
    static_assert(K == 1 || K == 2 || K == 3 || K == 5 || K == 7 || K == 8,
                  "a power of v the state keeps");
    if constexpr (K == 1)
        return s.v;
    else if constexpr (K == 2)
        return s.v2;
    else if constexpr (K == 3)
        return s.v3;
    else if constexpr (K == 5)
        return s.v5;
    else if constexpr (K == 7)
        return s.v7;
    else
        return s.v8;
}

// The amplitude from term J of row I inwards, t_J + v^(k_{J+1} - k_J) (t_{J+1} + ...), with
// t = c + c^log eulerlog_m(v) where the term has a logarithm.
template <INT4 I, INT4 J> REAL8 amplitude_from(const C &c, const State &s, REAL8 el)
{
    constexpr SeriesTerm t = RESIDUAL_SERIES_TERMS[I].rho[J];
    REAL8 term;
    if constexpr (t.logCoeff != nullptr)
        term = c.*t.coeff + c.*t.logCoeff * el;
    else
        term = c.*t.coeff;
    if constexpr (J + 1 < term_count(RESIDUAL_SERIES_TERMS[I].rho, 10)) {
        constexpr INT4 step = RESIDUAL_SERIES_TERMS[I].rho[J + 1].power - t.power;
        return term + v_power<step>(s) * amplitude_from<I, J + 1>(c, s, el);
    } else {
        return term;
    }
}

// Term J of the phase in vh, d vh vh ... with one factor vh per power above the base of its
// group (3 for vh^3 to vh^5, 6 from vh^6).
template <INT4 I, INT4 J> REAL8 vh_term(const C &c, const State &s)
{
    constexpr SeriesTerm t = RESIDUAL_SERIES_TERMS[I].deltaVh[J];
    REAL8 term = c.*t.coeff;
    for (INT4 k = t.power >= 6 ? 6 : 3; k < t.power; ++k)
        term = term * s.vh;
    return term;
}

// The sum of the phase terms J, J + 1, ... of one group (powers below 6, or from 6 on), added
// from the left onto sum.
template <INT4 I, INT4 J, bool HIGH> REAL8 vh_group_from(const C &c, const State &s, REAL8 sum)
{
    constexpr INT4 n = term_count(RESIDUAL_SERIES_TERMS[I].deltaVh, 4);
    if constexpr (J >= n) {
        return sum;
    } else if constexpr ((RESIDUAL_SERIES_TERMS[I].deltaVh[J].power >= 6) != HIGH) {
        return vh_group_from<I, J + 1, HIGH>(c, s, sum);
    } else {
        return vh_group_from<I, J + 1, HIGH>(c, s, sum + vh_term<I, J>(c, s));
    }
}

// The first term of a group, then the rest added to it.
template <INT4 I, bool HIGH> constexpr INT4 first_of_group()
{
    constexpr const ModeSeriesTerms &row = RESIDUAL_SERIES_TERMS[I];
    for (INT4 j = 0; j < term_count(row.deltaVh, 4); ++j)
        if ((row.deltaVh[j].power >= 6) == HIGH)
            return j;
    return -1;
}

template <INT4 I, bool HIGH> REAL8 vh_group(const C &c, const State &s)
{
    constexpr INT4 first = first_of_group<I, HIGH>();
    return vh_group_from<I, first + 1, HIGH>(c, s, vh_term<I, first>(c, s));
}

// The phase terms in v from term J on, added from the left onto delta.
template <INT4 I, INT4 J> REAL8 v_terms_from(const C &c, const State &s, REAL8 delta)
{
    if constexpr (J >= term_count(RESIDUAL_SERIES_TERMS[I].deltaV, 2)) {
        return delta;
    } else {
        constexpr SeriesTerm t = RESIDUAL_SERIES_TERMS[I].deltaV[J];
        return v_terms_from<I, J + 1>(c, s, delta + c.*t.coeff * v_power<t.power>(s));
    }
}

// delta_lm = vh^3 (powers 3 to 5 + vh^3 (powers 6 and up)) + the terms in v.
template <INT4 I> REAL8 phase(const C &c, const State &s)
{
    if constexpr (term_count(RESIDUAL_SERIES_TERMS[I].deltaVh, 4) == 0) {
        return 0.;
    } else {
        REAL8 bracket = vh_group<I, false>(c, s);
        if constexpr (first_of_group<I, true>() >= 0)
            bracket = bracket + s.vh3 * vh_group<I, true>(c, s);
        return v_terms_from<I, 0>(c, s, s.vh3 * bracket);
    }
}

template <INT4 I> ResidualSeries series_of_row(const C &c, const State &s)
{
    constexpr const ModeSeriesTerms &row = RESIDUAL_SERIES_TERMS[I];
    ResidualSeries r;
    r.delta = phase<I>(c, s);
    r.rho = 1. + v_power<row.rho[0].power>(s) * amplitude_from<I, 0>(c, s, s.eulerlog[row.m]);
    if constexpr (row.f.power != 0)
        r.f = c.*row.f.coeff * v_power<row.f.power>(s);
    else
        r.f = 0.;
    return r;
}

using SeriesOfRow = ResidualSeries (*)(const C &, const State &);

template <INT4... I>
constexpr std::array<SeriesOfRow, sizeof...(I)> rows(std::integer_sequence<INT4, I...>)
{
    return {&series_of_row<I>...};
}

constexpr std::array<SeriesOfRow, RESIDUAL_MODE_COUNT> SERIES_OF_ROW =
    rows(std::make_integer_sequence<INT4, RESIDUAL_MODE_COUNT>());

} // namespace

ResidualSeries residual_series(const FactorizedWaveformCoeffs &c, INT4 l, INT4 m,
                               const FactorizedModeState &s)
{
    return SERIES_OF_ROW[residual_mode_index(l, m)](c, s);
}

} // namespace zv
