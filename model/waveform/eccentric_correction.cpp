// Eccentric post-Newtonian correction to the (2,2) mode.
//
// The general-orbit waveform tensor h^ij in harmonic coordinates (relative orders 0.5PN, 1PN and
// 1.5PN, no tails) contains terms with at least one factor of the radial velocity rdot = n.v;
// those vanish on circular orbits and are what the quasi-circular factorized mode misses on an
// eccentric orbit. Each such term is a real symmetric tensor built from n and v, times an angular
// factor (N.n)^p (N.v)^q; its contribution to the (2,2) mode is its contraction with a fixed table
// of complex weights (S0 for no angular factor, S1 for one factor, S2 for two, S3 for three, the
// latter evaluated as symmetric multilinear forms when the factors mix n and v).
//
// The weight tables are the model's definition of the projection; they are deliberately not the
// exact projection on the spin-weighted harmonic (for example the direction-independent weight is
// k/3, not k), and the yz entry of S0 is non-zero.
//
// Geometric units, total mass M = 1. The result is in units of M/R with the 2 eta prefactor of
// h^ij = (2 mu / R)[...].

#include "ZUD_ODEZEVA.h"
#include "core/messages.h"
#include "model/waveform/eccentric_correction.h"

#include <cmath>
#include <cstdio>

namespace {

using C = COMPLEX16;

// k = sqrt(pi/5) and the multiples used by the weight tables, as stored.
constexpr double k = 0.7926654595212022;
constexpr double kOver3 = 0.2642218198404007;
constexpr double twoK = 1.5853309190424043;
constexpr double eightK = 6.341323676169617;
constexpr double eightKOver3Pi = 0.672835339205376;

// The six independent components of a symmetric 3x3 tensor, real or complex.
template <typename T>
struct Sym {
    T xx, yy, zz, xy, xz, yz;
};

// Contraction of a weight table with a real tensor: the diagonal products summed, then twice the
// sum of the off-diagonal products added.
C contract(const Sym<C> &w, const Sym<double> &t)
{
    const C diag = w.xx * t.xx + w.yy * t.yy + w.zz * t.zz;
    const C off = w.xy * t.xy + w.xz * t.xz + w.yz * t.yz;
    return diag + 2.0 * off;
}

// c1*A + c2*B + c3*C, component by component.
Sym<double> combine(double c1, const Sym<double> &a, double c2, const Sym<double> &b, double c3,
                    const Sym<double> &c)
{
    return {c1 * a.xx + c2 * b.xx + c3 * c.xx, c1 * a.yy + c2 * b.yy + c3 * c.yy,
            c1 * a.zz + c2 * b.zz + c3 * c.zz, c1 * a.xy + c2 * b.xy + c3 * c.xy,
            c1 * a.xz + c2 * b.xz + c3 * c.xz, c1 * a.yz + c2 * b.yz + c3 * c.yz};
}

Sym<double> combine(double c1, const Sym<double> &a, double c2, const Sym<double> &b)
{
    return {c1 * a.xx + c2 * b.xx, c1 * a.yy + c2 * b.yy, c1 * a.zz + c2 * b.zz,
            c1 * a.xy + c2 * b.xy, c1 * a.xz + c2 * b.xz, c1 * a.yz + c2 * b.yz};
}

Sym<double> scale(double s, const Sym<double> &a)
{
    return {s * a.xx, s * a.yy, s * a.zz, s * a.xy, s * a.xz, s * a.yz};
}

Sym<double> minus(const Sym<double> &a, const Sym<double> &b)
{
    return {a.xx - b.xx, a.yy - b.yy, a.zz - b.zz, a.xy - b.xy, a.xz - b.xz, a.yz - b.yz};
}

// Weights for no angular factor.
Sym<C> weightsS0()
{
    return {C(kOver3, 0.0), C(-kOver3, 0.0), C(0.0, 0.0),
            C(0.0, -kOver3), C(0.0, 0.0), C(eightKOver3Pi, 0.0)};
}

// Weights for one angular factor (N.u).
Sym<C> weightsS1(double ux, double uy)
{
    return {C(0.0, 0.0), C(0.0, 0.0), C(0.0, 0.0), C(0.0, 0.0), kOver3 * C(-ux, uy),
            kOver3 * C(uy, ux)};
}

// Weights for two equal angular factors (N.u)^2.
Sym<C> weightsS2(double ux, double uy, double uz)
{
    const C um(ux, -uy);
    Sym<C> w;
    w.xx = (k / 21) * C(-ux * ux + 7 * uy * uy + uz * uz, 8 * ux * uy);
    w.yy = (k / 21) * C(-7 * ux * ux + uy * uy - uz * uz, 8 * ux * uy);
    w.zz = (eightK / 21) * (um * um);
    w.xy = C(0.0, -(k / 21)) * (3 * ux * ux + 3 * uy * uy + uz * uz);
    w.xz = (twoK / 21) * uz * um;
    w.yz = -(twoK / 21) * uz * C(uy, ux);
    return w;
}

// Weights for two angular factors (N.a)(N.b), the symmetric bilinear form of S2.
Sym<C> weightsS2(double ax, double ay, double az, double bx, double by, double bz)
{
    const double k21 = k / 21;
    const C am(ax, -ay), bm(bx, -by);
    Sym<C> w;
    w.xx = k21 * C(-ax * bx + 7 * ay * by + az * bz, 4 * (ax * by + ay * bx));
    w.yy = k21 * C(-7 * ax * bx + ay * by - az * bz, 4 * (ax * by + ay * bx));
    w.zz = (eightK / 21) * (am * bm);
    w.xy = C(0.0, -k21) * (3 * ax * bx + 3 * ay * by + az * bz);
    w.xz = k21 * (am * bz + bm * az);
    w.yz = -k21 * C(ay * bz + by * az, ax * bz + bx * az);
    return w;
}

// Weights for (N.n)^2 (N.v): the form S3(n, n, v).
Sym<C> weightsS3nnv(double nx, double ny, double nz, double vx, double vy, double vz)
{
    const double k21 = k / 21;
    const C nm(nx, -ny), vm(vx, -vy);
    const C a = k21 * nm * (2 * nz * vm + vz * nm);
    Sym<C> w;
    w.xx = a;
    w.yy = a;
    w.zz = -2.0 * a;
    w.xy = C(0.0, 0.0);
    w.xz = -k21 * (nm * C(2 * nx * vx + 7 * ny * vy, 4 * ny * vx + nx * vy) + 2 * vz * nz * nm +
                   nz * nz * vm);
    w.yz = k21 * (nm * C(ny * vx + 4 * nx * vy, 7 * nx * vx + 2 * ny * vy) +
                  2 * vz * nz * C(ny, nx) + nz * nz * C(vy, vx));
    return w;
}

// Weights for (N.n)(N.v)^2: the form S3(n, v, v).
Sym<C> weightsS3nvv(double nx, double ny, double nz, double vx, double vy, double vz)
{
    const double k21 = k / 21;
    const C nm(nx, -ny), vm(vx, -vy);
    const C b = k21 * vm * (nz * vm + 2 * vz * nm);
    Sym<C> w;
    w.xx = b;
    w.yy = b;
    w.zz = -2.0 * b;
    w.xy = C(0.0, 0.0);
    w.xz = -k21 * C(2 * nx * vx * vx + 4 * nx * vy * vy + nx * vz * vz + 8 * ny * vx * vy +
                        2 * nz * vx * vz,
                    ny * vx * vx - 7 * ny * vy * vy - ny * vz * vz + 2 * nx * vx * vy -
                        2 * nz * vy * vz);
    w.yz = k21 * C(4 * ny * vx * vx + 2 * ny * vy * vy + ny * vz * vz + 8 * nx * vx * vy +
                       2 * nz * vy * vz,
                   7 * nx * vx * vx - nx * vy * vy + nx * vz * vz - 2 * ny * vx * vy +
                       2 * nz * vx * vz);
    return w;
}

// Weights for (N.n)^3: the cubic form S3(n).
Sym<C> weightsS3(double ux, double uy, double uz)
{
    const C um(ux, -uy);
    const C um2 = um * um;
    Sym<C> w;
    w.xx = (k / 7) * uz * um2;
    w.yy = (k / 7) * uz * um2;
    w.zz = -(twoK / 7) * uz * um2;
    w.xy = C(0.0, 0.0);
    w.xz = -(k / 21) * um * C(2 * ux * ux + 7 * uy * uy + 3 * uz * uz, 5 * ux * uy);
    w.yz = (k / 21) * C(uy, ux) * C(7 * ux * ux + 2 * uy * uy + 3 * uz * uz, -5 * ux * uy);
    return w;
}

} // namespace

