// Gravitational-wave energy flux.
//
// The radiation reaction of the EOB dynamics is driven by the flux summed over the factorized
// resummed modes, F = (1/(8 pi)) sum_{l=2..lMax} sum_{m=1..l} (m omega)^2 |h_lm|^2 (positive m only;
// the negative-m modes double it, which the callers' normalization absorbs). The (2,2) mode
// carries its NQC factor; on eccentric orbits it also carries the post-Newtonian terms that
// depend on the radial velocity. A closed-form post-Newtonian flux for general orbits is offered
// alongside.

#include "model/waveform/flux.h"
#include "ZUD_ODEZEVA.h"
#include "core/constants.h"
#include "core/messages.h"

#include <cmath>
#include <cstdio>

#include "core/parallel.h"
#include "model/nqc/nqc_factor.h"
#include "model/nqc/nqc_tables.h"
#include "model/waveform/full_mode22.h"
#include "model/waveform/factorized_modes.h"
#include "model/waveform/flux_internal.h"


namespace {

constexpr double kOneOverPi = 0.3183098861837907;

// The modes from this l on go to the calling thread's partner thread, when it has one: about as
// much work as the modes below, which stay with the caller together with the (2,2) mode's
// corrections.
constexpr INT4 PARTNER_L_FIRST = 6;

// The partner's share of a flux sum: the terms (m omega)^2 |h_lm|^2 of the modes l >= lFirst of
// a prepared state, each with the status of its mode. A failed mode is left for the caller, who
// evaluates it again to report why.
struct PartnerModes {
    zv::FactorizedModeState state;
    INT4 lFirst, lMax;
    double omega2;
    double term[9][9];
    INT4 status[9][9];
};

double flux_term(INT4 m, double omega2, const COMPLEX16 &hlm)
{
    return (static_cast<double>(m * m) * omega2) *
           (hlm.imag() * hlm.imag() + hlm.real() * hlm.real());
}

void partner_modes(void *p)
{
    PartnerModes *t = static_cast<PartnerModes *>(p);
    for (INT4 l = t->lFirst; l <= t->lMax; ++l)
        for (INT4 m = 1; m <= l; ++m) {
            COMPLEX16 hlm(0.0, 0.0);
            t->status[l][m] = zv::factorized_mode_quiet(&hlm, &t->state, l, m);
            if (t->status[l][m] == 0)
                t->term[l][m] = flux_term(m, t->omega2, hlm);
        }
}

} // namespace

