// The spin EOB Hamiltonian restricted to an orbit in the plane perpendicular to aligned spins,
// with its partial derivatives carried along by the chain rule.
//
// In that plane the general expression simplifies without approximation: with the position
// x = (r, 0, 0), the spin axis e = (0, 0, ez) (ez the sign of the Kerr parameter a), one has
// n = (1, 0, 0), cos(theta) = 0, xi^2 = 1, xi = (0, ez, 0), v = (0, 0, ez), rho^2 = r^2 and
// e^mu = r; the momentum (p_r, p_phi / r, 0) gives p.xi r = ez p_phi, p.v r = 0 and the
// tortoise-corrected radial momentum p_r / tf; the effective spin stays along the axis, so its
// projections on n and xi vanish, and with them the angular derivatives of the metric. What
// remains is evaluated below term by term as the general Hamiltonian writes it.
//
// Each intermediate is a value with its derivatives with respect to the chosen variables
// (forward-mode differentiation): the derivatives are the closed-form partials evaluated at the
// point, exact up to rounding, for the cost of a few Hamiltonian evaluations instead of the
// seven or more of each central difference.

#include "model/dynamics/hamiltonian_gradient.h"

#include <cmath>

namespace {

// Spin-orbit calibration of the effective spin and spin-spin calibration of the effective
// Hamiltonian (the values of the general Hamiltonian).
const double d1 = -69.5;
const double dheffSS = 2.75;

// A value and its partial derivatives with respect to N variables.
template <int N> struct Dual {
    double v;
    double d[N];
};

template <int N> inline Dual<N> constant(double x)
{
    Dual<N> r;
    r.v = x;
    for (int i = 0; i < N; ++i)
        r.d[i] = 0.;
    return r;
}

template <int N> inline Dual<N> variable(double x, int index)
{
    Dual<N> r = constant<N>(x);
    r.d[index] = 1.;
    return r;
}

template <int N> inline Dual<N> operator+(const Dual<N> &a, const Dual<N> &b)
{
    Dual<N> r;
    r.v = a.v + b.v;
    for (int i = 0; i < N; ++i)
        r.d[i] = a.d[i] + b.d[i];
    return r;
}

template <int N> inline Dual<N> operator-(const Dual<N> &a, const Dual<N> &b)
{
    Dual<N> r;
    r.v = a.v - b.v;
    for (int i = 0; i < N; ++i)
        r.d[i] = a.d[i] - b.d[i];
    return r;
}

template <int N> inline Dual<N> operator-(const Dual<N> &a)
{
    Dual<N> r;
    r.v = -a.v;
    for (int i = 0; i < N; ++i)
        r.d[i] = -a.d[i];
    return r;
}

template <int N> inline Dual<N> operator*(const Dual<N> &a, const Dual<N> &b)
{
    Dual<N> r;
    r.v = a.v * b.v;
    for (int i = 0; i < N; ++i)
        r.d[i] = a.d[i] * b.v + a.v * b.d[i];
    return r;
}

template <int N> inline Dual<N> operator/(const Dual<N> &a, const Dual<N> &b)
{
    Dual<N> r;
    const double inv = 1. / b.v;
    r.v = a.v * inv;
    for (int i = 0; i < N; ++i)
        r.d[i] = (a.d[i] - r.v * b.d[i]) * inv;
    return r;
}

template <int N> inline Dual<N> operator+(const Dual<N> &a, double b)
{
    Dual<N> r = a;
    r.v = a.v + b;
    return r;
}

template <int N> inline Dual<N> operator+(double a, const Dual<N> &b)
{
    return b + a;
}

template <int N> inline Dual<N> operator-(const Dual<N> &a, double b)
{
    Dual<N> r = a;
    r.v = a.v - b;
    return r;
}

template <int N> inline Dual<N> operator-(double a, const Dual<N> &b)
{
    Dual<N> r = -b;
    r.v = a - b.v;
    return r;
}

template <int N> inline Dual<N> operator*(const Dual<N> &a, double b)
{
    Dual<N> r;
    r.v = a.v * b;
    for (int i = 0; i < N; ++i)
        r.d[i] = a.d[i] * b;
    return r;
}

template <int N> inline Dual<N> operator*(double a, const Dual<N> &b)
{
    return b * a;
}

template <int N> inline Dual<N> operator/(const Dual<N> &a, double b)
{
    Dual<N> r;
    const double inv = 1. / b;
    r.v = a.v * inv;
    for (int i = 0; i < N; ++i)
        r.d[i] = a.d[i] * inv;
    return r;
}

template <int N> inline Dual<N> operator/(double a, const Dual<N> &b)
{
    Dual<N> r;
    const double inv = 1. / b.v;
    r.v = a * inv;
    const double f = -r.v * inv;
    for (int i = 0; i < N; ++i)
        r.d[i] = f * b.d[i];
    return r;
}

template <int N> inline Dual<N> sqrt(const Dual<N> &a)
{
    Dual<N> r;
    r.v = std::sqrt(a.v);
    const double f = 0.5 / r.v;
    for (int i = 0; i < N; ++i)
        r.d[i] = f * a.d[i];
    return r;
}

template <int N> inline Dual<N> log(const Dual<N> &a)
{
    Dual<N> r;
    r.v = std::log(a.v);
    const double f = 1. / a.v;
    for (int i = 0; i < N; ++i)
        r.d[i] = f * a.d[i];
    return r;
}

inline double sqrt(double x)
{
    return std::sqrt(x);
}
inline double log(double x)
{
    return std::log(x);
}

// Mixed operations of a value carrying (d/dr, d/dp_r, d/dp_phi) with a position quantity carrying
// d/dr alone: the position's missing derivatives are zeros, and the products and sums with them
// are left out (the numbers are those of the full operation, but for the sign of a zero).
inline Dual<3> operator+(const Dual<3> &a, const Dual<1> &b)
{
    return {a.v + b.v, {a.d[0] + b.d[0], a.d[1], a.d[2]}};
}
inline Dual<3> operator+(const Dual<1> &a, const Dual<3> &b)
{
    return {a.v + b.v, {a.d[0] + b.d[0], b.d[1], b.d[2]}};
}
inline Dual<3> operator-(const Dual<3> &a, const Dual<1> &b)
{
    return {a.v - b.v, {a.d[0] - b.d[0], a.d[1], a.d[2]}};
}
inline Dual<3> operator-(const Dual<1> &a, const Dual<3> &b)
{
    return {a.v - b.v, {a.d[0] - b.d[0], -b.d[1], -b.d[2]}};
}
inline Dual<3> operator*(const Dual<3> &a, const Dual<1> &b)
{
    return {a.v * b.v, {a.d[0] * b.v + a.v * b.d[0], a.d[1] * b.v, a.d[2] * b.v}};
}
inline Dual<3> operator*(const Dual<1> &a, const Dual<3> &b)
{
    return {a.v * b.v, {a.d[0] * b.v + a.v * b.d[0], a.v * b.d[1], a.v * b.d[2]}};
}
inline Dual<3> operator/(const Dual<3> &a, const Dual<1> &b)
{
    const double inv = 1. / b.v;
    const double v = a.v * inv;
    return {v, {(a.d[0] - v * b.d[0]) * inv, a.d[1] * inv, a.d[2] * inv}};
}
inline Dual<3> operator/(const Dual<1> &a, const Dual<3> &b)
{
    const double inv = 1. / b.v;
    const double v = a.v * inv;
    return {v, {(a.d[0] - v * b.d[0]) * inv, -(v * b.d[1]) * inv, -(v * b.d[2]) * inv}};
}

// A position quantity (carrying d/dr, or nothing) as the momentum part sees it, whose
// derivative carrier T is (r, p_r, p_phi) for the gradient (the position keeps its d/dr, mixed
// in by the operations above), p_phi or p_r alone, or none for the value (the position is a
// plain number then).
inline Dual<1> lift(const Dual<1> &x, Dual<3> *)
{
    return x;
}
template <class T> inline double lift(const Dual<1> &x, T *)
{
    return x.v;
}
template <class T> inline double lift(double x, T *)
{
    return x;
}

// The model's constants of one request, read from the bundle.
struct AlignedModel {
    double eta;
    double az, a, a2, ez; // Kerr parameter (signed), its norm and square, spin-axis sign
    double sSz;           // sigmaStar along the axis
    double K, k0, k1, k2, k3, k4, dragA3, dragA1;
    int tortoise;
};

AlignedModel aligned_model(const DynamicsParams *params)
{
    AlignedModel m;
    m.eta = params->binary->eta;
    m.az = params->sigmaKerr->data[2];
    m.a2 = m.az * m.az;
    m.a = std::sqrt(m.a2);
    // As the general Hamiltonian: a NaN Kerr parameter takes the first branch.
    m.ez = m.a != 0. ? m.az / m.a : 1.;
    m.sSz = params->sigmaStar->data[2];
    const HamiltonianCoeffs *c = params->hamCoeffs;
    m.K = c->K;
    m.k0 = c->k0;
    m.k1 = c->k1;
    m.k2 = c->k2;
    m.k3 = c->k3;
    m.k4 = c->k4;
    m.dragA3 = c->dragA3;
    m.dragA1 = c->dragA1;
    m.tortoise = params->tortoise;
    return m;
}

// Everything that depends on the separation only (P: double, or carrying d/dr).
template <class P> struct PositionPart {
    P r, u2, u3, r4;
    P Dr, sqrtDr, Lambda, wtilde;
    P tf, orbitDenom, B, wFD, B_r, wFD_r, nu_r, mu_r;
    P e3mn, E1, E2, Emu, e2nm, enm2;
};

template <class P> PositionPart<P> position_part(const P &r, const AlignedModel &m)
{
    PositionPart<P> X;
    const double eta = m.eta, a = m.a, a2 = m.a2;
    X.r = r;
    const P r2 = r * r;
    const P u = 1. / r;
    const P u2 = u * u;
    const P u3 = u2 * u;
    const P u4 = u2 * u2;
    X.u2 = u2;
    X.u3 = u3;
    X.r4 = r2 * r2;
    const P w2 = r2 + a2;
    const P rho2 = r2;

    // Potentials of the deformed metric.
    const double beta = eta * m.K - 1.;
    const P bulk = a2 * u2 + 2. * u / beta + 1. / (beta * beta);
    const P L = 1. + m.k1 * u + m.k2 * u2 + m.k3 * u3 + m.k4 * u4;
    const P logPart = 1. + eta * m.k0 + eta * log(L);
    const P du = bulk * logPart;
    const P Dt = r2 * du;
    const P dDu = eta * bulk * (m.k1 + 2. * m.k2 * u + 3. * m.k3 * u2 + 4. * m.k4 * u3) / L +
                  2. * (a2 * u + 1. / beta) * logPart;
    const P Dt_r = 2. * r * du - dDu;
    const P Lambda = w2 * w2 - a2 * Dt;
    X.Lambda = Lambda;
    const P Dr = Dt * (1. + log(1. + 6. * eta * u2 + 2. * (26. - 3. * eta) * eta * u3));
    X.Dr = Dr;
    X.sqrtDr = sqrt(Dr);

    // Frame dragging.
    const P wtilde = 2. * a * r + m.dragA3 * eta * (a2 * a) * u + m.dragA1 * eta * a * u;
    X.wtilde = wtilde;

    X.tf = sqrt(Dt * Dr) / w2;
    X.orbitDenom = sqrt(Lambda / (rho2 * Dt));

    // Metric functions: e^nu = sqrt(Delta_t rho^2 / Lambda), e^mu = r.
    const P B = sqrt(Dt);
    X.B = B;
    X.wFD = wtilde / Lambda;
    const P expNu = sqrt(Dt * rho2 / Lambda);

    const P Lambda_r = 4. * r * w2 - a2 * Dt_r;
    const P wtilde_r = 2. * a - m.dragA3 * eta * (a2 * a) * u2 - m.dragA1 * eta * a * u2;
    X.B_r = (X.sqrtDr * Dt_r - 2. * Dt) / (2. * sqrt(Dr * Dt));
    X.wFD_r = (Lambda * wtilde_r - Lambda_r * wtilde) / (Lambda * Lambda);
    X.nu_r = r / rho2 + w2 * (w2 * Dt_r - 4. * r * Dt) / (2. * Dt * Lambda);
    X.mu_r = r / rho2 - 1. / X.sqrtDr;

    // Exponentials of the spin-orbit terms.
    X.E1 = r * expNu;           // e^{mu + nu}
    X.E2 = X.E1 * X.E1;         // e^{2 (mu + nu)}
    X.Emu = rho2;               // e^{2 mu}
    X.e3mn = 1. / (r2 * X.E1);  // e^{-3 mu - nu}
    X.e2nm = expNu * expNu / r; // e^{2 nu - mu}
    X.enm2 = expNu / r2;        // e^{nu - 2 mu}
    return X;
}

// H_real / M from the position part and the momentum, with the derivatives carried by T
// (double: none). The momenta R, F are T or, where they are held fixed, plain numbers; each
// intermediate has the type of what it depends on.
template <class T, class R, class F, class P>
T momentum_part(const PositionPart<P> &X, const R &pr, const F &pphi, const AlignedModel &m)
{
    T *tag = nullptr;
    const double eta = m.eta;
    const auto r = lift(X.r, tag);
    const auto u2 = lift(X.u2, tag);
    const auto u3 = lift(X.u3, tag);
    const auto rho2 = r * r;
    const auto Dr = lift(X.Dr, tag);
    const auto sqrtDr = lift(X.sqrtDr, tag);
    const auto Lambda = lift(X.Lambda, tag);
    const auto tfFull = lift(X.tf, tag);
    const auto B = lift(X.B, tag);
    const auto E1 = lift(X.E1, tag);
    const auto E2 = lift(X.E2, tag);
    const auto Emu = lift(X.Emu, tag);

    const double q4 = 2. * eta * (4. - 3. * eta);
    // Tortoise correction: only the radial momentum is rescaled.
    const auto pN = m.tortoise ? pr / tfFull : R(pr);
    const auto pXiR = m.ez * pphi;

    // Orbital part; the quartic term uses the uncorrected radial momentum.
    const auto pN2Dr = pN * pN * Dr / rho2;
    const auto pXiR2rho2 = pXiR * pXiR * rho2 / Lambda;
    const auto Horb =
        pXiR * lift(X.wtilde, tag) / Lambda +
        sqrt(pN2Dr + pr * pr * pr * pr * q4 * u2 + 1. + pXiR2rho2) / lift(X.orbitDenom, tag);

    // Q = 1 + (Delta_t rho^2 / Lambda) (p.xi r)^2 / B^2 + p_N^2 Delta_r / rho^2, with B^2 = Delta_t.
    const auto Q = 1. + pXiR2rho2 + pN2Dr;
    const auto pn2 = pN2Dr;
    const auto pp = Q - 1.;
    const auto sQ = sqrt(Q);

    // Effective spin along the axis.
    const double eta2 = eta * eta;
    const auto r2 = rho2;
    const auto mK = (810. * eta2 * pn2 * pn2 * r2 - 112. * eta * (8. + 3. * eta) +
                  4. * (51. * eta2 - 109. * eta) * pp * r - 45. * eta * pp * pp * r2 -
                  6. * pn2 * r * ((39. * eta2 - 6. * eta) * pp * r + 16. * eta + 147. * eta2)) /
                 (144. * r2);
    const auto mS = -(6. * pn2 * r * ((21. * eta2 - 16. * eta) * pp * r + 54. * eta2 - 47. * eta) +
                   2. * eta * (27. * eta - 353.) + 2. * (103. * eta - 60. * eta2) * pp * r -
                   360. * eta2 * pn2 * pn2 * r2 + (23. + 3. * eta) * eta * pp * pp * r2) /
                 (72. * r2);
    const double sK = m.az, sS = m.sSz;
    const auto ds = eta / (12. * r) *
                     (-8. * sK - 36. * pn2 * r * sK + 3. * pp * r * sK + 14. * sS -
                      30. * pn2 * r * sS + 4. * pp * r * sS) +
                 mK * sK + mS * sS + d1 * eta * sS * u3;
    const auto sz = sS + ds;
    const auto sV = m.ez * sz; // s.v = s.e; s.n = s.xi = 0
    const auto sE = sV;

    // Spin-orbit coupling (the terms with s.n, s.xi, p.v or the angular derivatives vanish).
    const auto SO1 = lift(X.e3mn, tag) * sqrtDr *
                  (E2 * pXiR * pXiR * sV + B * B * ((sQ + Q) * Emu * sV - pN * pN * sV * Dr)) /
                  (sQ * 2. * B * (1. + sQ));
    const auto SO3 = lift(X.e2nm, tag) * (E1 - B) * pXiR * sE / (sQ * B * B);
    const auto SO4 = lift(X.enm2, tag) * sqrtDr *
                  (B * (1. + 2. * sQ) * E1 * lift(X.nu_r, tag) * pXiR * sV -
                   (1. + sQ) * E1 * lift(X.B_r, tag) * pXiR * sV) /
                  ((sQ + Q) * B * B);
    const auto Hso = lift(X.wFD, tag) * sE + SO1 * lift(X.wFD_r, tag) + SO3 + SO4;

    // Spin-spin coupling of the effective spin.
    const auto Hss = -0.5 * u3 * (sz * sz);

    const auto Heff = Horb + Hso + Hss + dheffSS * eta * (sK * sS) / lift(X.r4, tag);
    return sqrt(1. + 2. * eta * (Heff - 1.));
}

} // namespace

