// nqc_calibration: computes the eight NQC calibration tables of the (2,2) mode by rerunning the
// model at every grid point (see calibration.h for the physics).
//
//   nqc_calibration [--points LIST] [--threads N] [--results FILE] [variant options]
//   nqc_calibration --values FILE [--results FILE] [--computed-at LIST]
//   nqc_calibration --compare [--results FILE]
//
// Grid points are numbered: 0..99 are the non-spinning points eta = 0.0025 (i + 1), chi = 0;
// 100 + 69 i + j is the spinning point eta = 0.005 (i + 1), chi = -1 + 0.025 j. LIST is a comma
// separated list of numbers, ranges a-b, and the words 1d (all non-spinning points), 2d (all
// spinning points off the chi = 0 column) and shown (the points whose values the model's
// documentation quotes). Default: 1d.
//
// Every finished point is appended, as one line, to the results file (default
// nqc_results.txt); points already in it are skipped, so an interrupted run resumes where it
// stopped. The spinning points take a1, a2, a3, b1, b2 from the library's compiled tables at
// their eta: compute and commit the non-spinning tables first.
//
// --values FILE writes, from the results file, the values file that tools/nqc_tables turns into
// model/nqc/nqc_tables.cpp: the quoted entries at their own grid points, their offsets from the
// computed values spread smoothly over the nodes around them (see spread_pins), the computed
// values elsewhere, b1 and b2 negated, the chi = 0 column zero. Every non-spinning grid point must be in
// the results; the spinning tables are written when all their points are, and left zero while
// none is (the state between the non-spinning and the spinning stage).
//
// --compare prints the quoted entries against the computed values at their grid points.
//
// Variant options (the results file records them and refuses to mix): --flux eccentric|circular,
// --curvature +1|-1, --slope zero|peak, --mass M, --rate HZ, --start-time T, --start-rmin R,
// --tolerance X, --correction with|without (whether the amplitude conditions see the eccentric
// correction that the driver adds to the mode; default with). --print writes the results of --points to stdout instead of the results file.
#include "calibration.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr int kPoints1D = 100;
constexpr int kEtaRows = 50;
constexpr int kChiCols = 69;
constexpr int kPoints = kPoints1D + kEtaRows * kChiCols;

struct GridPoint {
    double eta, chi;
    bool spinning;
};

GridPoint grid_point(int id)
{
    if (id < kPoints1D)
        return {nqccal::eta_fine(id), 0.0, false};
    const int i = (id - kPoints1D) / kChiCols, j = (id - kPoints1D) % kChiCols;
    return {nqccal::eta_coarse(i), j == nqccal::kChiZero ? 0.0 : nqccal::chi_grid(j), true};
}

// The entries the model's documentation quotes: (id, five or three values). Stored exactly.
struct Quoted {
    int id;
    double v[5]; // a1 a2 a3 -b1 -b2 (tables as stored) or a3Spin a4 a5
};
int id2d(int i, int j) { return kPoints1D + kChiCols * i + j; }
const Quoted kQuoted[] = {
    {0, {-21.648106754277453, 178.73204288078207, -198.6684740510964, -0.5693500504085347,
         1.6514745488753086}},
    {39, {-6.998068318971551, 45.94482445612376, -45.45070004394427, -0.720064149835206,
          2.0726094682881886}},
    {99, {-0.15347817801977337, 2.4731838963916855, -2.667788303418125, -2.0252048831756926,
          8.310723517183646}},
    {id2d(0, 0), {1298.87913, -4795.25483, 4296.48547}},
    {id2d(0, 68), {-25826.8766, 81653.8973, -64649.7973}},
    {id2d(19, 20), {161.793567, -519.408011, 420.143763}},
    {id2d(19, 52), {-170.234732, 485.558019, -346.658886}},
    {id2d(49, 0), {52.5791609, -198.71236, 177.272638}},
    {id2d(49, 68), {855.423494, -2194.65663, 1340.05345}},
};

