// The residual series of the factorized modes: the phase delta_lm, the amplitude rho_lm and the
// odd-m spin term f_lm of mode (l, m), from the binary's coefficient record and the velocity
// variables of one state. C++ only; nothing here allocates.
#ifndef ZIVERER_MODEL_WAVEFORM_RESIDUAL_SERIES_H
#define ZIVERER_MODEL_WAVEFORM_RESIDUAL_SERIES_H

#include "ZUD_ODEZEVA.h"
#include "model/waveform/factorized_modes.h"

namespace zv {

struct ResidualSeries {
    REAL8 delta; // residual phase
    REAL8 rho;   // residual amplitude
    REAL8 f;     // spin term of odd-m modes
};

// One term of a series: the coefficient of v^power (or vh^power), and the coefficient of
// v^power eulerlog_m(v) where the amplitude has one.
using WaveformCoeff = REAL8 FactorizedWaveformCoeffs::*;
struct SeriesTerm {
    INT4 power = 0; // 0 ends a list
    WaveformCoeff coeff = nullptr;
    WaveformCoeff logCoeff = nullptr; // null: no logarithmic term at this power
};

// The terms of one mode, in ascending powers.
struct ModeSeriesTerms {
    INT4 l, m;
    SeriesTerm rho[10];    // rho_lm - 1, in v
    SeriesTerm deltaVh[4]; // delta_lm, in vh (first power 3)
    SeriesTerm deltaV[2];  // delta_lm, in v
    SeriesTerm f;          // f_lm, in v (power 0: none)
};

// The terms of every mode 2 <= l <= 8, 1 <= m <= l, in the order (2,2), (2,1), (3,3), ..., (8,1)
// of the coefficient record.
constexpr INT4 RESIDUAL_MODE_COUNT = 35;
extern const ModeSeriesTerms RESIDUAL_SERIES_TERMS[RESIDUAL_MODE_COUNT];

// Position of mode (l, m) in that list; the caller admits 2 <= l <= 8, 1 <= m <= l only.
inline INT4 residual_mode_index(INT4 l, INT4 m)
{
    return l * (l - 1) / 2 - 1 + (l - m);
}

// The series of mode (l, m) at the state s, whose v, v2, v3, v5, v7, v8, vh, vh3 and
// eulerlog[m] are filled.
ResidualSeries residual_series(const FactorizedWaveformCoeffs &c, INT4 l, INT4 m,
                               const FactorizedModeState &s);

} // namespace zv

#endif
