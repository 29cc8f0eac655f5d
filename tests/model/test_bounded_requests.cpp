// Requests inside the stated ranges end in seconds with a message that says what to change:
// starts at the innermost stable orbit of the binary's own dynamics (unbound, they would recede
// for minutes) and starts too late for the inspiral the merger needs are refused at once, naming
// the largest starting frequency that works; an integration that does not approach its merger
// is ended by its time limit; a cancelled request stops; a waveform too large to hold is refused
// with its size.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/cancellation.h"
#include "model/driver/request.h"

namespace {

struct Outcome {
    int status = -1;
    double seconds = 0.0;
    std::string messages;
    size_t length = 0;
};

Outcome run(const zv::Request &request)
{
    zv::Request r = request;
    zv::CapturedMessages messages;
    r.sink = &messages;
    zv::Waveform w;
    const auto start = std::chrono::steady_clock::now();
    Outcome o;
    o.status = zv::generate(r, &w);
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.messages = messages.text();
    o.length = w.length();
    return o;
}

// The starting frequency that a refusal names as the largest that works.
double named_fmin(const std::string &messages)
{
    const std::string key = "this sampling interval is ";
    const size_t at = messages.find(key);
    return at == std::string::npos ? 0.0 : std::stod(messages.substr(at + key.size()));
}

// Whether the request, run in a child process whose address space is limited to `bytes`, is
// refused (-1) with messages that meet `expected` (printed when they do not).
bool under_memory_limit(rlim_t bytes, const zv::Request &request, bool (*expected)(const Outcome &))
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
        const Outcome o = run(request);
        const bool met = o.status == -1 && expected(o);
        if (!met)
            std::fprintf(stderr, "%s", o.messages.c_str());
        _exit(met ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

zv::Request binary(double m1, double m2, double s1, double s2, double e0, double f, double rate)
{
    zv::Request r;
    r.mass1 = m1;
    r.mass2 = m2;
    r.spin1z = s1;
    r.spin2z = s2;
    r.eccentricity = e0;
    r.f_lower = f;
    r.delta_t = 1.0 / rate;
    return r;
}

TEST(BoundedRequests, StartsAtOrInsideTheInnermostOrbitAreRefusedAtOnceWithAStartThatWorks)
{
    const struct {
        zv::Request request;
        const char *why;
        double namedAtLeast; // the named start, as a fraction of the refused one
    } cases[] = {
        // Unbound starts at the innermost orbit of the binary's own dynamics: both ran for 30 s
        // to 8 minutes (and 415 MB) before a refusal that said nothing useful.
        {binary(206.46, 29.556, -0.38046, 0.52939, 0.073367, 16.946, 2048),
         "innermost stable circular orbit of this binary's dynamics", 0.8},
        {binary(25, 25, -0.6, -0.6, 0.0, 86.18463, 4096),
         "innermost stable circular orbit of this binary's dynamics", 0.8},
        // Bound starts inside it, whose radial momentum points outwards: the first receded from
        // r = 6.5 M to 18 M (its frequency from 48.7 Hz to 8 Hz) before it merged, reported as
        // a success.
        {binary(64.8189, 17.38, -0.5029, -0.7388, 0.0, 48.6538, 4096), "points outwards", 0.5},
        {binary(59.6984, 0.3016, -1.0, -1.0, 0.0, 45.0, 4096), "points outwards", 0.5},
    };
    for (const auto &c : cases) {
        const zv::Request &r = c.request;
        const Outcome o = run(r);
        EXPECT_EQ(o.status, -1);
        EXPECT_LT(o.seconds, 3.0) << o.messages;
        EXPECT_NE(o.messages.find(c.why), std::string::npos) << o.messages;
        const double f = named_fmin(o.messages);
        ASSERT_GT(f, c.namedAtLeast * r.f_lower) << o.messages;
        ASSERT_LT(f, r.f_lower);
        zv::Request lower = r;
        lower.f_lower = f;
        const Outcome ok = run(lower);
        EXPECT_EQ(ok.status, 0) << ok.messages;
    }
}

TEST(BoundedRequests, AStartTooLateForTheMergerNamesTheLargestThatWorks)
{
    // 25 + 25 with spins -0.6 at 4096 Hz: from 80 Hz the inspiral has 29 of the 51 samples the
    // fine stretch restarts from.
    const zv::Request r = binary(25, 25, -0.6, -0.6, 0.0, 80.0, 4096);
    const Outcome o = run(r);
    EXPECT_EQ(o.status, -1);
    EXPECT_NE(o.messages.find("fewer than the 51 needed"), std::string::npos) << o.messages;
    const double f = named_fmin(o.messages);
    ASSERT_GT(f, 70.0) << o.messages;
    zv::Request lower = r;
    lower.f_lower = f;
    EXPECT_EQ(run(lower).status, 0);
    // It lies close below the limit (the named start keeps some room to it): 5 % above it
    // the start is refused again.
    lower.f_lower = f * 1.05;
    EXPECT_EQ(run(lower).status, -1);
}

// Cancels its request after a number of looks.
class CancelAfter final : public zv::Cancellation {
public:
    explicit CancelAfter(int looks) : left_(looks) {}
    int looks = 0;

private:
    void look() override
    {
        ++looks;
        if (--left_ <= 0)
            cancel();
    }
    int left_;
};

TEST(BoundedRequests, ACancelledRequestStopsWithinItsInspiral)
{
    // 3 + 3 from 8 Hz at 8192 Hz: about ten seconds on one thread.
    zv::Request r = binary(3, 3, 0, 0, 0, 8, 8192);
    r.threads = 1;
    CancelAfter cancellation(100);
    r.cancellation = &cancellation;
    const Outcome o = run(r);
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.length, 0u);
    EXPECT_LT(o.seconds, 2.0);
    EXPECT_NE(o.messages.find("the request was interrupted"), std::string::npos) << o.messages;

    // From another thread, through cancel(), on the default threads.
    zv::Request other = binary(3, 3, 0, 0, 0, 8, 8192);
    zv::Cancellation plain;
    other.cancellation = &plain;
    std::thread stopper([&plain] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        plain.cancel();
    });
    const Outcome stopped = run(other);
    stopper.join();
    EXPECT_EQ(stopped.status, -1);
    EXPECT_LT(stopped.seconds, 1.5);
}

