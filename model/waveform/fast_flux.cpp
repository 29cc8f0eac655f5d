// The eccentric energy flux summed over the factorized modes through their moduli (see
// fast_flux.h): F = (1/(8 pi)) sum_{l=2..8} sum_{m=1..l} (m omega)^2 |h_lm|^2.

#include "model/waveform/fast_flux.h"

#include <cmath>

#include "model/nqc/nqc_factor.h"
#include "model/nqc/nqc_tables.h"
#include "model/waveform/eccentric_correction.h"
#include "model/waveform/full_mode22.h"
#include "model/waveform/factorized_modes.h"
#include "model/waveform/log_gamma_lanczos.h"
#include "model/waveform/residual_series.h"
#include "model/waveform/flux_internal.h"
#include "core/constants.h"
#include "core/parallel.h"

namespace {

constexpr int L_MAX = 8;
using zv::PI;
constexpr double EULER_GAMMA = 0.5772156649015329;
constexpr double ONE_OVER_PI = 0.3183098861837907;

// Squares of the normalized Legendre values P_{l-eps}^m(0) of the Newtonian multipoles'
// harmonics, |Y_{l-eps,-m}(pi/2, phi)|^2, for 2 <= l <= 8, 1 <= m <= l: constants of the model,
// computed once.
struct HarmonicModuli {
    double squared[L_MAX + 1][L_MAX + 1];
    HarmonicModuli()
    {
        for (int l = 0; l <= L_MAX; ++l)
            for (int m = 0; m <= L_MAX; ++m)
                squared[l][m] = 0.;
        for (int l = 2; l <= L_MAX; ++l)
            for (int m = 1; m <= l; ++m) {
                const int epsilon = (l + m) & 1;
                const double P = VAREAssociatedLegendreXIsZero((UINT4)(l - epsilon), (UINT4)m);
                squared[l][m] = P * P;
            }
    }
};

const HarmonicModuli &harmonic_moduli()
{
    static const HarmonicModuli table;
    return table;
}

// The (2,2) mode with its NQC factor and, on the planar orbit (r, phi) with rates (dr/dt,
// dphi/dt), the eccentric post-Newtonian terms added after it.
COMPLEX16 corrected_22_mode(COMPLEX16 h, REAL8Vector *state, const REAL8 values[4],
                            const REAL8 dvalues[2], REAL8 omega, const DynamicsParams *params)
{
    const double eta = params->binary->eta;
    NqcCoeffs coeffs;
    zv::calibrated_nqc_cached(zv::nqc_calibration_tables(), &coeffs, eta, params->a);
    // The full mode's NQC factor (the orbit left out), then its correction as the full mode adds
    // it: the state is at phi = 0, where the orbit-frame form holds.
    COMPLEX16 full;
    zv::full_mode22(&full, h, {state->data, omega, nullptr, 0.0, 0.0}, &coeffs, params);
    return full + zv::eccentric_mode_correction_in_orbit_frame(values[0], dvalues[0], dvalues[1],
                                                               eta);
}

// The (2,2) mode of a prepared state at phi = 0, whose eulerlog[1..8] and tail bases are filled:
//     h22 = |T22| S x P_22(0) (rho22^2) N22 e^{i (arg Gamma(3 - 2 i khat) + 2 khat ln(4k/sqrt(e))
//           + delta22)},
// with k = 2 v^3, the tail's modulus in the closed form of the other modes and its phase and the
// residual one turned in a single sine and cosine (the harmonic is real at phi = 0). The value of
// factorized_mode(2, 2) to a rounding. False, with *h untouched, when the tail cannot be had.
bool mode_22_in_orbit_frame(const zv::FactorizedModeState &s, const FactorizedWaveformCoeffs &c,
                            const NewtonPrefixTable &prefixes, double tailBase, COMPLEX16 *h)
{
    const double khat = s.H * (2. * s.v3);
    double lnAbs, argGamma;
    if (!(std::fabs(khat) <= 1e10) || zv::log_gamma_integer_plus_i(2, -2. * khat, &lnAbs, &argGamma))
        return false;
    // ln(4 k / sqrt(e)) = 3 ln(2 v) - 1/2, with eulerlog_1 = gamma_E + ln(2 v).
    const double tailLog = 3. * (s.eulerlog[1] - EULER_GAMMA) - 0.5;
    const zv::ResidualSeries series = zv::residual_series(c, 2, 2, s);
    const double y2 = 4. * khat * khat;
    const double tailModulus = std::sqrt(tailBase * ((1. + y2) * (1. + 0.25 * y2)));
    static const double legendre22 = VAREAssociatedLegendreXIsZero(2, 2);
    const double modulus = tailModulus * s.sourceEven * (series.rho * series.rho) * s.x * legendre22;
    const double phase = argGamma + 2. * khat * tailLog + series.delta;
    const COMPLEX16 prefix = prefixes.values[2][2];
    const double cosPhase = std::cos(phase), sinPhase = std::sin(phase);
    const double re = modulus * cosPhase, im = modulus * sinPhase;
    *h = COMPLEX16(re * prefix.real() - im * prefix.imag(), re * prefix.imag() + im * prefix.real());
    return true;
}

// What the moduli of the modes of one state share.
struct ModeModuli {
    double omega2, eta;
    const FactorizedWaveformCoeffs *coeffs;
    const NewtonPrefixTable *prefixes;
    const HarmonicModuli *harmonics;
    double xPower[L_MAX + 2];
    double source2[2];
    double modulus22; // |h22|^2 with its NQC factor and eccentric terms
    double tailBase[L_MAX + 1]; // 4 pi khat / (1 - e^{-4 pi khat}) of each m (1 at khat = 0)
};

// 1 / j^2 and ln m, for the tail's product and the eulerlog of each m.
constexpr double INVERSE_SQUARE[L_MAX + 1] = {0.,       1.,        1. / 4.,  1. / 9., 1. / 16.,
                                              1. / 25., 1. / 36.,  1. / 49., 1. / 64.};
constexpr double LOG_M[L_MAX + 1] = {0.,
                                     0.,
                                     0.6931471805599453,
                                     1.0986122886681098,
                                     1.3862943611198906,
                                     1.6094379124341003,
                                     1.791759469228055,
                                     1.9459101490553132,
                                     2.0794415416798357};

// The tail bases of m = 1 .. L_MAX from one exponential: with a = 4 pi H v^3 (khat of m = 1
// times 4 pi) and q = e^{-a}, 1 - q^m = (1 - q)(1 + q + ... + q^(m-1)), a sum of positive terms,
// with 1 - q = -expm1(-a) to full precision.
void tail_bases(double a, double base[L_MAX + 1])
{
    base[0] = 1.;
    if (!(a > 0.)) {
        for (int m = 1; m <= L_MAX; ++m)
            base[m] = 1.;
        return;
    }
    const double d = -std::expm1(-a);
    const double q = 1. - d;
    double sum = 1., power = 1.; // 1 + q + ... + q^(m-1), q^(m-1)
    for (int m = 1; m <= L_MAX; ++m) {
        base[m] = (m * a) / (d * sum);
        power *= q;
        sum += power;
    }
}

// x^n for 2 <= n <= 8 by squaring: at most three products (the sequential product of the
// general mode agrees with it to a few roundings).
inline double power(double x, int n)
{
    const double x2 = x * x;
    const double x4 = x2 * x2;
    switch (n) {
    case 2:
        return x2;
    case 3:
        return x2 * x;
    case 4:
        return x4;
    case 5:
        return x4 * x;
    case 6:
        return x4 * x2;
    case 7:
        return x4 * (x2 * x);
    default:
        return x4 * x4;
    }
}

// The flux terms (m omega)^2 |h_lm|^2 of the modes max(2, m) <= l <= L_MAX into term[l]; fills
// s->eulerlog[m].
void terms_of_m(const ModeModuli &c, const zv::FactorizedModeState *s, int m,
                double term[L_MAX + 1])
{
    const int lFirst = m < 2 ? 2 : m;
    // The amplitudes rho^l + f first, their series called back to back (no values live across
    // the calls), then the terms in a loop without calls.
    double amplitude[L_MAX + 1];
    for (int l = lFirst; l <= L_MAX; ++l) {
        if (l == 2 && m == 2)
            continue;
        const zv::ResidualSeries series = zv::residual_series(*c.coeffs, l, m, *s);
        amplitude[l] = c.eta == 0.25 && m % 2 != 0 ? series.f : power(series.rho, l) + series.f;
    }
    const double khat = s->H * (m * s->v3);
    // |T|^2 without the product.
    const double tailBase = c.tailBase[m];
    const double y2 = 4. * khat * khat;
    const double m2omega2 = static_cast<double>(m * m) * c.omega2;
    double product = 1.0; // prod_{j=1..l} (1 + y^2 / j^2)
    for (int l = 1; l <= L_MAX; ++l) {
        product *= 1. + y2 * INVERSE_SQUARE[l];
        if (l < lFirst)
            continue;
        double modulus2;
        if (l == 2 && m == 2) {
            modulus2 = c.modulus22;
        } else {
            const int epsilon = (l + m) & 1;
            const COMPLEX16 prefix = c.prefixes->values[l][m];
            const double newton2 = (prefix.real() * prefix.real() + prefix.imag() * prefix.imag()) *
                                   c.xPower[l + epsilon] * c.harmonics->squared[l][m];
            modulus2 = newton2 * c.source2[epsilon] * (tailBase * product) *
                       (amplitude[l] * amplitude[l]);
        }
        term[l] = m2omega2 * modulus2;
    }
}

// The partner thread's share of the sum: the terms of m >= PARTNER_M_FIRST (15 of the 35 modes,
// about half the work with the (2,2) mode's on the caller's side).
constexpr int PARTNER_M_FIRST = 4;
struct PartnerTerms {
    ModeModuli moduli;
    zv::FactorizedModeState state;
    double term[L_MAX + 1][L_MAX + 1];
};

void partner_terms(void *p)
{
    PartnerTerms *t = static_cast<PartnerTerms *>(p);
    for (int m = PARTNER_M_FIRST; m <= L_MAX; ++m)
        terms_of_m(t->moduli, &t->state, m, t->term[m]);
}

} // namespace

