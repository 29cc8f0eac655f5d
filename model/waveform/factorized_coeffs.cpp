// Coefficients of the factorized resummed modes: the residual amplitudes rho_lm, the residual
// phases delta_lm and the odd-m spin terms f_lm, for every mode 2 <= l <= 8, 1 <= m <= l.
//
// They depend only on the binary: the symmetric mass ratio eta, the signed relative mass
// difference dM = (m1 - m2)/M = +-sqrt(1 - 4 eta), the spin parameter a and the aligned-spin
// combinations chiS, chiA. The odd-m multipoles carry a factor dM in their Newtonian part, so
// for equal masses their phase and amplitude series are never used and stay 0; only their spin
// terms survive, which there take their dM -> 0 limits (the Newtonian prefix of those modes is
// built to match).
//
// Arithmetic conventions: a fraction in a coefficient is the quotient of the two double
// literals, evaluated left to right as written; a power is formed as a quantity of its own
// (a^2 = a a, a^3 = a^2 a, a^4 = a^2 a^2, a^5 = a^2 a^3, a^6 = a^3 a^3, a^7 = a^3 a^4, the same
// for eta) and then multiplied by its coefficient. Constants that are not small fractions
// (they contain pi, pi^2, logarithms and Euler's constant) are written as decimals carrying every
// digit of their double.

#include "model/waveform/factorized_coeffs.h"
#include "core/constants.h"
#include "core/messages.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using zv::PI;

