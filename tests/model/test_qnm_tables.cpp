// labels: physics
// The committed Kerr quasi-normal-mode tables: their layout, reference values of the (2,2)
// frequencies, symmetries, and a regeneration of sample entries with the generator's own solver.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/ringdown/qnm_tables.h"
#include "tools/qnm_tables/follow.h"

namespace {

constexpr int N_SPIN = zv::QNM_SPIN_COUNT;

int node_index(double chi)
{
    for (int i = 0; i < N_SPIN; ++i)
        if (zv::qnm_spin_grid[i] == chi)
            return i;
    ADD_FAILURE() << "no grid node " << chi;
    return 0;
}

double re22(int n, double chi) { return zv::qnm_re_22[N_SPIN * n + node_index(chi)]; }
double im22(int n, double chi) { return zv::qnm_im_22[N_SPIN * n + node_index(chi)]; }

// Half a unit in the last of `digits` significant digits of x, with a little room for a value
// that sits on a rounding boundary.
double half_unit(double x, int digits)
{
    return 0.5001 * std::pow(10.0, std::floor(std::log10(std::fabs(x))) - digits + 1);
}

// A decimal written with the digits it shows: x agrees with it when it rounds to it.
struct Shown {
    const char *text;
    double value() const { return std::stod(text); }
    int digits() const
    {
        std::string s(text);
        std::string d;
        for (char c : s)
            if (c >= '0' && c <= '9')
                d += c;
        const std::size_t first = d.find_first_not_of('0');
        return first == std::string::npos ? 1 : (int)(d.size() - first);
    }
};

void expect_shown(double stored, Shown ref, const std::string &what)
{
    EXPECT_NEAR(stored, ref.value(), half_unit(ref.value(), ref.digits())) << what << ": expected " << ref.text;
}

} // namespace

TEST(QnmTables, SpinGrid)
{
    const std::vector<zvqnm::real> grid = zvqnm::spin_grid();
    ASSERT_EQ((int)grid.size(), N_SPIN);
    for (int i = 0; i < N_SPIN; ++i) {
        EXPECT_EQ(zv::qnm_spin_grid[i], (double)grid[i]) << i;
        EXPECT_EQ(zv::qnm_spin_grid[i], -zv::qnm_spin_grid[N_SPIN - 1 - i]) << i;
        if (i > 0) {
            EXPECT_LT(zv::qnm_spin_grid[i - 1], zv::qnm_spin_grid[i]) << i;
        }
    }
    EXPECT_EQ(zv::qnm_spin_grid[0], -0.9996);
    EXPECT_EQ(zv::qnm_spin_grid[53], 0.0);
    EXPECT_EQ(zv::qnm_spin_grid[67], 0.7);
}

