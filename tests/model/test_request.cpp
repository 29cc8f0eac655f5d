// The request type: its unit conversions are the command line's to the bit, so a request and the
// same options on the command line give the same doubles; its messages go to its own sink.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/options.h"
#include "model/driver/request.h"

namespace {

// Parses an option list, fills a Request with the same numbers, and compares the waveform
// generated from the request with one made directly from the parsed options. A second test gives a
// negative mass and expects a failure code, an empty waveform and a message in the request's own
// sink.
TEST(Request, SameDoublesAsTheCommandLineForTheSameOptions)
{
    const char *args[] = {"ziverer", "--m1", "30.5", "--m2", "12.25", "--spin1z", "0.3",
                          "--spin2z", "-0.2", "--e0", "0.1", "--f-min", "25", "--sample-rate",
                          "8192", "--distance", "410.7", "--inclination", "0.7", "--phiRef", "1.1",
                          "--longAscNodes", "0.4"};
    std::vector<char *> argv;
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a));
    RunOptions o;
    zv::set_default_options(&o);
    // Parser output goes to an anonymous temporary file, which disappears when it is closed.
    FILE *quiet = std::tmpfile();
    ASSERT_EQ(zv::parse_options((int)argv.size(), argv.data(), &o, quiet), zv::ParseOutcome::Run);
    std::fclose(quiet);

    zv::Request r;
    r.mass1 = 30.5;
    r.mass2 = 12.25;
    r.spin1z = 0.3;
    r.spin2z = -0.2;
    r.eccentricity = 0.1;
    r.f_lower = 25;
    // 8192 is a power of two, so this quotient is exactly 2^-13 = 0.0001220703125 with no
    // rounding.
    r.delta_t = 1.0 / 8192;
    r.distance = 410.7;
    r.inclination = 0.7;
    r.coa_phase = 1.1;
    r.long_asc_nodes = 0.4;
    zv::Waveform w;
    ASSERT_EQ(zv::generate(r, &w), 0);

    REAL8TimeSeries *hp = nullptr, *hc = nullptr;
    ASSERT_EQ(VARESimInspiralChooseTDWaveform(&hp, &hc, o.phiRef, o.deltaT, o.m1, o.m2, o.spin1x,
                                              o.spin1y, o.spin1z, o.spin2x, o.spin2y, o.spin2z,
                                              o.fMin, o.e0, o.distance, o.inclination,
                                              o.longAscNodes, "None"),
              0);
    const zv::REAL8TimeSeriesOwner hplus(hp), hcross(hc);
    ASSERT_EQ(w.length(), hplus->data->length);
    EXPECT_EQ(w.delta_t, hplus->deltaT);
    EXPECT_EQ(w.epoch, XQEVGPSGetREAL8(&hplus->epoch));
    EXPECT_LT(w.epoch, 0.0);
    // Comparing bytes is stricter than comparing values: 0.0 and -0.0 would differ. The length
    // assertion above must come first, since it keeps this read of 8 bytes per sample within both
    // buffers.
    EXPECT_EQ(std::memcmp(w.hplus->data->data, hplus->data->data, 8 * w.length()), 0);
    EXPECT_EQ(std::memcmp(w.hcross->data->data, hcross->data->data, 8 * w.length()), 0);
}

TEST(Request, RefusalLeavesNoWaveformAndItsMessageInTheSink)
{
    zv::CapturedMessages captured;
    zv::Request r;
    r.mass1 = -1.0;
    r.sink = &captured;
    zv::Waveform w;
    EXPECT_EQ(zv::generate(r, &w), -1);
    EXPECT_EQ(w.length(), 0u);
    EXPECT_NE(captured.text().find("VARE"), std::string::npos) << captured.text();
}

} // namespace
