// The eccentric energy flux summed over the factorized modes through their moduli (see
// fast_flux.h): F = (1/(8 pi)) sum_{l=2..8} sum_{m=1..l} (m omega)^2 |h_lm|^2.

#include "model/waveform/fast_flux.h"

#include <cmath>

#include "model/nqc/nqc_tables.h"
#include "model/waveform/factorized_modes.h"
#include "model/waveform/residual_series.h"
#include "model/waveform/flux_internal.h"

namespace {

constexpr int L_MAX = 8;
constexpr double PI = 3.141592653589793;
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
    COMPLEX16 nqc;
    VARESimIMREOBNonQCCorrection(&nqc, state, omega, &coeffs);
    h = h * nqc;
    const double r = values[0], phi = values[1];
    const double rdot = dvalues[0], phidot = dvalues[1];
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double x = r * cosPhi, y = r * sinPhi;
    const double vx = rdot * cosPhi - r * phidot * sinPhi;
    const double vy = rdot * sinPhi + r * phidot * cosPhi;
    double re = 0.0, im = 0.0;
    PNwaveformPRD544813rdotc_22mode(&re, &im, x, y, 0.0, vx, vy, 0.0, eta);
    return h + COMPLEX16(re, im);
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

    REAL8 stateData[4] = {values[0], values[1], values[2], values[3]};
    REAL8Vector state = {4, stateData};
    FactorizedModeState s;
    COMPLEX16 h22(0.0, 0.0);
    if (prepare_factorized_modes(&s, stateData, v, H, params, nonKeplerCoeff) != 0 ||
        factorized_mode(&h22, &s, 2, 2) != 0)
        return spin_factorized_flux(&state, values, dvalues, omega, params, H, L_MAX,
                                    FluxEvaluation::Shared);

    const double omega2 = omega * omega;
    const double eta = s.eta;
    const FactorizedWaveformCoeffs &coeffs = *params->binary->waveformCoeffs;
    const NewtonPrefixTable &prefixes = *params->binary->newtonPrefixes;
    const HarmonicModuli &harmonics = harmonic_moduli();

    // x^n for n = l + eps = 2 ... 9.
    double xPower[L_MAX + 2];
    xPower[0] = 1.0;
    for (int n = 1; n <= L_MAX + 1; ++n)
        xPower[n] = xPower[n - 1] * s.x;
    const double source2[2] = {s.sourceEven * s.sourceEven, s.sourceOdd * s.sourceOdd};

    double flux = 0.0;
    for (int m = 1; m <= L_MAX; ++m) {
        if (m != 2)
            s.eulerlog[m] = EULER_GAMMA + std::log(2. * m * s.v);
        const double khat = s.H * (m * s.v3);
        const double fourPiKhat = 4. * PI * khat;
        // |T|^2 without the product; its limit 1 at khat = 0.
        const double tailBase = fourPiKhat > 0. ? fourPiKhat / -std::expm1(-fourPiKhat) : 1.;
        const double y2 = 4. * khat * khat;
        double product = 1.0; // prod_{j=1..l} (1 + y^2 / j^2)
        for (int l = 1; l <= L_MAX; ++l) {
            product *= 1. + y2 / (double)(l * l);
            if (l < 2 || l < m)
                continue;
            double modulus2;
            if (l == 2 && m == 2) {
                const COMPLEX16 h = corrected_22_mode(h22, &state, values, dvalues, omega, params);
                modulus2 = h.imag() * h.imag() + h.real() * h.real();
            } else {
                const int epsilon = (l + m) & 1;
                const ResidualSeries series = residual_series(coeffs, l, m, s);
                double amplitude = 1.;
                for (int i = 0; i < l; ++i)
                    amplitude *= series.rho;
                if (eta == 0.25 && m % 2 != 0)
                    amplitude = series.f;
                else
                    amplitude = amplitude + series.f;
                const COMPLEX16 prefix = prefixes.values[l][m];
                const double newton2 =
                    (prefix.real() * prefix.real() + prefix.imag() * prefix.imag()) *
                    xPower[l + epsilon] * harmonics.squared[l][m];
                modulus2 =
                    newton2 * source2[epsilon] * (tailBase * product) * (amplitude * amplitude);
            }
            flux = flux + (static_cast<double>(m * m) * omega2) * modulus2;
        }
    }
    return flux * ONE_OVER_PI / 8.0;
}

} // namespace zv
