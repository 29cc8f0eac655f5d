// labels: physics
// The ziverer program end to end on real requests, judged from what it writes: the file form
// and the bookkeeping of its samples, the dynamics file, the standard-output forms, the verbose
// line and the rotation by the longitude of ascending nodes; then the physics of the signal (the
// starting frequency, time zero at the peak of the orbital frequency, the length of the ringdown,
// the eccentric modulation fading toward merger); and genwaveform against the request entry.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/owners.h"
#include "frontend/support.h"

namespace {

using zvtest::ProgramRun;
using zvtest::run_program;

constexpr double MSUN_KG = 1.98892e30;
constexpr double MSUN_S = 4.92549095e-6;
constexpr double MPC_M = 1e6 * 3.0856775807e16;
constexpr double PI = 3.141592653589793;

// Rows of numbers after a header line; each row's first field also kept as text.
struct Table {
    std::string header;
    std::vector<std::string> firstText;
    std::vector<std::vector<double>> rows;
    bool wellFormed = true; // every row has `columns` numbers and nothing else
};

Table parse_table(const std::string &text, size_t columns, bool hasHeader)
{
    Table table;
    size_t at = 0;
    if (hasHeader) {
        const size_t end = text.find('\n');
        table.header = text.substr(0, end == std::string::npos ? text.size() : end + 1);
        at = table.header.size();
    }
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            table.wellFormed = false; // a last line without its newline
            end = text.size();
        }
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const char *p = line.c_str();
        std::vector<double> row;
        for (size_t c = 0; c < columns; ++c) {
            char *next = nullptr;
            const double v = std::strtod(p, &next);
            if (next == p) {
                table.wellFormed = false;
                break;
            }
            if (c == 0) {
                const size_t skip = std::strspn(p, " \t");
                table.firstText.emplace_back(p + skip, (size_t)(next - (p + skip)));
            }
            row.push_back(v);
            p = next;
        }
        if (*p != '\0' && std::strspn(p, " \t") != std::strlen(p))
            table.wellFormed = false;
        table.rows.push_back(row);
    }
    return table;
}

struct Request {
    const char *what;
    std::vector<std::string> args; // options of the program
    double m1, m2, fMin, sampleRate, spin1z, spin2z;
};

const Request DEFAULT_BINARY{"10 + 1.4 from 40 Hz", {}, 10.0, 1.4, 40.0, 4096.0, 0.0, 0.0};
const Request HEAVY_BINARY{"30 + 30 from 25 Hz at 16384 Hz",
                           {"--m1", "30", "--m2", "30", "--f-min", "25", "--sample-rate", "16384"},
                           30.0, 30.0, 25.0, 16384.0, 0.0, 0.0};
const Request SPINNING_BINARY{
    "20 + 5 spins 0.5, -0.3 from 30 Hz at 8192 Hz",
    {"--m1", "20", "--m2", "5", "--f-min", "30", "--sample-rate", "8192", "--spin1z", "0.5",
     "--spin2z", "-0.3"},
    20.0, 5.0, 30.0, 8192.0, 0.5, -0.3};

// The waveform of the file form: times, h+, hx.
struct Waveform {
    std::vector<std::string> timeText;
    std::vector<double> t, hp, hc;
    size_t size() const { return t.size(); }
    double amplitude(size_t i) const { return std::hypot(hp[i], hc[i]); }
};

Waveform waveform_of(const Table &table)
{
    Waveform w;
    w.timeText = table.firstText;
    for (const auto &row : table.rows) {
        w.t.push_back(row.at(0));
        w.hp.push_back(row.at(1));
        w.hc.push_back(row.at(2));
    }
    return w;
}

// Runs the program with `args` plus `extra` in a fresh folder and reads simulation.dat.
struct FileRun {
    ProgramRun run;
    std::string fileText;
    Table table;
    Waveform wave;
};

FileRun run_to_file(const zvtest::TempDir &dir, std::vector<std::string> args,
                    const std::vector<std::string> &extra = {})
{
    args.insert(args.end(), extra.begin(), extra.end());
    FileRun r;
    r.run = run_program(dir, args);
    r.fileText = zvtest::read_file(dir / "simulation.dat");
    r.table = parse_table(r.fileText, 3, true);
    r.wave = waveform_of(r.table);
    return r;
}

