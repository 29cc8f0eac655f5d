// The fast mode against the faithful one: wall time of both, their ratio, and the mismatch of
// the fast waveform against the faithful one (aLIGO zero-detuned high-power design noise, 20 Hz
// to 2048 Hz, maximised over time and phase), over a table of requests covering mass ratios 1 to
// 10, spins -0.9 to 0.6 and eccentricities 0 to 0.4, and the standard requests. The column
// "floor" is the largest mismatch between the faithful waveform and the faithful waveforms of m1
// changed by one part in 1e13, 1e12 and 1e11: how far the faithful computation itself moves under
// a perturbation at the level of rounding.
//     ./build/bench/fast_mismatch            the table
//     ./build/bench/fast_mismatch --long     also 1.4 + 1.4 from 10 Hz at 16384 Hz (minutes;
//                                            its floor is not computed: -1)
//     ./build/bench/fast_mismatch --parts m1 m2 chi1 chi2 e0 fLower
//                                            that request alone, and each part of the fast mode
//     ./build/bench/fast_mismatch [--parts ...] --handover R1 R2 ...
//                                            the post-adiabatic hand-over at each radius (M; 0:
//                                            the default rule) and without it, on the
//                                            quasi-circular requests (or the --parts one)
//     ./build/bench/fast_mismatch --timing     the six timing requests of bench/perf_table
//                                            alone (one run each; the 16384 Hz ones without
//                                            their floor: -1)
//     ./build/bench/fast_mismatch --rate R ... the --parts request at R Hz (default 4096)
//     ./build/bench/fast_mismatch --threads N  each request on N threads (default: a request's
//                                            default; 1 measures the work alone)
// Times are the best of `repeat` runs of zv::generate (the computation, no writing): wall time,
// and the processor time of all the request's threads ("cpu", ms).
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/mismatch.h"
#include "core/owners.h"
#include "core/parallel.h"
#include "model/driver/driver_entry.h"
#include "model/driver/request.h"

