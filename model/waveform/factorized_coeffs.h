/* factorized_coeffs.h - the coefficients of the factorized resummed modes. Part of the exported C
 * interface, declared with C linkage; the chief header ZUD_ODEZEVA.h includes it. */
#ifndef ZIVERER_MODEL_WAVEFORM_FACTORIZED_COEFFS_H
#define ZIVERER_MODEL_WAVEFORM_FACTORIZED_COEFFS_H

#include "core/records.h"

ZIVERER_EXTERN_C_BEGIN

/* The residual amplitudes rho_lm, phases delta_lm and odd-m spin terms f_lm of the factorized
 * resummed modes, for every mode 2 <= l <= 8, 1 <= m <= l, in the order (2,2), (2,1), (3,3), ...,
 * (8,1). Naming: delta<lm>vh<k> multiplies vh^k with vh^3 = H v^3 (H the real Hamiltonian per unit
 * total mass); delta<lm>v<k> multiplies v^k; rho<lm>v<k> multiplies v^k in rho_lm and
 * rho<lm>v<k>l multiplies eulerlog_m(v) v^k, eulerlog_m(v) = gamma_E + ln(2 m v); f<lm>v<k> is the
 * coefficient of v^k in f_lm. 187 doubles, no padding. */
struct tagFactorizedWaveformCoeffs {
    /* (2,2) */
    REAL8 delta22vh3, delta22vh6, delta22v8, delta22vh9, delta22v5;
    REAL8 rho22v2, rho22v3, rho22v4, rho22v5, rho22v6, rho22v6l, rho22v7, rho22v8, rho22v8l,
        rho22v10, rho22v10l;
    /* (2,1) */
    REAL8 delta21vh3, delta21vh6, delta21vh7, delta21vh9, delta21v5, delta21v7;
    REAL8 rho21v1, rho21v2, rho21v3, rho21v4, rho21v5, rho21v6, rho21v6l, rho21v7, rho21v7l,
        rho21v8, rho21v8l, rho21v10, rho21v10l;
    REAL8 f21v1;
    /* (3,3) */
    REAL8 delta33vh3, delta33vh6, delta33vh9, delta33v5, delta33v7;
    REAL8 rho33v2, rho33v3, rho33v4, rho33v5, rho33v6, rho33v6l, rho33v7, rho33v8, rho33v8l;
    REAL8 f33v3;
    /* (3,2) */
    REAL8 delta32vh3, delta32vh4, delta32vh6, delta32vh9;
    REAL8 rho32v1, rho32v2, rho32v3, rho32v4, rho32v5, rho32v6, rho32v6l, rho32v8, rho32v8l;
    /* (3,1) */
    REAL8 delta31vh3, delta31vh6, delta31vh7, delta31vh9, delta31v5;
    REAL8 rho31v2, rho31v3, rho31v4, rho31v5, rho31v6, rho31v6l, rho31v7, rho31v8, rho31v8l;
    REAL8 f31v3;
    /* (4,4) */
    REAL8 delta44vh3, delta44vh6, delta44v5;
    REAL8 rho44v2, rho44v3, rho44v4, rho44v5, rho44v6, rho44v6l;
    /* (4,3) */
    REAL8 delta43vh3, delta43vh4, delta43vh6;
    REAL8 rho43v1, rho43v2, rho43v4, rho43v5, rho43v6, rho43v6l;
    REAL8 f43v1;
    /* (4,2) */
    REAL8 delta42vh3, delta42vh6;
    REAL8 rho42v2, rho42v3, rho42v4, rho42v5, rho42v6, rho42v6l;
    /* (4,1) */
    REAL8 delta41vh3, delta41vh4, delta41vh6;
    REAL8 rho41v1, rho41v2, rho41v4, rho41v5, rho41v6, rho41v6l;
    REAL8 f41v1;
    /* (5,5) ... (5,1) */
    REAL8 delta55vh3, delta55v5;
    REAL8 rho55v2, rho55v3, rho55v4, rho55v5, rho55v6;
    REAL8 delta54vh3, delta54vh4;
    REAL8 rho54v2, rho54v3, rho54v4;
    REAL8 delta53vh3;
    REAL8 rho53v2, rho53v3, rho53v4, rho53v5;
    REAL8 delta52vh3, delta52vh4;
    REAL8 rho52v2, rho52v3, rho52v4;
    REAL8 delta51vh3;
    REAL8 rho51v2, rho51v3, rho51v4, rho51v5;
    /* (6,6) ... (6,1) */
    REAL8 delta66vh3;
    REAL8 rho66v2, rho66v3, rho66v4;
    REAL8 delta65vh3;
    REAL8 rho65v2, rho65v3;
    REAL8 delta64vh3;
    REAL8 rho64v2, rho64v3, rho64v4;
    REAL8 delta63vh3;
    REAL8 rho63v2, rho63v3;
    REAL8 delta62vh3;
    REAL8 rho62v2, rho62v3, rho62v4;
    REAL8 delta61vh3;
    REAL8 rho61v2, rho61v3;
    /* (7,7) ... (7,1) */
    REAL8 delta77vh3;
    REAL8 rho77v2, rho77v3;
    REAL8 rho76v2;
    REAL8 delta75vh3;
    REAL8 rho75v2, rho75v3;
    REAL8 rho74v2;
    REAL8 delta73vh3;
    REAL8 rho73v2, rho73v3;
    REAL8 rho72v2;
    REAL8 delta71vh3;
    REAL8 rho71v2, rho71v3;
    /* (8,8) ... (8,1) */
    REAL8 rho88v2, rho87v2, rho86v2, rho85v2, rho84v2, rho83v2, rho82v2, rho81v2;
};

/* Fill coeffs for component masses m1, m2 (any common unit; only their order matters), symmetric
 * mass ratio eta, spin parameter a and the aligned-spin combinations chiS, chiA. The whole record
 * is zeroed first; the phase and amplitude coefficients of odd-m modes are set only for unequal
 * masses. 0 on success; -1 (record untouched) when eta > 1/4. */
INT4 VARESimIMREOBCalcSpinFacWaveformCoefficients(FactorizedWaveformCoeffs *coeffs, REAL8 m1,
                                                  REAL8 m2, REAL8 eta, REAL8 a, REAL8 chiS,
                                                  REAL8 chiA);

ZIVERER_EXTERN_C_END

#endif