// Reference values of the (2,2) frequencies M_f*omega (real part, damping rate), as computed by
// Leaver's method, to the digits shown.
TEST(QnmTables, ReferenceValues22)
{
    struct Case {
        double chi;
        int n;
        Shown re, im;
    };
    const Case cases[] = {
        {-0.6, 0, {"0.316784"}, {"0.0888917"}}, {-0.6, 1, {"0.280342"}, {"0.277326"}},
        {-0.6, 2, {"0.220737"}, {"0.497686"}},  {-0.6, 7, {"0.0990907"}, {"1.82502"}},
        {0, 0, {"0.373672"}, {"0.0889623"}},    {0, 1, {"0.346711"}, {"0.273915"}},
        {0, 2, {"0.301053"}, {"0.478277"}},     {0, 3, {"0.251505"}, {"0.705148"}},
        {0, 4, {"0.207515"}, {"0.946845"}},     {0, 5, {"0.169299"}, {"1.19561"}},
        {0, 6, {"0.133252"}, {"1.44791"}},      {0, 7, {"0.0928223"}, {"1.70384"}},
        {0.5, 0, {"0.464123"}, {"0.0856388"}},  {0.5, 1, {"0.447407"}, {"0.260225"}},
        {0.5, 2, {"0.417925"}, {"0.443287"}},   {0.5, 7, {"0.304354"}, {"1.44657"}},
        {0.7, 0, {"0.5326"}, {"0.0807929"}},    {0.7, 1, {"0.521161"}, {"0.244238"}},
        {0.7, 2, {"0.499906"}, {"0.412262"}},   {0.7, 7, {"0.425537"}, {"1.28712"}},
        {0.9, 0, {"0.671614"}, {"0.0648692"}},  {0.9, 1, {"0.667658"}, {"0.195252"}},
        {0.9, 2, {"0.659827"}, {"0.327518"}},   {0.9, 7, {"0.618799"}, {"0.933178"}},
        {0.9996, 0, {"0.97169"}, {"0.0068074"}}, {0.9996, 1, {"0.971688"}, {"0.0204216"}},
        {0.9996, 2, {"0.971683"}, {"0.0340348"}},
        // Overtone 7 at the top node is the zero-damping root k = 7, damping 15 times the
        // fundamental's; the continuous overtone-7 sequence is there the root k = 6.
        {0.9996, 7, {"0.971639"}, {"0.102135"}},
        // Overtone 5 ends on a damped branch away from m/2.
        {0.9996, 5, {"0.503579"}, {"0.707557"}},
        // The counter-rotating branch at the bottom node: the fundamental stays near 0.29.
        {-0.9996, 0, {"0.291576"}, {"0.0880269"}}, {-0.9996, 1, {"0.250173"}, {"0.27674"}},
        {-0.9996, 2, {"0.184272"}, {"0.505458"}},  {-0.9996, 7, {"0.0755652"}, {"1.85009"}},
    };
    for (const Case &c : cases) {
        const std::string what = "chi=" + std::to_string(c.chi) + " n=" + std::to_string(c.n);
        expect_shown(re22(c.n, c.chi), c.re, what + " real");
        expect_shown(im22(c.n, c.chi), c.im, what + " damping");
    }
    // The zero-damping family at the top node: damping rates in the ratios 1 : 3 : 5 : 15.
    EXPECT_NEAR(im22(1, 0.9996) / im22(0, 0.9996), 3.0, 0.01);
    EXPECT_NEAR(im22(2, 0.9996) / im22(0, 0.9996), 5.0, 0.01);
    EXPECT_NEAR(im22(7, 0.9996) / im22(0, 0.9996), 15.0, 0.02);
}

// Checks that hold across all tables: positive frequencies and damping rates, the Schwarzschild
// limit independent of m, mirror symmetry of the m = 0 modes, constant rows.
TEST(QnmTables, Symmetries)
{
    const double *re[] = {zv::qnm_re_22, zv::qnm_re_21, zv::qnm_re_20, zv::qnm_re_33, zv::qnm_re_44, zv::qnm_re_55};
    const double *im[] = {zv::qnm_im_22, zv::qnm_im_21, zv::qnm_im_20, zv::qnm_im_33, zv::qnm_im_44, zv::qnm_im_55};
    for (int t = 0; t < 6; ++t)
        for (int k = 0; k < zv::QNM_OVERTONE_COUNT * N_SPIN; ++k) {
            EXPECT_GT(re[t][k], 0.0) << t << " " << k;
            EXPECT_GT(im[t][k], 0.0) << t << " " << k;
        }
    // At chi = 0 the frequencies depend on l only.
    for (int n = 0; n < zv::QNM_OVERTONE_COUNT; ++n) {
        const int k = N_SPIN * n + 53;
        EXPECT_NEAR(zv::qnm_re_21[k], zv::qnm_re_22[k], half_unit(zv::qnm_re_22[k], 6)) << n;
        EXPECT_NEAR(zv::qnm_re_20[k], zv::qnm_re_22[k], half_unit(zv::qnm_re_22[k], 6)) << n;
        EXPECT_NEAR(zv::qnm_im_21[k], zv::qnm_im_22[k], half_unit(zv::qnm_im_22[k], 6)) << n;
        EXPECT_NEAR(zv::qnm_im_20[k], zv::qnm_im_22[k], half_unit(zv::qnm_im_22[k], 6)) << n;
    }
    // (l, 0) modes: omega(-chi) = omega(chi) for the branch with positive real part.
    for (int n = 0; n < zv::QNM_OVERTONE_COUNT; ++n)
        for (int i = 0; i < N_SPIN; ++i) {
            EXPECT_EQ(zv::qnm_re_20[N_SPIN * n + i], zv::qnm_re_20[N_SPIN * n + N_SPIN - 1 - i]);
            EXPECT_EQ(zv::qnm_im_20[N_SPIN * n + i], zv::qnm_im_20[N_SPIN * n + N_SPIN - 1 - i]);
        }
    for (int i = 0; i < N_SPIN; ++i) {
        EXPECT_EQ(zv::qnm_re_44[7 * N_SPIN + i], 0.72);
        EXPECT_EQ(zv::qnm_im_44[7 * N_SPIN + i], 0.28);
        EXPECT_EQ(zv::qnm_re_55[7 * N_SPIN + i], 0.9);
        EXPECT_EQ(zv::qnm_im_55[7 * N_SPIN + i], 0.28);
    }
}