TEST(BoundedRequests, WaveformsTooLargeToHoldAreRefusedWithTheirSize)
{
    const struct {
        double f, rate;
    } cases[] = {{1e-300, 4096}, {20, 1e300}};
    for (const auto &c : cases) {
        const Outcome o = run(binary(30, 30, 0, 0, 0, c.f, c.rate));
        EXPECT_EQ(o.status, -1);
        EXPECT_LT(o.seconds, 1.0);
        EXPECT_NE(o.messages.find("would have at least"), std::string::npos) << o.messages;
        EXPECT_EQ(o.messages.find("GSL"), std::string::npos) << o.messages;
    }
    // Under an address-space limit the limit is what counts: 1 + 1 from 3 Hz at 32768 Hz is
    // some 1.4e9 samples, 23 GB for h+ and hx alone.
    const auto refusedForItsSize = [](const Outcome &o) {
        return o.seconds < 1.0 &&
               o.messages.find("more than the memory of this machine or process holds") !=
                   std::string::npos;
    };
    EXPECT_TRUE(
        under_memory_limit(4000000000ul, binary(1, 1, 0, 0, 0, 3, 32768), refusedForItsSize));
}

TEST(BoundedRequests, AnAllocationThatFailsIsReportedAsSuch)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps its shadow memory beyond any address-space limit and "
                    "ends the process on a failed allocation";
#endif
    // 30 + 30 from 20 Hz at 1e7 Hz: some 1.6e7 samples, held by the estimate under a limit of
    // 400 MB, while the request's arrays (h+ and hx alone take 260 MB) are not.
    const auto reportedAsMemory = [](const Outcome &o) {
        return o.messages.find("memory exhausted") != std::string::npos &&
               o.messages.find("too few") == std::string::npos &&
               o.messages.find("gave 0 samples") == std::string::npos;
    };
    EXPECT_TRUE(
        under_memory_limit(400000000ul, binary(30, 30, 0, 0, 0, 20, 1e7), reportedAsMemory));
}

TEST(BoundedRequests, MisleadingTextsCarryTheirExplanation)
{
    // A spin above 0.6: the model's fixed "Error" text, then a line that the run goes on.
    const Outcome spin = run(binary(30, 30, 0.7, 0.0, 0.0, 20, 4096));
    EXPECT_EQ(spin.status, 0);
    EXPECT_NE(spin.messages.find("(A warning only: the waveform is generated;"), std::string::npos);
    // A tiny mass is blamed on the mass, not the distance.
    const Outcome tiny = run(binary(1e-40, 1e-40, 0, 0, 0, 20, 4096));
    EXPECT_EQ(tiny.status, -1);
    EXPECT_NE(tiny.messages.find("are too small"), std::string::npos) << tiny.messages;
}

} // namespace