// (2,2) fundamental quasi-normal frequency of the final black hole, rad/s.
std::complex<double> fundamental_qnm(const Request &q)
{
    zv::COMPLEX16VectorOwner qnm(VARECreateCOMPLEX16Vector(1));
    double spin1[3] = {0, 0, q.spin1z}, spin2[3] = {0, 0, q.spin2z};
    EXPECT_EQ(VARESimIMREOBGenerateQNMFreqV2_re(qnm.get(), q.m1, q.m2, spin1, spin2, 2, 2, 1), 0);
    return qnm->data[0];
}

// Unwrapped phase of h+ - i hx (face on, the (2,2) mode times a real harmonic).
std::vector<double> unwrapped_phase(const Waveform &w, size_t n)
{
    std::vector<double> phase(n);
    for (size_t i = 0; i < n; ++i) {
        const double p = std::atan2(-w.hc[i], w.hp[i]);
        if (i == 0) {
            phase[i] = p;
            continue;
        }
        double d = p - std::fmod(phase[i - 1], 2 * PI);
        d = std::remainder(d, 2 * PI);
        phase[i] = phase[i - 1] + d;
    }
    return phase;
}

// The file form of a run and everything that can be told from the sample counts alone: the
// output holds the N coarse samples up to the restart of the fine run stepBackCount samples
// before their end, then every resampleFactor-th sample of the fine stretch with its ringdown,
// N + ceil(length / resampleFactor) in all, where the fine stretch has room for twenty damping
// times of the fundamental mode and the ringdown fills ten of them.
TEST(ProgramWaveform, FileFormDynamicsFileAndSampleBookkeeping)
{
    for (const Request &q : {DEFAULT_BINARY, HEAVY_BINARY, SPINNING_BINARY}) {
        SCOPED_TRACE(q.what);
        const zvtest::TempDir dir;
        const FileRun r = run_to_file(dir, q.args, {"--jobtag", "e2e"});
        ASSERT_EQ(r.run.status, 0) << r.run.err;
        EXPECT_EQ(r.run.out, "");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"dynamic_v1_e2e.txt", "simulation.dat"}));
        EXPECT_EQ(r.table.header, "# t hplus hcross\n");
        ASSERT_TRUE(r.table.wellFormed);
        const Waveform &w = r.wave;
        const size_t T = w.size();
        ASSERT_GT(T, 1000u);

        // Uniform sampling at the requested rate from the epoch (the numbers round-trip).
        const double deltaT = 1.0 / q.sampleRate;
        for (size_t i = 0; i < T; ++i)
            ASSERT_EQ(w.t[i], (double)i * deltaT + w.t[0]) << i;

        // The dynamics file: one line per coarse sample, from the epoch, at the output rate.
        const Table dyn = parse_table(zvtest::read_file(dir / "dynamic_v1_e2e.txt"), 6, false);
        ASSERT_TRUE(dyn.wellFormed);
        const size_t N = dyn.rows.size();
        ASSERT_GT(N, 100u);
        ASSERT_LT(N, T);
        EXPECT_EQ(dyn.firstText[0], w.timeText[0]);
        for (size_t j = 0; j < N; ++j) {
            ASSERT_EQ(dyn.rows[j][0], w.t[j]) << j;
            ASSERT_GT(dyn.rows[j][1], 0.0) << j; // orbital frequency
            ASSERT_GT(dyn.rows[j][2], 1.0) << j; // separation
        }

        // Fine-rate bookkeeping, from the masses and the rate alone.
        const double Msec = MSUN_S * (q.m1 + q.m2);
        const size_t stepBack = (size_t)std::ceil(50 * Msec / deltaT);
        unsigned factor = 1;
        while (deltaT / factor > Msec / 50)
            factor *= 2;
        const double fineStep = deltaT / factor;
        const std::complex<double> qnm = fundamental_qnm(q);
        const size_t roomForRingdown = (size_t)std::ceil(20 / (qnm.imag() * fineStep));
        const size_t ringdownSamples = (size_t)(10 / qnm.imag() / fineStep);

        // The zero tail: the stepBackCount (+1) output samples the fine stretch does not reach,
        // after the zeros that follow the ringdown within the stretch. Nothing else is zero.
        size_t zeros = 0;
        while (zeros < T && w.hp[T - 1 - zeros] == 0.0 && w.hc[T - 1 - zeros] == 0.0)
            ++zeros;
        EXPECT_GE(zeros, stepBack);
        // The room for twenty damping times that the ten of the ringdown leave free is in it.
        EXPECT_GE(zeros + 1, stepBack + (roomForRingdown - ringdownSamples) / factor);
        for (size_t i = 0; i + zeros < T; ++i)
            ASSERT_FALSE(w.hp[i] == 0.0 && w.hc[i] == 0.0) << "zero sample " << i;

        // T = N + ceil((Nf + room) / factor): the fine run's Nf samples start stepBackCount output
        // samples before the end of the coarse run and reach past it (to near the horizon), but
        // not by more than the plunge.
        const size_t onGrid = T - N;
        ASSERT_GT(onGrid * factor, roomForRingdown);
        const double fineMax = (double)(onGrid * factor - roomForRingdown) * fineStep;
        const double fineMin = fineMax - (double)(factor - 1) * fineStep;
        EXPECT_GE(fineMax, (double)(stepBack - 1) * deltaT);
        EXPECT_LE(fineMin, (double)stepBack * deltaT + 60 * Msec);
        std::printf("%s: N = %zu, T = %zu, stepBackCount %zu, resampleFactor %u, zero tail %zu, "
                    "fine run %.1f..%.1f M\n",
                    q.what, N, T, stepBack, factor, zeros, fineMin / Msec, fineMax / Msec);

        // Time zero lies at the peak of the orbital frequency: the coarse samples in the dynamics
        // file peak within an output step of it (refined by a parabola when they bracket it).
        size_t jPeak = 0;
        for (size_t j = 1; j < N; ++j)
            if (dyn.rows[j][1] > dyn.rows[jPeak][1])
                jPeak = j;
        double tPeak = dyn.rows[jPeak][0];
        if (jPeak > 0 && jPeak + 1 < N) {
            const double y0 = dyn.rows[jPeak - 1][1], y1 = dyn.rows[jPeak][1],
                         y2 = dyn.rows[jPeak + 1][1];
            tPeak += 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2) * deltaT;
            EXPECT_LT(std::fabs(tPeak), 0.1 * deltaT + 0.1 * Msec) << tPeak / Msec << " M";
        }
        EXPECT_LT(std::fabs(tPeak), deltaT);
        std::printf("  orbital-frequency peak of the coarse samples at %.3f M\n", tPeak / Msec);

        // The ringdown: attached a few M before time zero, it lasts ten damping times.
        const double tLast = w.t[T - zeros - 1];
        const double expectedEnd = (double)ringdownSamples * fineStep;
        EXPECT_LT(tLast, expectedEnd + 1e-9);
        EXPECT_GT(tLast, expectedEnd - 15 * Msec - deltaT);
        size_t loudest = 0;
        for (size_t i = 0; i < T; ++i)
            if (w.amplitude(i) > w.amplitude(loudest))
                loudest = i;
        EXPECT_LT(w.amplitude(T - zeros - 1), 1e-3 * w.amplitude(loudest));
        std::printf("  ringdown ends %.1f M after time zero (ten damping times: %.1f M)\n",
                    tLast / Msec, expectedEnd / Msec);

        // For e0 = 0 the early inspiral radiates at twice the starting orbital frequency, the
        // requested --f-min: over its first GW cycle (the chirp adds a fraction of a per cent).
        const size_t nCycle = (size_t)std::ceil(1 / q.fMin / deltaT);
        const std::vector<double> phase = unwrapped_phase(w, nCycle + 1);
        const double fStart = std::fabs(phase[nCycle] - phase[0]) / (2 * PI * nCycle * deltaT);
        std::printf("  GW frequency over the first cycle %.4f Hz for --f-min %g\n", fStart,
                    q.fMin);
        EXPECT_NEAR(fStart / q.fMin, 1.0, 0.03);
    }
}