namespace {

// The stored entry agrees with a freshly computed root to the stored digits.
void expect_entry(const double *reTab, const double *imTab, int n, int node, const zvqnm::Root &r, int digits,
                  const std::string &what)
{
    const double re = (double)r.Mw.re;
    const double im = (double)-r.Mw.im;
    EXPECT_NEAR(reTab[N_SPIN * n + node], re, half_unit(re, digits)) << what << " real";
    EXPECT_NEAR(imTab[N_SPIN * n + node], im, half_unit(im, digits)) << what << " damping";
}

} // namespace

// Regenerates whole rows the way the generator does: follow the sequence from the Schwarzschild
// overtone to both ends of the grid, including the near-extremal nodes.
TEST(QnmTables, RegenerateRows)
{
    struct Row {
        zvqnm::Mode mode;
        int n;
        const double *re;
        const double *im;
        int digits;
    };
    const Row rows[] = {
        {{-2, 2, 2}, 0, zv::qnm_re_22, zv::qnm_im_22, 6},
        {{-2, 2, 2}, 1, zv::qnm_re_22, zv::qnm_im_22, 6},
        {{-2, 2, 0}, 0, zv::qnm_re_20, zv::qnm_im_20, 10},
    };
    const std::vector<zvqnm::real> &nodes = zvqnm::non_negative_spin_nodes();
    for (const Row &row : rows) {
        std::vector<zvqnm::Root> start;
        std::string why;
        ASSERT_TRUE(zvqnm::schwarzschild_overtones(row.mode, row.n + 1, start, why)) << why;
        expect_entry(row.re, row.im, row.n, 53, start[row.n], row.digits, "chi=0");
        for (int dir : {+1, -1}) {
            std::vector<zvqnm::real> targets;
            for (std::size_t i = 1; i < nodes.size(); ++i)
                targets.push_back(dir * nodes[i]);
            std::vector<zvqnm::Root> roots;
            zvqnm::FollowStats stats;
            ASSERT_TRUE(zvqnm::follow_sequence(row.mode, row.n, start[row.n], targets,
                                               row.digits > 6 ? 1e-12L : 1e-10L, roots, stats, why))
                << why;
            for (std::size_t i = 0; i < targets.size(); ++i) {
                const int node = 53 + dir * (int)(i + 1);
                expect_entry(row.re, row.im, row.n, node, roots[i], row.digits,
                             "(" + std::to_string(row.mode.l) + "," + std::to_string(row.mode.m) + ") n=" +
                                 std::to_string(row.n) + " chi=" + std::to_string((double)targets[i]));
            }
        }
    }
}