// The phase and amplitude coefficients of the modes with even m, present for every mass ratio.
void fill_even_m(FactorizedWaveformCoeffs *c, REAL8 eta, REAL8 dM, REAL8 a, REAL8 chiS,
                 REAL8 chiA)
{
    const REAL8 eta2 = eta * eta;
    const REAL8 eta3 = eta2 * eta;
    const REAL8 eta4 = eta2 * eta2;
    const REAL8 a2 = a * a;
    const REAL8 a3 = a2 * a;
    const REAL8 a4 = a2 * a2;
    const REAL8 pi2 = PI * PI;
    // (3 eta - 1) and its powers: the denominators of the l = 3, 4 even-m amplitudes
    const REAL8 t = 3. * eta - 1.;
    const REAL8 t2 = t * t;
    const REAL8 t3 = t2 * t;

    // (2,2)
    c->delta22vh3 = 7. / 3.;
    c->delta22vh6 = 12.805730054632681 - 4. * a / 3.; // 428 pi / 105
    c->delta22v8 = 20. * a / 63.;
    c->delta22vh9 = 26.44298575378653;
    c->delta22v5 = -24. * eta;
    c->rho22v2 = -43. / 42. + 55. * eta / 84.;
    c->rho22v3 = -2. * (chiS * (1. - eta) + chiA * dM) / 3.;
    c->rho22v4 = -1.94208238851096 + a2 / 2. - 33025. * eta / 21168. + 19583. * eta2 / 42336.;
    c->rho22v5 = -34. * a / 21.;
    c->rho22v6 = 12.736034731834051 + 89. * a2 / 252. - 48993925. * eta / 9779616.
                 - 6292061. * eta2 / 3259872. + 10620745. * eta3 / 39118464.
                 + 41. * pi2 * eta / 192.;
    c->rho22v6l = -428. / 105.;
    c->rho22v7 = a3 / 3. + 18733. * a / 15876.;
    c->rho22v8 = -2.4172313935587004 - 5.6 * eta - 117.6 * eta2 + 18353. * a2 / 21168. - a4 / 8.;
    c->rho22v8l = 4.173242630385488;
    c->rho22v10 = -30.14143102836864;
    c->rho22v10l = 7.916297736025627;

    // (3,2)
    c->delta32vh3 = (10. + 33. * eta) / (15. * (1. - 3. * eta));
    c->delta32vh4 = 4. * a;
    c->delta32vh6 = 7.779181808889012 - 136. * a / 45.; // 52 pi / 21
    c->delta32vh9 = 10.086595130228012;
    c->rho32v1 = 4. * chiS * eta / (3. * (1. - 3. * eta));
    c->rho32v2 = (328. - 1115. * eta + 320. * eta2) / (270. * t) - 4. * a2 * eta2 / (9. * t2);
    c->rho32v3 = 2.
                 * (45. * a * t3
                    - a * eta * (328. - 2099. * eta + 5. * (733. + 20. * a2) * eta2 - 960. * eta3))
                 / (405. * t3);
    c->rho32v4 = a2 / 3.
                 + (-1444528. + 8050045. * eta - 4725605. * eta2 - 20338960. * eta3
                    + 3085640. * eta4)
                       / (1603800. * t2);
    c->rho32v5 = -2788. * a / 1215.;
    c->rho32v6 = 6.220997955214429 + 488. * a2 / 405.;
    c->rho32v6l = -104. / 63.;
    c->rho32v8 = -3.4527288879001268;
    c->rho32v8l = 2.005408583186361;

    // (4,4)
    c->delta44vh3 = (112. + 219. * eta) / (120. * (1. - 3. * eta));
    c->delta44vh6 = 22.789920040586736 - 464. * a / 75.;
    // delta44v5 is never set
    c->rho44v2 = (1614. - 5870. * eta + 2625. * eta2) / (1320. * t);
    c->rho44v3 = (chiS * (10. - 41. * eta + 42. * eta2) + chiA * dM * (10. - 39. * eta)) / (15. * t);
    c->rho44v4 = a2 / 2.
                 + (-511573572. + 2338945704. * eta - 313857376. * eta2 - 6733146000. * eta3
                    + 1252563795. * eta4)
                       / (317116800. * t2);
    c->rho44v5 = -69. * a / 55.;
    c->rho44v6 = 15.108111214795123 + 217. * a2 / 3960.;
    c->rho44v6l = -3.627128427128427;

    // (4,2)
    c->delta42vh3 = 7. * (1. + 6. * eta) / (15. * (1. - 3. * eta));
    c->delta42vh6 = 5.697480010146684 + 212. * a / 75.;
    c->rho42v2 = (1146. - 3530. * eta + 285. * eta2) / (1320. * t);
    c->rho42v3 = (chiS * (10. - 59. * eta + 78. * eta2) + chiA * dM * (10. - 21. * eta)) / (15. * t);
    c->rho42v4 = a2 / 2.
                 + (-114859044. + 295834536. * eta + 1204388696. * eta2 - 3047981160. * eta3
                    - 379526805. * eta4)
                       / (317116800. * t2);
    c->rho42v5 = -7. * a / 110.;
    c->rho42v6 = 3.859807186119047 + 2323. * a2 / 3960.;
    c->rho42v6l = -0.9067821067821068;

    // l = 5: denominators 1 - 5 eta + 5 eta^2
    const REAL8 d5 = 1. - 5. * eta + 5. * eta2;
    c->delta54vh3 = 8. / 15.;
    c->delta54vh4 = 12. * a / 5.;
    c->rho54v2 = (-17448. + 96019. * eta - 127610. * eta2 + 33320. * eta3) / (13650. * d5);
    c->rho54v3 = -2. * a / 15.;
    c->rho54v4 = -1.0442142414362194 + 2. * a2 / 5.;

    c->delta52vh3 = 4. / 15.;
    c->delta52vh4 = 6. * a / 5.;
    c->rho52v2 = (-15828. + 84679. * eta - 104930. * eta2 + 21980. * eta3) / (13650. * d5);
    c->rho52v3 = -2. * a / 15.;
    c->rho52v4 = -0.4629337197600934 + 2. * a2 / 5.;

    // l = 6
    c->delta66vh3 = 43. / 70.;
    c->rho66v2 = (-106. + 602. * eta - 861. * eta2 + 273. * eta3) / (84. * d5);
    c->rho66v3 = -2. * a / 3.;
    c->rho66v4 = -1.5543111183867486 + a2 / 2.;

    c->delta64vh3 = 43. / 105.;
    c->rho64v2 = (-86. + 462. * eta - 581. * eta2 + 133. * eta3) / (84. * d5);
    c->rho64v3 = -2. * a / 3.;
    c->rho64v4 = -0.7228451986855349 + a2 / 2.;

    c->delta62vh3 = 43. / 210.;
    c->rho62v2 = (-74. + 378. * eta - 413. * eta2 + 49. * eta3) / (84. * d5);
    c->rho62v3 = -2. * a / 3.;
    c->rho62v4 = -0.24797525070634313 + a2 / 2.;

    // l = 7 and l = 8: denominators -1 + 7 eta - 14 eta^2 + 7 eta^3
    const REAL8 d7 = -1. + 7. * eta - 14. * eta2 + 7. * eta3;
    c->rho76v2 = (2144. - 16185. * eta + 37828. * eta2 - 29351. * eta3 + 6104. * eta4) / (1666. * d7);
    c->rho74v2 = (17756. - 131805. * eta + 298872. * eta2 - 217959. * eta3 + 41076. * eta4)
                 / (14994. * d7);
    c->rho72v2 = (16832. - 123489. * eta + 273924. * eta2 - 190239. * eta3 + 32760. * eta4)
                 / (14994. * d7);

    c->rho88v2 = (3482. - 26778. * eta + 64659. * eta2 - 53445. * eta3 + 12243. * eta4)
                 / (2736. * d7);
    c->rho86v2 = (1002. - 7498. * eta + 17269. * eta2 - 13055. * eta3 + 2653. * eta4) / (912. * d7);
    c->rho84v2 = (2666. - 19434. * eta + 42627. * eta2 - 28965. * eta3 + 4899. * eta4)
                 / (2736. * d7);
    c->rho82v2 = (2462. - 17598. * eta + 37119. * eta2 - 22845. * eta3 + 3063. * eta4)
                 / (2736. * d7);
}

