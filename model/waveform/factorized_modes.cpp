// Factorized resummed inspiral modes of the EOB dynamics:
//
//     h_lm = h_lm^N  S  T_lm  e^{i delta_lm}  (rho_lm^l + f_lm)
//
// h_lm^N the Newtonian multipole; S the source, the effective energy (H^2 - 1)/(2 eta) + 1 for
// mass-type (l + m even) and the Newtonian-normalized angular momentum v p_phi for current-type
// multipoles; T_lm the resummed tail factor, the leading logarithms of the wave's scattering off
// the binary's own curvature, Gamma(l + 1 - 2 i khat) e^{pi khat} e^{2 i khat ln(4k/sqrt(e))} / l!
// with k = m omega and khat = H k; delta_lm the residual phase, a series in vh = (H v^3)^(1/3)
// and v; rho_lm the residual amplitude, a series in v with eulerlog_m(v) terms; f_lm the spin
// term of odd-m modes. The series coefficients were computed once per binary.
//
// The Newtonian factor uses the tangential velocity v_phi = r (1/(omega_c^2 r^3))^(1/3) v^3
// = omega / omega_c^(2/3), omega_c the frequency of the state with its radial momentum removed:
// on a Keplerian circular orbit (omega_c^2 r^3 = 1) it equals v, and near merger it carries the
// non-Keplerian relation between frequency and separation into the multipole.

#include "model/waveform/factorized_modes.h"
#include "core/messages.h"
#include "model/waveform/newtonian_multipoles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_gamma.h>
#include <gsl/gsl_sf_result.h>

namespace {

constexpr REAL8 PI = 3.141592653589793;
constexpr REAL8 EULER_GAMMA = 0.5772156649015329;
constexpr REAL8 SQRT_E = 1.6487212707001282;
// Beyond this |khat| the phase of the complex Gamma function exceeds what GSL can reduce to
// (-pi, pi] without losing every digit (it would then raise an error); physical orbits have
// khat < 1.
constexpr REAL8 KHAT_MAX = 1e10;

} // namespace

