// Newtonian (leading post-Newtonian order) multipoles of a binary on a circular orbit:
//
//     h_lm^N = N_lm x^((l+eps)/2) Y_{l-eps,-m}(pi/2, phi),
//
// eps = parity of l + m (0 for mass-type, 1 for current-type multipoles), x the squared orbital
// velocity variable, phi the orbital phase. The constant N_lm holds eta, the mass factor
// c_{l+eps} = x2^(l+eps-1) + (-1)^m x1^(l+eps-1) and the normalization of the multipole; it is
// computed once per binary into a table.

#include "model/waveform/newtonian_multipoles.h"
#include "core/messages.h"

#include <cmath>
#include <cstdio>

#include <gsl/gsl_sf_gamma.h>

namespace {

constexpr int L_MAX = 8;

// P_l^m(0) with the Condon-Shortley sign, [l][m]: (-1)^((l+m)/2) (l+m-1)!!/(l-m)!! for even
// l + m and 0 for odd l + m. Column m = 0 completes the table; the modes only ask for m >= 1.
constexpr REAL8 LEGENDRE_AT_ZERO[L_MAX + 1][L_MAX + 1] = {
    {1., 0., 0., 0., 0., 0., 0., 0., 0.},
    {0., -1., 0., 0., 0., 0., 0., 0., 0.},
    {-0.5, 0., 3., 0., 0., 0., 0., 0., 0.},
    {0., 1.5, 0., -15., 0., 0., 0., 0., 0.},
    {0.375, 0., -7.5, 0., 105., 0., 0., 0., 0.},
    {0., -1.875, 0., 52.5, 0., -945., 0., 0., 0.},
    {-0.3125, 0., 13.125, 0., -472.5, 0., 10395., 0., 0.},
    {0., 2.1875, 0., -118.125, 0., 5197.5, 0., -135135., 0.},
    {0.2734375, 0., -19.6875, 0., 1299.375, 0., -67567.5, 0., 2027025.},
};

// P_l^m(0) sqrt((2l + 1) (l - m)! / (4 pi (l + m)!)), the factor of the spherical harmonic
// Y_lm(pi/2, phi) = that e^{i m phi}, for 1 <= l <= L_MAX and 0 <= m <= l.
REAL8 normalized_legendre_at_zero(UINT4 l, UINT4 m)
{
    const REAL8 legendre = LEGENDRE_AT_ZERO[l][m];
    return legendre *
           std::sqrt((2 * l + 1) * gsl_sf_fact(l - m) / (12.566370614359172 * gsl_sf_fact(l + m)));
}

// The modes ask for these 35 times per evaluation of the flux: computed once, in the same way.
struct NormalizedLegendreTable {
    REAL8 value[L_MAX + 1][L_MAX + 1] = {};
    NormalizedLegendreTable()
    {
        for (UINT4 l = 1; l <= static_cast<UINT4>(L_MAX); ++l)
            for (UINT4 m = 0; m <= l; ++m)
                value[l][m] = normalized_legendre_at_zero(l, m);
    }
};
const NormalizedLegendreTable NORMALIZED_LEGENDRE;

} // namespace

namespace zv {

COMPLEX16 harmonic_in_orbital_plane(REAL8 legendre, REAL8 cosMPhi, REAL8 sinMPhi, INT4 m)
{
    COMPLEX16 value(legendre * cosMPhi, legendre * sinMPhi);
    // Y_{l,-m} = (-1)^m conj(Y_{lm})
    if (m < 0 && m % 2 != 0)
        value = -value;
    return value;
}

COMPLEX16 newtonian_multipole(COMPLEX16 prefix, REAL8 xPower, COMPLEX16 harmonic)
{
    const COMPLEX16 h = prefix * xPower;
    return h * harmonic;
}

} // namespace zv

