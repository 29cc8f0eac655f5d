// The post-adiabatic early inspiral (see post_adiabatic.h).

#include "model/dynamics/post_adiabatic.h"

#include <cmath>
#include <new>

#include "core/messages.h"
#include "model/dynamics/hamiltonian_gradient.h"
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

// Circular angular momentum at r: dH/dr (p_r = 0) = 0, by the secant method from j.
REAL8 circular_pphi(REAL8 r, REAL8 j, const DynamicsParams *params)
{
    REAL8 x0 = j, x1 = j * (1. + 1e-4);
    REAL8 f0 = rates_at(r, 0., x0, params).g.dHdr;
    for (int it = 0; it < 4 * MAX_ITERATIONS; ++it) {
        const REAL8 f1 = rates_at(r, 0., x1, params).g.dHdr;
        if (f1 == f0)
            break;
        const REAL8 x2 = x1 - f1 * (x1 - x0) / (f1 - f0);
        x0 = x1;
        f0 = f1;
        x1 = x2;
        if (std::fabs(x1 - x0) <= 1e-15 * std::fabs(x1))
            break;
    }
    return x1;
}

} // namespace

namespace zv {

void PostAdiabaticInspiral::handover_state(REAL8 state[4]) const
{
    for (int k = 0; k < 4; ++k)
        state[k] = values[(size_t)k * count + count - 1];
}

INT4 post_adiabatic_inspiral(DynamicsParams *params, REAL8 r0, REAL8 rHandover,
                             PostAdiabaticInspiral *out)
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
                // Secant on dr/dt(p_r), nearly linear in p_r.
                REAL8 p0 = pr[i], f0 = x.rDot() - target;
                REAL8 p1 = p0 != 0. ? p0 * (1. + 1e-3) : target; // Newtonian: dr/dt = p_r
                for (int it = 0; it < MAX_ITERATIONS; ++it) {
                    const REAL8 f1 = rates_at(r[i], p1, pphi[i], params).rDot() - target;
                    if (f1 == f0)
                        break;
                    const REAL8 p2 = p1 - f1 * (p1 - p0) / (f1 - f0);
                    p0 = p1;
                    f0 = f1;
                    p1 = p2;
                    if (std::fabs(p1 - p0) <= 1e-14 * std::fabs(p1))
                        break;
                }
                pr[i] = p1;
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

    // dt/dw and dphi/dw at the nodes, and their integrals.
    for (int i = 0; i < n; ++i) {
        const NodeRates x = rates_at(r[i], pr[i], pphi[i], params);
        rDot[i] = x.rDot();
        const REAL8 drdw = 1.6 * r[i] / w[i];
        dtdw[i] = drdw / rDot[i];
        dphidw[i] = x.omega() * dtdw[i];
        if (!std::isfinite(dtdw[i]) || !std::isfinite(dphidw[i]) || !(rDot[i] < 0.))
            return -1;
    }
    REAL8 *t = d, *phi = fluxOmega; // reused
    cumulative_integral(dtdw, n, h, t);
    cumulative_integral(dphidw, n, h, phi);
    const REAL8 t0 = t[start], phi0 = phi[start];

    const UINT4 count = (UINT4)handover + 1;
    out->time.reset(new (std::nothrow) REAL8[count]);
    out->values.reset(new (std::nothrow) REAL8[(size_t)count * 4]);
    if (!out->time || !out->values)
        return -1;
    out->count = count;
    REAL8 *v = out->values.get();
    for (UINT4 i = 0; i < count; ++i) {
        out->time[i] = t[i] - t0;
        v[i] = r[i];
        v[count + i] = phi[i] - phi0;
        v[2 * (size_t)count + i] = pr[i];
        v[3 * (size_t)count + i] = pphi[i];
    }
    out->time[start] = 0.0;
    v[count + start] = 0.0;
    return 0;
}

REAL8 post_adiabatic_handover_radius(REAL8 eta)
{
    (void)eta;
    return 12.0;
}

INT4 post_adiabatic_then_steps(RungeKuttaIntegrator *integrator, DynamicsParams *params,
                               REAL8 state[4], REAL8 rHandover, REAL8 tend, REAL8 deltat,
                               ResampledTrajectory *trajectory)
{
    PostAdiabaticInspiral inspiral;
    const INT4 status = post_adiabatic_inspiral(params, state[0], rHandover, &inspiral);
    if (status == 1)
        return adaptive_runge_kutta_steps(integrator, params, state, 0.0, tend, deltat,
                                          trajectory);
    if (status != 0) {
        report("VARE Error -: the post-adiabatic inspiral failed; no waveform is given in the "
               "fast mode for this binary.\n");
        return 0;
    }
    inspiral.handover_state(state);
    return adaptive_runge_kutta_steps_after(inspiral.leading(), integrator, params, state, tend,
                                            deltat, trajectory);
}

} // namespace zv