namespace zv {

bool aligned_gradient_applies(const DynamicsParams *params)
{
    if (!params || !params->binary || !params->hamCoeffs || !params->sigmaKerr ||
        !params->sigmaKerr->data || params->sigmaKerr->length < 3 || !params->sigmaStar ||
        !params->sigmaStar->data || params->sigmaStar->length < 3)
        return false;
    const REAL8 *k = params->sigmaKerr->data, *s = params->sigmaStar->data;
    return k[0] == 0. && k[1] == 0. && s[0] == 0. && s[1] == 0.;
}

void aligned_hamiltonian_gradient(const REAL8 values[4], const DynamicsParams *params,
                                  AlignedHamiltonianGradient *out)
{
    const AlignedModel m = aligned_model(params);
    const PositionPart<Dual<1>> X = position_part(variable<1>(values[0], 0), m);
    const Dual<3> H =
        momentum_part<Dual<3>>(X, variable<3>(values[2], 1), variable<3>(values[3], 2), m);
    out->H = H.v;
    out->dHdr = H.d[0] / m.eta;
    out->dHdpr = H.d[1] / m.eta;
    out->dHdpphi = H.d[2] / m.eta;
    out->tf = X.tf.v;
    // The circular state at the same r and p_phi shares the position part.
    const Dual<1> Hc =
        momentum_part<Dual<1>>(X, 0., variable<1>(values[3], 0), m);
    const double omegaCirc = Hc.d[0] / m.eta;
    const double r = values[0];
    out->nonKeplerCoeff = 1. / (omegaCirc * omegaCirc * (r * r * r));
}

REAL8 aligned_orbital_frequency(const REAL8 values[4], const DynamicsParams *params)
{
    const AlignedModel m = aligned_model(params);
    const PositionPart<double> X = position_part(values[0], m);
    const Dual<1> H =
        momentum_part<Dual<1>>(X, values[2], variable<1>(values[3], 0), m);
    return H.d[0] / m.eta;
}

REAL8 aligned_radial_rate(const REAL8 values[4], const DynamicsParams *params)
{
    const AlignedModel m = aligned_model(params);
    const PositionPart<double> X = position_part(values[0], m);
    const Dual<1> H =
        momentum_part<Dual<1>>(X, variable<1>(values[2], 0), values[3], m);
    return X.tf * (H.d[0] / m.eta);
}

REAL8 aligned_non_kepler_coeff(const REAL8 values[4], const DynamicsParams *params)
{
    const REAL8 circular[4] = {values[0], values[1], 0., values[3]};
    const REAL8 omegaCirc = aligned_orbital_frequency(circular, params);
    const REAL8 r = values[0];
    return 1. / (omegaCirc * omegaCirc * (r * r * r));
}

REAL8 aligned_hamiltonian(const REAL8 values[4], const DynamicsParams *params)
{
    const AlignedModel m = aligned_model(params);
    const PositionPart<double> X = position_part(values[0], m);
    return momentum_part<double>(X, values[2], values[3], m);
}

} // namespace zv