bool parse_points(const std::string &list, std::vector<int> *out)
{
    std::set<int> ids;
    std::stringstream ss(list);
    std::string item;
    while (std::getline(ss, item, ',')) {
        if (item == "1d") {
            for (int k = 0; k < kPoints1D; ++k)
                ids.insert(k);
        } else if (item == "2d") {
            for (int k = kPoints1D; k < kPoints; ++k)
                if ((k - kPoints1D) % kChiCols != nqccal::kChiZero)
                    ids.insert(k);
        } else if (item == "shown") {
            for (const Quoted &q : kQuoted)
                ids.insert(q.id);
        } else {
            char *end = nullptr;
            const long a = std::strtol(item.c_str(), &end, 10);
            long b = a;
            if (*end == '-')
                b = std::strtol(end + 1, &end, 10);
            if (*end != '\0' || a < 0 || b < a || b >= kPoints) {
                std::fprintf(stderr, "nqc_calibration: bad point '%s' (0..%d)\n", item.c_str(),
                             kPoints - 1);
                return false;
            }
            for (long k = a; k <= b; ++k)
                ids.insert((int)k);
        }
    }
    out->assign(ids.begin(), ids.end());
    return true;
}

std::string settings_line(const nqccal::Settings &s)
{
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "# settings: flux=%s curvature=%+d slope=%s mass=%.17g rate=%.17g "
                  "start-time=%.17g start-rmin=%.17g tolerance=%.17g correction=%s",
                  s.flux == nqccal::FluxVariant::Eccentric ? "eccentric" : "circular",
                  s.curvatureSign, s.matchSlopeAtPeak ? "peak" : "zero", s.totalMass,
                  1.0 / s.deltaT, s.startTime, s.startRadiusMin, s.tolerance,
                  s.withCorrection ? "with" : "without");
    return buf;
}

struct Result {
    int status = 0, iterations = 0;
    double change = 0, seconds = 0;
    std::vector<double> v;
};

std::string result_line(int id, const Result &r)
{
    const GridPoint g = grid_point(id);
    std::string line;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%d %.4f %.3f %d %d %.3e %.2f", id, g.eta, g.chi, r.status,
                  r.iterations, r.change, r.seconds);
    line = buf;
    for (double x : r.v) {
        std::snprintf(buf, sizeof buf, " %.17g", x);
        line += buf;
    }
    return line;
}

// Results already in the file (id -> values), and its settings line ("" for a new file).
bool read_results(const std::string &path, std::map<int, Result> *out, std::string *settings)
{
    std::ifstream in(path);
    if (!in)
        return true;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# settings:", 0) == 0) {
            *settings = line;
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream w(line);
        int id;
        double eta, chi;
        Result r;
        if (!(w >> id >> eta >> chi >> r.status >> r.iterations >> r.change >> r.seconds) ||
            id < 0 || id >= kPoints) {
            std::fprintf(stderr, "nqc_calibration: unreadable line in %s: %s\n", path.c_str(),
                         line.c_str());
            return false;
        }
        double x;
        while (w >> x)
            r.v.push_back(x);
        (*out)[id] = r;
    }
    return true;
}

// Non-spinning coefficients at eta from the compiled tables (the lookup at a = 0).
NqcCoeffs non_spinning_from_tables(double eta)
{
    NqcCoeffs c{};
    VARESimIMRGetEOBCalibratedSpinNQC(&c, 2, 2, eta, 0.0);
    return c;
}

// Spinning points whose calibration run failed (the iteration diverges, or the model's plunge
// ends before the orbital frequency peaks: near the prograde end of the rows) are filled along
// their row of fixed eta: linearly between the nearest computed points on both sides, or, at the
// end of a row, by the quadratic through the three nearest computed points on the one side.
bool fill_failed_points(const std::vector<char> &failed, std::vector<double> (&t2)[3], int *count)
{
    *count = 0;
    for (int i = 0; i < kEtaRows; ++i) {
        auto ok = [&](int j) {
            return j >= 0 && j < kChiCols && !failed[i * kChiCols + j];
        };
        for (int j = 0; j < kChiCols; ++j) {
            if (!failed[i * kChiCols + j])
                continue;
            int l = j - 1, r = j + 1;
            while (l >= 0 && !ok(l))
                --l;
            while (r < kChiCols && !ok(r))
                ++r;
            const double x = nqccal::chi_grid(j);
            for (int k = 0; k < 3; ++k) {
                const double *row = t2[k].data() + i * kChiCols;
                if (l >= 0 && r < kChiCols) {
                    const double xl = nqccal::chi_grid(l), xr = nqccal::chi_grid(r);
                    t2[k][i * kChiCols + j] = row[l] + (row[r] - row[l]) * (x - xl) / (xr - xl);
                    continue;
                }
                // Three nearest computed points on the side that has them.
                int js[3], n = 0;
                for (int jj = (l >= 0 ? l : r); n < 3 && jj >= 0 && jj < kChiCols;
                     jj += (l >= 0 ? -1 : 1))
                    if (ok(jj))
                        js[n++] = jj;
                if (n < 3) {
                    std::fprintf(stderr, "nqc_calibration: row %d has too few computed points\n",
                                 i);
                    return false;
                }
                double value = 0.0;
                for (int a = 0; a < 3; ++a) {
                    double w = 1.0;
                    for (int b = 0; b < 3; ++b)
                        if (b != a)
                            w *= (x - nqccal::chi_grid(js[b])) /
                                 (nqccal::chi_grid(js[a]) - nqccal::chi_grid(js[b]));
                    value += w * row[js[a]];
                }
                t2[k][i * kChiCols + j] = value;
            }
            ++*count;
        }
    }
    return true;
}

