// Kerr quasi-normal frequencies by Leaver's continued-fraction method.
//
// Header-only so that the table generator and the test that re-derives table entries share one
// implementation. Everything is computed in extended precision (long double) with a small complex
// type of our own: the continued fractions lose several digits to cancellation when the spin
// approaches extremality, and the plain arithmetic keeps the results reproducible to the bit.
//
// Conventions: time dependence e^(-i w t), spin weight s, harmonic indices (l, m), overtone n.
// Internally Leaver's units 2M = 1: spin parameter a = chi/2 in [0, 1/2), frequency wL = 2 M w.
// The product a*wL equals chi*(M w). Quasi-normal modes have Im w < 0.
#ifndef ZIVERER_TOOLS_QNM_TABLES_LEAVER_H
#define ZIVERER_TOOLS_QNM_TABLES_LEAVER_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace zvqnm {

using real = long double;

// Complex number in extended precision with textbook arithmetic (Smith's division).
struct cx {
    real re;
    real im;
};

inline cx operator+(cx a, cx b) { return {a.re + b.re, a.im + b.im}; }
inline cx operator-(cx a, cx b) { return {a.re - b.re, a.im - b.im}; }
inline cx operator-(cx a) { return {-a.re, -a.im}; }
inline cx operator*(cx a, cx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline cx operator*(real x, cx a) { return {x * a.re, x * a.im}; }
inline cx operator*(cx a, real x) { return {x * a.re, x * a.im}; }
inline cx operator+(cx a, real x) { return {a.re + x, a.im}; }
inline cx operator+(real x, cx a) { return {a.re + x, a.im}; }
inline cx operator-(cx a, real x) { return {a.re - x, a.im}; }
inline cx operator-(real x, cx a) { return {x - a.re, -a.im}; }
inline cx operator/(cx a, cx b)
{
    if (std::fabs(b.re) >= std::fabs(b.im)) {
        const real r = b.im / b.re;
        const real d = b.re + b.im * r;
        return {(a.re + a.im * r) / d, (a.im - a.re * r) / d};
    }
    const real r = b.re / b.im;
    const real d = b.im + b.re * r;
    return {(a.re * r + a.im) / d, (a.im * r - a.re) / d};
}
inline cx operator/(cx a, real x) { return {a.re / x, a.im / x}; }
inline real abs(cx a) { return std::hypot(a.re, a.im); }
inline cx csqrt(cx z)
{
    // Principal root, Re >= 0.
    const real r = abs(z);
    if (r == 0)
        return {0, 0};
    real x = std::sqrt((r + std::fabs(z.re)) / 2);
    if (z.re >= 0)
        return {x, z.im / (2 * x)};
    real y = z.im >= 0 ? x : -x;
    return {std::fabs(z.im) / (2 * x), y};
}

constexpr cx I_UNIT = {0, 1};

// The continued fraction of a three-term recurrence alpha_n a_{n+1} + beta_n a_n + gamma_n a_{n-1}
// = 0 at its inversion-th inversion: beta + alpha r + gamma q at n = inversion, with the ratio
// r = a_{n+1}/a_n summed from the truncation depth down (starting from the tail ratio there) and
// q = a_{n-1}/a_n from n = 0 up.
template <typename Alpha, typename Beta, typename Gamma>
cx inverted_fraction(Alpha alpha, Beta beta, Gamma gamma, int inversion, int depth, cx tail)
{
    cx r = tail;
    for (int n = depth; n > inversion; --n)
        r = -gamma(n) / (beta(n) + alpha(n) * r);
    cx q = {0, 0};
    for (int j = 1; j <= inversion; ++j)
        q = -alpha(j - 1) / (beta(j - 1) + gamma(j - 1) * q);
    return beta(inversion) + alpha(inversion) * r + gamma(inversion) * q;
}

// One quasi-normal mode family: spin weight, harmonic indices.
struct Mode {
    int s;
    int l;
    int m;
};

// --------------------------------------------------------------------------------------------
// Angular equation. The spin-weighted spheroidal harmonic is expanded about u = +-1 (Leaver's
// series); its three-term recurrence has coefficients alpha, beta, gamma in n. The separation
// constant A is a root of the continued fraction; for the index l it is continuous in c = a*wL
// from its spherical value l(l+1) - s(s+1), and the (l - max(|m|,|s|))-th inversion is the one
// in which that root is most stable.
// --------------------------------------------------------------------------------------------
inline cx angular_fraction(const Mode &mode, cx A, cx c, int depth)
{
    const real k1 = std::abs(mode.m - mode.s) / 2.0L;
    const real k2 = std::abs(mode.m + mode.s) / 2.0L;
    const int inv = mode.l - std::max(std::abs(mode.m), std::abs(mode.s));
    const real s = mode.s;
    const cx betaConst = -(c * (2 * (2 * k1 + s + 1)) - (k1 + k2) * (k1 + k2 + 1)) - (c * c + s * (s + 1) + A);
    auto alpha = [&](int n) -> cx { return {-2.0L * (n + 1) * (n + 2 * k1 + 1), 0}; };
    auto beta = [&](int n) -> cx {
        const real rn = n;
        return rn * (rn - 1) + 2 * rn * ((k1 + k2 + 1) - 2 * c) + betaConst;
    };
    auto gamma = [&](int n) -> cx { return 2 * c * (n + k1 + k2 + s); };
    // The ratio a_{n+1}/a_n decays like c/n: the tail beyond the depth is taken as zero.
    return inverted_fraction(alpha, beta, gamma, inv, depth, cx{0, 0});
}

// Secant iteration on a complex function from two starting points. It stops when the update
// falls below tol, or when it has fallen below `floor` and stops shrinking (the rounding noise
// of a deep continued fraction is reached). Returns false when it does not settle within the
// iteration budget or meets a zero denominator.
template <typename F>
bool secant(F &&f, cx x0, cx x1, cx &root, real tol, real floor, int maxIter = 60)
{
    cx f0 = f(x0);
    cx f1 = f(x1);
    real lastStep = INFINITY;
    for (int it = 0; it < maxIter; ++it) {
        const cx df = f1 - f0;
        if (df.re == 0 && df.im == 0) {
            root = x1;
            return abs(f1) == 0 || abs(x1 - x0) <= floor * (1 + abs(x1));
        }
        const cx x2 = x1 - f1 * (x1 - x0) / df;
        if (!std::isfinite(x2.re) || !std::isfinite(x2.im))
            return false;
        x0 = x1;
        f0 = f1;
        x1 = x2;
        const real step = abs(x1 - x0);
        const real scale = 1 + abs(x1);
        if (step <= tol * scale || (step <= floor * scale && step >= lastStep)) {
            root = x1;
            return true;
        }
        lastStep = step;
        f1 = f(x1);
    }
    return false;
}

// The separation constant A(c) on the branch through the guess.
inline bool separation_constant(const Mode &mode, cx c, cx guess, cx &A, int depth = 200)
{
    auto f = [&](cx x) { return angular_fraction(mode, x, c, depth); };
    const cx x1 = guess + cx{1e-6L, 1e-6L};
    return secant(f, guess, x1, A, 1e-17L, 1e-14L);
}

// --------------------------------------------------------------------------------------------
// Radial equation (Leaver 1985, units 2M = 1). The n-th inversion of the continued fraction
// has the overtone n as its most stable root. The tail beyond the truncation depth N is
// replaced by the asymptotic ratio a_{N+1}/a_N = 1 + C1/sqrt(N) + C2/N + C3/N^(3/2), with
// C1^2 = -2 i b wL and Re C1 < 0 (the minimal solution); C2 and C3 follow from the recurrence
// order by order in 1/sqrt(N). This makes the truncation error fall off much faster.
// --------------------------------------------------------------------------------------------
inline cx radial_fraction(const Mode &mode, real a, cx w, cx A, int inversion, int depth)
{
    const real s = mode.s;
    const real m = mode.m;
    const real b = std::sqrt(1 - 4 * a * a);
    const cx q = w / 2 - a * m;              // w/2 - a m
    const cx iqb = I_UNIT * q / b;           // i (w/2 - a m) / b
    const cx iw = I_UNIT * w;
    const cx w2 = w * w;
    const cx c0 = (1 - s) - iw - 2 * iqb;
    const cx c1 = -4 + 2 * (2 + b) * iw + 4 * iqb;
    const cx c2 = (s + 3) - 3 * iw - 2 * iqb;
    const cx t = (4 * w + 2 * I_UNIT) * q / b;
    const cx c3 = (4 + 2 * b - a * a) * w2 - 2 * a * m * w - s - 1 + (2 + b) * iw - A + t;
    const cx c4 = (s + 1) - 2 * w2 - (2 * s + 3) * iw - t;
    auto alpha = [&](real n) { return n * n + (c0 + 1) * n + c0; };
    auto beta = [&](real n) { return -2 * n * n + (c1 + 2) * n + c3; };
    auto gamma = [&](real n) { return n * n + (c2 - 3) * n + c4 - c2 + 2; };

    cx C1 = csqrt(-2 * b * iw);
    if (C1.re > 0)
        C1 = -C1;
    const cx C2 = 0.25L - (c0 + 1) - (c1 + 2) / 2;
    const cx C1sq = C1 * C1;
    const cx C3 = -(c0 + c3 + (c4 - c2 + 2) + (c0 + 1) * C1sq + C2 * C2 + (2 * c0 + c1 + 3) * C2 + C1sq / 2) /
                  (2 * C1);
    const real N = depth;
    const real rootN = std::sqrt(N);
    const cx tail = 1 + C1 / rootN + C2 / N + C3 / (N * rootN); // a_{N+1}/a_N
    return inverted_fraction(alpha, beta, gamma, inversion, depth, tail);
}

// A converged root: the dimensionless frequency M*w (Im < 0), the separation constant.
struct Root {
    cx Mw;
    cx A;
};

struct SolveSettings {
    int inversion = 0;     // which inversion of the radial fraction
    int depth = 600;       // radial truncation depth
    int angularDepth = 200;
};

// Solves the coupled radial and angular problems for the mode at dimensionless spin chi, from a
// guess of M*w and of A. On success fills `out`.
inline bool solve_mode(const Mode &mode, real chi, const Root &guess, const SolveSettings &set, Root &out)
{
    const real a = chi / 2;
    bool angularOk = true;
    cx lastA = guess.A;
    auto f = [&](cx wL) -> cx {
        cx A;
        // c = a wL = chi * (M w)
        if (!separation_constant(mode, a * wL, guess.A, A, set.angularDepth)) {
            angularOk = false;
            return {NAN, NAN};
        }
        lastA = A;
        return radial_fraction(mode, a, wL, A, set.inversion, set.depth);
    };
    const cx w0 = 2 * guess.Mw;
    const cx w1 = w0 * cx{1 + 1e-6L, 1e-6L};
    cx wL;
    if (!secant(f, w0, w1, wL, 1e-16L, 1e-13L))
        return false;
    if (!angularOk)
        return false;
    // Final consistent A at the root.
    cx A;
    if (!separation_constant(mode, a * wL, lastA, A, set.angularDepth))
        return false;
    out.Mw = wL / 2;
    out.A = A;
    return std::isfinite(out.Mw.re) && std::isfinite(out.Mw.im);
}

// Solves and checks convergence in the truncation depth: the root with the depth doubled must
// agree within the relative tolerance tol. The depth is raised (in `set`) until it does; a depth
// at which the iteration does not settle counts as not converged.
inline bool solve_converged(const Mode &mode, real chi, const Root &guess, SolveSettings &set, Root &out,
                            real tol, int maxDepth = 1 << 21)
{
    Root r1;
    bool have1 = solve_mode(mode, chi, guess, set, r1);
    while (set.depth <= maxDepth) {
        SolveSettings deeper = set;
        deeper.depth *= 2;
        Root r2;
        const bool have2 = solve_mode(mode, chi, have1 ? r1 : guess, deeper, r2);
        if (have1 && have2 && abs(r2.Mw - r1.Mw) <= tol * abs(r2.Mw)) {
            out = r2;
            return true;
        }
        set = deeper;
        r1 = r2;
        have1 = have2;
    }
    return false;
}

// Spherical value of the separation constant.
inline cx spherical_separation_constant(const Mode &mode)
{
    return {real(mode.l * (mode.l + 1) - mode.s * (mode.s + 1)), 0};
}

} // namespace zvqnm

#endif