namespace zv {

REAL8 spin_factorized_flux(REAL8Vector *state, const REAL8 *values, const REAL8 *dvalues,
                           REAL8 omega, DynamicsParams *params, REAL8 H, INT4 lMax,
                           FluxEvaluation how, const NqcCoeffs *nqcCoeffs,
                           const REAL8 *givenNonKeplerCoeff)
{
    if (lMax <= 1)
        return -1.0;
    if (!state || !state->data || state->length < 4 || !params || !params->binary) {
        zv::report("VARE Error - : the flux needs an EOB state of 4 and the model's "
                   "parameters\n");
        return -1.0;
    }

    const double omega2 = omega * omega;
    const double v = MYcbrt(omega);
    const double eta = params->binary->eta;

    // A state whose orbital frequency is not positive (and finite) has left the orbit: the
    // integrator meets such trial states when frame dragging of counter-rotating spins reverses
    // the orbital motion during the plunge. No mode is defined there (every one would be refused
    // for its velocity), so the state radiates nothing, without a report for each of the 35 modes
    // of every trial.
    if (!(v > 0.0) || !std::isfinite(v))
        return 0.0;

    // All modes see the same state, hence the same non-Keplerian coefficient: compute it once.
    double nonKeplerCoeff = 0.0;
    if (how == FluxEvaluation::Shared && params->spinsAligned)
        nonKeplerCoeff = givenNonKeplerCoeff
                             ? *givenNonKeplerCoeff
                             : VARESimIMRSpinAlignedEOBNonKeplerCoeff(state->data, params);

    // The state-only part of the modes (velocity variables, source terms, logarithms) is
    // prepared once; should the state be refused, each mode is tried alone and reports why.
    FactorizedModeState modeState;
    const bool prepared = how == FluxEvaluation::Shared &&
                          prepare_factorized_modes(&modeState, state->data, v, H, params,
                                                   nonKeplerCoeff) == 0;

    // The upper modes on the partner thread meanwhile (the same numbers: each mode depends on the
    // prepared state alone); their terms are added below in the order of the sum.
    TaskPartner *partner = prepared && lMax <= 8 ? current_task_partner() : nullptr;
    if (partner && !partner->worthwhile())
        partner = nullptr;
    PartnerModes upper;
    if (partner) {
        upper.state = modeState;
        upper.lFirst = PARTNER_L_FIRST;
        upper.lMax = lMax;
        upper.omega2 = omega2;
        partner->post(partner_modes, &upper);
    }

    double flux = 0.0;
    for (INT4 l = 2; l <= lMax; ++l) {
        if (partner && l == upper.lFirst)
            partner->finish();
        for (INT4 m = 1; m <= l; ++m) {
            if (partner && l >= upper.lFirst && upper.status[l][m] == 0) {
                flux = flux + upper.term[l][m];
                continue;
            }
            COMPLEX16 hlm(0.0, 0.0);
            INT4 status;
            if (prepared)
                status = factorized_mode(&hlm, &modeState, l, m);
            else if (how == FluxEvaluation::Shared)
                status = spin_factorized_mode(&hlm, state->data, v, H, l, m, params, nonKeplerCoeff);
            else
                status = VARESimIMRSpinEOBGetSpinFactorizedWaveform(&hlm, state, v, H, l, m, params);
            if (status == -1) {
                // A mode that cannot be evaluated contributes nothing.
                zv::report("Error!(%d)", 1024);
                continue;
            }
            if (l == 2 && m == 2) {
                // The NQC factor; a lookup refused off the calibrated grids leaves zero
                // coefficients, i.e. a factor of 1, and has said so on stderr.
                NqcCoeffs coeffs;
                if (nqcCoeffs)
                    coeffs = *nqcCoeffs;
                else if (how == FluxEvaluation::Shared)
                    calibrated_nqc_cached(nqc_calibration_tables(), &coeffs, eta, params->a);
                else
                    VARESimIMRGetEOBCalibratedSpinNQC(&coeffs, 2, 2, eta, params->a);
                // With the eccentric terms, evaluated on the planar orbit and added after the
                // NQC factor, when the orbit's values and rates are given.
                const bool eccentric = values && dvalues;
                const Mode22Point at{state->data, omega, eccentric ? values : nullptr,
                                     eccentric ? dvalues[0] : 0.0, eccentric ? dvalues[1] : 0.0};
                full_mode22(&hlm, hlm, at, &coeffs, params);
            }
            flux = flux + flux_term(m, omega2, hlm);
        }
    }
    if (partner && lMax < upper.lFirst)
        partner->finish();
    return flux * kOneOverPi / 8.0;
}

} // namespace zv