// A quoted entry stored at its grid point, and its offset from our computed value there (in the
// stored sign; five values for the non-spinning tables, three for the spinning ones).
struct Pin {
    int id;
    double offset[5];
};

// Nodes on each side of a pinned entry over which its offset is spread: along eta, and along the
// reduced spin of the spinning tables (0.3 in chi, where the quoted entries differ from ours the
// most, by 8-12 % at eta = 0.1).
constexpr int kPinSpread = 6;
constexpr int kPinSpreadChi = 12;

// Weight of the offset at d nodes from the pin: a raised cosine, 1 at the pin, 0 from `spread`
// nodes on, smooth between.
double pin_weight(int d, int spread = kPinSpread)
{
    const double x = (double)std::abs(d) / spread;
    return x >= 1.0 ? 0.0 : 0.5 * (1.0 + std::cos(zv::PI * x));
}

// Adds the offset of a pin at row i0, column j0 of the spinning tables to the nodes around it,
// weighted by the product of the weights along eta and chi; the chi = 0 column stays zero.
void spread_in_row_and_column(int i0, int j0, const double *offset, std::vector<double> (*t2)[3])
{
    for (int di = -kPinSpread + 1; di < kPinSpread; ++di)
        for (int dj = -kPinSpreadChi + 1; dj < kPinSpreadChi; ++dj) {
            const int i = i0 + di, j = j0 + dj;
            if ((di == 0 && dj == 0) || i < 0 || i >= kEtaRows || j < 0 || j >= kChiCols ||
                j == nqccal::kChiZero)
                continue;
            for (int k = 0; k < 3; ++k)
                (*t2)[k][i * kChiCols + j] +=
                    pin_weight(di) * pin_weight(dj, kPinSpreadChi) * offset[k];
        }
}

// A quoted entry stored alone at its node would stand out of our computed neighbours by its
// offset, and the natural spline through the table would carry that step as a bump into the
// mass ratios (and spins) around it. The offset is spread instead over the nodes around the pin
// with the raised-cosine weight, so that the table passes exactly through the quoted entry and
// smoothly through its neighbours: along eta for the non-spinning tables, along eta and chi (a
// product of weights) for the spinning ones, whose chi = 0 column stays zero.
void spread_pins(const std::vector<Pin> &pins, std::vector<double> (&t1)[5],
                 std::vector<double> (*t2)[3])
{
    for (const Pin &p : pins) {
        if (p.id < kPoints1D) {
            for (int d = -kPinSpread + 1; d < kPinSpread; ++d) {
                const int id = p.id + d;
                if (d == 0 || id < 0 || id >= kPoints1D)
                    continue;
                for (int k = 0; k < 5; ++k)
                    t1[k][id] += pin_weight(d) * p.offset[k];
            }
            continue;
        }
        if (!t2)
            continue;
        const int i0 = (p.id - kPoints1D) / kChiCols, j0 = (p.id - kPoints1D) % kChiCols;
        spread_in_row_and_column(i0, j0, p.offset, t2);
    }
}