// The standard-output forms, --amp-phase with the file, and --verbose, on the same request.
TEST(ProgramWaveform, OutputFormsAndVerboseAgreeWithTheFile)
{
    const zvtest::TempDir dir;
    const FileRun file = run_to_file(dir, HEAVY_BINARY.args);
    ASSERT_EQ(file.run.status, 0) << file.run.err;
    const Waveform &w = file.wave;
    const size_t T = w.size();

    // "--amp-phase" without "--output" writes the same file.
    const zvtest::TempDir other;
    const FileRun ampFile = run_to_file(other, HEAVY_BINARY.args, {"--amp-phase"});
    EXPECT_EQ(ampFile.run.status, 0);
    EXPECT_TRUE(ampFile.fileText == file.fileText);

    // "--verbose" adds exactly one line and changes nothing else.
    const zvtest::TempDir third;
    const FileRun verbose = run_to_file(third, HEAVY_BINARY.args, {"--verbose"});
    EXPECT_EQ(verbose.run.status, 0);
    EXPECT_TRUE(verbose.fileText == file.fileText);
    ASSERT_GE(verbose.run.err.size(), file.run.err.size());
    EXPECT_EQ(verbose.run.err.compare(0, file.run.err.size(), file.run.err), 0);
    const std::string added = verbose.run.err.substr(file.run.err.size());
    const std::string head = "Generation took ", tail = " seconds\n";
    ASSERT_GT(added.size(), head.size() + tail.size()) << added;
    EXPECT_EQ(added.compare(0, head.size(), head), 0) << added;
    EXPECT_EQ(added.compare(added.size() - tail.size(), tail.size(), tail), 0) << added;
    const std::string digits = added.substr(head.size(), added.size() - head.size() - tail.size());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << added;

    // "--output": h+ and hx on standard output, to the printed precision; no file.
    const zvtest::TempDir out;
    const ProgramRun plain = run_program(out, [] {
        auto a = HEAVY_BINARY.args;
        a.push_back("--output");
        return a;
    }());
    EXPECT_EQ(plain.status, 0);
    EXPECT_TRUE(out.entries().empty());
    const Table pc = parse_table(plain.out, 3, true);
    EXPECT_EQ(pc.header, "# time (s)\th_+ (strain)\th_x (strain)\n");
    ASSERT_TRUE(pc.wellFormed);
    ASSERT_EQ(pc.rows.size(), T);
    for (size_t i = 0; i < T; ++i) {
        ASSERT_NEAR(pc.rows[i][0], w.t[i], 5.1e-10) << i;
        ASSERT_NEAR(pc.rows[i][1], w.hp[i], 5e-7 * std::fabs(w.hp[i])) << i;
        ASSERT_NEAR(pc.rows[i][2], w.hc[i], 5e-7 * std::fabs(w.hc[i])) << i;
    }

    // "--output --amp-phase": |h+ - i hx| and its unwrapped argument.
    const ProgramRun ap = run_program(out, [] {
        auto a = HEAVY_BINARY.args;
        a.push_back("--output");
        a.push_back("--amp-phase");
        return a;
    }());
    EXPECT_EQ(ap.status, 0);
    EXPECT_TRUE(out.entries().empty());
    const Table amp = parse_table(ap.out, 3, true);
    EXPECT_EQ(amp.header, " # time (s)\th_abs (strain)\t h_arg (rad)\n");
    ASSERT_TRUE(amp.wellFormed);
    ASSERT_EQ(amp.rows.size(), T);
    for (size_t i = 0; i < T; ++i) {
        ASSERT_NEAR(amp.rows[i][0], w.t[i], 5.1e-10) << i;
        const double a = w.amplitude(i);
        ASSERT_NEAR(amp.rows[i][1], a, 5e-7 * a) << i;
        if (a == 0.0)
            continue;
        // The printed phase is the argument up to a multiple of 2 pi, and continuous.
        const double arg = std::atan2(-w.hc[i], w.hp[i]);
        ASSERT_NEAR(std::remainder(amp.rows[i][2] - arg, 2 * PI), 0.0,
                    5e-6 * (1 + std::fabs(amp.rows[i][2])))
            << i;
        if (i > 0 && w.amplitude(i - 1) > 0.0) {
            ASSERT_LT(std::fabs(amp.rows[i][2] - amp.rows[i - 1][2]), PI) << i;
        }
    }
}

