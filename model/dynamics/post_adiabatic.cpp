// The post-adiabatic early inspiral (see post_adiabatic.h).

#include "model/dynamics/post_adiabatic.h"

#include <cmath>
#include <complex>
#include <new>

#include "core/constants.h"
#include "model/dynamics/hamiltonian_gradient.h"
#include "model/dynamics/fast_equations_of_motion.h"
#include "model/waveform/fast_flux.h"

namespace {

// Grid nodes beyond the start radius (their error from the one-sided differences at the grid's
// end stays there, and the natural end condition of the trajectory's splines falls on them) and
// beyond the hand-over radius.
constexpr int OUTER_NODES = 12;
constexpr int INNER_NODES = 6;
// Fewest nodes between the start and the hand-over for which the grid is worth it.
constexpr int FEWEST_NODES = 8;
constexpr int MAX_ITERATIONS = 8;
// Smallest hand-over radius (M): inside it the post-adiabatic expansion fails for some binaries.
constexpr REAL8 HANDOVER_MIN_M = 12.0;

// The Hamiltonian's gradient and the flux at one node.
struct NodeRates {
    zv::AlignedHamiltonianGradient g;
    REAL8 rDot() const { return g.tf * g.dHdpr; }
    REAL8 omega() const { return g.dHdpphi; }
};

NodeRates rates_at(const REAL8 r, const REAL8 pr, const REAL8 pphi, const DynamicsParams *params)
{
    NodeRates n;
    const REAL8 values[4] = {r, 0.0, pr, pphi};
    zv::aligned_hamiltonian_gradient(values, params, &n.g);
    return n;
}

// F / eta of the fast mode's right-hand side at the node's state and rates.
REAL8 flux_over_eta(const REAL8 r, const REAL8 pr, const REAL8 pphi, const NodeRates &n,
                    DynamicsParams *params)
{
    const REAL8 values[4] = {r, 0.0, pr, pphi};
    const REAL8 dvalues[2] = {n.rDot(), n.omega()};
    return zv::fast_eccentric_flux(values, dvalues, n.omega(), params, n.g.H, n.g.nonKeplerCoeff) /
           params->binary->eta;
}

// d f / d w at every node of a uniform grid of step h: sixth-order central differences inside,
// fourth-order (one-sided at the ends) in the three nodes next to each end.
void derivative(const REAL8 *f, int n, REAL8 h, REAL8 *d)
{
    for (int i = 0; i < n; ++i) {
        REAL8 s;
        if (i >= 3 && i + 3 < n)
            s = (-f[i - 3] + 9. * f[i - 2] - 45. * f[i - 1] + 45. * f[i + 1] - 9. * f[i + 2] +
                 f[i + 3]) /
                (60. * h);
        else if (i >= 2 && i + 2 < n)
            s = (f[i - 2] - 8. * f[i - 1] + 8. * f[i + 1] - f[i + 2]) / (12. * h);
        else if (i < 2 && i == 0)
            s = (-25. * f[0] + 48. * f[1] - 36. * f[2] + 16. * f[3] - 3. * f[4]) / (12. * h);
        else if (i < 2)
            s = (-3. * f[0] - 10. * f[1] + 18. * f[2] - 6. * f[3] + f[4]) / (12. * h);
        else if (i == n - 1)
            s = (25. * f[n - 1] - 48. * f[n - 2] + 36. * f[n - 3] - 16. * f[n - 4] +
                 3. * f[n - 5]) /
                (12. * h);
        else
            s = (3. * f[n - 1] + 10. * f[n - 2] - 18. * f[n - 3] + 6. * f[n - 4] - f[n - 5]) /
                (12. * h);
        d[i] = s;
    }
}

// Cumulative integral of f over a uniform grid of step h, zero at node 0: the cubic through four
// neighbouring nodes over each interval (fourth order).
void cumulative_integral(const REAL8 *f, int n, REAL8 h, REAL8 *F)
{
    F[0] = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        REAL8 piece;
        if (i >= 1 && i + 2 < n)
            piece = -f[i - 1] + 13. * f[i] + 13. * f[i + 1] - f[i + 2];
        else if (i == 0)
            piece = 9. * f[0] + 19. * f[1] - 5. * f[2] + f[3];
        else
            piece = 9. * f[i + 1] + 19. * f[i] - 5. * f[i - 1] + f[i - 2];
        F[i + 1] = F[i] + h / 24. * piece;
    }
}

