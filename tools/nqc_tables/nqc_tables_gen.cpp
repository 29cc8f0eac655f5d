// nqc_tables_gen: writes the source file holding the NQC calibration tables of the (2,2) mode.
//
//   nqc_tables_gen OUTPUT [VALUES]
//
// OUTPUT is the C++ file to write (model/nqc/nqc_tables.cpp in the source tree). VALUES is an
// optional text file with the calibrated values; without it every table is zero. Its format:
// '#' starts a comment; a line holding a table name (T_a1, T_a2, T_a3, T_b1, T_b2, T_a3Spin,
// T_a4, T_a5) opens that table, and the numbers that follow fill it in order: 100 values on the
// fine mass-ratio grid for the one-dimensional tables, 50 x 69 values row by row (row = mass
// ratio, entry within a row = reduced spin) for the two-dimensional ones. A table that is not
// named stays zero. The column chi = 0 of a two-dimensional table must be zero (the coefficients
// of the spin terms vanish without spin).
//
// The grids are written as decimal literals, so each entry is the double nearest to its decimal
// value. The output is byte-reproducible: values are printed with 17 significant digits.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kEtaFine = 100;
constexpr int kEta = 50;
constexpr int kChi = 69;
constexpr int kChiZeroColumn = 40; // -1 + 40 * 0.025 = 0

struct Table {
    const char *name;    // name in the values file
    const char *symbol;  // array name in the generated source
    const char *meaning; // comment in the generated source
    bool twoD;
    std::vector<double> values;
    bool given;
};

// Decimal literal of n / 10^digits, e.g. (25, 4) -> "0.0025", (-1000, 3) -> "-1.000".
std::string decimal(long n, int digits)
{
    long scale = 1;
    for (int i = 0; i < digits; ++i)
        scale *= 10;
    const long a = std::labs(n);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%ld.%0*ld", n < 0 ? "-" : "", a / scale, digits, a % scale);
    return buf;
}

std::string number(double x)
{
    if (x == 0.0)
        return "0.0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

bool read_values(const char *path, std::vector<Table> &tables)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "nqc_tables_gen: cannot open values file %s\n", path);
        return false;
    }
    Table *current = nullptr;
    size_t filled = 0;
    std::string line;
    int lineno = 0;
    auto close = [&]() {
        if (current && filled != current->values.size()) {
            std::fprintf(stderr, "nqc_tables_gen: table %s has %zu values, expected %zu\n",
                         current->name, filled, current->values.size());
            return false;
        }
        return true;
    };
    while (std::getline(in, line)) {
        ++lineno;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            Table *named = nullptr;
            for (Table &t : tables)
                if (word == t.name)
                    named = &t;
            if (named) {
                if (!close())
                    return false;
                if (named->given) {
                    std::fprintf(stderr, "nqc_tables_gen: table %s given twice\n", named->name);
                    return false;
                }
                current = named;
                current->given = true;
                filled = 0;
                continue;
            }
            char *end = nullptr;
            const double x = std::strtod(word.c_str(), &end);
            if (!current || *end != '\0' || !std::isfinite(x)) {
                std::fprintf(stderr, "nqc_tables_gen: %s:%d: unexpected '%s'\n", path, lineno,
                             word.c_str());
                return false;
            }
            if (filled == current->values.size()) {
                std::fprintf(stderr, "nqc_tables_gen: table %s has more than %zu values\n",
                             current->name, current->values.size());
                return false;
            }
            current->values[filled++] = x;
        }
    }
    if (!close())
        return false;
    for (const Table &t : tables)
        if (t.twoD)
            for (int i = 0; i < kEta; ++i)
                if (t.values[i * kChi + kChiZeroColumn] != 0.0) {
                    std::fprintf(stderr,
                                 "nqc_tables_gen: table %s is not zero at chi = 0 (row %d)\n",
                                 t.name, i);
                    return false;
                }
    return true;
}

