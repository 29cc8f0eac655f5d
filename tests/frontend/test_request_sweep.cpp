// labels: physics;slow
// A fixed sweep of requests over the parameter space (total masses 2 to 200 solar masses, mass
// ratios up to 10, spins -0.9 to 0.6, eccentricities up to 0.4, sampling rates 2048 to
// 16384 Hz, starting frequencies 8 to 300 Hz). Every request runs in a child process of its own,
// so that a crash or a hang is caught and named: each must end with status 0 and a sound waveform
// (finite, not all zero, before a clean standard error), or with -1 and a clear message.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ZUD_ODEZEVA.h"

namespace {

constexpr double MSUN_KG = 1.98892e30;
constexpr double MSUN_S = 4.92549095e-6;
constexpr double MPC_M = 1e6 * 3.0856775807e16;

struct Request {
    double m1, m2, spin1z, spin2z, e0, sampleRate, fMin;
    double inclination = 0.0, longAscNodes = 0.0;
};

// What the child reports through its pipe.
struct Outcome {
    INT4 status = -2;
    UINT4 length = 0;
    UINT4 nonFinite = 0;
    UINT4 lengthMismatch = 0;
    double peak = 0.0;      // largest |h+ - i hx|
    double tPeak = 0.0;     // its time, s
    double epoch = 0.0;
    double deltaT = 0.0;
};

Outcome run_request(const Request &q)
{
    Outcome o;
    REAL8TimeSeries *hp = nullptr, *hc = nullptr;
    o.status = VARESimInspiralChooseTDWaveform(
        &hp, &hc, 0.3, 1.0 / q.sampleRate, q.m1 * MSUN_KG, q.m2 * MSUN_KG, 0.0, 0.0, q.spin1z, 0.0,
        0.0, q.spin2z, q.fMin, q.e0, 100 * MPC_M, q.inclination, q.longAscNodes, "None");
    if (hp && hc && hp->data && hc->data) {
        o.length = hp->data->length;
        o.lengthMismatch = hp->data->length != hc->data->length;
        o.epoch = XQEVGPSGetREAL8(&hp->epoch);
        o.deltaT = hp->deltaT;
        const UINT4 n = std::min(hp->data->length, hc->data->length);
        for (UINT4 i = 0; i < n; ++i) {
            const double a = std::hypot(hp->data->data[i], hc->data->data[i]);
            if (!std::isfinite(a)) {
                ++o.nonFinite;
            } else if (a > o.peak) {
                o.peak = a;
                o.tPeak = o.epoch + i * hp->deltaT;
            }
        }
    }
    if (hp)
        VAREDestroyREAL8TimeSeries(hp);
    if (hc)
        VAREDestroyREAL8TimeSeries(hc);
    return o;
}

struct ChildResult {
    bool exitedCleanly = false; // normal exit with the child's own status 0
    bool timedOut = false;
    int signal = 0;
    bool gotOutcome = false;
    Outcome outcome;
    std::string err;
    double seconds = 0.0;
};

std::string read_all(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, (size_t)got);
    }
    return text;
}

// Runs one request in a child process whose standard error goes to a file of its own.
ChildResult run_in_child(const Request &q, double timeoutSeconds)
{
    ChildResult r;
    char errName[] = "/tmp/ziverer_sweep_XXXXXX";
    const int errFd = mkstemp(errName);
    int pipeFds[2];
    if (errFd < 0 || pipe(pipeFds) != 0) {
        ADD_FAILURE() << "no temporary file or pipe";
        return r;
    }
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        dup2(errFd, 2);
        const Outcome o = run_request(q);
        std::fflush(stderr);
        const ssize_t written = write(pipeFds[1], &o, sizeof o);
        _exit(written == (ssize_t)sizeof o ? 0 : 3);
    }
    close(pipeFds[1]);
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        close(pipeFds[0]);
        close(errFd);
        unlink(errName);
        return r;
    }
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > timeoutSeconds) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string report = read_all(pipeFds[0]);
    close(pipeFds[0]);
    if (report.size() == sizeof(Outcome)) {
        std::memcpy(&r.outcome, report.data(), sizeof(Outcome));
        r.gotOutcome = true;
    }
    lseek(errFd, 0, SEEK_SET);
    r.err = read_all(errFd);
    close(errFd);
    unlink(errName);
    if (!r.timedOut) {
        r.exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return r;
}

// Standard error without the plausibility warnings, which never fail a request.
std::string without_warnings(const std::string &err)
{
    std::string rest;
    size_t at = 0;
    while (at < err.size()) {
        const size_t start = at;
        if (err.compare(at, 16, "VARE Warning - :") == 0) {
            // A warning is two lines.
            for (int line = 0; line < 2 && at < err.size(); ++line) {
                const size_t nl = err.find('\n', at);
                at = nl == std::string::npos ? err.size() : nl + 1;
            }
            continue;
        }
        const size_t nl = err.find('\n', at);
        at = nl == std::string::npos ? err.size() : nl + 1;
        rest += err.substr(start, at - start);
    }
    return rest;
}