// longAscNodes = pi/4 turns the polarization basis by pi/2: (h+, hx) becomes (hx, -h+).
TEST(ProgramWaveform, QuarterTurnOfTheLongitudeOfAscendingNodes)
{
    const zvtest::TempDir a, b;
    const FileRun plain = run_to_file(a, DEFAULT_BINARY.args);
    const FileRun turned = run_to_file(b, DEFAULT_BINARY.args,
                                       {"--longAscNodes", "0.78539816339744828"});
    ASSERT_EQ(plain.run.status, 0);
    ASSERT_EQ(turned.run.status, 0);
    const Waveform &p = plain.wave, &t = turned.wave;
    ASSERT_EQ(p.size(), t.size());
    for (size_t i = 0; i < p.size(); ++i) {
        ASSERT_EQ(t.t[i], p.t[i]);
        // cos(pi/2) rounds to 6e-17, not 0.
        const double tolerance = 4e-16 * p.amplitude(i);
        ASSERT_NEAR(t.hp[i], p.hc[i], tolerance) << i;
        ASSERT_NEAR(t.hc[i], -p.hp[i], tolerance) << i;
    }
}

// Amplitude and frequency modulation of h+ - i hx: in consecutive stretches of a few orbits,
// the rms deviation of ln|h| and of the log of the instantaneous frequency from a straight line
// through the stretch's first and last radial cycle averages.
struct Modulation {
    double time;          // middle of the stretch, s
    double frequency;     // mean GW frequency, Hz
    double amplitude;     // rms relative amplitude modulation
    double freqModulation; // rms relative frequency modulation
};

