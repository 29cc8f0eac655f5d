// Messages of a request go to the sink its thread has set, whole and in order, and to standard
// error only when no sink is set: two requests on two threads keep their own messages.
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ZUD_ODEZEVA.h"
#include "core/messages.h"
#include "core/constants.h"

namespace {

// A request the entry refuses at once: the starting frequency lies above the innermost orbit.
INT4 refused_request(REAL8 fMin)
{
    REAL8TimeSeries *hp = nullptr, *hc = nullptr;
    return VARESimInspiralChooseTDWaveform(&hp, &hc, 0.0, 1.0 / 4096, 10 * zv::SOLAR_MASS_KG,
                                           10 * zv::SOLAR_MASS_KG, 0, 0, 0, 0, 0, 0, fMin, 0.0,
                                           100 * zv::MEGAPARSEC_M, 0.0, 0.0, "None");
}

TEST(Messages, ReportFormatsIntoTheSinkAndLongMessagesStayWhole)
{
    zv::CapturedMessages captured;
    {
        zv::ScopedMessageSink scope(&captured);
        zv::report("Error(%d)", 12);
        zv::report("%s\n", std::string(2000, 'x').c_str());
        std::fprintf(zv::message_stream(), "stream %g\n", 1.5);
    }
    EXPECT_EQ(captured.text(), "Error(12)" + std::string(2000, 'x') + "\nstream 1.5\n");
    EXPECT_EQ(zv::message_stream(), stderr);
}

TEST(Messages, NestedSinksRestoreTheOuterOne)
{
    zv::CapturedMessages outer, inner;
    zv::ScopedMessageSink a(&outer);
    {
        zv::ScopedMessageSink b(&inner);
        zv::report("inner");
    }
    zv::report("outer");
    EXPECT_EQ(inner.text(), "inner");
    EXPECT_EQ(outer.text(), "outer");
}

TEST(Messages, RefusalsOnTwoThreadsKeepTheirOwnMessages)
{
    std::string text[2];
    INT4 status[2] = {0, 0};
    auto run = [&](int k, REAL8 fMin) {
        zv::CapturedMessages captured;
        zv::ScopedMessageSink scope(&captured);
        for (int i = 0; i < 50; i++)
            status[k] = refused_request(fMin);
        text[k] = captured.text();
    };
    std::thread t0(run, 0, 300.0), t1(run, 1, 500.0);
    t0.join();
    t1.join();
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(status[k], -1);
        ASSERT_FALSE(text[k].empty());
    }
    // Each thread's text is fifty copies of its own message, which names its own frequency.
    EXPECT_NE(text[0], text[1]);
    EXPECT_EQ(text[0].size() % 50, 0u);
    const std::string first0 = text[0].substr(0, text[0].size() / 50);
    std::string repeated;
    for (int i = 0; i < 50; i++)
        repeated += first0;
    EXPECT_EQ(text[0], repeated);
}

} // namespace