// The root of f by the secant method from x0 (where f is f0) and x1, to a relative change of
// `tolerance`, in at most `iterations` steps.
template <class F>
REAL8 secant_root(const F &f, REAL8 x0, REAL8 f0, REAL8 x1, REAL8 tolerance, int iterations)
{
    for (int it = 0; it < iterations; ++it) {
        const REAL8 f1 = f(x1);
        if (f1 == f0)
            break;
        const REAL8 x2 = x1 - f1 * (x1 - x0) / (f1 - f0);
        x0 = x1;
        f0 = f1;
        x1 = x2;
        if (std::fabs(x1 - x0) <= tolerance * std::fabs(x1))
            break;
    }
    return x1;
}

// Circular angular momentum at r: dH/dr (p_r = 0) = 0, by the secant method from j.
REAL8 circular_pphi(REAL8 r, REAL8 j, const DynamicsParams *params)
{
    const auto dHdr = [&](REAL8 pphi) { return rates_at(r, 0., pphi, params).g.dHdr; };
    return secant_root(dHdr, j, dHdr(j), j * (1. + 1e-4), 1e-15, 4 * MAX_ITERATIONS);
}


// Samples per epicycle of the leading samples (the trajectory's splines through them follow it).
constexpr REAL8 SAMPLES_PER_EPICYCLE = 8.0;

UINT4 samples_in(REAL8 duration, REAL8 kappa)
{
    const REAL8 m = std::ceil(duration * kappa / (2. * zv::PI) * SAMPLES_PER_EPICYCLE);
    return m >= 1. && m < 1e7 ? (UINT4)m : 1u;
}

// The linear motion about a state of the solution (see post_adiabatic_inspiral).
struct Epicycle {
    std::complex<REAL8> lambda;
    std::complex<REAL8> v[3], u[3];
    std::complex<REAL8> q;
};

void cross(const std::complex<REAL8> a[3], const std::complex<REAL8> b[3],
           std::complex<REAL8> out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// 0 with *e, 1 when the linear motion does not oscillate (or is not finite).
int epicycle(REAL8 r, REAL8 pr, REAL8 pphi, DynamicsParams *params, Epicycle *e)
{
    // Central differences of the fast right-hand side.
    const REAL8 steps[3] = {1e-5 * r, 1e-7, 1e-7 * pphi};
    REAL8 J[3][3], gradOmega[3];
    for (int k = 0; k < 3; ++k) {
        REAL8 plus[4] = {r, 0., pr, pphi}, minus[4] = {r, 0., pr, pphi};
        const int index = k == 0 ? 0 : k + 1;
        plus[index] += steps[k];
        minus[index] -= steps[k];
        REAL8 fp[4], fm[4];
        zv::fast_spin_aligned_hcap_derivative(0., plus, fp, params);
        zv::fast_spin_aligned_hcap_derivative(0., minus, fm, params);
        J[0][k] = (fp[0] - fm[0]) / (2. * steps[k]);
        J[1][k] = (fp[2] - fm[2]) / (2. * steps[k]);
        J[2][k] = (fp[3] - fm[3]) / (2. * steps[k]);
        gradOmega[k] = (fp[1] - fm[1]) / (2. * steps[k]);
    }
    // Characteristic polynomial lambda^3 - a lambda^2 + b lambda - c.
    const REAL8 a = J[0][0] + J[1][1] + J[2][2];
    const REAL8 b = J[0][0] * J[1][1] - J[0][1] * J[1][0] + J[0][0] * J[2][2] -
                    J[0][2] * J[2][0] + J[1][1] * J[2][2] - J[1][2] * J[2][1];
    const REAL8 c = J[0][0] * (J[1][1] * J[2][2] - J[1][2] * J[2][1]) -
                    J[0][1] * (J[1][0] * J[2][2] - J[1][2] * J[2][0]) +
                    J[0][2] * (J[1][0] * J[2][1] - J[1][1] * J[2][0]);
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !(b > 0.))
        return 1;
    // The slow real root (motion along the solution), by Newton's method from c / b.
    REAL8 ls = c / b;
    for (int it = 0; it < 30; ++it) {
        const REAL8 p = ((ls - a) * ls + b) * ls - c;
        const REAL8 dp = (3. * ls - 2. * a) * ls + b;
        const REAL8 step = p / dp;
        ls -= step;
        if (std::fabs(step) <= 1e-15 * std::fabs(ls))
            break;
    }
    const REAL8 alpha = a - ls;
    const REAL8 disc = b - ls * alpha - 0.25 * alpha * alpha;
    if (!(disc > 0.) || !std::isfinite(disc))
        return 1;
    e->lambda = std::complex<REAL8>(0.5 * alpha, std::sqrt(disc));
    std::complex<REAL8> A[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            A[i][j] = J[i][j] - (i == j ? e->lambda : 0.);
    const std::complex<REAL8> col0[3] = {A[0][0], A[1][0], A[2][0]};
    const std::complex<REAL8> col1[3] = {A[0][1], A[1][1], A[2][1]};
    cross(A[0], A[1], e->v);
    cross(col0, col1, e->u);
    if (!(std::abs(e->v[0]) > 0.))
        return 1;
    const std::complex<REAL8> v0 = e->v[0];
    for (int i = 0; i < 3; ++i)
        e->v[i] /= v0;
    const std::complex<REAL8> uv = e->u[0] * e->v[0] + e->u[1] * e->v[1] + e->u[2] * e->v[2];
    if (!(std::abs(uv) > 0.))
        return 1;
    for (int i = 0; i < 3; ++i)
        e->u[i] /= uv;
    e->q = (gradOmega[0] * e->v[0] + gradOmega[1] * e->v[1] + gradOmega[2] * e->v[2]) / e->lambda;
    return std::isfinite(e->q.real()) && std::isfinite(e->u[1].real()) ? 0 : 1;
}
} // namespace