TEST(RequestSweep, EveryRequestSucceedsSoundlyOrFailsClearly)
{
    // m1, m2 (solar masses), spin1z, spin2z, e0, sampling rate (Hz), fMin (Hz).
    const Request requests[] = {
        {1.0, 1.0, 0.0, 0.0, 0.0, 16384, 200},   // ringdown above the Nyquist frequency
        {1.8, 0.2, 0.3, 0.0, 0.1, 16384, 300},
        {2.5, 2.5, 0.0, 0.0, 0.4, 8192, 150},
        {3.0, 1.0, 0.1, -0.1, 0.0, 16384, 150},
        {5.0, 5.0, 0.6, 0.6, 0.0, 16384, 100},
        {5.0, 5.0, -0.9, -0.9, 0.2, 16384, 100},
        {7.0, 3.0, 0.6, -0.9, 0.35, 4096, 50},
        {8.0, 8.0, 0.0, 0.0, 0.0, 16384, 35},
        {10.0, 1.0, 0.5, 0.0, 0.0, 8192, 60},
        {10.0, 1.0, -0.9, 0.3, 0.3, 8192, 60},
        {10.0, 1.4, 0.0, 0.0, 0.0, 2048, 40},    // ringdown above the Nyquist frequency
        {10.0, 10.0, 0.0, 0.0, 0.4, 4096, 40},
        {10.0, 10.0, 0.6, -0.9, 0.1, 2048, 40},
        {12.0, 8.0, -0.7, -0.2, 0.15, 2048, 25},
        {15.0, 5.0, -0.5, 0.5, 0.2, 4096, 30},
        {20.0, 2.0, 0.6, 0.0, 0.0, 4096, 40},
        {20.0, 2.0, -0.9, -0.9, 0.4, 8192, 40},
        {25.0, 25.0, 0.3, 0.3, 0.05, 16384, 30},
        {30.0, 3.0, 0.0, 0.0, 0.3, 4096, 30},
        {30.0, 30.0, -0.9, 0.6, 0.0, 2048, 20},
        {35.0, 3.5, 0.4, 0.4, 0.0, 8192, 20},
        {40.0, 10.0, 0.6, 0.6, 0.4, 4096, 25},
        {45.0, 45.0, 0.6, 0.6, 0.25, 16384, 20},
        {50.0, 5.0, -0.3, 0.0, 0.1, 4096, 20},
        {50.0, 50.0, 0.0, 0.0, 0.0, 2048, 15},
        {60.0, 40.0, -0.9, -0.9, 0.2, 4096, 15},
        {70.0, 7.0, -0.9, 0.0, 0.05, 4096, 15},
        {80.0, 20.0, 0.5, -0.5, 0.3, 8192, 12},
        {90.0, 9.0, 0.0, 0.0, 0.0, 4096, 10},
        {100.0, 100.0, 0.6, 0.6, 0.0, 4096, 10},
        {100.0, 100.0, -0.9, -0.9, 0.4, 16384, 8},
        {100.0, 100.0, 0.0, 0.0, 0.0, 16384, 30}, // above the innermost orbit's frequency
        {120.0, 80.0, 0.2, 0.4, 0.1, 2048, 10},
        {150.0, 50.0, 0.0, 0.0, 0.2, 4096, 10},
        {180.0, 20.0, 0.6, 0.6, 0.3, 4096, 10},
        {180.0, 18.0, -0.4, 0.2, 0.0, 2048, 9},
        {6.0, 4.0, 0.0, 0.0, 0.0, 8192, 60, 1.0, 0.5},  // inclined, rotated basis
        {40.0, 4.0, -0.2, 0.6, 0.15, 4096, 20, 2.5, -1.0},
    };
    int succeeded = 0, refused = 0;
    for (const Request &q : requests) {
        char what[200];
        std::snprintf(what, sizeof what,
                      "%g + %g Msun, spins %g, %g, e0 %g, %g Hz from %g Hz (inclination %g)", q.m1,
                      q.m2, q.spin1z, q.spin2z, q.e0, q.sampleRate, q.fMin, q.inclination);
        SCOPED_TRACE(what);
        // Far beyond the second or so that any of these takes, also under the sanitizers.
        const ChildResult r = run_in_child(q, 300.0);
        ASSERT_FALSE(r.timedOut) << "hangs";
        ASSERT_EQ(r.signal, 0) << "crashed: " << r.err;
        ASSERT_TRUE(r.exitedCleanly && r.gotOutcome) << r.err;
        const Outcome &o = r.outcome;
        const std::string errors = without_warnings(r.err);
        if (o.status == 0) {
            ++succeeded;
            EXPECT_GT(o.length, 100u);
            EXPECT_EQ(o.lengthMismatch, 0u);
            EXPECT_EQ(o.nonFinite, 0u);
            EXPECT_EQ(o.deltaT, 1.0 / q.sampleRate);
            EXPECT_LT(o.epoch, 0.0);
            EXPECT_GT(o.peak, 1e-24);
            EXPECT_LT(o.peak, 1e-18);
            // The loudest sample lies near time zero, the peak of the orbital frequency.
            const double Msec = MSUN_S * (q.m1 + q.m2);
            EXPECT_LT(std::fabs(o.tPeak), 20 * Msec + 1.0 / q.sampleRate) << o.tPeak / Msec;
            // A successful request reports no errors.
            EXPECT_EQ(errors, "");
            std::printf("ok    %-75s %6u samples, %.2f s\n", what, o.length, r.seconds);
        } else {
            ++refused;
            EXPECT_EQ(o.status, -1);
            EXPECT_EQ(o.length, 0u); // nothing handed out
            // A clear message: complete lines, naming the model's error.
            EXPECT_NE(errors.find("VARE Error"), std::string::npos) << r.err;
            EXPECT_FALSE(errors.empty() || errors.back() != '\n') << r.err;
            std::string oneLine = errors.substr(0, errors.size() - 1);
            for (char &c : oneLine)
                if (c == '\n')
                    c = ' ';
            std::printf("-1    %-75s %.2f s: %s\n", what, r.seconds, oneLine.c_str());
        }
    }
    std::printf("%d requests: %d waveforms, %d refused\n", succeeded + refused, succeeded, refused);
    // The sweep is meant to produce waveforms over most of the space.
    EXPECT_GE(succeeded, 30);
}

} // namespace