extern "C" void PNwaveformPRD544813rdotc_22mode(REAL8 *re, REAL8 *im, REAL8 x, REAL8 y, REAL8 z,
                                                REAL8 vx, REAL8 vy, REAL8 vz, REAL8 eta)
{
    if (!re || !im) {
        zv::report("VARE Error - : no place for the eccentric 22-mode correction\n");
        return;
    }
    const double r = std::sqrt(z * z + (x * x + y * y));
    const double nx = x / r, ny = y / r, nz = z / r;
    const double rdot = nx * vx + ny * vy + nz * vz;
    const double rdot2 = rdot * rdot;
    const double v2 = vx * vx + vy * vy + vz * vz;
    const double delta = std::sqrt(1 - 4 * eta);

    const Sym<double> nn{nx * nx, ny * ny, nz * nz, nx * ny, nx * nz, ny * nz};
    const Sym<double> vv{vx * vx, vy * vy, vz * vz, vx * vy, vx * vz, vy * vz};
    const Sym<double> nv{2 * nx * vx, 2 * ny * vy, 2 * nz * vz, nx * vy + vx * ny,
                         nx * vz + vx * nz, ny * vz + vy * nz};

    C h(0.0, 0.0);

    // 1PN, no angular factor.
    {
        const Sym<double> t = scale(1.0 / 3.0, combine((2 / r) * (5 + 3 * eta) * rdot, nv,
                                                       3 * (1 - 3 * eta) * (rdot2 / r), nn));
        h += contract(weightsS0(), t);
    }
    // 0.5PN and 1.5PN, (N.n).
    {
        const double F = (242 - 24 * eta) / r + (15 - 90 * eta) * rdot2 - (63 - 54 * eta) * v2;
        const double E = (63 + 54 * eta) * rdot2;
        const double G = 186 + 24 * eta;
        const Sym<double> t =
            minus(scale(delta / (12 * r), combine(F * rdot, nn, E, nv, -G * rdot, vv)),
                  scale((3 * delta / r) * rdot, nn));
        h += contract(weightsS1(nx, ny), t);
    }
    // 1.5PN, (N.v).
    {
        const Sym<double> t =
            scale(delta, combine(-((7 + 4 * eta) / (2 * r)) * rdot, nv,
                                 -(3.0 / 4.0) * (1 - 2 * eta) * (rdot2 / r), nn));
        h += contract(weightsS1(vx, vy), t);
    }
    // 1PN, (N.n)^2.
    {
        const Sym<double> t =
            scale((1 - 3 * eta) / (3 * r), combine(15 * rdot, nv, -15 * rdot2, nn));
        h += contract(weightsS2(nx, ny, nz), t);
    }
    // 1PN, (N.n)(N.v).
    {
        const Sym<double> t = scale((1 - 3 * eta) / (3 * r), scale(12 * rdot, nn));
        h += contract(weightsS2(nx, ny, nz, vx, vy, vz), t);
    }
    // 1.5PN, (N.n)^3.
    {
        const Sym<double> t = scale(
            (1 - 2 * eta) * delta / r,
            combine((105.0 / 12.0) * rdot2, nv, (5.0 / 4.0) * rdot * (3 * v2 - 7 * rdot2 + 6 / r),
                    nn, -(17.0 / 2.0) * rdot, vv));
        h += contract(weightsS3(nx, ny, nz), t);
    }
    // 1.5PN, (N.n)^2 (N.v).
    {
        const Sym<double> t =
            scale((1 - 2 * eta) * delta / (4 * r), combine(45 * rdot2, nn, -54 * rdot, nv));
        h += contract(weightsS3nnv(nx, ny, nz, vx, vy, vz), t);
    }
    // 1.5PN, (N.n)(N.v)^2.
    {
        const Sym<double> t = scale((1 - 2 * eta) * delta * 1.5 / r, scale(-3 * rdot, nn));
        h += contract(weightsS3nvv(nx, ny, nz, vx, vy, vz), t);
    }

    *re = 2 * h.real() * eta;
    *im = 2 * h.imag() * eta;
}

