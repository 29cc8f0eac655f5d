// The spin effective-one-body Hamiltonian: the test-particle Hamiltonian of a deformed Kerr
// metric (Kerr parameter sigmaKerr, potentials Delta_t and Delta_r deformed by the symmetric mass
// ratio) plus the spin-orbit coupling of an effective spin built from sigmaStar, a spin-spin term
// and the calibration terms. Geometric units with the total mass M as unit; momenta in units of
// the reduced mass mu.
//
// Every dynamical quantity of the model (orbital frequency, Hamilton's equations, circular-orbit
// conditions) is a numerical derivative of this function, so it is evaluated many times per
// step. The evaluation is split into a position part (the metric, which does not depend on the
// momentum) and a momentum part; a per-thread memo of the last position part spares the
// logarithms and exponentials when only the momentum changes.

#include "model/dynamics/hamiltonian.h"
#include "core/cmath_helpers.h"
#include "core/containers.h"
#include "core/bit_keyed_memo.h"
#include "core/messages.h"
#include "model/dynamics/calibration_parameter.h"
#include "model/dynamics/hamiltonian_internal.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// Spin-orbit calibration of the effective spin.
static const double d1 = -69.5;
// Spin-spin calibration of the effective Hamiltonian.
static const double dheffSS = 2.75;

// Delta_u = Delta_u_bulk * Delta_u_log of the deformed metric and the pieces the Hamiltonian
// needs again for the derivative of Delta_u.
struct DeltaU {
    double bulk; // a^2 u^2 + 2u/beta + 1/beta^2
    double L;    // 1 + k1 u + k2 u^2 + k3 u^3 + k4 u^4
    double log;  // 1 + eta k0 + eta ln L
    double du;   // bulk * log
};

inline DeltaU delta_u(const HamiltonianCoeffs *c, double u, double u2, double u3, double u4,
                      double eta, double a2, double beta)
{
    DeltaU d;
    d.bulk = a2 * u2 + 2. * u / beta + 1. / (beta * beta);
    d.L = 1. + c->k1 * u + c->k2 * u2 + c->k3 * u3 + c->k4 * u4;
    d.log = 1. + eta * c->k0 + eta * std::log(d.L);
    d.du = d.bulk * d.log;
    return d;
}

// Powers of the inverse radius u = 1/r (in M^-1), in which the potentials are series.
struct InversePowers {
    double u, u2, u3, u4;
};

inline InversePowers inverse_powers(double r)
{
    InversePowers p;
    p.u = 1. / r;
    p.u2 = p.u * p.u;
    p.u3 = p.u2 * p.u;
    p.u4 = p.u2 * p.u2;
    return p;
}

// Delta_t = r^2 Delta_u at the radius r, with u's powers.
inline double delta_t(const HamiltonianCoeffs *c, double r, const InversePowers &u, double eta,
                      double a)
{
    const double beta = eta * c->K - 1.;
    return r * r * delta_u(c, u.u, u.u2, u.u3, u.u4, eta, a * a, beta).du;
}

// D^{-1} = 1 + ln(1 + 6 eta u^2 + 2 (26 - 3 eta) eta u^3), the ratio Delta_r / Delta_t.
inline double inverse_D(double eta, double u2, double u3)
{
    return 1. + std::log(1. + 6. * eta * u2 + 2. * (26. - 3. * eta) * eta * u3);
}

// Everything the Hamiltonian needs that depends on the position (and the spins' direction)
// only: the frame (n, xi, v, e), the potentials, the metric functions nu, mu, B, the
// frame-dragging frequency and their radial and angular derivatives, and the exponentials that
// the spin-orbit terms use.
struct PositionPart {
    double r, r2, r3, r4, u, u2, u3;
    double n[3], e[3], xi[3], v[3];
    double a2;
    double xi2, rho2;
    double Dt, Dr, sqrtDr;
    double Lambda;
    double wtilde;
    double tf;            // tortoise factor when the momentum is the tortoise one
    double orbitDenom;    // sqrt(Lambda / (rho^2 Delta_t))
    double B, B_r;
    double wFD, wFD_r, wFD_c;
    double nu_r, nu_c, mu_r, mu_c;
    double e3mn;          // e^{-3 mu - nu}
    double E1, E2, Emu;   // e^{mu + nu}, e^{2 (mu + nu)}, e^{2 mu}
    double e2nm;          // e^{2 nu - mu}
    double enm2;          // e^{nu - 2 mu}
    double DtRho2OverLambda; // Delta_t rho^2 / Lambda
};