namespace zv {

// Each series is in nested form; an absent power is skipped with a factor v^2 (or vh^3 for the
// phase).
ResidualSeries residual_series(const FactorizedWaveformCoeffs &c, INT4 l, INT4 m,
                               const zv::FactorizedModeState &s)
{
    const REAL8 v = s.v, v2 = s.v2, v3 = s.v3, v5 = s.v5, v7 = s.v7, v8 = s.v8;
    const REAL8 vh = s.vh, vh3 = s.vh3, el = s.eulerlog[m];
    ResidualSeries r{0., 1., 0.};

    switch (l * 10 + m) {
    case 22:
        r.delta = vh3 * (c.delta22vh3 + vh3 * (c.delta22vh6 + c.delta22vh9 * vh * vh * vh))
                  + c.delta22v5 * v5 + c.delta22v8 * v8;
        r.rho = 1.
                + v2
                      * (c.rho22v2
                         + v
                               * (c.rho22v3
                                  + v
                                        * (c.rho22v4
                                           + v
                                                 * (c.rho22v5
                                                    + v
                                                          * (c.rho22v6 + c.rho22v6l * el
                                                             + v
                                                                   * (c.rho22v7
                                                                      + v
                                                                            * (c.rho22v8
                                                                               + c.rho22v8l * el
                                                                               + (c.rho22v10
                                                                                  + c.rho22v10l
                                                                                        * el)
                                                                                     * v2)))))));
        break;
    case 21:
        r.delta = vh3
                      * (c.delta21vh3
                         + vh3 * (c.delta21vh6 + c.delta21vh7 * vh + c.delta21vh9 * vh * vh * vh))
                  + c.delta21v5 * v5 + c.delta21v7 * v7;
        r.rho = 1.
                + v
                      * (c.rho21v1
                         + v
                               * (c.rho21v2
                                  + v
                                        * (c.rho21v3
                                           + v
                                                 * (c.rho21v4
                                                    + v
                                                          * (c.rho21v5
                                                             + v
                                                                   * (c.rho21v6 + c.rho21v6l * el
                                                                      + v
                                                                            * (c.rho21v7
                                                                               + c.rho21v7l * el
                                                                               + v
                                                                                     * (c.rho21v8
                                                                                        + c.rho21v8l
                                                                                              * el
                                                                                        + (c.rho21v10
                                                                                           + c.rho21v10l
                                                                                                 * el)
                                                                                              * v2))))))));
        r.f = c.f21v1 * v;
        break;
    case 33:
        r.delta = vh3 * (c.delta33vh3 + vh3 * (c.delta33vh6 + c.delta33vh9 * vh * vh * vh))
                  + c.delta33v5 * v5 + c.delta33v7 * v7;
        r.rho = 1.
                + v2
                      * (c.rho33v2
                         + v
                               * (c.rho33v3
                                  + v
                                        * (c.rho33v4
                                           + v
                                                 * (c.rho33v5
                                                    + v
                                                          * (c.rho33v6 + c.rho33v6l * el
                                                             + v
                                                                   * (c.rho33v7
                                                                      + v * (c.rho33v8
                                                                             + c.rho33v8l * el)))))));
        r.f = c.f33v3 * v3;
        break;
    case 32:
        r.delta = vh3
                  * (c.delta32vh3 + c.delta32vh4 * vh
                     + vh3 * (c.delta32vh6 + c.delta32vh9 * vh * vh * vh));
        r.rho = 1.
                + v
                      * (c.rho32v1
                         + v
                               * (c.rho32v2
                                  + v
                                        * (c.rho32v3
                                           + v
                                                 * (c.rho32v4
                                                    + v
                                                          * (c.rho32v5
                                                             + v
                                                                   * (c.rho32v6 + c.rho32v6l * el
                                                                      + v2 * (c.rho32v8
                                                                              + c.rho32v8l * el)))))));
        break;
    case 31:
        r.delta = vh3
                      * (c.delta31vh3
                         + vh3 * (c.delta31vh6 + c.delta31vh7 * vh + c.delta31vh9 * vh * vh * vh))
                  + c.delta31v5 * v5;
        r.rho = 1.
                + v2
                      * (c.rho31v2
                         + v
                               * (c.rho31v3
                                  + v
                                        * (c.rho31v4
                                           + v
                                                 * (c.rho31v5
                                                    + v
                                                          * (c.rho31v6 + c.rho31v6l * el
                                                             + v
                                                                   * (c.rho31v7
                                                                      + v * (c.rho31v8
                                                                             + c.rho31v8l * el)))))));
        r.f = c.f31v3 * v3;
        break;
    case 44:
        r.delta = vh3 * (c.delta44vh3 + vh3 * c.delta44vh6) + c.delta44v5 * v5;
        r.rho = 1.
                + v2
                      * (c.rho44v2
                         + v
                               * (c.rho44v3
                                  + v
                                        * (c.rho44v4
                                           + v * (c.rho44v5 + v * (c.rho44v6 + c.rho44v6l * el)))));
        break;
    case 43:
        r.delta = vh3 * (c.delta43vh3 + c.delta43vh4 * vh + vh3 * c.delta43vh6);
        r.rho = 1.
                + v
                      * (c.rho43v1
                         + v
                               * (c.rho43v2
                                  + v2
                                        * (c.rho43v4
                                           + v * (c.rho43v5 + v * (c.rho43v6 + c.rho43v6l * el)))));
        r.f = c.f43v1 * v;
        break;
    case 42:
        r.delta = vh3 * (c.delta42vh3 + vh3 * c.delta42vh6);
        r.rho = 1.
                + v2
                      * (c.rho42v2
                         + v
                               * (c.rho42v3
                                  + v
                                        * (c.rho42v4
                                           + v * (c.rho42v5 + v * (c.rho42v6 + c.rho42v6l * el)))));
        break;
    case 41:
        r.delta = vh3 * (c.delta41vh3 + c.delta41vh4 * vh + vh3 * c.delta41vh6);
        r.rho = 1.
                + v
                      * (c.rho41v1
                         + v
                               * (c.rho41v2
                                  + v2
                                        * (c.rho41v4
                                           + v * (c.rho41v5 + v * (c.rho41v6 + c.rho41v6l * el)))));
        r.f = c.f41v1 * v;
        break;
    case 55:
        r.delta = vh3 * c.delta55vh3 + c.delta55v5 * v5;
        r.rho = 1. + v2 * (c.rho55v2 + v * (c.rho55v3 + v * (c.rho55v4 + v * (c.rho55v5 + v * c.rho55v6))));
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

} // namespace zv

namespace {

using zv::residual_series;
using zv::ResidualSeries;

bool supported_mode(INT4 l, INT4 m) { return l >= 2 && l <= 8 && m >= 1 && m <= l; }

// The checks on the mode indices, first in the order of reporting: l < |m| and m = 0 fail
// silently, other modes outside the supported range with a message.
bool mode_indices_valid(INT4 l, INT4 m)
{
    const INT8 absM = m < 0 ? -static_cast<INT8>(m) : m;
    if (l < absM || m == 0)
        return false;
    if (!supported_mode(l, m)) {
        zv::report("VARE Error - : factorized mode (%d, %d) is not supported\n", l, m);
        return false;
    }
    return true;
}

// The checks on the state that precede any work, in the order of reporting.
bool state_valid(const DynamicsParams *params, REAL8 v, REAL8 H)
{
    if (!params || !params->binary || !params->binary->waveformCoeffs
        || !params->binary->newtonPrefixes) {
        zv::report("VARE Error - : factorized mode without its coefficient records\n");
        return false;
    }
    if (params->binary->eta > 0.25) {
        zv::report("VARE Error: Eta seems to be > 0.25 - this isn't allowed!\n");
        return false;
    }
    if (!(v > 0.) || !std::isfinite(v) || !(H > 0.) || !std::isfinite(H)) {
        zv::report("VARE Error - : factorized mode needs a positive finite velocity and "
                   "energy (v = %.17g, H = %.17g)\n",
                   v, H);
        return false;
    }
    return true;
}

} // namespace

namespace zv {

INT4 prepare_factorized_modes(FactorizedModeState *s, const REAL8 *values, REAL8 v, REAL8 H,
                              const DynamicsParams *params, REAL8 nonKeplerCoeff)
{
    if (!state_valid(params, v, H))
        return -1;
    if (params->spinsAligned) {
        if (VAREIsREAL8FailNaN(nonKeplerCoeff))
            return -1;
        if (!(nonKeplerCoeff > 0.) || !std::isfinite(nonKeplerCoeff)) {
            zv::report("VARE Error - : non-Keplerian coefficient %.17g is not positive and "
                       "finite\n",
                       nonKeplerCoeff);
            return -1;
        }
    }
    if (!std::isfinite(values[0]) || !std::isfinite(values[1]) || !std::isfinite(values[3])) {
        zv::report("VARE Error - : factorized mode of a state that is not finite\n");
        return -1;
    }

    s->binary = params->binary;
    s->eta = params->binary->eta;
    s->r = values[0];
    s->phi = values[1];
    s->pphi = values[3];
    s->v = v;
    s->v2 = v * v;
    s->v3 = s->v2 * v;
    s->v5 = s->v2 * s->v3;
    s->v7 = s->v5 * s->v2;
    s->v8 = s->v2 * s->v2 * s->v2 * s->v2;
    s->H = H;
    s->vh3 = H * s->v3;
    s->vh = MYcbrt(s->vh3);
    if (params->spinsAligned) {
        const REAL8 vPhi = s->r * MYcbrt(nonKeplerCoeff) * s->v3;
        s->x = vPhi * vPhi;
    } else {
        s->x = s->v2;
    }
    s->sourceEven = (H * H - 1.) / (2. * s->eta) + 1.;
    s->sourceOdd = v * s->pphi;
    s->haveM = 0;
    s->havePower = 0;
    return 0;
}

INT4 factorized_mode(COMPLEX16 *hlm, FactorizedModeState *s, INT4 l, INT4 m)
{
    if (!mode_indices_valid(l, m))
        return -1;
    const INT4 epsilon = (l + m) & 1;

    if (!(s->haveM & (1u << m))) {
        const REAL8 k = m * s->v3;
        s->eulerlog[m] = EULER_GAMMA + std::log(2. * m * s->v);
        s->tailLog[m] = std::log(4. * k / SQRT_E);
        const REAL8 mphi = (-m) * s->phi;
        s->cosMPhi[m] = std::cos(mphi);
        s->sinMPhi[m] = std::sin(mphi);
        s->haveM |= 1u << m;
    }
    const INT4 power = l + epsilon;
    if (!(s->havePower & (1u << power))) {
        s->xPower[power] = std::pow(s->x, power / 2.0);
        s->havePower |= 1u << power;
    }

    // Newtonian multipole h^N = N_lm x^((l+eps)/2) Y_{l-eps,-m}(pi/2, phi)
    const REAL8 legendre = VAREAssociatedLegendreXIsZero(static_cast<UINT4>(l - epsilon),
                                                         static_cast<UINT4>(m));
    const COMPLEX16 harmonic =
        harmonic_in_orbital_plane(legendre, s->cosMPhi[m], s->sinMPhi[m], -m);
    const COMPLEX16 hNewton =
        newtonian_multipole(s->binary->newtonPrefixes->values[l][m], s->xPower[power], harmonic);

    const REAL8 source = epsilon == 0 ? s->sourceEven : s->sourceOdd;

    // Tail factor.
    const REAL8 k = m * s->v3;
    const REAL8 khat = s->H * k;
    if (!(std::fabs(khat) <= KHAT_MAX)) {
        zv::report("VARE Error -: Error in GSL function\n");
        return -1;
    }
    gsl_sf_result lnr, arg;
    if (gsl_sf_lngamma_complex_e(l + 1.0, -2. * khat, &lnr, &arg) != GSL_SUCCESS) {
        zv::report("VARE Error -: Error in GSL function\n");
        return -1;
    }
    gsl_sf_result lFactorial;
    if (gsl_sf_fact_e(static_cast<unsigned>(l), &lFactorial) != GSL_SUCCESS) {
        zv::report("VARE Error - : Error in GSL function\n");
        return -1;
    }
    const COMPLEX16 tailExp =
        cexp(COMPLEX16(lnr.val + PI * khat, arg.val + 2. * khat * s->tailLog[m]));
    const COMPLEX16 tail(tailExp.real() / lFactorial.val, tailExp.imag() / lFactorial.val);

    const ResidualSeries series = residual_series(*s->binary->waveformCoeffs, l, m, *s);

    REAL8 amplitude = 1.;
    for (INT4 i = 0; i < l; ++i)
        amplitude *= series.rho;
    // For equal masses the odd-m Newtonian prefix already holds the dM that the spin term
    // divided out, and the rho part has no such factor: only the spin term remains.
    if (s->eta == 0.25 && m % 2 != 0)
        amplitude = series.f;
    else
        amplitude = amplitude + series.f;

    COMPLEX16 h = tail * cexp(COMPLEX16(0., series.delta));
    h = h * source * amplitude;
    *hlm = h * hNewton;
    return 0;
}

INT4 spin_factorized_mode(COMPLEX16 *hlm, const REAL8 *values, REAL8 v, REAL8 H, INT4 l, INT4 m,
                          const DynamicsParams *params, REAL8 nonKeplerCoeff)
{
    if (!mode_indices_valid(l, m))
        return -1;
    zv::FactorizedModeState state;
    if (prepare_factorized_modes(&state, values, v, H, params, nonKeplerCoeff) != 0)
        return -1;
    return factorized_mode(hlm, &state, l, m);
}

} // namespace zv

extern "C" INT4 VARESimIMRSpinEOBGetSpinFactorizedWaveform(COMPLEX16 *hlm, REAL8Vector *values,
                                                           REAL8 v, REAL8 H, INT4 l, INT4 m,
                                                           DynamicsParams *params)
{
    if (!hlm || !values || !values->data || values->length < 4) {
        zv::report("VARE Error - : factorized mode needs a result slot and a state of 4\n");
        return -1;
    }
    if (!mode_indices_valid(l, m))
        return -1;
    // Every check before the costly non-Keplerian coefficient, which is computed only when used.
    if (!state_valid(params, v, H))
        return -1;
    const REAL8 nonKeplerCoeff =
        params->spinsAligned ? VARESimIMRSpinAlignedEOBNonKeplerCoeff(values->data, params) : 0.;
    zv::FactorizedModeState state;
    if (zv::prepare_factorized_modes(&state, values->data, v, H, params, nonKeplerCoeff) != 0)
        return -1;
    return zv::factorized_mode(hlm, &state, l, m);
}
