// Following one quasi-normal-mode sequence along the spin, from the Schwarzschild overtone at
// chi = 0 to the nodes of the table's spin grid, in small adaptive spin steps.
//
// Each step predicts the next root by quadratic extrapolation of the last three (M w, A) pairs
// in chi and accepts the converged root only if it lies within a small distance of the
// prediction; otherwise the step is halved. This keeps the sequence on its own analytic branch
// through avoided crossings, where two overtones approach each other closely. At every grid node
// the root is refined with the truncation depth doubled until it is stable far below the
// stored precision.
#ifndef ZIVERER_TOOLS_QNM_TABLES_FOLLOW_H
#define ZIVERER_TOOLS_QNM_TABLES_FOLLOW_H

#include <string>
#include <vector>

#include "tools/qnm_tables/leaver.h"

namespace zvqnm {

// The 54 non-negative nodes of the spin grid; the grid is these and their negatives.
inline const std::vector<real> &non_negative_spin_nodes()
{
    static const std::vector<real> nodes = {
        0.0L,    0.05L,   0.1L,    0.15L,   0.2L,    0.25L,  0.3L,    0.35L,   0.4L,    0.45L,   0.5L,
        0.55L,   0.6L,    0.65L,   0.7L,    0.72L,   0.74L,  0.76L,   0.78L,   0.8L,    0.82L,   0.84L,
        0.86L,   0.88L,   0.9L,    0.92L,   0.94L,   0.95L,  0.96L,   0.97L,   0.975L,  0.98L,   0.982L,
        0.984L,  0.986L,  0.988L,  0.99L,   0.992L,  0.994L, 0.995L,  0.996L,  0.997L,  0.9975L, 0.998L,
        0.9985L, 0.9986L, 0.9987L, 0.9988L, 0.9989L, 0.999L, 0.9992L, 0.9994L, 0.9995L, 0.9996L};
    return nodes;
}

// The full grid in ascending order, -0.9996 ... 0.9996 (107 nodes).
inline std::vector<real> spin_grid()
{
    const std::vector<real> &pos = non_negative_spin_nodes();
    std::vector<real> grid;
    for (std::size_t i = pos.size(); i-- > 1;)
        grid.push_back(-pos[i]);
    for (real x : pos)
        grid.push_back(x);
    return grid;
}

// The Schwarzschild overtones 0..count-1 of a multipole l, found one after the other: the
// fundamental from the eikonal estimate ((l + 1/2) - i/2)/sqrt(27), the first overtone one
// eikonal damping step 1/sqrt(27) below it, every further overtone from the linear extrapolation
// of the two before it, each with the inversion of its own index.
inline bool schwarzschild_overtones(const Mode &mode, int count, std::vector<Root> &out, std::string &why)
{
    out.clear();
    const real k = 1 / std::sqrt(27.0L);
    for (int n = 0; n < count; ++n) {
        Root guess;
        guess.A = spherical_separation_constant(mode);
        if (n == 0)
            guess.Mw = {(mode.l + 0.5L) * k, -0.5L * k};
        else if (n == 1)
            guess.Mw = out[0].Mw + cx{-0.02L, -k};
        else
            guess.Mw = 2 * out[n - 1].Mw - out[n - 2].Mw;
        SolveSettings set;
        set.inversion = n;
        Root r;
        if (!solve_converged(mode, 0.0L, guess, set, r, 1e-13L)) {
            why = "no Schwarzschild root for overtone " + std::to_string(n);
            return false;
        }
        // The ladder must climb without skipping a rung: positive frequency, each overtone more
        // damped than the last by about the eikonal step (0.19 to 0.26 for these l).
        const real climb = n > 0 ? out[n - 1].Mw.im - r.Mw.im : 0.2L;
        if (r.Mw.re <= 0 || r.Mw.im >= 0 || climb < 0.1L || climb > 0.35L) {
            why = "Schwarzschild overtone " + std::to_string(n) + " left the ladder";
            return false;
        }
        out.push_back(r);
    }
    return true;
}

// Step control of the sequence following.
struct FollowControl {
    real tolPredict = 2e-5L;  // accepted distance between the prediction and the root (M w)
    real hStart = 1e-3L;      // first spin step
    real hMax = 0.005L;       // largest spin step
    real hMin = 1e-10L;       // below this the following gives up
};

struct FollowStats {
    long steps = 0;       // accepted spin steps
    long rejections = 0;  // halved steps
    int maxDepth = 0;     // deepest radial truncation used
    real minStep = 1;     // smallest accepted step
};

// Follows the sequence that starts at `start` (at spin startChi, by default 0) through `targets`,
// a list of spins ordered in one direction away from the start. Fills `out` with the refined root at
// every target, converged in the truncation depth to the relative tolerance tol. `inversion` is
// the radial inversion index used throughout (the overtone index).
inline bool follow_sequence(const Mode &mode, int inversion, const Root &start, const std::vector<real> &targets,
                            real tol, std::vector<Root> &out, FollowStats &stats, std::string &why,
                            const FollowControl &ctl = FollowControl(), real startChi = 0)
{
    out.clear();
    struct Sample {
        real chi;
        Root root;
    };
    std::vector<Sample> hist;  // last three accepted points
    hist.push_back({startChi, start});
    SolveSettings set;
    set.inversion = inversion;
    set.depth = 600;
    const real tolPredict = ctl.tolPredict;
    const real hMax = ctl.hMax;
    const real hMin = ctl.hMin;
    real h = ctl.hStart;
    real chi = startChi;
    for (real target : targets) {
        const real dir = target > chi ? 1 : -1;
        while (chi != target) {
            const real remaining = std::fabs(target - chi);
            const bool last = h * 1.001L >= remaining;
            const real step = last ? remaining : h;
            const real next = last ? target : chi + dir * step;
            // Prediction by Lagrange extrapolation through the stored points.
            Root pred{{0, 0}, {0, 0}};
            const std::size_t np = hist.size();
            for (std::size_t i = 0; i < np; ++i) {
                real wgt = 1;
                for (std::size_t j = 0; j < np; ++j)
                    if (j != i)
                        wgt *= (next - hist[j].chi) / (hist[i].chi - hist[j].chi);
                pred.Mw = pred.Mw + wgt * hist[i].root.Mw;
                pred.A = pred.A + wgt * hist[i].root.A;
            }
            Root r;
            bool ok = solve_mode(mode, next, pred, set, r);
            const real err = ok ? abs(r.Mw - pred.Mw) : 1;
            // With fewer than three points the extrapolation is crude: keep steps small there.
            const real tol = np < 3 ? tolPredict * 10 : tolPredict;
            if (!ok || err > tol) {
                ++stats.rejections;
                h /= 2;
                if (h < hMin) {
                    why = "step size underflow near chi = " + std::to_string((double)chi);
                    return false;
                }
                continue;
            }
            ++stats.steps;
            if (step < stats.minStep)
                stats.minStep = step;
            chi = next;
            hist.push_back({chi, r});
            if (hist.size() > 3)
                hist.erase(hist.begin());
            if (err < tol / 8 && !last)
                h = std::min(h * 1.5L, hMax);
        }
        // Refine at the node: depth doubling until the root is stable.
        Root refined;
        if (!solve_converged(mode, target, hist.back().root, set, refined, tol)) {
            why = "no converged root at chi = " + std::to_string((double)target);
            return false;
        }
        if (abs(refined.Mw - hist.back().root.Mw) > tolPredict) {
            why = "refined root moved away at chi = " + std::to_string((double)target);
            return false;
        }
        hist.back().root = refined;
        if (set.depth > stats.maxDepth)
            stats.maxDepth = set.depth;
        out.push_back(refined);
    }
    return true;
}

} // namespace zvqnm

#endif