// Least-squares fit of a cubic to (x, y), returning the rms residual.
double cubic_residual(const std::vector<double> &x, const std::vector<double> &y)
{
    const size_t n = x.size();
    const double x0 = x.front(), span = x.back() - x.front();
    double A[4][5] = {};
    for (size_t i = 0; i < n; ++i) {
        const double u = 2 * (x[i] - x0) / span - 1;
        const double pw[4] = {1, u, u * u, u * u * u};
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                A[r][c] += pw[r] * pw[c];
            A[r][4] += pw[r] * y[i];
        }
    }
    for (int k = 0; k < 4; ++k) // Gauss-Jordan, the normal matrix is well conditioned on [-1, 1]
        for (int r = 0; r < 4; ++r) {
            if (r == k)
                continue;
            const double f = A[r][k] / A[k][k];
            for (int c = k; c < 5; ++c)
                A[r][c] -= f * A[k][c];
        }
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double u = 2 * (x[i] - x0) / span - 1;
        const double fit = A[0][4] / A[0][0] + A[1][4] / A[1][1] * u +
                           A[2][4] / A[2][2] * u * u + A[3][4] / A[3][3] * u * u * u;
        sum += (y[i] - fit) * (y[i] - fit);
    }
    return std::sqrt(sum / n);
}

std::vector<Modulation> modulation(const Waveform &w, double deltaT, double untilTime,
                                   double cyclesPerStretch)
{
    size_t end = 0;
    while (end < w.size() && w.t[end] < untilTime)
        ++end;
    const std::vector<double> phase = unwrapped_phase(w, end);
    std::vector<Modulation> out;
    size_t start = 0;
    while (start + 2 < end) {
        // A stretch of cyclesPerStretch GW cycles.
        size_t stop = start + 1;
        while (stop < end && std::fabs(phase[stop] - phase[start]) < 2 * PI * cyclesPerStretch)
            ++stop;
        if (stop >= end)
            break;
        std::vector<double> t, lnA, lnF;
        double fSum = 0;
        for (size_t i = start; i < stop; ++i) {
            const double f = std::fabs(phase[i + 1] - phase[i]) / (2 * PI * deltaT);
            t.push_back(w.t[i]);
            lnA.push_back(std::log(w.amplitude(i)));
            lnF.push_back(std::log(f));
            fSum += f;
        }
        out.push_back({0.5 * (w.t[start] + w.t[stop]), fSum / t.size(), cubic_residual(t, lnA),
                       cubic_residual(t, lnF)});
        start = stop;
    }
    return out;
}