void write_array(FILE *out, const char *symbol, const char *size, const std::vector<std::string> &items,
                 int perLine)
{
    std::fprintf(out, "const double %s[%s] = {\n", symbol, size);
    for (size_t i = 0; i < items.size(); ++i) {
        std::fprintf(out, "%s%s,", i % perLine == 0 ? "    " : " ", items[i].c_str());
        if (i % perLine == static_cast<size_t>(perLine - 1) || i + 1 == items.size())
            std::fprintf(out, "\n");
    }
    std::fprintf(out, "};\n\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: nqc_tables_gen OUTPUT [VALUES]\n");
        return 2;
    }
    std::vector<Table> tables = {
        {"T_a1", "kTableA1", "a1, amplitude term r^0", false, {}, false},
        {"T_a2", "kTableA2", "a2, amplitude term 1/r", false, {}, false},
        {"T_a3", "kTableA3", "a3, amplitude term 1/r^(3/2), non-spinning part", false, {}, false},
        {"T_b1", "kTableB1", "-b1, phase term p_r/(r omega)", false, {}, false},
        {"T_b2", "kTableB2", "-b2, phase term p_r^3/(r omega)", false, {}, false},
        {"T_a3Spin", "kTableA3Spin", "a3Spin, amplitude term 1/r^(3/2), spin part", true, {}, false},
        {"T_a4", "kTableA4", "a4, amplitude term 1/r^2", true, {}, false},
        {"T_a5", "kTableA5", "a5, amplitude term 1/r^(5/2)", true, {}, false},
    };
    for (Table &t : tables)
        t.values.assign(t.twoD ? kEta * kChi : kEtaFine, 0.0);
    const char *valuesPath = argc == 3 ? argv[2] : nullptr;
    if (valuesPath && !read_values(valuesPath, tables))
        return 1;

    FILE *out = std::fopen(argv[1], "w");
    if (!out) {
        std::fprintf(stderr, "nqc_tables_gen: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "// Generated by tools/nqc_tables/nqc_tables_gen -- do not edit by hand.\n"
                 "// Regenerate from the build tree with\n"
                 "//   build/tools/nqc_tables/nqc_tables_gen model/nqc/nqc_tables.cpp [VALUES]\n"
                 "// Values file: %s\n",
                 valuesPath ? valuesPath : "none");
    if (!valuesPath)
        std::fprintf(out, "// Without a values file every table is zero: the NQC amplitude terms and the\n"
                          "// tabulated phase terms are then absent until the calibration supplies them.\n");
    std::fprintf(out, "\n#include \"model/nqc/nqc_tables.h\"\n\nnamespace zv {\n\n");

    std::vector<std::string> grid;
    std::fprintf(out, "// Mass ratios 0.0025, 0.0050, ..., 0.2500 of the one-dimensional tables.\n");
    for (int i = 1; i <= kEtaFine; ++i)
        grid.push_back(decimal(25L * i, 4));
    write_array(out, "kNqcGridEtaFine", "kNqcEtaFineCount", grid, 10);
    grid.clear();
    std::fprintf(out, "// Mass ratios 0.005, 0.010, ..., 0.250: the rows of the two-dimensional tables.\n");
    for (int i = 1; i <= kEta; ++i)
        grid.push_back(decimal(5L * i, 3));
    write_array(out, "kNqcGridEta", "kNqcEtaCount", grid, 10);
    grid.clear();
    std::fprintf(out, "// Reduced spins -1.000, -0.975, ..., 0.700: the entries within a row.\n");
    for (int j = 0; j < kChi; ++j)
        grid.push_back(decimal(-1000L + 25L * j, 3));
    write_array(out, "kNqcGridChi", "kNqcChiCount", grid, 10);

    std::fprintf(out, "namespace {\n\n");
    for (const Table &t : tables) {
        std::vector<std::string> items;
        for (double x : t.values)
            items.push_back(number(x));
        if (!t.twoD) {
            std::fprintf(out, "// %s, on the fine mass-ratio grid.\n", t.meaning);
            write_array(out, t.symbol, "kNqcEtaFineCount", items, 5);
            continue;
        }
        std::fprintf(out, "// %s; row by row, one row per mass ratio.\n", t.meaning);
        std::fprintf(out, "const double %s[kNqcTableCount2D] = {\n", t.symbol);
        for (int i = 0; i < kEta; ++i) {
            std::fprintf(out, "    // eta = %s\n", decimal(5L * (i + 1), 3).c_str());
            for (int j = 0; j < kChi; ++j) {
                std::fprintf(out, "%s%s,", j % 5 == 0 ? "    " : " ", items[i * kChi + j].c_str());
                if (j % 5 == 4 || j + 1 == kChi)
                    std::fprintf(out, "\n");
            }
        }
        std::fprintf(out, "};\n\n");
    }
    std::fprintf(out, "} // namespace\n\n"
                      "const NqcCalibrationTables &nqc_calibration_tables()\n{\n"
                      "    static const NqcCalibrationTables tables = {kTableA1, kTableA2, kTableA3, "
                      "kTableB1, kTableB2,\n"
                      "                                                kTableA3Spin, kTableA4, kTableA5};\n"
                      "    return tables;\n}\n\n} // namespace zv\n");
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "nqc_tables_gen: error writing %s\n", argv[1]);
        return 1;
    }
    return 0;
}