namespace zv {

COMPLEX16 eccentric_mode_correction(const REAL8 state[4], REAL8 rDot, REAL8 phiDot, REAL8 eta)
{
    const REAL8 r = state[0];
    const REAL8 phi = state[1];
    const REAL8 cphi = std::cos(phi);
    const REAL8 sphi = std::sin(phi);
    const REAL8 x = r * cphi, y = r * sphi, z = 0.0;
    const REAL8 vx = cphi * rDot - sphi * (r * phiDot);
    const REAL8 vy = cphi * (r * phiDot) + sphi * rDot;
    const REAL8 vz = 0.0;
    REAL8 pRe = 0.0, pIm = 0.0;
    PNwaveformPRD544813rdotc_22mode(&pRe, &pIm, x, y, z, vx, vy, vz, eta);
    return COMPLEX16(pRe, pIm);
}

COMPLEX16 eccentric_mode_correction_in_orbit_frame(REAL8 r, REAL8 rDot, REAL8 phiDot, REAL8 eta)
{
    // n = (1, 0, 0), v = (rDot, vt, 0): nn has xx = 1, vv and nv only xx, yy, xy entries.
    const double vr = rDot, vt = r * phiDot;
    // 1PN, no angular factor: t = (A nv + B nn) / 3, weights (k/3, -k/3, -i k/3).
    const double A = (2 / r) * (5 + 3 * eta) * vr;
    const double B = 3 * (1 - 3 * eta) * (vr * vr / r);
    const double t1xx = (2 * A * vr + B) / 3, t1xy = A * vt / 3;
    // 1PN, (N.n)^2: t = c (15 vr nv - 15 vr^2 nn), weights k/21 (-1, -7, -3 i).
    const double c = (1 - 3 * eta) / (3 * r);
    const double t4xx = 15 * c * (vr * vr), t4xy = 15 * c * (vr * vt);
    // 1PN, (N.n)(N.v): t = 12 c vr nn, weight xx k/21 (-vr + 4 i vt).
    const double t5xx = 12 * c * vr;
    const double k21 = k / 21;
    const double re = kOver3 * t1xx + k21 * (-t4xx - vr * t5xx);
    const double im = -2 * kOver3 * t1xy + k21 * (-6 * t4xy + 4 * vt * t5xx);
    return COMPLEX16(2 * re * eta, 2 * im * eta);
}

} // namespace zv