// The phase and amplitude coefficients of the modes with odd m; only for unequal masses.
void fill_odd_m(FactorizedWaveformCoeffs *c, REAL8 eta, REAL8 a)
{
    const REAL8 eta2 = eta * eta;
    const REAL8 eta3 = eta2 * eta;
    const REAL8 eta4 = eta2 * eta2;
    const REAL8 a2 = a * a;
    const REAL8 a3 = a2 * a;
    const REAL8 a4 = a2 * a2;
    const REAL8 a5 = a2 * a3;
    const REAL8 a6 = a3 * a3;
    const REAL8 a7 = a3 * a4;

    // (2,1)
    c->delta21vh3 = 2. / 3.;
    c->delta21vh6 = 3.2014325136581703 - 17. * a / 35.; // 107 pi / 105
    c->delta21vh7 = 3. * a2 / 140.;
    c->delta21vh9 = 3.3470398858899832;
    c->delta21v5 = -493. * eta / 42.;
    // delta21v7 is never set
    c->rho21v1 = 0.;
    c->rho21v2 = -59. / 56. + 23. * eta / 84. - 9. * a2 / 32.;
    c->rho21v3 = 1.7514880952380953 * a - 27. * a3 / 128.;
    c->rho21v4 = -0.8327841553287982 - 865. * a2 / 1792. - 405. * a4 / 2048. - 10993. * eta / 14112.
                 + 617. * eta2 / 4704.;
    c->rho21v5 = -98635. * a / 75264. + 2031. * a3 / 7168. - 1701. * a5 / 8192.;
    c->rho21v6 = 2.9192806270460925 + 9032393. * a2 / 1806336. + 3897. * a4 / 16384.
                 - 15309. * a6 / 65536.;
    c->rho21v6l = -107. / 105.;
    c->rho21v7 = -3859374457. * a / 1159065600. - 55169. * a3 / 16384. + 18603. * a5 / 65536.
                 - 72171. * a7 / 262144.;
    c->rho21v7l = 107. * a / 140.;
    c->rho21v8 = -1.28235780892213;
    c->rho21v8l = 1.073639455782313;
    c->rho21v10 = -3.8466571723355227;
    c->rho21v10l = 0.8486467106683944;

    // (3,3)
    c->delta33vh3 = 13. / 10.;
    c->delta33vh6 = 17.503159070000276 - 81. * a / 20.; // 39 pi / 7
    c->delta33vh9 = 34.0332585645195;
    c->delta33v5 = -80897. * eta / 2430.;
    // delta33v7 is never set
    c->rho33v2 = -7. / 6. + 2. * eta / 3.;
    c->rho33v3 = 0.;
    c->rho33v4 = -1.6967171717171716 + a2 / 2. - 1861. * eta / 990. + 149. * eta2 / 330.;
    c->rho33v5 = -4. * a / 3.;
    c->rho33v6 = 14.10891386831863 + 5. * a2 / 36.;
    c->rho33v6l = -26. / 7.;
    c->rho33v7 = a3 / 3. + 5297. * a / 2970.;
    c->rho33v8 = -6.723375314944128;
    c->rho33v8l = 13. / 3.;

    // (3,1)
    c->delta31vh3 = 13. / 30.;
    c->delta31vh6 = 1.944795452222253 + 61. * a / 20.; // 13 pi / 21
    c->delta31vh7 = -24. * a2 / 5.;
    c->delta31vh9 = 1.2604910579451682;
    c->delta31v5 = -17. * eta / 10.;
    c->rho31v2 = -13. / 18. - 2. * eta / 9.;
    c->rho31v3 = 0.;
    c->rho31v4 = 0.014169472502805836 - 5. * a2 / 6. - 1685. * eta / 1782. - 829. * eta2 / 1782.;
    c->rho31v5 = 4. * a / 9.;
    c->rho31v6 = 1.9098284139598072 - 49. * a2 / 108.;
    c->rho31v6l = -26. / 63.;
    c->rho31v7 = a3 / 9. - 2579. * a / 5346.;
    c->rho31v8 = 0.5368150316615179;
    c->rho31v8l = 169. / 567.;

    // (4,3)
    c->delta43vh3 = (486. + 4961. * eta) / (810. * (1. - 2. * eta));
    c->delta43vh4 = 11. * a / 4.;
    c->delta43vh6 = 12.819330022830039;
    c->rho43v1 = 0.;
    c->rho43v2 = (222. - 547. * eta + 160. * eta2) / (176. * (2. * eta - 1.));
    c->rho43v4 = -0.9783218202252293 + 3. * a2 / 8.;
    c->rho43v5 = -12113. * a / 6160.;
    c->rho43v6 = 8.519456157072423;
    c->rho43v6l = -2.0402597402597404;

    // (4,1)
    c->delta41vh3 = (2. + 507. * eta) / (10. * (1. - 2. * eta));
    c->delta41vh4 = 11. * a / 12.;
    c->delta41vh6 = 1.424370002536671;
    c->rho41v1 = 0.;
    c->rho41v2 = (602. - 1385. * eta + 288. * eta2) / (528. * (2. * eta - 1.));
    c->rho41v4 = -0.36778992787515513 + 3. * a2 / 8.;
    c->rho41v5 = -20033. * a / 55440. - 5. * a3 / 6.;
    c->rho41v6 = 0.6981550175535535;
    c->rho41v6l = -0.2266955266955267;

    // l = 5
    c->delta55vh3 = (96875. + 857528. * eta) / (131250. * (1. - 2. * eta));
    // delta55v5 and rho55v6 are never set
    c->rho55v2 = (487. - 1298. * eta + 512. * eta2) / (390. * (2. * eta - 1.));
    c->rho55v3 = -2. * a / 3.;
    c->rho55v4 = -1.5749727622804546 + a2 / 2.;
    c->rho55v5 = -241. * a / 195.;

    c->delta53vh3 = 31. / 70.;
    c->rho53v2 = (375. - 850. * eta + 176. * eta2) / (390. * (2. * eta - 1.));
    c->rho53v3 = -2. * a / 3.;
    c->rho53v4 = -0.5788010707241477 + a2 / 2.;
    c->rho53v5 = -103. * a / 325.;

    c->delta51vh3 = 31. / 210.;
    c->rho51v2 = (319. - 626. * eta + 8. * eta2) / (390. * (2. * eta - 1.));
    c->rho51v3 = -2. * a / 3.;
    c->rho51v4 = -0.1047896120973044 + a2 / 2.;
    c->rho51v5 = 139. * a / 975.;

    // l = 6 and l = 7: denominators 1 - 4 eta + 3 eta^2
    const REAL8 d6 = 1. - 4. * eta + 3. * eta2;
    c->delta65vh3 = 10. / 21.;
    c->rho65v2 = (-185. + 838. * eta - 910. * eta2 + 220. * eta3) / (144. * d6);
    c->rho65v3 = -2. * a / 9.;

    c->delta63vh3 = 2. / 7.;
    c->rho63v2 = (-169. + 742. * eta - 750. * eta2 + 156. * eta3) / (144. * d6);
    c->rho63v3 = -2. * a / 9.;

    c->delta61vh3 = 2. / 21.;
    c->rho61v2 = (-161. + 694. * eta - 670. * eta2 + 124. * eta3) / (144. * d6);
    c->rho61v3 = -2. * a / 9.;

    c->delta77vh3 = 19. / 36.;
    c->rho77v2 = (-906. + 4246. * eta - 4963. * eta2 + 1380. * eta3) / (714. * d6);
    c->rho77v3 = -2. * a / 3.;

    c->delta75vh3 = 95. / 252.;
    c->rho75v2 = (-762. + 3382. * eta - 3523. * eta2 + 804. * eta3) / (714. * d6);
    c->rho75v3 = -2. * a / 3.;

    c->delta73vh3 = 19. / 84.;
    c->rho73v2 = (-666. + 2806. * eta - 2563. * eta2 + 420. * eta3) / (714. * d6);
    c->rho73v3 = -2. * a / 3.;

    c->delta71vh3 = 19. / 252.;
    c->rho71v2 = (-618. + 2518. * eta - 2083. * eta2 + 228. * eta3) / (714. * d6);
    c->rho71v3 = -2. * a / 3.;

    // l = 8: denominators -1 + 6 eta - 10 eta^2 + 4 eta^3
    const REAL8 d8 = -1. + 6. * eta - 10. * eta2 + 4. * eta3;
    c->rho87v2 = (23478. - 154099. * eta + 309498. * eta2 - 207550. * eta3 + 38920. * eta4)
                 / (18240. * d8);
    c->rho85v2 = (4350. - 28055. * eta + 54642. * eta2 - 34598. * eta3 + 6056. * eta4)
                 / (3648. * d8);
    c->rho83v2 = (20598. - 131059. * eta + 249018. * eta2 - 149950. * eta3 + 24520. * eta4)
                 / (18240. * d8);
    c->rho81v2 = (20022. - 126451. * eta + 236922. * eta2 - 138430. * eta3 + 21640. * eta4)
                 / (18240. * d8);
}