extern "C" {

REAL8 VAREInspiralSpinFactorizedFlux(REAL8Vector *state, const REAL8 omega, DynamicsParams *params,
                                     const REAL8 H, const INT4 lMax)
{
    return zv::spin_factorized_flux(state, nullptr, nullptr, omega, params, H, lMax,
                                    zv::FluxEvaluation::Shared);
}

REAL8 VAREInspiralSpinFactorizedFlux_elip(REAL8Vector *state, const REAL8 *values,
                                          const REAL8 *dvalues, const REAL8 omega,
                                          DynamicsParams *params, const REAL8 H, const INT4 lMax)
{
    if (lMax > 1 && (!values || !dvalues)) {
        zv::report("VARE Error - : the eccentric flux needs the orbit's values and "
                   "rates\n");
        return -1.0;
    }
    return zv::spin_factorized_flux(state, values, dvalues, omega, params, H, lMax,
                                    zv::FluxEvaluation::Shared);
}

REAL8 EOBPNflux(REAL8 *out, REAL8 m1, REAL8 m2, REAL8 s1x, REAL8 s1y, REAL8 s1z, REAL8 s2x,
                REAL8 s2y, REAL8 s2z, REAL8 x, REAL8 y, REAL8 z, REAL8 vx, REAL8 vy, REAL8 vz)
{
    // Aligned or not, the spins do not enter this flux; out is not written.
    (void)out;
    (void)s1x;
    (void)s1y;
    (void)s1z;
    (void)s2x;
    (void)s2y;
    (void)s2z;

    const double pi = zv::PI;
    const double M = m1 + m2;
    const double eta = (m1 * m2 / M) / M;
    const double eta2 = eta * eta, eta3 = eta2 * eta, eta4 = eta3 * eta, eta5 = eta4 * eta,
                 eta6 = eta5 * eta;

    const double r = std::sqrt(x * x + y * y + z * z);
    const double nx = x / r, ny = y / r, nz = z / r;
    const double rdot = nx * vx + ny * vy + nz * vz;
    const double cx = ny * vz - nz * vy, cy = nz * vx - nx * vz, cz = nx * vy - ny * vx;
    const double omega = std::sqrt(cx * cx + cy * cy + cz * cz) / r;
    const double cbrtOmega = MYcbrt(omega);
    const double xPN = cbrtOmega * cbrtOmega;
    const double lnx = std::log(xPN);
    const double L = 2.772588722239781; // 4 ln 2

    // Circular part: the quasi-circular flux expanded in x = (M omega)^(2/3) through x^6.
    const double c0 = 1.0;
    const double c1 = -1247.0 / 336.0 - 980.0 * eta / 336.0;
    const double c15 = 12.566370614359172;
    const double c2 = -4.928461199294532 + 9271.0 * eta / 504.0 + 65.0 * eta2 / 18.0;
    const double c25 = pi * (-12.188988095238095 - 583.0 * eta / 24.0);
    const double c3 = (138.33491616358518 - 22.603199487973836) +
                      (-134543.0 / 7776.0 + 404.65378044466365 / 48.0) * eta -
                      94403.0 * eta2 / 3024.0 - 775.0 * eta3 / 324.0 - 856.0 * lnx / 105.0;
    const double c35 =
        pi * (-32.31150793650794 + 214745.0 * eta / 1728.0 + 27755.0 * eta2 / 432.0);
    const double c4 =
        (33.90479923196075 - 322.2085374398222) +
        (-59292668653.0 / 838252800.0 + 769.4015 + 494.09660915571214 / 315.0 +
         310843.1906123093 / 8064.0 + 428.0 * L / 315.0) *
            eta +
        (-54732199.0 / 93312.0 + 31158.341094239102 / 144.0) * eta2 + 18929389.0 * eta3 / 435456.0 +
        97.0 * eta4 / 3888.0 + 428.0 * lnx / 35.0 + 47468.0 * eta * lnx / 315.0;
    const double c45 = pi * (-104.44401041666667 +
                             (51438847.0 / 48384.0 - 2023.2689022233185 / 6.0) * eta -
                             42745411.0 * eta2 / 145152.0 - 4199.0 * eta3 / 576.0);
    const double c5 =
        (228.85739481573506 - 1904.3039493333831) +
        (4820443583363.0 / 1257379200.0 - 571665.3145 / 336.0 - 330.78000000000003 -
         2346.958893489633 / 35.0 - 314543709.9560582 / 435456.0 - 2033.0 * L / 35.0) *
            eta +
        (-2006716046219.0 / 3353011200.0 - 8463.416500000001 / 4.0 + 123.52415228892804 / 105.0 +
         4010227.529855029 / 48384.0 + 107.0 * L / 105.0) *
            eta2 +
        (2683003625.0 / 3359232.0 - 995043.6461134279 / 3456.0) * eta3 -
        192478799.0 * eta4 / 5225472.0 + 33925.0 * eta5 / 186624.0 + 2889.0 * lnx / 35.0 -
        391669.0 * eta * lnx / 315.0 - 122981.0 * eta2 * lnx / 105.0;
    const double c55 =
        pi * (-347.97154017857144 +
              (-235274549.0 / 241920.0 + 3077.606 + 8414775.364346782 / 16128.0) * eta +
              (-187219705.0 / 32256.0 + 127465.94084006906 / 64.0) * eta2 +
              503913815.0 * eta3 / 870912.0 - 24065.0 * eta4 / 3456.0 + 1792.0 * eta * lnx / 3.0);
    const double c6 =
        (953.5724783988961 - 7700.412618285178) +
        (45811843687349.0 / 1149603840.0 + 26238899.3545 / 18144.0 + 40961.590000000004 / 56.0 +
         4116.0 - 1144.0 - 425478.9425592126 / 189.0 - 835397227314.1816 / 670602240.0 -
         39937.72732394099 / 9.0 + 49984.51519993709 / 63.0 - 737123.0 * L / 378.0 +
         43297.954507579016 * L / 63.0) *
            eta +
        (-37516325949517.0 / 603542016.0 + 10510793.8915 / 2016.0 + 1819.2900000000002 / 2.0 +
         3829.248720956769 / 63.0 + 227839543076.1014 / 5225472.0 - 9005957.511548694 / 1152.0 +
         3317.0 * L / 63.0) *
            eta2 +
        (6069288163291.0 / 2586608640.0 + 45394.688500000004 / 18.0 + 61.76207614446402 / 243.0 -
         1134319012.7515986 / 1741824.0 + 107.0 * L / 486.0) *
            eta3 +
        (-145089945295.0 / 282175488.0 + 1398078.811436313 / 7776.0) * eta4 +
        6942085.0 * eta5 / 497664.0 + 196175.0 * eta6 / 3359232.0 + 4815.0 * lnx / 14.0 +
        (13185899.0 / 59535.0 - 8008.0 + 43297.954507579016 / 63.0) * eta * lnx +
        963937.0 * eta2 * lnx / 189.0 + 6279367.0 * eta3 * lnx / 2430.0;

    const double series = c0 + c1 * xPN + c15 * std::pow(xPN, 1.5) + c2 * std::pow(xPN, 2.0) +
                          c25 * std::pow(xPN, 2.5) + c3 * std::pow(xPN, 3.0) +
                          c35 * std::pow(xPN, 3.5) + c4 * std::pow(xPN, 4.0) +
                          c45 * std::pow(xPN, 4.5) + c5 * std::pow(xPN, 5.0) +
                          c55 * std::pow(xPN, 5.5) + c6 * std::pow(xPN, 6.0);
    const double circular = 6.4 * eta2 * std::pow(xPN, 5.0) * series;

    // Radial-velocity part: vanishes with rdot.
    const double r2 = r * r, r3 = r2 * r, r4 = r3 * r, r6 = r4 * r2;
    const double M2 = M * M, M4 = M2 * M2, M8 = M4 * M4;
    const double w2 = omega * omega, w4 = w2 * w2;
    const double rd2 = rdot * rdot, rd4 = rd2 * rd2, rd6 = rd4 * rd2;
    const double Q2 = 378.0 * r2 - 18742.0 * M2 + 2916.0 * M * r + 26217.0 * M2 * eta +
                      540.0 * M * r * eta - 5880.0 * eta2 * M2 + 109242.0 * w2 * r3 * M -
                      18954.0 * w2 * r4 + 14580.0 * w2 * r4 * eta + 66762.0 * w2 * eta2 * r3 * M -
                      271170.0 * w2 * r3 * M * eta - 729.0 * w4 * r6 + 129087.0 * w4 * r6 * eta -
                      50274.0 * w4 * eta2 * r6;
    const double Q4 = -1965.0 * M - 288.0 * r + 65.0 * M * eta + 162.0 * r * eta +
                      1016.0 * eta2 * M + 1224.0 * w2 * r3 - 666.0 * w2 * r3 * eta -
                      2619.0 * w2 * eta2 * r3;
    const double Q6 = 44.0 - 25.0 * eta - 67.0 * eta2;
    const double radial =
        (8.0 * eta2 * M4 / (15.0 * r4)) *
        (32.0 * eta4 * M8 * rd2 * Q2 / (189.0 * r2) + 64.0 * eta4 * M8 * rd4 * Q4 / (63.0 * r) +
         64.0 * eta4 * M8 * rd6 * Q6 / 21.0);

    return radial + circular;
}

} // extern "C"