int write_values(const std::string &resultsPath, const std::string &valuesPath,
                 const std::vector<int> &computedAt)
{
    std::map<int, Result> results;
    std::string settings;
    if (!read_results(resultsPath, &results, &settings))
        return 1;
    std::vector<double> t1[5], t2[3];
    for (auto &t : t1)
        t.assign(kPoints1D, 0.0);
    for (auto &t : t2)
        t.assign(kEtaRows * kChiCols, 0.0);
    // The non-spinning tables must be complete; the spinning ones are written when all their
    // points have been computed and left out (zero) while none has, the state between the two
    // stages of a calibration. A point whose iteration stopped at the iteration limit keeps its
    // averaged value; a spinning point whose dynamics failed is filled from its row (see
    // fill_failed_points).
    int missing1D = 0, missing2D = 0, have2D = 0;
    std::vector<char> failed(kEtaRows * kChiCols, 0);
    std::vector<Pin> pins; // the quoted entries stored, with their offsets from ours
    for (int id = 0; id < kPoints; ++id) {
        const bool zeroColumn = id >= kPoints1D && (id - kPoints1D) % kChiCols == nqccal::kChiZero;
        if (zeroColumn)
            continue;
        const Quoted *q = nullptr;
        for (const Quoted &e : kQuoted)
            if (e.id == id)
                q = &e;
        auto it = results.find(id);
        const bool present = it != results.end();
        const bool have = present && it->second.status >= 0;
        // Where the quoted entry spoils the merger of our waveform, the computed value is kept.
        if (q && have && std::find(computedAt.begin(), computedAt.end(), id) != computedAt.end())
            q = nullptr;
        if (id >= kPoints1D && present)
            ++have2D;
        if (!q && !have) {
            if (id >= kPoints1D && present) {
                failed[id - kPoints1D] = 1;
                continue;
            }
            ++(id < kPoints1D ? missing1D : missing2D);
            continue;
        }
        if (id < kPoints1D) {
            for (int k = 0; k < 5; ++k) {
                double x = q ? q->v[k] : it->second.v[k];
                if (!q && k >= 3)
                    x = -x; // the tables hold -b1, -b2
                t1[k][id] = x;
            }
        } else {
            for (int k = 0; k < 3; ++k)
                t2[k][id - kPoints1D] = q ? q->v[k] : it->second.v[k];
        }
        if (q && have) {
            Pin pin{id, {0, 0, 0, 0, 0}};
            for (int k = 0; k < (id < kPoints1D ? 5 : 3); ++k)
                pin.offset[k] = q->v[k] - (id < kPoints1D && k >= 3 ? -it->second.v[k]
                                                                    : it->second.v[k]);
            pins.push_back(pin);
        }
    }
    const bool with2D = have2D > 0;
    if (missing1D || (with2D && missing2D)) {
        std::fprintf(stderr, "nqc_calibration: %d grid points are missing in %s\n",
                     missing1D + (with2D ? missing2D : 0), resultsPath.c_str());
        return 1;
    }
    int filled = 0;
    if (with2D && !fill_failed_points(failed, t2, &filled))
        return 1;
    spread_pins(pins, t1, with2D ? &t2 : nullptr);
    FILE *out = std::fopen(valuesPath.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "nqc_calibration: cannot write %s\n", valuesPath.c_str());
        return 1;
    }
    std::fprintf(out, "# NQC calibration values written by tools/nqc_calibration from %s\n%s\n",
                 resultsPath.c_str(), settings.c_str());
    if (filled)
        std::fprintf(out, "# %d spinning points filled from their rows (dynamics failed there)\n",
                     filled);
    const char *names1[5] = {"T_a1", "T_a2", "T_a3", "T_b1", "T_b2"};
    const char *names2[3] = {"T_a3Spin", "T_a4", "T_a5"};
    for (int k = 0; k < 5; ++k) {
        std::fprintf(out, "%s\n", names1[k]);
        for (double x : t1[k])
            std::fprintf(out, "%.17g\n", x);
    }
    if (!with2D)
        std::fprintf(out, "# spinning tables not computed yet: zero\n");
    for (int k = 0; k < 3 && with2D; ++k) {
        std::fprintf(out, "%s\n", names2[k]);
        for (double x : t2[k])
            std::fprintf(out, "%.17g\n", x);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

// The quoted entries against the computed results at their grid points (in the stored sign
// convention: -b1, -b2).
int compare_quoted(const std::string &resultsPath)
{
    std::map<int, Result> results;
    std::string settings;
    if (!read_results(resultsPath, &results, &settings))
        return 1;
    std::printf("%s\n%-9s %-7s %-7s %22s %22s %9s\n", settings.c_str(), "table", "eta", "chi",
                "quoted", "computed", "diff %");
    const char *names1[5] = {"T_a1", "T_a2", "T_a3", "T_b1", "T_b2"};
    const char *names2[3] = {"T_a3Spin", "T_a4", "T_a5"};
    for (const Quoted &q : kQuoted) {
        const GridPoint g = grid_point(q.id);
        auto it = results.find(q.id);
        const int n = g.spinning ? 3 : 5;
        for (int k = 0; k < n; ++k) {
            double c = std::nan("");
            if (it != results.end() && it->second.status >= 0 && (int)it->second.v.size() == n)
                c = (!g.spinning && k >= 3) ? -it->second.v[k] : it->second.v[k];
            std::printf("%-9s %-7.4f %-7.3f %22.15g %22.15g %+9.2f\n",
                        g.spinning ? names2[k] : names1[k], g.eta, g.chi, q.v[k], c,
                        100.0 * (c - q.v[k]) / std::fabs(q.v[k]));
        }
    }
    return 0;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: nqc_calibration [--points LIST] [--threads N] [--results FILE] [--print]\n"
                 "                       [--flux eccentric|circular] [--curvature +1|-1]\n"
                 "                       [--slope zero|peak] [--mass M] [--rate HZ]\n"
                 "                       [--start-time T] [--start-rmin R] [--tolerance X]\n"
                 "                       [--correction with|without]\n"
                 "       nqc_calibration --values FILE [--results FILE] [--computed-at LIST]\n"
                 "       nqc_calibration --compare [--results FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    nqccal::Settings s;
    std::string pointList = "1d", resultsPath = "nqc_results.txt", valuesPath;
    int threads = 1;
    std::vector<int> computedAt; // quoted points where --values keeps the computed value
    bool print = false, compare = false;
    for (int k = 1; k < argc; ++k) {
        const std::string opt = argv[k];
        if (opt == "--print") {
            print = true;
            continue;
        }
        if (opt == "--compare") {
            compare = true;
            continue;
        }
        if (k + 1 >= argc)
            return usage();
        const std::string val = argv[++k];
        if (opt == "--points")
            pointList = val;
        else if (opt == "--results")
            resultsPath = val;
        else if (opt == "--values")
            valuesPath = val;
        else if (opt == "--threads")
            threads = std::atoi(val.c_str());
        else if (opt == "--flux" && (val == "eccentric" || val == "circular"))
            s.flux = val == "eccentric" ? nqccal::FluxVariant::Eccentric
                                        : nqccal::FluxVariant::QuasiCircular;
        else if (opt == "--curvature" && (val == "+1" || val == "1" || val == "-1"))
            s.curvatureSign = val == "-1" ? -1 : 1;
        else if (opt == "--slope" && (val == "zero" || val == "peak"))
            s.matchSlopeAtPeak = val == "peak";
        else if (opt == "--mass")
            s.totalMass = std::atof(val.c_str());
        else if (opt == "--rate")
            s.deltaT = 1.0 / std::atof(val.c_str());
        else if (opt == "--start-time")
            s.startTime = std::atof(val.c_str());
        else if (opt == "--start-rmin")
            s.startRadiusMin = std::atof(val.c_str());
        else if (opt == "--tolerance")
            s.tolerance = std::atof(val.c_str());
        else if (opt == "--computed-at" && parse_points(val, &computedAt))
            ;
        else if (opt == "--correction" && (val == "with" || val == "without"))
            s.withCorrection = val == "with";
        else
            return usage();
    }
    if (!valuesPath.empty())
        return write_values(resultsPath, valuesPath, computedAt);
    if (compare)
        return compare_quoted(resultsPath);
    if (threads < 1 || !(s.totalMass > 0) || !(s.deltaT > 0) || !(s.tolerance > 0))
        return usage();

    std::vector<int> ids;
    if (!parse_points(pointList, &ids))
        return 2;
    std::map<int, Result> done;
    std::string settings;
    const std::string mine = settings_line(s);
    if (!print) {
        if (!read_results(resultsPath, &done, &settings))
            return 1;
        if (!settings.empty() && settings != mine) {
            std::fprintf(stderr, "nqc_calibration: %s was made with other settings:\n%s\n",
                         resultsPath.c_str(), settings.c_str());
            return 1;
        }
    }
    std::vector<int> todo;
    for (int id : ids)
        if (!done.count(id) &&
            !(id >= kPoints1D && (id - kPoints1D) % kChiCols == nqccal::kChiZero))
            todo.push_back(id);

    FILE *results = stdout;
    if (!print) {
        results = std::fopen(resultsPath.c_str(), "a");
        if (!results) {
            std::fprintf(stderr, "nqc_calibration: cannot append to %s\n", resultsPath.c_str());
            return 1;
        }
        if (settings.empty())
            std::fprintf(results,
                         "%s\n# columns: id eta chi status(0 converged) iterations last-change "
                         "seconds values (a1 a2 a3 b1 b2 | a3Spin a4 a5)\n",
                         mine.c_str());
        std::fflush(results);
    }
    std::fprintf(stderr, "nqc_calibration: %zu points to compute (%zu already done), %d threads\n",
                 todo.size(), ids.size() - todo.size(), threads);

    // Work units: every non-spinning point on its own; the spinning points of one eta row in
    // one unit, computed outwards from chi = 0 so that each starts its iteration from the
    // converged neighbour on the side of chi = 0 (the coefficients grow steeply towards the
    // ends of the rows, and a start from zero overshoots there). Within a unit the order is
    // fixed, so the results do not depend on the scheduling of the threads.
    std::vector<std::vector<int>> units;
    {
        std::map<int, std::vector<int>> rows;
        for (int id : todo) {
            if (id < kPoints1D) {
                units.push_back({id});
                continue;
            }
            rows[(id - kPoints1D) / kChiCols].push_back(id);
        }
        for (auto &row : rows) {
            std::vector<int> order;
            for (int dir : {-1, +1})
                for (int j = nqccal::kChiZero + dir; j >= 0 && j < kChiCols; j += dir) {
                    const int id = kPoints1D + kChiCols * row.first + j;
                    if (std::find(row.second.begin(), row.second.end(), id) != row.second.end())
                        order.push_back(id);
                }
            units.push_back(order);
        }
    }

    std::mutex lock;
    std::atomic<size_t> next{0};
    size_t finished = 0;
    int failures = 0;
    const auto t0 = std::chrono::steady_clock::now();
    auto worker = [&]() {
        for (;;) {
            const size_t u = next.fetch_add(1);
            if (u >= units.size())
                return;
            for (const int id : units[u]) {
                const GridPoint g = grid_point(id);
                const auto start = std::chrono::steady_clock::now();
                const NqcCoeffs ns = g.spinning ? non_spinning_from_tables(g.eta) : NqcCoeffs{};
                // Start: the converged neighbour towards chi = 0 (from this run or the results
                // file), otherwise zero.
                NqcCoeffs first{};
                if (g.spinning) {
                    const int j = (id - kPoints1D) % kChiCols;
                    const int towardZero = j < nqccal::kChiZero ? id + 1 : id - 1;
                    std::lock_guard<std::mutex> guard(lock);
                    auto it = done.find(towardZero);
                    if (it != done.end() && it->second.status == 0 && it->second.v.size() == 3) {
                        first.a3Spin = it->second.v[0];
                        first.a4 = it->second.v[1];
                        first.a5 = it->second.v[2];
                    }
                }
                const nqccal::PointResult pr = nqccal::calibrate_point(g.eta, g.chi, ns, first, s);
                Result r;
                r.status = pr.status;
                r.iterations = pr.iterations;
                r.change = pr.lastChange;
                r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                                .count();
                double uv[5];
                const int nu = nqccal::unknowns(pr.coeffs, g.spinning, uv);
                r.v.assign(uv, uv + nu);
                const std::string line = result_line(id, r);
                std::lock_guard<std::mutex> guard(lock);
                done[id] = r;
                std::fprintf(results, "%s\n", line.c_str());
                std::fflush(results);
                ++finished;
                if (pr.status != 0)
                    ++failures;
                const double elapsed =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                std::fprintf(stderr,
                             "[%zu/%zu] point %d (eta %.4f, chi %+.3f): %s after %d iterations, "
                             "%.1f s; elapsed %.0f s, about %.0f s left\n",
                             finished, todo.size(), id, g.eta, g.chi,
                             pr.status == 0 ? "converged"
                                            : (pr.status > 0 ? "NOT converged" : "FAILED"),
                             pr.iterations, r.seconds, elapsed,
                             elapsed / finished * (todo.size() - finished));
            }
        }
    };
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k)
        pool.emplace_back(worker);
    for (auto &t : pool)
        t.join();
    if (!print && std::fclose(results) != 0)
        return 1;
    // Failed points are recorded as such; the values writer refuses failed non-spinning points
    // and fills failed spinning ones from their rows.
    if (failures)
        std::fprintf(stderr, "nqc_calibration: %d of %zu points failed or did not converge\n",
                     failures, todo.size());
    return 0;
}