// The spin terms f_lm of the odd-m modes. For unequal masses they carry 1/dM, which the dM of
// the Newtonian factor cancels; for equal masses they are the limits of dM f_lm / dM with that
// cancellation already made, and only chiA survives.
void fill_spin_terms(FactorizedWaveformCoeffs *c, bool unequal, REAL8 eta, REAL8 dM, REAL8 chiS,
                     REAL8 chiA)
{
    if (unequal) {
        c->f21v1 = -3. * (chiS + chiA / dM) / 2.;
        c->f33v3 = (chiS * dM * (5. * eta - 4.) + chiA * (19. * eta - 4.)) / (2. * dM);
        c->f31v3 = (chiA * (11. * eta - 4.) + chiS * dM * (13. * eta - 4.)) / (2. * dM);
        c->f43v1 = 5. * eta * (chiA - chiS * dM) / (2. * dM * (2. * eta - 1.));
        c->f41v1 = 5. * eta * (chiA - chiS * dM) / (2. * dM * (2. * eta - 1.));
    } else {
        c->f21v1 = -3. * chiA / 2.;
        c->f33v3 = 3. * chiA / 8.;
        c->f31v3 = -5. * chiA / 8.;
        c->f43v1 = -5. * chiA / 4.;
        c->f41v1 = -5. * chiA / 4.;
    }
}

} // namespace

extern "C" INT4 VARESimIMREOBCalcSpinFacWaveformCoefficients(FactorizedWaveformCoeffs *coeffs,
                                                             REAL8 m1, REAL8 m2, REAL8 eta,
                                                             REAL8 a, REAL8 chiS, REAL8 chiA)
{
    if (!coeffs) {
        zv::report("VARE Error - : no waveform coefficient record to fill\n");
        return -1;
    }
    const REAL8 oneMinus4Eta = 1. - 4. * eta;
    if (oneMinus4Eta < 0.) {
        zv::report("VARE Error: Eta seems to be > 0.25 - this isn't allowed!\n");
        return -1;
    }
    REAL8 dM = std::sqrt(oneMinus4Eta);
    if (m2 > m1)
        dM = -dM;

    std::memset(coeffs, 0, sizeof *coeffs);

    const bool unequal = oneMinus4Eta != 0.;
    fill_even_m(coeffs, eta, dM, a, chiS, chiA);
    if (unequal)
        fill_odd_m(coeffs, eta, a);
    fill_spin_terms(coeffs, unequal, eta, dM, chiS, chiA);
    return 0;
}