extern "C" {

REAL8 VAREAssociatedLegendreXIsZero(UINT4 l, UINT4 m)
{
    if (l == 0 || l > static_cast<UINT4>(L_MAX)) {
        zv::report("Unsupported (l, m): %d, %d\n", static_cast<int>(l), static_cast<int>(m));
        return 0.;
    }
    // P_l^m vanishes identically for m > l.
    if (m > l)
        return 0.;
    return NORMALIZED_LEGENDRE.value[l][m];
}

INT4 VAREScalarSphHarmThetaPiBy2(COMPLEX16 *y, UINT4 l, INT4 m, REAL8 phi)
{
    if (!y) {
        zv::report("VARE Error - : no place for the harmonic\n");
        return -1;
    }
    const UINT4 absM = m < 0 ? static_cast<UINT4>(-static_cast<INT8>(m)) : static_cast<UINT4>(m);
    const REAL8 legendre = VAREAssociatedLegendreXIsZero(l, absM);
    const REAL8 mphi = m * phi;
    *y = zv::harmonic_in_orbital_plane(legendre, std::cos(mphi), std::sin(mphi), m);
    return 0;
}

INT4 CalculateThisMultipolePrefix(COMPLEX16 *prefix, INT4 l, INT4 m, REAL8 m1, REAL8 m2)
{
    const REAL8 totalMass = m1 + m2;
    const REAL8 x1 = m1 / totalMass;
    const REAL8 x2 = m2 / totalMass;
    // Nearly equal masses can round eta a unit in the last place above 1/4; the bound is meant.
    const REAL8 etaRounded = m1 * m2 / (totalMass * totalMass);
    const REAL8 eta = etaRounded > 0.25 ? 0.25 : etaRounded;
    // parity of the multipole: truncating remainder, -1 for a negative odd l + m
    const INT4 epsilon = static_cast<INT4>((static_cast<INT8>(l) + m) % 2);
    const REAL8 sign = (m % 2 == 0) ? 1. : -1.;

    if (!prefix) {
        zv::report("VARE Error - : no place for the Newtonian multipole prefix\n");
        return -1;
    }
    if (l < 2 || l > L_MAX) {
        zv::report("VARE Error - : no Newtonian multipole prefix for l = %d\n", l);
        return -1;
    }
    if (epsilon != 0 && epsilon != 1) {
        zv::report("Epsilon must be 0 or 1.\n");
        return -1;
    }
    if (m > l || m < -l) {
        zv::report("VARE Error - : no Newtonian multipole prefix for m = %d, l = %d\n", m, l);
        return -1;
    }

    // Mass factor c_{l+eps}. For equal masses and odd m it vanishes; the factorized modes then
    // keep only their spin term, whose 1/dM has been absorbed, so c takes the finite value that
    // the cancellation leaves. "Equal" is judged as the mode coefficients judge it, by
    // 1 - 4 eta = 0: masses a few parts in 1e9 apart give eta = 1/4 and the coefficients' dM -> 0
    // limits, which need this prefix, not the vanishing one of the mass difference.
    REAL8 c;
    if (1. - 4. * eta != 0. || sign == 1.) {
        c = std::pow(x2, l + epsilon - 1) + sign * std::pow(x1, l + epsilon - 1);
    } else {
        switch (l) {
        case 2:
        case 3:
            c = -1.;
            break;
        case 4:
            c = -0.5;
            break;
        default:
            c = 0.;
            break;
        }
    }

    const COMPLEX16 z = MYcpow(COMPLEX16(0., m), static_cast<UINT4>(l));
    const REAL8 doubleFact = gsl_sf_doublefact(static_cast<unsigned>(2 * l + 1));
    COMPLEX16 n;
    if (epsilon == 0) {
        n = z * (25.132741228718345 / doubleFact); // 8 pi
        n = n * std::sqrt(static_cast<REAL8>((l + 1) * (l + 2)) / static_cast<REAL8>(l * (l - 1)));
    } else {
        n = COMPLEX16(0., 50.26548245743669 / doubleFact); // 16 pi
        n = n * (-z);
        n = n
            * std::sqrt(static_cast<REAL8>((2 * l + 1) * (l + 2) * (l * l - m * m))
                        / static_cast<REAL8>((2 * l - 1) * (l + 1) * l * (l - 1)));
    }

    *prefix = n * eta * c;
    return 0;
}

INT4 VARESimIMREOBComputeNewtonMultipolePrefixes(NewtonPrefixTable *prefixes, REAL8 m1, REAL8 m2)
{
    if (!prefixes) {
        zv::report("VARE Error - : no Newtonian prefix table to fill\n");
        return -1;
    }
    for (int l = 0; l <= L_MAX; ++l)
        for (int m = 0; m <= L_MAX; ++m)
            prefixes->values[l][m] = COMPLEX16(0., 0.);
    for (INT4 l = 2; l <= L_MAX; ++l)
        for (INT4 m = 1; m <= l; ++m)
            CalculateThisMultipolePrefix(&prefixes->values[l][m], l, m, m1, m2);
    return 0;
}

INT4 VARESimIMRSpinEOBCalculateNewtonianMultipole(COMPLEX16 *multipole, REAL8 x, REAL8 r,
                                                  REAL8 phi, INT4 l, INT4 m,
                                                  const BinaryParams *binary)
{
    (void)r; // the leading-order multipole of a circular orbit depends on x and phi only
    if (!multipole || l < 1 || l > L_MAX || m < 1 || m > l || !binary || !binary->newtonPrefixes) {
        zv::report("VARE Error - : no Newtonian multipole for (l, m) = (%d, %d)\n", l, m);
        return -1;
    }
    const INT4 epsilon = (l + m) & 1;
    COMPLEX16 y;
    VAREScalarSphHarmThetaPiBy2(&y, static_cast<UINT4>(l - epsilon), -m, phi);
    *multipole = zv::newtonian_multipole(binary->newtonPrefixes->values[l][m],
                                         std::pow(x, (l + epsilon) / 2.0), y);
    return 0;
}

} // extern "C"
