// Per-sample stages over several threads: every sample is visited once, the messages come out
// in the order of a plain loop whatever the number of threads, and the request's setting of the
// count is scoped to the calling thread.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ZUD_ODEZEVA.h"

#include "core/cancellation.h"
#include "core/messages.h"
#include "core/parallel.h"

namespace {

// Cancels its request at the first look.
class CancelAtFirstLook final : public zv::Cancellation {
    // Cancelling from inside the hook makes the request turn cancelled while the stage is already
    // under way, which a flag set beforehand could not show.
    void look() override { cancel(); }
};

TEST(ForEachBlock, VisitsEverySampleOnceWhateverTheThreads)
{
    // The pairs include a thread count of zero, an empty stage, and more threads than samples,
    // such as 13 threads for one sample.
    for (unsigned threads : {0u, 1u, 2u, 3u, 8u, 13u})
        for (UINT4 n : {0u, 1u, 63u, 64u, 200u, 1000u, 100003u}) {
            // The counters are atomic because blocks may run on different threads at once, where a
            // plain increment would be a data race.
            std::vector<std::atomic<int>> visits(n);
            zv::for_each_block(n, threads, [&](UINT4 begin, UINT4 end) {
                // A failed ASSERT inside the lambda returns from this block only; its samples then
                // stay unvisited and the count below fails as well.
                ASSERT_LE(begin, end);
                ASSERT_LE(end, n);
                for (UINT4 i = begin; i < end; ++i)
                    visits[i]++;
            });
            for (UINT4 i = 0; i < n; ++i)
                ASSERT_EQ(visits[i], 1)
                    << "sample " << i << " of " << n << ", " << threads << " threads";
        }
}

// A cancelled request skips the samples not yet begun, also on the calling thread alone, so that
// a long per-sample stage ends soon after its caller asked.
TEST(ForEachBlock, ACancelledRequestStopsBetweenBlocks)
{
    const UINT4 n = 1000000;
    {
        CancelAtFirstLook cancellation;
        const zv::ScopedCancellation cancelling(&cancellation);
        // A plain counter is enough here, since with one thread the body runs on the calling
        // thread; the four-thread stage below needs an atomic one.
        UINT4 visited = 0;
        zv::for_each_block(n, 1, [&](UINT4 begin, UINT4 end) { visited += end - begin; });
        EXPECT_TRUE(cancellation.cancelled());
        // The bound is loose on purpose: how many samples are done before the first look is left
        // to the implementation.
        EXPECT_LT(visited, n);
    }
    // On several threads, a request cancelled before the stage begins none of its blocks.
    zv::Cancellation cancelled;
    cancelled.cancel();
    const zv::ScopedCancellation cancelling(&cancelled);
    std::atomic<UINT4> visited{0};
    zv::for_each_block(n, 4, [&](UINT4 begin, UINT4 end) { visited += end - begin; });
    EXPECT_EQ(visited.load(), 0u);
}

TEST(ForEachBlock, MessagesComeInTheOrderOfTheSamples)
{
    const UINT4 n = 5000;
    // The expected text comes from a plain loop over samples 3, 10, 17 and so on to 4994, which is
    // 714 lines.
    std::string serial;
    for (UINT4 i = 0; i < n; ++i)
        if (i % 7 == 3)
            serial += "sample " + std::to_string(i) + "\n";
    for (unsigned threads : {1u, 2u, 5u, 8u}) {
        zv::CapturedMessages sink;
        {
            // The sink is set on the calling thread alone, yet reports made in blocks on other
            // threads must reach it too, in sample order.
            const zv::ScopedMessageSink scope(&sink);
            zv::for_each_block(n, threads, [](UINT4 begin, UINT4 end) {
                for (UINT4 i = begin; i < end; ++i)
                    if (i % 7 == 3)
                        zv::report("sample %u\n", (unsigned)i);
            });
        }
        EXPECT_EQ(sink.text(), serial) << threads << " threads";
    }
}

TEST(RequestThreads, ScopedToTheCallingThread)
{
    const unsigned fallback = zv::default_request_threads();
    EXPECT_GE(fallback, 1u);
    EXPECT_LE(fallback, 8u);
    EXPECT_EQ(zv::request_threads(), fallback);
    {
        const zv::ScopedRequestThreads one(1);
        EXPECT_EQ(zv::request_threads(), 1u);
        {
            const zv::ScopedRequestThreads three(3);
            EXPECT_EQ(zv::request_threads(), 3u);
            // Zero can't be mistaken for the default, which is at least 1, so a thread that never
            // stored its answer would show.
            unsigned elsewhere = 0;
            std::thread other([&] { elsewhere = zv::request_threads(); });
            other.join();
            EXPECT_EQ(elsewhere, fallback);
        }
        EXPECT_EQ(zv::request_threads(), 1u);
        // A count of zero doesn't inherit the enclosing scope's 1: it hides it and gives the
        // default again.
        const zv::ScopedRequestThreads defaulted(0);
        EXPECT_EQ(zv::request_threads(), fallback);
    }
    EXPECT_EQ(zv::request_threads(), fallback);
}

TEST(RequestThreads, TheCallingThreadsOwnSettingComesBetweenTheRequestAndTheDefault)
{
    const unsigned fallback = zv::default_request_threads();
    ziverer_set_thread_count(1);
    EXPECT_EQ(zv::request_threads(), 1u);
    {
        const zv::ScopedRequestThreads three(3);
        EXPECT_EQ(zv::request_threads(), 3u);
        // Zero inside the scope of 3 leads to the thread's own setting of 1, neither to 3 nor to
        // the default.
        const zv::ScopedRequestThreads unset(0);
        EXPECT_EQ(zv::request_threads(), 1u);
    }
    unsigned elsewhere = 0;
    std::thread other([&] { elsewhere = zv::request_threads(); });
    other.join();
    EXPECT_EQ(elsewhere, fallback);
    // The setting has no scope object to undo it, so it must be cleared by hand or later tests on
    // this thread would see 1.
    ziverer_set_thread_count(0);
    EXPECT_EQ(zv::request_threads(), fallback);
}

// The range is half open, and values is only borrowed: the vector and the Sum itself must outlive
// the task that uses them.
struct Sum {
    const std::vector<double> *values;
    size_t begin, end;
    double total;
};

void add_up(void *p)
{
    Sum *s = static_cast<Sum *>(p);
    s->total = 0.0;
    for (size_t i = s->begin; i < s->end; ++i)
        s->total += (*s->values)[i];
}

TEST(TaskPartner, EveryPostedTaskIsDoneByFinish)
{
    std::vector<double> values(1000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 1.0 / (1.0 + i);
    zv::TaskPartner partner;
    for (int round = 0; round < 20000; ++round) {
        // The split runs from 0, where the partner gets all the values, to 999, where it gets just
        // one.
        const size_t split = (size_t)(round % 1000);
        // The values are all positive, so a total still at -1 reveals a task that was never run.
        Sum upper{&values, split, values.size(), -1.0};
        partner.post(add_up, &upper);
        Sum lower{&values, 0, split, -1.0};
        add_up(&lower);
        // Now and then the caller is slow, so that both orders of taking the task occur.
        if (round % 97 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // upper lives on this loop's stack and its total is written by the task, so finish must
        // come before the total is read or the round ends.
        partner.finish();
        // Exact comparison is valid because the same values are added in the same order; summing
        // in another order could change the last bits.
        Sum whole{&values, split, values.size(), 0.0};
        add_up(&whole);
        ASSERT_EQ(upper.total, whole.total) << round;
    }
}

TEST(TaskPartner, ScopedToTheCallingThread)
{
    EXPECT_EQ(zv::current_task_partner(), nullptr);
    zv::TaskPartner partner;
    {
        const zv::ScopedTaskPartner scope(&partner);
        EXPECT_EQ(zv::current_task_partner(), &partner);
        // Starting from a non-null pointer proves that the null result was really read on the
        // other thread.
        zv::TaskPartner *elsewhere = &partner;
        std::thread other([&] { elsewhere = zv::current_task_partner(); });
        other.join();
        EXPECT_EQ(elsewhere, nullptr);
    }
    EXPECT_EQ(zv::current_task_partner(), nullptr);
}

} // namespace