namespace {

struct Case {
    const char *label;
    double m1, m2, chi1, chi2, e0, fLower, deltaT;
};

const Case STANDARD[] = {
    {"default binary", 10.0, 1.4, 0.0, 0.0, 0.0, 40.0, 1.0 / 4096},
    {"10+10 from 20 Hz", 10.0, 10.0, 0.0, 0.0, 0.0, 20.0, 1.0 / 4096},
    {"10+10 e0=0.1 20 Hz", 10.0, 10.0, 0.0, 0.0, 0.1, 20.0, 1.0 / 4096},
};

// Mass ratio 1 ... 10, spins -0.9 ... 0.6, e0 0 ... 0.4.
const Case TABLE[] = {
    {"q1", 15.0, 15.0, 0.0, 0.0, 0.0, 20.0, 1.0 / 4096},
    {"q1 spins up", 12.0, 12.0, 0.6, 0.6, 0.0, 20.0, 1.0 / 4096},
    {"q1 spins down", 12.0, 12.0, -0.9, -0.9, 0.0, 20.0, 1.0 / 4096},
    {"q1 e0.2", 20.0, 20.0, 0.3, -0.3, 0.2, 20.0, 1.0 / 4096},
    {"q1 e0.4", 25.0, 25.0, 0.0, 0.0, 0.4, 20.0, 1.0 / 4096},
    {"q2", 20.0, 10.0, 0.0, 0.0, 0.0, 20.0, 1.0 / 4096},
    {"q2 e0.1", 20.0, 10.0, 0.5, 0.2, 0.1, 20.0, 1.0 / 4096},
    {"q2 e0.3", 20.0, 10.0, -0.6, 0.4, 0.3, 20.0, 1.0 / 4096},
    {"q3", 30.0, 10.0, -0.9, 0.0, 0.0, 20.0, 1.0 / 4096},
    {"q3 e0.05", 24.0, 8.0, 0.6, -0.9, 0.05, 20.0, 1.0 / 4096},
    {"q4", 40.0, 10.0, 0.3, 0.3, 0.0, 20.0, 1.0 / 4096},
    {"q4 e0.2", 40.0, 10.0, -0.3, 0.6, 0.2, 20.0, 1.0 / 4096},
    {"q5", 25.0, 5.0, 0.6, 0.0, 0.0, 20.0, 1.0 / 4096},
    {"q5 e0.4", 50.0, 10.0, 0.0, 0.0, 0.4, 20.0, 1.0 / 4096},
    {"q6", 30.0, 5.0, -0.5, -0.5, 0.0, 20.0, 1.0 / 4096},
    {"q7 e0.1", 35.0, 5.0, 0.2, -0.2, 0.1, 20.0, 1.0 / 4096},
    {"q8", 40.0, 5.0, 0.0, 0.6, 0.0, 20.0, 1.0 / 4096},
    {"q8 e0.3", 40.0, 5.0, 0.4, 0.0, 0.3, 20.0, 1.0 / 4096},
    {"q10", 50.0, 5.0, 0.0, 0.0, 0.0, 20.0, 1.0 / 4096},
    {"q10 spins", 50.0, 5.0, 0.5, -0.9, 0.0, 20.0, 1.0 / 4096},
    {"q10 e0.2", 50.0, 5.0, -0.4, 0.3, 0.2, 20.0, 1.0 / 4096},
    {"q10 e0.4", 60.0, 6.0, 0.0, 0.0, 0.4, 20.0, 1.0 / 4096},
};

const Case LONG_CASE = {"1.4+1.4 10 Hz 16 kHz", 1.4, 1.4, 0.0, 0.0, 0.0, 10.0, 1.0 / 16384};

// The six timing requests of bench/perf_table (--timing).
const Case TIMING[] = {
    {"10+1.4 40 Hz", 10.0, 1.4, 0.0, 0.0, 0.0, 40.0, 1.0 / 4096},
    {"10+10 20 Hz", 10.0, 10.0, 0.0, 0.0, 0.0, 20.0, 1.0 / 4096},
    {"10+10 e0.1 20 Hz", 10.0, 10.0, 0.0, 0.0, 0.1, 20.0, 1.0 / 4096},
    {"30+30 10 Hz", 30.0, 30.0, 0.0, 0.0, 0.0, 10.0, 1.0 / 4096},
    {"1.4+1.4 20 Hz 16 kHz", 1.4, 1.4, 0.0, 0.0, 0.0, 20.0, 1.0 / 16384},
    {"1.4+1.4 10 Hz 16 kHz", 1.4, 1.4, 0.0, 0.0, 0.0, 10.0, 1.0 / 16384},
};

// Lower end of the mismatch's band, Hz (--f-low).
double mismatchLow = 20.0;

// Threads per request (--threads; 0: a request's default).
int requestThreads = 0;

zv::Request request_of(const Case &c, bool fast)
{
    zv::Request r;
    r.threads = requestThreads;
    r.mass1 = c.m1;
    r.mass2 = c.m2;
    r.spin1z = c.chi1;
    r.spin2z = c.chi2;
    r.eccentricity = c.e0;
    r.f_lower = c.fLower;
    r.delta_t = c.deltaT;
    r.fast = fast;
    return r;
}

// Processor time of the whole process so far (s): all its threads together.
double process_cpu_seconds()
{
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + 1e-9 * t.tv_nsec;
}

// Best wall time of `repeat` runs (seconds), the last waveform in *out, and in *cpu the least
// processor time of a run (on a loaded machine the better measure of the work, one thread).
double timed(const zv::Request &r, int repeat, zv::Waveform *out, double *cpu = nullptr)
{
    double best = 1e300, bestCpu = 1e300;
    for (int i = 0; i < repeat; ++i) {
        zv::Waveform w;
        const double c0 = process_cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        const int status = zv::generate(r, &w);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double c = process_cpu_seconds() - c0;
        if (status != 0)
            return -1.0;
        if (s < best)
            best = s;
        if (c < bestCpu)
            bestCpu = c;
        *out = std::move(w);
    }
    if (cpu)
        *cpu = bestCpu;
    return best;
}

// Peak resident memory (MB) of one request in a child process.
double peak_memory_mb(const zv::Request &r)
{
    const pid_t pid = fork();
    if (pid == 0) {
        zv::Waveform w;
        _exit(zv::generate(r, &w) == 0 ? 0 : 1);
    }
    int status = 0;
    struct rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return -1.0;
    return usage.ru_maxrss / 1024.0;
}

double waveform_mismatch(const zv::Waveform &a, const zv::Waveform &b)
{
    const zvbench::Series pa{a.hplus->data->data, a.length(), a.epoch, a.delta_t};
    const zvbench::Series pb{b.hplus->data->data, b.length(), b.epoch, b.delta_t};
    const zvbench::Series ca{a.hcross->data->data, a.length(), a.epoch, a.delta_t};
    const zvbench::Series cb{b.hcross->data->data, b.length(), b.epoch, b.delta_t};
    const double mp = zvbench::mismatch(pa, pb, mismatchLow);
    const double mc = zvbench::mismatch(ca, cb, mismatchLow);
    return mp > mc ? mp : mc;
}

void row(const Case &c, int repeat, bool memory, double *worst, bool withFloor = true)
{
    zv::Waveform faithful, fast;
    double cFaithful = 0.0, cFast = 0.0;
    const double tFaithful = timed(request_of(c, false), repeat, &faithful, &cFaithful);
    const double tFast = timed(request_of(c, true), repeat, &fast, &cFast);
    if (tFaithful < 0 || tFast < 0) {
        std::printf("%-22s %5.1f %5.1f %5.2f %5.2f %4.2f  request failed\n", c.label, c.m1, c.m2,
                    c.chi1, c.chi2, c.e0);
        return;
    }
    const double mm = waveform_mismatch(faithful, fast);
    if (mm > *worst)
        *worst = mm;
    // The faithful waveform's own sensitivity: the largest mismatch that a change of m1 by one
    // part in 1e13, 1e12 or 1e11 makes (1: such a request fails). The merger-ringdown matching amplifies the rounding of the fine-rate samples
    // to single precision; no computation that is not the faithful one bit for bit can come
    // closer to it than this.
    double floor = withFloor ? 0.0 : -1.0;
    for (double nudge : {1e-13, 1e-12, 1e-11}) {
        if (!withFloor)
            break;
        zv::Request nudged = request_of(c, false);
        nudged.mass1 *= 1.0 + nudge;
        zv::Waveform other;
        const double m = zv::generate(nudged, &other) == 0 ? waveform_mismatch(faithful, other) : 1.0;
        if (m > floor)
            floor = m;
    }
    std::printf("%-22s %5.1f %5.1f %5.2f %5.2f %4.2f %9.1f %9.1f %6.3f %9.1f %9.1f %6.3f %10.2e "
                "%10.2e",
                c.label, c.m1, c.m2, c.chi1, c.chi2, c.e0, 1e3 * tFaithful, 1e3 * tFast,
                tFast / tFaithful, 1e3 * cFaithful, 1e3 * cFast, cFast / cFaithful, mm, floor);
    if (memory)
        std::printf(" %8.0f %8.0f", peak_memory_mb(request_of(c, false)),
                    peak_memory_mb(request_of(c, true)));
    std::printf("\n");
    std::fflush(stdout);
}

// One request through the driver with the given settings: best wall time of `repeat` runs.
double timed_driver(const Case &c, const zv::DriverSettings &settings, int repeat,
                    zv::Waveform *out)
{
    constexpr double MSUN_KG = 1.98892e30, MPC_M = 1e6 * 3.0856775807e16;
    double best = 1e300;
    for (int i = 0; i < repeat; ++i) {
        REAL8TimeSeries *hp = nullptr, *hc = nullptr;
        const auto t0 = std::chrono::steady_clock::now();
        const ZivererRequest request{{0.0, c.deltaT, c.m1 * MSUN_KG, c.m2 * MSUN_KG, 0.0, 0.0,
                                      c.chi1, 0.0, 0.0, c.chi2, c.fLower, c.e0, 100 * MPC_M, 0.0,
                                      0.0},
                                     "None",
                                     0};
        const INT4 status = zv::simulate_ziverer(request, settings, &hp, &hc);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        zv::REAL8TimeSeriesOwner hplus(hp), hcross(hc);
        if (status != 0)
            return -1.0;
        if (s < best)
            best = s;
        out->delta_t = hplus->deltaT;
        out->epoch = XQEVGPSGetREAL8(&hplus->epoch);
        out->hplus = std::move(hplus);
        out->hcross = std::move(hcross);
    }
    return best;
}

// Each part of the fast mode alone, and all together, on one request.
void parts(const Case &c, int repeat)
{
    struct Variant {
        const char *name;
        bool fast, gradient, fluxModuli, coarseKnots, eighthOrder, postAdiabatic, fastPlunge;
    };
    const Variant variants[] = {
        {"faithful", false, false, false, false, false, false, false},
        {"closed-form gradient", true, true, false, false, false, false, false},
        {"flux through moduli", true, false, true, false, false, false, false},
        {"both in the RHS", true, true, true, false, false, false, false},
        {"both + rk8pd steps", true, true, true, false, true, false, false},
        {"coarse mode at knots", true, false, false, true, false, false, false},
        {"all but rk8pd", true, true, true, true, false, false, false},
        {"+ rk8pd", true, true, true, true, true, false, false},
        {"+ post-adiabatic", true, true, true, true, true, true, false},
        {"all (fast mode)", true, true, true, true, true, true, true},
    };
    zv::Waveform faithful;
    double tFaithful = 0.0;
    std::printf("%s\n", c.label);
    for (const Variant &v : variants) {
        zv::DriverSettings settings;
        settings.fast = v.fast;
        settings.parts.gradient = v.gradient;
        settings.parts.fluxModuli = v.fluxModuli;
        settings.parts.coarseKnots = v.coarseKnots;
        settings.parts.eighthOrderSteps = v.eighthOrder;
        settings.parts.postAdiabatic = v.postAdiabatic;
        settings.parts.fastPlunge = v.fastPlunge;
        zv::Waveform w;
        const double t = timed_driver(c, settings, repeat, &w);
        if (t < 0) {
            std::printf("  %-22s request failed\n", v.name);
            continue;
        }
        if (!v.fast) {
            tFaithful = t;
            faithful = std::move(w);
            std::printf("  %-22s %9.1f ms\n", v.name, 1e3 * t);
            continue;
        }
        std::printf("  %-22s %9.1f ms  ratio %6.3f  mismatch %9.2e\n", v.name, 1e3 * t,
                    t / tFaithful, waveform_mismatch(faithful, w));
    }
    std::fflush(stdout);
}

// The fast mode's post-adiabatic early inspiral against the faithful waveform, for hand-over
// radii `radii` (M; 0: the default rule) and without it: time and mismatch of each.
void handover_scan(const Case &c, const std::vector<double> &radii, int repeat)
{
    zv::Waveform faithful;
    const double tFaithful = timed_driver(c, zv::DriverSettings(), 1, &faithful);
    std::printf("%s (faithful %.1f ms)\n", c.label, 1e3 * tFaithful);
    std::vector<double> all = radii;
    all.push_back(-1.0);
    for (double radius : all) {
        zv::DriverSettings settings;
        settings.fast = true;
        settings.parts.postAdiabatic = radius >= 0.0;
        settings.parts.handoverRadius = radius > 0.0 ? radius : 0.0;
        zv::Waveform w;
        const double t = timed_driver(c, settings, repeat, &w);
        if (t < 0) {
            std::printf("  hand-over %6.2f  request failed\n", radius);
            continue;
        }
        std::printf("  %-9s %6.2f M %9.2f ms  mismatch %9.2e\n",
                    radius < 0 ? "no PA" : "hand-over", radius < 0 ? 0.0 : radius, 1e3 * t,
                    waveform_mismatch(faithful, w));
    }
    std::fflush(stdout);
}

void header(bool memory)
{
    std::printf("%-22s %5s %5s %5s %5s %4s %9s %9s %6s %9s %9s %6s %10s %10s%s\n", "request",
                "m1", "m2", "chi1", "chi2", "e0", "faith ms", "fast ms", "ratio", "faith cpu",
                "fast cpu", "ratio", "mismatch", "floor", memory ? "  MB faith  MB fast" : "");
}

} // namespace