// Re-solves scattered entries of every table from the stored value (so on the stored branch) and
// the exceptional top entry of the (2,2) overtone 7 from the scaling of the fundamental.
TEST(QnmTables, RegenerateScatteredEntries)
{
    struct Table {
        zvqnm::Mode mode;
        const double *re;
        const double *im;
        int digits;
        int rows;
    };
    const Table tables[] = {
        {{-2, 2, 2}, zv::qnm_re_22, zv::qnm_im_22, 6, 8},   {{-2, 2, 1}, zv::qnm_re_21, zv::qnm_im_21, 6, 8},
        {{-2, 2, 0}, zv::qnm_re_20, zv::qnm_im_20, 10, 8},  {{-2, 3, 3}, zv::qnm_re_33, zv::qnm_im_33, 6, 8},
        {{-2, 4, 4}, zv::qnm_re_44, zv::qnm_im_44, 6, 7},   {{-2, 5, 5}, zv::qnm_re_55, zv::qnm_im_55, 6, 7},
    };
    const int nodes[] = {2, 29, 60, 77, 95, 104};
    int pick = 0;
    for (const Table &t : tables)
        for (int n = 0; n < t.rows; ++n) {
            const int node = nodes[pick++ % 6];
            const double chi = zv::qnm_spin_grid[node];
            zvqnm::Root guess;
            guess.Mw = {t.re[N_SPIN * n + node], -t.im[N_SPIN * n + node]};
            // The separation constant near the stored frequency, continued from its spherical
            // value in small steps of c = chi * M w.
            guess.A = zvqnm::spherical_separation_constant(t.mode);
            const int steps = 50;
            bool okA = true;
            for (int k = 1; k <= steps && okA; ++k) {
                const zvqnm::real f = (zvqnm::real)k / steps;
                zvqnm::cx A;
                okA = zvqnm::separation_constant(t.mode, (zvqnm::real)chi * f * guess.Mw, guess.A, A);
                guess.A = A;
            }
            ASSERT_TRUE(okA);
            zvqnm::SolveSettings set;
            set.inversion = n;
            zvqnm::Root r;
            ASSERT_TRUE(zvqnm::solve_converged(t.mode, (zvqnm::real)chi, guess, set, r, 1e-12L));
            expect_entry(t.re, t.im, n, node, r, t.digits,
                         "(" + std::to_string(t.mode.l) + "," + std::to_string(t.mode.m) + ") n=" + std::to_string(n) +
                             " chi=" + std::to_string(chi));
        }

    // (2,2) overtone 7 at 0.9996: the zero-damping root k = 7.
    const zvqnm::Mode mode{-2, 2, 2};
    zvqnm::Root fund;
    {
        // Reach the fundamental at 0.9996 by following it (cheap).
        std::vector<zvqnm::Root> start, roots;
        std::string why;
        ASSERT_TRUE(zvqnm::schwarzschild_overtones(mode, 1, start, why));
        zvqnm::FollowStats stats;
        const std::vector<zvqnm::real> targets = {0.9L, 0.99L, 0.999L, 0.9996L};
        ASSERT_TRUE(zvqnm::follow_sequence(mode, 0, start[0], targets, 1e-10L, roots, stats, why)) << why;
        fund = roots.back();
    }
    zvqnm::Root guess{{fund.Mw.re, 15 * fund.Mw.im}, fund.A};
    zvqnm::SolveSettings set;
    set.inversion = 7;
    zvqnm::Root zdm;
    ASSERT_TRUE(zvqnm::solve_converged(mode, 0.9996L, guess, set, zdm, 1e-10L));
    EXPECT_NEAR((double)(zdm.Mw.im / fund.Mw.im), 15.0, 0.02);
    expect_entry(zv::qnm_re_22, zv::qnm_im_22, 7, N_SPIN - 1, zdm, 6, "(2,2) n=7 chi=0.9996");
}

// The Leaver solver itself: Schwarzschild overtones are independent of the inversion used and of
// the truncation depth once converged.
TEST(QnmTables, SolverConvergence)
{
    const zvqnm::Mode mode{-2, 2, 2};
    zvqnm::Root guess{{0.0928223L, -1.703841L}, zvqnm::spherical_separation_constant(mode)};
    zvqnm::Root ref;
    zvqnm::SolveSettings s7;
    s7.inversion = 7;
    s7.depth = 40000;
    ASSERT_TRUE(zvqnm::solve_mode(mode, 0.0L, guess, s7, ref));
    for (int inv : {5, 6, 8}) {
        zvqnm::SolveSettings s;
        s.inversion = inv;
        s.depth = 20000;
        zvqnm::Root r;
        ASSERT_TRUE(zvqnm::solve_mode(mode, 0.0L, guess, s, r));
        EXPECT_LT((double)zvqnm::abs(r.Mw - ref.Mw), 1e-12) << inv;
    }
    EXPECT_NEAR((double)ref.Mw.re, 0.0928223337, 1e-10);
    EXPECT_NEAR((double)ref.Mw.im, -1.7038411722, 1e-10);
}