// e0 = 0.1 at 20 Hz: the amplitude and the frequency oscillate at the radial period, and the
// oscillation fades as radiation circularizes the orbit; the circular run shows none.
TEST(ProgramWaveform, EccentricModulationFadesTowardMerger)
{
    const std::vector<std::string> binary = {"--m1", "10", "--m2", "10", "--f-min", "20"};
    const zvtest::TempDir a, b;
    const FileRun ecc = run_to_file(a, binary, {"--e0", "0.1"});
    const FileRun circ = run_to_file(b, binary);
    ASSERT_EQ(ecc.run.status, 0) << ecc.run.err;
    ASSERT_EQ(circ.run.status, 0) << circ.run.err;
    const double deltaT = 1.0 / 4096, Msec = MSUN_S * 20;
    // Up to 300 M before the merger; stretches of 16 GW cycles (8 orbits).
    const std::vector<Modulation> e = modulation(ecc.wave, deltaT, -300 * Msec, 16);
    const std::vector<Modulation> c = modulation(circ.wave, deltaT, -300 * Msec, 16);
    ASSERT_GE(e.size(), 6u);
    ASSERT_GE(c.size(), 6u);
    for (const Modulation &m : e)
        std::printf("e0 = 0.1: t = %7.3f s, f = %6.1f Hz: amplitude %.2e, frequency %.2e\n",
                    m.time, m.frequency, m.amplitude, m.freqModulation);
    for (const Modulation &m : c)
        std::printf("e0 = 0:   t = %7.3f s, f = %6.1f Hz: amplitude %.2e, frequency %.2e\n",
                    m.time, m.frequency, m.amplitude, m.freqModulation);
    const Modulation &eFirst = e.front(), &eLast = e.back();
    double cWorstA = 0, cWorstF = 0;
    for (const Modulation &m : c) {
        cWorstA = std::max(cWorstA, m.amplitude);
        cWorstF = std::max(cWorstF, m.freqModulation);
    }
    // Eccentric: modulation of some per cent early, far above the circular run's.
    EXPECT_GT(eFirst.amplitude, 0.01);
    EXPECT_GT(eFirst.freqModulation, 0.01);
    EXPECT_GT(eFirst.amplitude, 10 * cWorstA);
    EXPECT_GT(eFirst.freqModulation, 10 * cWorstF);
    // Fading toward merger, stretch by stretch, as radiation circularizes the orbit; still
    // well above the circular run's in the late inspiral.
    for (size_t k = 1; k < e.size(); ++k) {
        EXPECT_LT(e[k].amplitude, e[k - 1].amplitude) << k;
        EXPECT_LT(e[k].freqModulation, e[k - 1].freqModulation) << k;
    }
    EXPECT_LT(eLast.amplitude, 0.5 * eFirst.amplitude);
    EXPECT_LT(eLast.freqModulation, 0.5 * eFirst.freqModulation);
    EXPECT_GT(eLast.amplitude, 5 * c.back().amplitude);
    // The eccentric binary merges sooner from the same starting frequency.
    EXPECT_GT(ecc.wave.t.front(), circ.wave.t.front());
}

// genwaveform is the request entry in solar masses and megaparsecs: the same samples, the same
// epoch; beyond 100000 samples it copies the first 100000 and reports the full count.
TEST(GenWaveformRequest, SameSamplesAsTheRequestEntry)
{
    const struct {
        double m1, m2, spin1z, spin2z, fMin, e0, distance, inclination, longAscNodes, phiRef;
        double sampleRate;
        bool overLimit;
    } cases[] = {
        {30, 12, 0.3, -0.2, 25, 0.15, 410, 0.7, 0.4, 1.1, 4096, false},
        {30, 30, 0.0, 0.0, 9, 0.0, 100, 0.0, 0.0, 0.0, 16384, true},
    };
    for (const auto &c : cases) {
        REAL8TimeSeries *hp = nullptr, *hc = nullptr;
        testing::internal::CaptureStderr();
        const INT4 status = VARESimInspiralChooseTDWaveform(
            &hp, &hc, c.phiRef, 1.0 / c.sampleRate, c.m1 * MSUN_KG, c.m2 * MSUN_KG, 0, 0, c.spin1z,
            0, 0, c.spin2z, c.fMin, c.e0, (c.distance * 1e6) * 3.0856775807e16, c.inclination,
            c.longAscNodes, "None");
        testing::internal::GetCapturedStderr();
        const zv::REAL8TimeSeriesOwner plus(hp), cross(hc);
        ASSERT_EQ(status, 0);
        const UINT4 n = plus->data->length;
        EXPECT_EQ(n > 100000, c.overLimit) << n;

        std::vector<double> gp(100001, 7.0), gc(100001, 7.0);
        double epoch = 0;
        INT4 length = -1;
        testing::internal::CaptureStderr();
        genwaveform(gp.data(), gc.data(), &epoch, &length, c.phiRef, 1.0 / c.sampleRate, c.m1,
                    c.m2, c.spin1z, c.spin2z, c.fMin, c.e0, c.distance, c.inclination,
                    c.longAscNodes);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(length, (INT4)n);
        EXPECT_EQ(epoch, XQEVGPSGetREAL8(&plus->epoch));
        const UINT4 copied = std::min<UINT4>(n, 100000);
        EXPECT_EQ(std::memcmp(gp.data(), plus->data->data, copied * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(gc.data(), cross->data->data, copied * sizeof(double)), 0);
        EXPECT_EQ(gp[copied], 7.0); // nothing past the copied samples
        EXPECT_EQ(gc[copied], 7.0);
        EXPECT_EQ(err.find("ERROR: Data length exceeds the maximum allowed size\n") !=
                      std::string::npos,
                  c.overLimit)
            << err;
    }
}

} // namespace