namespace zv {

void PostAdiabaticInspiral::handover_state(REAL8 state[4]) const
{
    for (int k = 0; k < 4; ++k)
        state[k] = values[(size_t)k * count + count - 1];
}

INT4 post_adiabatic_inspiral(DynamicsParams *params, REAL8 r0, REAL8 rHandover,
                             PostAdiabaticInspiral *out, const REAL8 *startState)
{
    const REAL8 dw = POST_ADIABATIC_GRID_STEP;
    const REAL8 w0 = std::pow(r0, 0.625), wH = std::pow(rHandover, 0.625);
    if (!(r0 > rHandover) || !std::isfinite(w0) || !((w0 - wH) / dw >= FEWEST_NODES))
        return 1;
    // Nodes: OUTER_NODES beyond r0, node `start` at r0, node `handover` the first at or inside
    // rHandover, INNER_NODES beyond it.
    const int start = OUTER_NODES;
    const int handover = start + (int)std::ceil((w0 - wH) / dw);
    const int n = handover + INNER_NODES + 1;
    const REAL8 h = -dw; // w decreases along the grid
    std::unique_ptr<REAL8[]> work(new (std::nothrow) REAL8[(size_t)n * 10]);
    if (!work)
        return -1;
    REAL8 *w = work.get(), *r = w + n, *pr = r + n, *pphi = pr + n, *d = pphi + n;
    REAL8 *fluxOmega = d + n, *rDot = fluxOmega + n, *dtdw = rDot + n, *dphidw = dtdw + n,
          *slope = dphidw + n;
    for (int i = 0; i < n; ++i) {
        w[i] = w0 + (REAL8)(start - i) * dw;
        r[i] = std::pow(w[i], 1.6);
        if (!(r[i] > 0.))
            return 1;
    }
    r[start] = r0;

    // Circular orbits, and the slope of tf dH/dr in p_phi for the even orders' Newton steps.
    for (int i = 0; i < n; ++i) {
        const REAL8 guess = i > 0 ? pphi[i - 1] * std::sqrt(r[i] / r[i - 1])
                                  : r[i] / std::sqrt(r[i] - 3.);
        pphi[i] = circular_pphi(r[i], guess, params);
        pr[i] = 0.0;
        const REAL8 dj = 1e-6 * pphi[i];
        const NodeRates a = rates_at(r[i], 0., pphi[i] + dj, params);
        const NodeRates b = rates_at(r[i], 0., pphi[i] - dj, params);
        slope[i] = (a.g.tf * a.g.dHdr - b.g.tf * b.g.dHdr) / (2. * dj);
        if (!std::isfinite(pphi[i]) || !(slope[i] != 0.) || !std::isfinite(slope[i]))
            return -1;
    }

    for (int order = 1; order <= POST_ADIABATIC_ORDER; ++order) {
        if (order % 2 == 1) {
            // p_r from the angular-momentum loss: dr/dt = -(F / (eta omega)) / (dp_phi/dr).
            derivative(pphi, n, h, d);
            for (int i = 0; i < n; ++i) {
                const REAL8 dpphidr = d[i] * 0.625 * w[i] / r[i];
                NodeRates x = rates_at(r[i], pr[i], pphi[i], params);
                fluxOmega[i] = flux_over_eta(r[i], pr[i], pphi[i], x, params) / x.omega();
                const REAL8 target = -fluxOmega[i] / dpphidr;
                // Secant on dr/dt(p_r), nearly linear in p_r (Newtonian: dr/dt = p_r).
                const auto excess = [&](REAL8 p) {
                    return rates_at(r[i], p, pphi[i], params).rDot() - target;
                };
                const REAL8 p0 = pr[i];
                pr[i] = secant_root(excess, p0, x.rDot() - target,
                                    p0 != 0. ? p0 * (1. + 1e-3) : target, 1e-14, MAX_ITERATIONS);
                if (!std::isfinite(pr[i]))
                    return -1;
            }
        } else {
            // p_phi from the radial balance with the radial momentum's change and the radial
            // part of the radiation reaction; Newton steps with the circular orbits' slope.
            derivative(pr, n, h, d);
            for (int i = 0; i < n; ++i) {
                const REAL8 dprdr = d[i] * 0.625 * w[i] / r[i];
                for (int it = 0; it < MAX_ITERATIONS; ++it) {
                    const NodeRates x = rates_at(r[i], pr[i], pphi[i], params);
                    const REAL8 f = x.g.tf * x.g.dHdr +
                                    (pr[i] / pphi[i]) * fluxOmega[i] + dprdr * x.rDot();
                    const REAL8 step = f / slope[i];
                    pphi[i] -= step;
                    if (std::fabs(step) <= 1e-15 * std::fabs(pphi[i]))
                        break;
                }
                if (!std::isfinite(pphi[i]))
                    return -1;
            }
        }
    }

    // Rates at the nodes, the time derivatives of the momenta along the solution, and the
    // linear motion about it: the Jacobian J of (dr/dt, dp_r/dt, dp_phi/dt) in (r, p_r, p_phi),
    // its oscillating eigenvalue lambda = sigma + i kappa (the radial epicycle, damped by the
    // radiation reaction), right and left eigenvectors v (r component 1) and u (u.v = 1), and
    // the gradient of omega along v over lambda (the phase's share of the epicycle).
    std::unique_ptr<REAL8[]> more(new (std::nothrow) REAL8[(size_t)n * 5]);
    std::unique_ptr<std::complex<REAL8>[]> linear(new (std::nothrow) std::complex<REAL8>[(size_t)n * 7]);
    if (!more || !linear)
        return -1;
    REAL8 *omega = more.get(), *prDot = omega + n, *pphiDot = prDot + n, *dprdw = pphiDot + n,
          *kappa = dprdw + n;
    // (the start departs from the solution in the momenta only: u's r component is not needed)
    std::complex<REAL8> *lam = linear.get(), *v1 = lam + n, *v2 = v1 + n, *u1 = v2 + n,
                        *u2 = u1 + n, *q = u2 + n, *theta = q + n;
    derivative(pphi, n, h, d);
    derivative(pr, n, h, dprdw);
    for (int i = 0; i < n; ++i) {
        const NodeRates x = rates_at(r[i], pr[i], pphi[i], params);
        rDot[i] = x.rDot();
        omega[i] = x.omega();
        const REAL8 drdw = 1.6 * r[i] / w[i];
        dtdw[i] = drdw / rDot[i];
        dphidw[i] = omega[i] * dtdw[i];
        prDot[i] = dprdw[i] / dtdw[i];
        pphiDot[i] = d[i] / dtdw[i];
        if (!std::isfinite(dtdw[i]) || !std::isfinite(dphidw[i]) || !(rDot[i] < 0.))
            return -1;
        Epicycle e;
        if (epicycle(r[i], pr[i], pphi[i], params, &e) != 0)
            return 1;
        lam[i] = e.lambda;
        kappa[i] = e.lambda.imag();
        v1[i] = e.v[1];
        v2[i] = e.v[2];
        u1[i] = e.u[1];
        u2[i] = e.u[2];
        q[i] = e.q;
    }
    REAL8 *t = d, *phi = fluxOmega; // reused
    cumulative_integral(dtdw, n, h, t);
    cumulative_integral(dphidw, n, h, phi);
    const REAL8 t0 = t[start], phi0 = phi[start];
    for (int i = 0; i < n; ++i) {
        t[i] -= t0;
        phi[i] -= phi0;
    }
    // Phase and amplitude of the epicycle: theta = int (lambda - u.dv/dt) dt.
    {
        std::unique_ptr<REAL8[]> parts(new (std::nothrow) REAL8[(size_t)n * 8]);
        if (!parts)
            return -1;
        REAL8 *a = parts.get(), *b = a + n, *da = b + n, *db = da + n, *gRe = db + n,
              *gIm = gRe + n, *TRe = gIm + n, *TIm = TRe + n;
        std::complex<REAL8> *dv[2] = {v1, v2};
        std::unique_ptr<std::complex<REAL8>[]> dvdw(new (std::nothrow) std::complex<REAL8>[2 * n]);
        if (!dvdw)
            return -1;
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < n; ++i) {
                a[i] = dv[c][i].real();
                b[i] = dv[c][i].imag();
            }
            derivative(a, n, h, da);
            derivative(b, n, h, db);
            for (int i = 0; i < n; ++i)
                dvdw[c * n + i] = std::complex<REAL8>(da[i], db[i]);
        }
        for (int i = 0; i < n; ++i) {
            const std::complex<REAL8> g =
                lam[i] * dtdw[i] - (u1[i] * dvdw[i] + u2[i] * dvdw[n + i]);
            gRe[i] = g.real();
            gIm[i] = g.imag();
        }
        cumulative_integral(gRe, n, h, TRe);
        cumulative_integral(gIm, n, h, TIm);
        for (int i = 0; i < n; ++i)
            theta[i] = std::complex<REAL8>(TRe[i] - TRe[start], TIm[i] - TIm[start]);
    }
    // The start's departure from the solution (the initial conditions' momenta against the
    // post-adiabatic ones at the start radius): its epicyclic part; the rest moves the start
    // along the solution, a shift of time and phase only.
    std::complex<REAL8> c(0., 0.);
    if (startState) {
        const REAL8 dpr = startState[2] - pr[start], dpphi = startState[3] - pphi[start];
        c = u1[start] * dpr + u2[start] * dpphi;
    }
    const std::complex<REAL8> phiOffset = c * q[start];
    // The rest of the departure, (d r, d p_r, d p_phi) - the epicycle's, lies along the solution:
    // the start is the solution's state a time tau later (measured by the angular momentum, the
    // component that the epicycle hardly moves), and the whole solution moves by -tau.
    REAL8 tau = 0.0;
    if (startState) {
        const REAL8 dpphi = startState[3] - pphi[start] - 2. * (c * v2[start]).real();
        tau = dpphi / pphiDot[start];
    }
    const REAL8 phiAtTau = omega[start] * tau;

    // Samples: SAMPLES_PER_EPICYCLE per epicycle between the nodes, the solution by cubic
    // Hermite interpolation in time, the epicycle added.
    UINT4 count = 0;
    for (int i = 0; i < handover; ++i)
        count += samples_in(t[i + 1] - t[i], kappa[i]);
    count += 1;
    out->time.reset(new (std::nothrow) REAL8[count]);
    out->values.reset(new (std::nothrow) REAL8[(size_t)count * 4]);
    if (!out->time || !out->values)
        return -1;
    out->count = count;
    REAL8 *v = out->values.get();
    UINT4 k = 0;
    for (int i = 0; i <= handover; ++i) {
        const UINT4 m = i < handover ? samples_in(t[i + 1] - t[i], kappa[i]) : 1;
        for (UINT4 j = 0; j < m; ++j, ++k) {
            const int i1 = i < handover ? i + 1 : i;
            const REAL8 dt = t[i1] - t[i];
            const REAL8 s = (REAL8)j / (REAL8)m;
            const REAL8 s2 = s * s, s3 = s2 * s;
            const REAL8 h00 = 2. * s3 - 3. * s2 + 1., h10 = s3 - 2. * s2 + s,
                        h01 = -2. * s3 + 3. * s2, h11 = s3 - s2;
            const auto hermite = [&](REAL8 f0, REAL8 df0, REAL8 f1, REAL8 df1) {
                return h00 * f0 + h10 * dt * df0 + h01 * f1 + h11 * dt * df1;
            };
            const REAL8 time = j == 0 ? t[i] : hermite(t[i], 1., t[i1], 1.);
            const REAL8 rr = hermite(r[i], rDot[i], r[i1], rDot[i1]);
            const REAL8 ph = hermite(phi[i], omega[i], phi[i1], omega[i1]);
            const REAL8 ppr = hermite(pr[i], prDot[i], pr[i1], prDot[i1]);
            const REAL8 ppp = hermite(pphi[i], pphiDot[i], pphi[i1], pphiDot[i1]);
            const std::complex<REAL8> th0 = theta[i], th1 = theta[i1];
            const std::complex<REAL8> dth0 = lam[i], dth1 = lam[i1];
            const std::complex<REAL8> th = h00 * th0 + h10 * dt * dth0 + h01 * th1 + h11 * dt * dth1;
            const std::complex<REAL8> e = c * std::exp(th);
            const std::complex<REAL8> va = (1. - s) * v1[i] + s * v1[i1],
                                      vb = (1. - s) * v2[i] + s * v2[i1],
                                      qq = (1. - s) * q[i] + s * q[i1];
            out->time[k] = time - tau;
            v[k] = rr + 2. * e.real();
            v[count + k] = ph - phiAtTau + 2. * (e * qq - phiOffset).real();
            v[2 * (size_t)count + k] = ppr + 2. * (e * va).real();
            v[3 * (size_t)count + k] = ppp + 2. * (e * vb).real();
        }
    }
    for (UINT4 i = 0; i < count; ++i)
        if (i > 0 && !(out->time[i] > out->time[i - 1]))
            return -1;
    return 0;
}

