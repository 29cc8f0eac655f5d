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
#include "core/constants.h"
#include "core/messages.h"
#include "model/waveform/log_gamma_lanczos.h"
#include "model/waveform/newtonian_multipoles.h"
#include "model/waveform/residual_series.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using zv::PI;
constexpr REAL8 EULER_GAMMA = 0.5772156649015329;
constexpr REAL8 SQRT_E = 1.6487212707001282;
// Beyond this |khat| the phase of the complex Gamma function exceeds what GSL can reduce to
// (-pi, pi] without losing every digit (it would then raise an error); physical orbits have
// khat < 1.
constexpr REAL8 KHAT_MAX = 1e10;

// e^{i delta}: cexp(0 + i delta) without its factor e^0 = 1, which changes no bit.
inline COMPLEX16 unit_phase(REAL8 delta)
{
    return COMPLEX16(std::cos(delta), std::sin(delta));
}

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

namespace {

// Mode (l, m) of a prepared state; the reasons of a failure are reported only when asked for.
INT4 mode_of_state(COMPLEX16 *hlm, FactorizedModeState *s, INT4 l, INT4 m, bool reporting)
{
    if (reporting ? !mode_indices_valid(l, m) : !supported_mode(l, m))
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
        if (reporting)
            zv::report("VARE Error -: Error in GSL function\n");
        return -1;
    }
    REAL8 lnr, arg; // ln|Gamma(l + 1 - 2 i khat)| and its phase, GSL's numbers
    if (log_gamma_integer_plus_i(l, -2. * khat, &lnr, &arg) != 0) {
        if (reporting)
            zv::report("VARE Error -: Error in GSL function\n");
        return -1;
    }
    const REAL8 lFactorial = MODE_L_FACTORIAL[l];
    const COMPLEX16 tailExp = cexp(COMPLEX16(lnr + PI * khat, arg + 2. * khat * s->tailLog[m]));
    const COMPLEX16 tail(tailExp.real() / lFactorial, tailExp.imag() / lFactorial);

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

    COMPLEX16 h = tail * unit_phase(series.delta);
    h = h * source * amplitude;
    *hlm = h * hNewton;
    return 0;
}

} // namespace

INT4 factorized_mode(COMPLEX16 *hlm, FactorizedModeState *s, INT4 l, INT4 m)
{
    return mode_of_state(hlm, s, l, m, true);
}

INT4 factorized_mode_quiet(COMPLEX16 *hlm, FactorizedModeState *s, INT4 l, INT4 m)
{
    return mode_of_state(hlm, s, l, m, false);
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
