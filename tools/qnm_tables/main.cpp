// qnm_tables: computes the dimensionless Kerr quasi-normal frequencies M_f*omega of the ringdown
// tables by Leaver's continued-fraction method and writes them as a C++ source file.
//
//   qnm_tables [--threads N] OUTPUT.cpp
//
// For every (l, m) pair and overtone the sequence is followed from the Schwarzschild overtone at
// chi = 0 to both ends of the spin grid (at negative spin, with m > 0, this is the
// counter-rotating branch). The work is split over threads by (l, m, n, direction); every piece is
// computed independently, so the output does not depend on the number of threads.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/qnm_tables/follow.h"

using namespace zvqnm;

namespace {

struct TableLayout {
    int l;
    int m;
    const char *name;       // suffix of the array names
    int digits;             // significant digits stored
    int computedRows;       // overtones computed; the rest are constant rows
    double constRe;         // constant rows (overtones >= computedRows)
    double constIm;
};

const TableLayout TABLES[] = {
    {2, 2, "22", 6, 8, 0, 0}, {2, 1, "21", 6, 8, 0, 0}, {2, 0, "20", 10, 8, 0, 0},
    {3, 3, "33", 6, 8, 0, 0}, {4, 4, "44", 6, 7, 0.72, 0.28}, {5, 5, "55", 6, 7, 0.9, 0.28},
};
constexpr int OVERTONES = 8;

// Relative tolerance of the depth-doubling test: far below the stored digits.
real convergence_tolerance(const TableLayout &t) { return t.digits > 6 ? 1e-12L : 1e-10L; }

struct Task {
    int table;
    int n;
    int dir;  // +1 or -1
    std::vector<Root> roots;  // at the grid nodes of that side, ordered away from zero
    FollowStats stats;
    bool ok = false;
    std::string why;
};

struct RowResult {
    std::vector<real> re;  // 107 entries, ascending spin
    std::vector<real> im;  // damping rate, positive
    std::string note;
};

template <typename... Args>
std::string fmt(const char *f, Args... args)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, f, args...);
    return buf;
}

// Classifies a root at the highest positive spin. Near extremality the prograde modes crowd
// towards M w = m/2 on the zero-damping family, whose damping rates grow as 2k + 1 times the
// lowest one; when the fundamental is on that family the index k is read off the ratio.
std::string near_extremal_label(const Root &r, const Root &fund, int m)
{
    const real half = m / 2.0L;
    const bool onFamily = std::fabs(r.Mw.re - half) < 0.05L && -r.Mw.im < 0.15L;
    if (!onFamily)
        return fmt("a damped branch away from m/2 (%.6Lf - %.6Lfi)", r.Mw.re, -r.Mw.im);
    const bool fundOnFamily = std::fabs(fund.Mw.re - half) < 0.05L && -fund.Mw.im < 0.15L;
    if (!fundOnFamily)
        return fmt("the zero-damping family near m/2 (%.6Lf - %.6Lfi)", r.Mw.re, -r.Mw.im);
    const real ratio = r.Mw.im / fund.Mw.im;
    return fmt("the zero-damping branch k = %.0Lf (damping %.2Lf times the fundamental's)", (ratio - 1) / 2, ratio);
}

void print_row(FILE *f, const std::vector<real> &v, int digits)
{
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i % 8 == 0)
            std::fprintf(f, "    ");
        std::fprintf(f, "%.*Lg,", digits, v[i]);
        std::fprintf(f, (i % 8 == 7 || i + 1 == v.size()) ? "\n" : " ");
    }
}

} // namespace