inline double dot3(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void cross3(const double *a, const double *b, double *out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void position_part(double eta, const double x[3], const double sigmaKerr[3],
                   const HamiltonianCoeffs *c, PositionPart &P)
{
    // Position and its direction.
    P.r2 = dot3(x, x);
    const double r = std::sqrt(P.r2);
    P.r = r;
    for (int i = 0; i < 3; ++i)
        P.n[i] = x[i] / r;

    // Spin axis of the deformed Kerr metric; a NaN Kerr parameter takes the first branch.
    const double a2 = dot3(sigmaKerr, sigmaKerr);
    const double a = std::sqrt(a2);
    P.a2 = a2;
    if (a != 0.) {
        for (int i = 0; i < 3; ++i)
            P.e[i] = sigmaKerr[i] / a;
    } else {
        P.e[0] = 0.;
        P.e[1] = 0.;
        P.e[2] = 1.;
    }

    const double costheta = dot3(P.e, P.n);
    const double xi2 = 1. - costheta * costheta;
    P.xi2 = xi2;
    cross3(P.e, P.n, P.xi);
    cross3(P.n, P.xi, P.v);

    const double w2 = P.r2 + a2;
    const double rho2 = P.r2 + a2 * costheta * costheta;
    P.rho2 = rho2;
    const InversePowers up = inverse_powers(r);
    const double u = up.u, u2 = up.u2, u3 = up.u3, u4 = up.u4;
    P.u = u;
    P.u2 = u2;
    P.u3 = u3;
    P.r3 = P.r2 * r;
    P.r4 = P.r2 * P.r2;

    // Potentials.
    const double beta = eta * c->K - 1.;
    const DeltaU d = delta_u(c, u, u2, u3, u4, eta, a2, beta);
    const double Dt = P.r2 * d.du;
    P.Dt = Dt;
    const double dDu = eta * d.bulk * (c->k1 + 2. * c->k2 * u + 3. * c->k3 * u2 + 4. * c->k4 * u3) / d.L
                       + 2. * (a2 * u + 1. / beta) * d.log;
    const double Dt_r = 2. * r * d.du - dDu;
    const double Lambda = w2 * w2 - a2 * Dt * xi2;
    P.Lambda = Lambda;
    const double Dr = Dt * inverse_D(eta, u2, u3);
    P.Dr = Dr;
    P.sqrtDr = std::sqrt(Dr);

    // Frame dragging.
    const double wtilde = 2. * a * r + c->dragA3 * eta * (a2 * a) * u + c->dragA1 * eta * a * u;
    P.wtilde = wtilde;

    P.tf = std::sqrt(Dt * Dr) / w2;
    P.orbitDenom = std::sqrt(Lambda / (rho2 * Dt));

    // Metric functions.
    const double B = std::sqrt(Dt);
    P.B = B;
    P.wFD = wtilde / Lambda;
    const double nu = 0.5 * std::log(Dt * rho2 / Lambda);
    const double mu = 0.5 * std::log(rho2);
    P.DtRho2OverLambda = Dt * rho2 / Lambda;

    // Radial and angular derivatives.
    const double Lambda_r = 4. * r * w2 - a2 * Dt_r * xi2;
    const double wtilde_r = 2. * a - c->dragA3 * eta * (a2 * a) * u2 - c->dragA1 * eta * a * u2;
    P.B_r = (P.sqrtDr * Dt_r - 2. * Dt) / (2. * std::sqrt(Dr * Dt));
    P.wFD_r = (Lambda * wtilde_r - Lambda_r * wtilde) / (Lambda * Lambda);
    P.nu_r = r / rho2 + w2 * (w2 * Dt_r - 4. * r * Dt) / (2. * Dt * Lambda);
    P.mu_r = r / rho2 - 1. / P.sqrtDr;
    P.wFD_c = -2. * a2 * costheta * Dt * wtilde / (Lambda * Lambda);
    P.nu_c = a2 * w2 * costheta * (w2 - Dt) / (rho2 * Lambda);
    P.mu_c = a2 * costheta / rho2;

    // Exponentials of the spin-orbit terms.
    P.e3mn = std::exp(-3. * mu - nu);
    P.E1 = std::exp(mu + nu);
    P.E2 = std::exp(2. * (mu + nu));
    P.Emu = std::exp(2. * mu);
    P.e2nm = std::exp(2. * nu - mu);
    P.enm2 = std::exp(nu - 2. * mu);
}

double momentum_part(double eta, const PositionPart &P, const double p[3],
                     const double sigmaKerr[3], const double sigmaStar[3], int tortoise)
{
    const double r = P.r;
    const double r2 = P.r2;
    const double xi2 = P.xi2;
    const double rho2 = P.rho2;
    const double Dr = P.Dr;
    const double Lambda = P.Lambda;

    const double q4 = 2. * eta * (4. - 3. * eta);

    // Tortoise correction: only the radial component of the momentum is rescaled.
    const double tf = tortoise ? P.tf : 1.;
    const double prT = dot3(p, P.n);
    double pc[3];
    for (int i = 0; i < 3; ++i)
        pc[i] = p[i] - (tf - 1.) * (prT * P.n[i]) / tf;

    const double pXiR = dot3(pc, P.xi) * r;
    const double pVR = dot3(pc, P.v) * r;
    const double pN = dot3(pc, P.n);

    // Orbital part; the quartic term in the radial momentum uses the uncorrected p.n.
    const double Horb = pXiR * P.wtilde / Lambda
                        + std::sqrt(pN * pN * Dr / rho2 + prT * prT * prT * prT * q4 * P.u2 + 1.
                                    + (pVR * pVR / xi2) / rho2 + pXiR * pXiR * rho2 / (Lambda * xi2))
                              / P.orbitDenom;

    const double B = P.B;
    const double Q = 1. + pVR * pVR / (rho2 * xi2) + P.DtRho2OverLambda * pXiR * pXiR / (B * B * xi2)
                     + pN * pN * Dr / rho2;
    const double pn2 = pN * pN * Dr / rho2;
    const double pp = Q - 1.;
    const double sQ = std::sqrt(Q);

    // Effective spin: sigmaStar corrected by momentum- and position-dependent gyro-gravitomagnetic
    // terms.
    const double eta2 = eta * eta;
    const double mK = (810. * eta2 * pn2 * pn2 * r2 - 112. * eta * (8. + 3. * eta)
                       + 4. * (51. * eta2 - 109. * eta) * pp * r - 45. * eta * pp * pp * r2
                       - 6. * pn2 * r * ((39. * eta2 - 6. * eta) * pp * r + 16. * eta + 147. * eta2))
                      / (144. * r2);
    const double mS = -(6. * pn2 * r * ((21. * eta2 - 16. * eta) * pp * r + 54. * eta2 - 47. * eta)
                        + 2. * eta * (27. * eta - 353.) + 2. * (103. * eta - 60. * eta2) * pp * r
                        - 360. * eta2 * pn2 * pn2 * r2 + (23. + 3. * eta) * eta * pp * pp * r2)
                      / (72. * r2);
    double s[3];
    for (int i = 0; i < 3; ++i) {
        const double sK = sigmaKerr[i];
        const double sS = sigmaStar[i];
        double ds = eta / (12. * r)
                    * (-8. * sK - 36. * pn2 * r * sK + 3. * pp * r * sK + 14. * sS - 30. * pn2 * r * sS
                       + 4. * pp * r * sS);
        ds = ds + mK * sK + mS * sS + d1 * eta * sS / P.r3;
        s[i] = sS + ds;
    }

    const double sXi = dot3(s, P.xi);
    const double sV = dot3(s, P.v);
    const double sN = dot3(s, P.n);
    const double sE = dot3(s, P.e);

    // Spin-orbit coupling.
    const double sqrtDr = P.sqrtDr;
    const double E1 = P.E1;
    const double E2 = P.E2;
    const double Emu = P.Emu;
    const double SO1 = P.e3mn * sqrtDr
                       * (E2 * pXiR * pXiR * sV - B * E1 * pVR * pXiR * sXi
                          + B * B * xi2 * (sqrtDr * pN * pVR * sN + (sQ + Q) * Emu * sV - pN * pN * sV * Dr))
                       / (sQ * 2. * B * (1. + sQ) * xi2);
    const double SO2 = P.e3mn
                       * (sN * (B * B * (pVR * pVR - (sQ + Q) * Emu * xi2) - E2 * pXiR * pXiR)
                          - sqrtDr * B * pN * (B * pVR * sV - E1 * pXiR * sXi))
                       / (sQ * 2. * B * (1. + sQ));
    const double SO3 = P.e2nm * (E1 - B) * pXiR * sE / (sQ * B * B * xi2);
    const double SO4 = P.enm2
                       * (sqrtDr
                              * (B * ((1. + 2. * sQ) * E1 * P.nu_r * pXiR * sV + B * P.mu_r * pVR * sXi
                                      + B * sXi
                                            * (((P.nu_c - P.mu_c) * pN * xi2 + (P.mu_r - P.nu_r) * pVR) * sQ
                                               - P.mu_c * pN * xi2))
                                 - (1. + sQ) * E1 * P.B_r * pXiR * sV)
                          - (1. + 2. * sQ) * E1 * B * P.nu_c * pXiR * sN * xi2)
                       / ((sQ + Q) * B * B * xi2);
    const double Hso = P.wFD * sE + SO1 * P.wFD_r + SO2 * P.wFD_c + SO3 + SO4;

    // Spin-spin coupling of the effective spin.
    const double Hss = -0.5 * P.u3 * (dot3(s, s) - 3. * sN * sN);

    const double Heff = Horb + Hso + Hss + dheffSS * eta * dot3(sigmaKerr, sigmaStar) / P.r4;

    return std::sqrt(1. + 2. * eta * (Heff - 1.));
}

// Key of the position part: the exact bits of everything it depends on (eta, x, sigmaKerr and
// the eight coefficients), compared word by word.
constexpr int KEY_WORDS = 1 + 3 + 3 + 8;
static_assert(sizeof(HamiltonianCoeffs) == 8 * sizeof(double), "coefficients are eight doubles");

using PositionMemo = zv::BitKeyedMemo<KEY_WORDS, PositionPart>;
using zv::bits_at;

thread_local PositionMemo positionMemo;

inline void position_key(double eta, const double x[3], const double sigmaKerr[3],
                         const HamiltonianCoeffs *coeffs, uint64_t key[KEY_WORDS])
{
    std::memcpy(key, &eta, sizeof(double));
    std::memcpy(key + 1, x, 3 * sizeof(double));
    std::memcpy(key + 4, sigmaKerr, 3 * sizeof(double));
    std::memcpy(key + 7, coeffs, 8 * sizeof(double));
}

// True when key holds the bits of these inputs. Compared word by word against the inputs
// themselves: assembling the inputs' key first and reading it back would cost a stall on every
// word (the reads are narrower than the stores that wrote it), at each of the many evaluations.
inline bool key_matches(const uint64_t key[KEY_WORDS], double eta, const double x[3],
                        const double sigmaKerr[3], const HamiltonianCoeffs *coeffs)
{
    const char *c = reinterpret_cast<const char *>(coeffs);
    uint64_t diff = key[0] ^ bits_at(&eta);
    for (int i = 0; i < 3; ++i)
        diff |= (key[1 + i] ^ bits_at(x + i)) | (key[4 + i] ^ bits_at(sigmaKerr + i));
    for (int i = 0; i < 8; ++i)
        diff |= key[7 + i] ^ bits_at(c + i * sizeof(double));
    return diff == 0;
}

// True when every vector is present with at least three entries; otherwise false after a
// message naming the function.
bool all_three_vectors(std::initializer_list<const REAL8Vector *> vectors, const char *function)
{
    for (const REAL8Vector *v : vectors)
        if (!v || !v->data || v->length < 3) {
            zv::report("VARE Error - : %s: a 3-vector is missing\n", function);
            return false;
        }
    return true;
}

// True when the coefficients are present; otherwise false after a message naming the function.
bool coeffs_present(const HamiltonianCoeffs *coeffs, const char *function)
{
    if (coeffs)
        return true;
    zv::report("VARE Error - : %s: no coefficients\n", function);
    return false;
}

} // namespace

namespace zv {

double spin_eob_hamiltonian_uncached(double eta, const double x[3], const double p[3],
                                     const double sigmaKerr[3], const double sigmaStar[3],
                                     int tortoise, const HamiltonianCoeffs *coeffs)
{
    PositionPart P;
    position_part(eta, x, sigmaKerr, coeffs, P);
    return momentum_part(eta, P, p, sigmaKerr, sigmaStar, tortoise);
}

double spin_eob_hamiltonian(double eta, const double x[3], const double p[3],
                            const double sigmaKerr[3], const double sigmaStar[3], int tortoise,
                            const HamiltonianCoeffs *coeffs)
{
    PositionMemo *memo = looked_up_once(&positionMemo);
    if (!memo->valid || !key_matches(memo->key, eta, x, sigmaKerr, coeffs)) {
        position_part(eta, x, sigmaKerr, coeffs, memo->value);
        position_key(eta, x, sigmaKerr, coeffs, memo->key);
        memo->valid = true;
    }
    return momentum_part(eta, memo->value, p, sigmaKerr, sigmaStar, tortoise);
}

} // namespace zv

extern "C" {

INT4 VARESimIMRSpinEOBCalculateSigmaStar(REAL8Vector *sigmaStar, REAL8 m1, REAL8 m2,
                                         const REAL8Vector *s1, const REAL8Vector *s2)
{
    if (!all_three_vectors({sigmaStar, s1, s2}, "VARESimIMRSpinEOBCalculateSigmaStar"))
        return -1;
    const double totalMass = m1 + m2;
    for (int i = 0; i < 3; ++i)
        sigmaStar->data[i] = (m2 / m1 * s1->data[i] + m1 / m2 * s2->data[i]) / (totalMass * totalMass);
    return 0;
}

INT4 VARESimIMRSpinEOBCalculateSigmaKerr(REAL8Vector *sigmaKerr, REAL8 m1, REAL8 m2,
                                         const REAL8Vector *s1, const REAL8Vector *s2)
{
    if (!all_three_vectors({sigmaKerr, s1, s2}, "VARESimIMRSpinEOBCalculateSigmaKerr"))
        return -1;
    const double totalMass = m1 + m2;
    for (int i = 0; i < 3; ++i)
        sigmaKerr->data[i] = (s1->data[i] + s2->data[i]) / (totalMass * totalMass);
    return 0;
}

INT4 VARESimIMRCalculateSpinEOBHCoeffs(HamiltonianCoeffs *coeffs, const REAL8 eta, const REAL8 a)
{
    if (!coeffs)
        return -1;

    coeffs->dragA3 = 0.;
    coeffs->dragA1 = 0.;

    const double K = zv::calibration_K(eta);
    const double beta = eta * K - 1.;
    const double a2 = a * a;
    const double k0 = K * (beta - 1.);
    const double k1 = -2. * (k0 + K) * beta;
    const double k2 = k1 * (k1 - 4. * beta) / 2. - a2 * k0 * beta * beta;
    const double k3 = -k1 * k1 * k1 / 3. + k1 * k2 + k1 * k1 * beta - 2. * (k2 - beta) * beta
                      - a2 * k1 * beta * beta;
    // -1794.038658666009 is 123 pi^2 - 3008 rounded to double.
    const double k4 = (96. * k1 * (2. * k2 * beta + k3) + 48. * k2 * k2 + 24. * k1 * k1 * k1 * k1
                       - 96. * k1 * k1 * k2 - 64. * k1 * k1 * k1 * beta
                       + 48. * a2 * (k1 * k1 - 2. * k2) * beta * beta
                       - (-1794.038658666009 * beta + 192. * k3) * beta)
                      / 96.;

    coeffs->K = K;
    coeffs->k0 = k0;
    coeffs->k1 = k1;
    coeffs->k2 = k2;
    coeffs->k3 = k3;
    coeffs->k4 = k4;
    return 0;
}

REAL8 VARESimIMRSpinEOBHamiltonian(const REAL8 eta, const REAL8Vector *x, const REAL8Vector *p,
                                   const REAL8Vector *sigmaKerr, const REAL8Vector *sigmaStar,
                                   INT4 tortoise, const HamiltonianCoeffs *coeffs)
{
    if (!all_three_vectors({x, p, sigmaKerr, sigmaStar}, "VARESimIMRSpinEOBHamiltonian"))
        return zv_fail_marker();
    if (!coeffs_present(coeffs, "VARESimIMRSpinEOBHamiltonian"))
        return zv_fail_marker();
    return zv::spin_eob_hamiltonian(eta, x->data, p->data, sigmaKerr->data, sigmaStar->data, tortoise,
                                    coeffs);
}

REAL8 VARESimIMRSpinEOBHamiltonianDeltaT(const HamiltonianCoeffs *coeffs, const REAL8 r,
                                         const REAL8 eta, const REAL8 a)
{
    if (!coeffs_present(coeffs, "VARESimIMRSpinEOBHamiltonianDeltaT"))
        return zv_fail_marker();
    return delta_t(coeffs, r, inverse_powers(r), eta, a);
}

REAL8 VARESimIMRSpinEOBHamiltonianDeltaR(const HamiltonianCoeffs *coeffs, const REAL8 r,
                                         const REAL8 eta, const REAL8 a)
{
    if (!coeffs_present(coeffs, "VARESimIMRSpinEOBHamiltonianDeltaR"))
        return zv_fail_marker();
    const InversePowers u = inverse_powers(r);
    return delta_t(coeffs, r, u, eta, a) * inverse_D(eta, u.u2, u.u3);
}

} // extern "C"