REAL8 post_adiabatic_handover_radius(REAL8 a)
{
    // Radius of the innermost stable circular orbit of a test mass around a Kerr black hole of
    // spin a (prograde for a > 0).
    const REAL8 z1 = 1. + std::cbrt(1. - a * a) * (std::cbrt(1. + a) + std::cbrt(1. - a));
    const REAL8 z2 = std::sqrt(3. * a * a + z1 * z1);
    const REAL8 isco = 3. + z2 - (a > 0. ? 1. : -1.) * std::sqrt((3. - z1) * (3. + z1 + 2. * z2));
    const REAL8 r = 2. * isco;
    return std::isfinite(r) && r > HANDOVER_MIN_M ? r : HANDOVER_MIN_M;
}

INT4 post_adiabatic_then_steps(RungeKuttaIntegrator *integrator, DynamicsParams *params,
                               void *stepParams, REAL8 state[4], REAL8 rHandover, REAL8 tend,
                               REAL8 deltat, ResampledTrajectory *trajectory)
{
    PostAdiabaticInspiral inspiral;
    const INT4 status = post_adiabatic_inspiral(params, state[0], rHandover, &inspiral, state);
    // Where the solution does not hold (or memory ran out for it), the whole inspiral is
    // integrated; the start state is untouched then.
    if (status != 0)
        return adaptive_runge_kutta_steps(integrator, stepParams, state, 0.0, tend, deltat,
                                          trajectory);
    inspiral.handover_state(state);
    return adaptive_runge_kutta_steps_after(inspiral.leading(), integrator, stepParams, state,
                                            tend, deltat, trajectory);
}

} // namespace zv
