// Per-sample stages over several threads: every sample is visited once, the messages come out
// in the order of a plain loop whatever the number of threads, and the request's setting of the
// count is scoped to the calling thread.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/parallel.h"

namespace {

TEST(ForEachBlock, VisitsEverySampleOnceWhateverTheThreads)
{
    for (unsigned threads : {0u, 1u, 2u, 3u, 8u, 13u})
        for (UINT4 n : {0u, 1u, 63u, 64u, 200u, 1000u, 100003u}) {
            std::vector<std::atomic<int>> visits(n);
            zv::for_each_block(n, threads, [&](UINT4 begin, UINT4 end) {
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

TEST(ForEachBlock, MessagesComeInTheOrderOfTheSamples)
{
    const UINT4 n = 5000;
    std::string serial;
    for (UINT4 i = 0; i < n; ++i)
        if (i % 7 == 3)
            serial += "sample " + std::to_string(i) + "\n";
    for (unsigned threads : {1u, 2u, 5u, 8u}) {
        zv::CapturedMessages sink;
        {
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
            unsigned elsewhere = 0;
            std::thread other([&] { elsewhere = zv::request_threads(); });
            other.join();
            EXPECT_EQ(elsewhere, fallback);
        }
        EXPECT_EQ(zv::request_threads(), 1u);
        const zv::ScopedRequestThreads defaulted(0);
        EXPECT_EQ(zv::request_threads(), fallback);
    }
    EXPECT_EQ(zv::request_threads(), fallback);
}

} // namespace