int main(int argc, char **argv)
{
    int threads = 6;
    const char *output = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (argv[i][0] != '-' && !output)
            output = argv[i];
        else {
            std::fprintf(stderr, "usage: qnm_tables [--threads N] OUTPUT.cpp\n");
            return 2;
        }
    }
    if (!output || threads < 1) {
        std::fprintf(stderr, "usage: qnm_tables [--threads N] OUTPUT.cpp\n");
        return 2;
    }

    const int nTables = sizeof TABLES / sizeof TABLES[0];
    const std::vector<real> &pos0 = non_negative_spin_nodes();
    const std::vector<real> pos(pos0.begin() + 1, pos0.end());
    std::vector<real> neg;
    for (real x : pos)
        neg.push_back(-x);

    // Schwarzschild overtones per table (they depend on l only, but are cheap).
    std::vector<std::vector<Root>> start(nTables);
    for (int t = 0; t < nTables; ++t) {
        std::string why;
        const Mode mode{-2, TABLES[t].l, TABLES[t].m};
        if (!schwarzschild_overtones(mode, TABLES[t].computedRows, start[t], why)) {
            std::fprintf(stderr, "qnm_tables: (%d,%d): %s\n", TABLES[t].l, TABLES[t].m, why.c_str());
            return 1;
        }
    }

    std::vector<Task> tasks;
    for (int t = 0; t < nTables; ++t)
        for (int n = 0; n < TABLES[t].computedRows; ++n)
            for (int dir : {+1, -1})
                tasks.push_back(Task{t, n, dir, {}, {}, false, {}});
    // The pieces are taken from the end of the list (the higher l first); the order only
    // affects the balance between threads, never the results.
    std::vector<std::size_t> order;
    for (std::size_t i = tasks.size(); i-- > 0;)
        order.push_back(i);

    std::atomic<std::size_t> next{0};
    auto worker = [&]() {
        for (;;) {
            const std::size_t k = next.fetch_add(1);
            if (k >= order.size())
                return;
            Task &task = tasks[order[k]];
            const TableLayout &layout = TABLES[task.table];
            const Mode mode{-2, layout.l, layout.m};
            task.ok = follow_sequence(mode, task.n, start[task.table][task.n], task.dir > 0 ? pos : neg,
                                      convergence_tolerance(layout), task.roots, task.stats, task.why);
        }
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(worker);
    for (auto &th : pool)
        th.join();

    bool failed = false;
    for (const Task &task : tasks)
        if (!task.ok) {
            std::fprintf(stderr, "qnm_tables: (%d,%d) n=%d %s: %s\n", TABLES[task.table].l, TABLES[task.table].m,
                         task.n, task.dir > 0 ? "prograde" : "counter-rotating", task.why.c_str());
            failed = true;
        }
    if (failed)
        return 1;
    auto find = [&](int t, int n, int dir) -> const Task & {
        for (const Task &task : tasks)
            if (task.table == t && task.n == n && task.dir == dir)
                return task;
        std::abort();
    };

    // Assemble the rows.
    const std::size_t half = pos.size();  // 53
    std::vector<std::vector<RowResult>> rows(nTables, std::vector<RowResult>(OVERTONES));
    for (int t = 0; t < nTables; ++t) {
        const TableLayout &layout = TABLES[t];
        for (int n = 0; n < OVERTONES; ++n) {
            RowResult &row = rows[t][n];
            if (n >= layout.computedRows) {
                row.re.assign(2 * half + 1, layout.constRe);
                row.im.assign(2 * half + 1, layout.constIm);
                row.note = fmt("n = %d: the constant %.2g, %.2g at every spin.", n, layout.constRe, layout.constIm);
                continue;
            }
            const Task &p = find(t, n, +1);
            const Task &q = find(t, n, -1);
            const Root &s0 = start[t][n];
            for (std::size_t i = half; i-- > 0;) {
                row.re.push_back(q.roots[i].Mw.re);
                row.im.push_back(-q.roots[i].Mw.im);
            }
            row.re.push_back(s0.Mw.re);
            row.im.push_back(-s0.Mw.im);
            for (std::size_t i = 0; i < half; ++i) {
                row.re.push_back(p.roots[i].Mw.re);
                row.im.push_back(-p.roots[i].Mw.im);
            }
            row.note = fmt("n = %d: the sequence of the Schwarzschild overtone %d", n, n) +
                       fmt(" (%.10Lf - %.10Lfi), followed continuously to both ends of the grid", s0.Mw.re, -s0.Mw.im) +
                       fmt(" (%ld + %ld spin steps);", p.stats.steps, q.stats.steps);
            if (layout.m == 0) {
                // Mirror symmetry: for m = 0 the two sides are one sequence.
                real worst = 0;
                for (std::size_t i = 0; i < half; ++i) {
                    const real d = abs(p.roots[i].Mw - q.roots[i].Mw) / abs(p.roots[i].Mw);
                    worst = std::max(worst, d);
                }
                if (worst > 1e-11L) {
                    std::fprintf(stderr, "qnm_tables: (2,0) n=%d breaks chi -> -chi symmetry by %Lg\n", n, worst);
                    return 1;
                }
                for (std::size_t i = 0; i < half; ++i) {
                    row.re[half - 1 - i] = row.re[half + 1 + i];
                    row.im[half - 1 - i] = row.im[half + 1 + i];
                }
                row.note += fmt(" both sides agree to %.1Lg (relative); the positive side is stored on both.", worst);
            } else {
                row.note += " at negative spin the counter-rotating branch; at 0.9996 it is on " +
                            near_extremal_label(p.roots.back(), find(t, 0, +1).roots.back(), layout.m) + ".";
            }
        }
    }

    // The (2,2) overtone 7 at the highest spin: the table keeps there the zero-damping root k = 7
    // (damping about 15 times the fundamental's), while the continuous sequence of overtone 7 has
    // become the zero-damping root k = 6. Found from the fundamental's scaling.
    {
        const int t = 0;
        const Mode mode{-2, 2, 2};
        const Root &fund = find(t, 0, +1).roots.back();
        const Root &cont = find(t, 7, +1).roots.back();
        Root guess{{fund.Mw.re, 15 * fund.Mw.im}, cont.A};
        SolveSettings set;
        set.inversion = 7;
        Root zdm;
        if (!solve_converged(mode, pos.back(), guess, set, zdm, 1e-10L) ||
            std::fabs(zdm.Mw.im / fund.Mw.im - 15) > 0.2L || abs(zdm.Mw - cont.Mw) < 1e-3L) {
            std::fprintf(stderr, "qnm_tables: no zero-damping root k = 7 of (2,2) at chi = 0.9996\n");
            return 1;
        }
        RowResult &row = rows[t][7];
        row.re.back() = zdm.Mw.re;
        row.im.back() = -zdm.Mw.im;
        row.note += fmt(" Exception: at 0.9996 the entry is the zero-damping root k = 7 (%.9Lf - %.9Lfi)", zdm.Mw.re, -zdm.Mw.im) +
                    fmt(" in place of the continuous sequence's %.9Lf - %.9Lfi.", cont.Mw.re, -cont.Mw.im);
    }

    FILE *f = std::fopen(output, "w");
    if (!f) {
        std::fprintf(stderr, "qnm_tables: cannot write %s\n", output);
        return 1;
    }
    std::fprintf(f,
                 "// Generated by tools/qnm_tables (the program qnm_tables) - do not edit by hand.\n"
                 "// Regenerate (some seconds on 6 threads):\n"
                 "//   cmake --build build --target qnm_tables && ./build/tools/qnm_tables/qnm_tables model/ringdown/qnm_tables.cpp\n"
                 "//\n"
                 "// Dimensionless Kerr quasi-normal frequencies M_f*omega (spin weight -2) by Leaver's continued\n"
                 "// fractions, each root converged in the truncation depth far below the stored digits. Each table\n"
                 "// holds 8 rows (overtones n = 0..7) of 107 entries on the spin grid; the real table holds the\n"
                 "// oscillation frequency, the imaginary table the damping rate (positive). At negative spin the\n"
                 "// rows hold the counter-rotating branch (positive real part). Above each row: the sequence it\n"
                 "// follows.\n\n"
                 "#include \"model/ringdown/qnm_tables.h\"\n\n"
                 "namespace zv {\n\n");
    std::fprintf(f, "const double qnm_spin_grid[QNM_SPIN_COUNT] = {\n");
    {
        std::vector<real> grid = spin_grid();
        print_row(f, grid, 6);
    }
    std::fprintf(f, "};\n");
    for (int t = 0; t < nTables; ++t) {
        const TableLayout &layout = TABLES[t];
        for (int part = 0; part < 2; ++part) {
            std::fprintf(f, "\n// (%d,%d), %s, %d significant digits.\n", layout.l, layout.m,
                         part == 0 ? "real part (oscillation frequency)" : "imaginary part (damping rate)", layout.digits);
            std::fprintf(f, "const double qnm_%s_%s[QNM_OVERTONE_COUNT * QNM_SPIN_COUNT] = {\n", part == 0 ? "re" : "im",
                         layout.name);
            for (int n = 0; n < OVERTONES; ++n) {
                // Wrap the note at about 96 columns.
                std::string note = part == 0 ? rows[t][n].note
                                             : fmt("n = %d: the damping rates of the roots of row %d of the real table.", n, n);
                std::string line = "    //";
                std::size_t p = 0;
                while (p < note.size()) {
                    std::size_t sp = note.find(' ', p);
                    if (sp == std::string::npos)
                        sp = note.size();
                    std::string word = note.substr(p, sp - p);
                    if (line.size() + 1 + word.size() > 100) {
                        std::fprintf(f, "%s\n", line.c_str());
                        line = "    //";
                    }
                    line += " " + word;
                    p = sp + 1;
                }
                std::fprintf(f, "%s\n", line.c_str());
                print_row(f, part == 0 ? rows[t][n].re : rows[t][n].im, layout.digits);
            }
            std::fprintf(f, "};\n");
        }
    }
    std::fprintf(f, "\n} // namespace zv\n");
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "qnm_tables: cannot write %s\n", output);
        return 1;
    }
    long maxDepth = 0;
    for (const Task &task : tasks)
        maxDepth = std::max<long>(maxDepth, task.stats.maxDepth);
    std::fprintf(stderr, "qnm_tables: wrote %s (deepest fraction %ld terms)\n", output, maxDepth);
    return 0;
}