int main(int argc, char **argv)
{
    bool withLong = false;
    bool timing = false;
    bool scan = false;
    double rate = 4096.0; // sampling rate of the --parts request, Hz (--rate)
    std::vector<double> radii;
    Case only{nullptr, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--long") == 0)
            withLong = true;
        else if (std::strcmp(argv[i], "--timing") == 0)
            timing = true;
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            requestThreads = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc)
            rate = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--f-low") == 0 && i + 1 < argc)
            mismatchLow = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--handover") == 0) {
            while (i + 1 < argc && argv[i + 1][0] != '-')
                radii.push_back(std::atof(argv[++i]));
            scan = true;
        } else if (std::strcmp(argv[i], "--parts") == 0 && i + 6 < argc) {
            only = Case{"request", std::atof(argv[i + 1]), std::atof(argv[i + 2]),
                        std::atof(argv[i + 3]), std::atof(argv[i + 4]), std::atof(argv[i + 5]),
                        std::atof(argv[i + 6]), 0.0};
            i += 6;
        }
    }
    // Both modes run their per-sample stages and the right-hand side's partner on this many
    // threads (0: the default of a request).
    if (only.label)
        only.deltaT = 1.0 / rate;
    const zv::ScopedRequestThreads threading(requestThreads);
    double worst = 0.0;
    std::printf("Threads per request: %u\n\n", zv::request_threads());
    if (scan) {
        if (only.label) {
            handover_scan(only, radii, 2);
            return 0;
        }
        for (const Case &c : STANDARD)
            handover_scan(c, radii, 3);
        for (const Case &c : TABLE)
            if (c.e0 == 0.0)
                handover_scan(c, radii, 2);
        if (withLong)
            handover_scan(LONG_CASE, radii, 1);
        return 0;
    }
    if (timing) {
        std::printf("Timing requests (one run each)\n");
        header(false);
        for (const Case &c : TIMING)
            row(c, 1, false, &worst, c.deltaT > 1.0 / 8192);
        std::printf("\nlargest mismatch %.2e\n", worst);
        return 0;
    }
    if (only.label) {
        header(false);
        row(only, 2, false, &worst);
        parts(only, 2);
        return 0;
    }
    std::printf("Standard requests (best of 3 runs; peak memory of one run)\n");
    header(true);
    for (const Case &c : STANDARD)
        row(c, 3, true, &worst);
    if (withLong)
        row(LONG_CASE, 1, true, &worst, false);
    std::printf("\nEach part alone (best of 3 runs)\n");
    for (const Case &c : STANDARD)
        parts(c, 3);
    std::printf("\nTable of requests (best of 2 runs)\n");
    header(false);
    for (const Case &c : TABLE)
        row(c, 2, false, &worst);
    std::printf("\nlargest mismatch %.2e\n", worst);
    return 0;
}