namespace zv {

REAL8 fast_eccentric_flux(const REAL8 values[4], const REAL8 dvalues[2], REAL8 omega,
                          DynamicsParams *params, REAL8 H, REAL8 nonKeplerCoeff)
{
    const double v = MYcbrt(omega);
    // A state that has left the orbit radiates nothing (as in the faithful flux).
    if (!(v > 0.0) || !std::isfinite(v))
        return 0.0;

    // The flux does not depend on the orbital phase: every mode, and the eccentric terms added to
    // the (2,2) one, turn with e^{-i m phi}, which leaves their moduli. They are evaluated at
    // phi = 0 (no sine and cosine of a phase of thousands of radians).
    REAL8 stateData[4] = {values[0], 0.0, values[2], values[3]};
    REAL8Vector state = {4, stateData};
    FactorizedModeState s;
    COMPLEX16 h22(0.0, 0.0);
    double tailBase[L_MAX + 1];
    bool prepared = prepare_factorized_modes(&s, stateData, v, H, params, nonKeplerCoeff) == 0;
    if (prepared) {
        tail_bases(4. * PI * (s.H * s.v3), tailBase);
        // eulerlog_m(v) = gamma_E + ln(2 v) + ln m.
        const double eulerlog1 = EULER_GAMMA + std::log(2. * s.v);
        for (int m = 1; m <= L_MAX; ++m)
            s.eulerlog[m] = eulerlog1 + LOG_M[m];
        prepared = mode_22_in_orbit_frame(s, *params->binary->waveformCoeffs,
                                          *params->binary->newtonPrefixes, tailBase[2], &h22);
    }
    if (!prepared) {
        REAL8 faithfulState[4] = {values[0], values[1], values[2], values[3]};
        REAL8Vector faithful = {4, faithfulState};
        return spin_factorized_flux(&faithful, values, dvalues, omega, params, H, L_MAX,
                                    FluxEvaluation::Shared);
    }

    ModeModuli moduli;
    moduli.omega2 = omega * omega;
    moduli.eta = s.eta;
    moduli.coeffs = params->binary->waveformCoeffs;
    moduli.prefixes = params->binary->newtonPrefixes;
    moduli.harmonics = &harmonic_moduli();
    // x^n for n = l + eps = 2 ... 9.
    moduli.xPower[0] = 1.0;
    for (int n = 1; n <= L_MAX + 1; ++n)
        moduli.xPower[n] = moduli.xPower[n - 1] * s.x;
    moduli.source2[0] = s.sourceEven * s.sourceEven;
    moduli.source2[1] = s.sourceOdd * s.sourceOdd;
    moduli.modulus22 = 0.0; // below, after the partner has its share
    for (int m = 0; m <= L_MAX; ++m)
        moduli.tailBase[m] = tailBase[m];
    // The terms of m >= PARTNER_M_FIRST on the partner thread meanwhile, each the same number
    // (it depends on the state alone); all terms are added below in the order of the sum.
    TaskPartner *partner = current_task_partner();
    if (partner && !partner->worthwhile())
        partner = nullptr;
    PartnerTerms upper;
    if (partner) {
        upper.moduli = moduli;
        upper.state = s;
        partner->post(partner_terms, &upper);
    }
    const COMPLEX16 h = corrected_22_mode(h22, &state, stateData, dvalues, omega, params);
    moduli.modulus22 = h.imag() * h.imag() + h.real() * h.real();
    double term[L_MAX + 1][L_MAX + 1];
    for (int m = 1; m <= L_MAX; ++m) {
        if (partner && m >= PARTNER_M_FIRST)
            break;
        terms_of_m(moduli, &s, m, term[m]);
    }
    if (partner)
        partner->finish();

    double flux = 0.0;
    for (int m = 1; m <= L_MAX; ++m) {
        const double *t = partner && m >= PARTNER_M_FIRST ? upper.term[m] : term[m];
        for (int l = m < 2 ? 2 : m; l <= L_MAX; ++l)
            flux = flux + t[l];
    }
    return flux * ONE_OVER_PI / 8.0;
}

} // namespace zv
