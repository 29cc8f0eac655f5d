// labels: physics
// The per-sample stages of the driver spread over threads: the waveform, its length and epoch,
// and the messages of a request are the same to the bit whatever the number of threads.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "model/driver/request.h"

namespace {

// Carries the result of one run out of the helper below. A status of -1 marks a run that has not
// happened, so it cannot pass for a success.
struct Outcome {
    zv::Waveform waveform;
    std::string messages;
    int status = -1;
};

// Changes only its own copy of the request, which lets the test pass the same one again with
// another thread count.
void run(zv::Request r, int threads, Outcome *out)
{
    zv::CapturedMessages sink;
    r.sink = &sink;
    r.threads = threads;
    out->status = zv::generate(r, &out->waveform);
    // Copies the text out while the local sink still exists.
    out->messages = sink.text();
}

TEST(DriverThreads, SameWaveformAndMessagesForAnyThreadCount)
{
    zv::Request circular;
    circular.mass1 = 30.0;
    circular.mass2 = 30.0;
    circular.f_lower = 20.0;
    zv::Request eccentric;
    eccentric.mass1 = 15.0;
    eccentric.mass2 = 7.0;
    eccentric.spin1z = 0.4;
    eccentric.spin2z = -0.3;
    eccentric.eccentricity = 0.15;
    eccentric.f_lower = 30.0;
    eccentric.inclination = 0.8;
    eccentric.coa_phase = 0.3;
    // The braced list holds copies of both requests, alive for the whole loop.
    for (const zv::Request &r : {circular, eccentric}) {
        Outcome serial;
        run(r, 1, &serial);
        ASSERT_EQ(serial.status, 0) << serial.messages;
        const size_t n = serial.waveform.length();
        ASSERT_GT(n, 1000u);
        // Each count is compared with the same serial run, so agreement here also means that 2, 3
        // and 8 threads agree with one another.
        for (int threads : {2, 3, 8}) {
            Outcome parallel;
            run(r, threads, &parallel);
            ASSERT_EQ(parallel.status, 0) << parallel.messages;
            // Stops the test on a length mismatch, since the byte comparisons below read n samples
            // from both waveforms.
            ASSERT_EQ(parallel.waveform.length(), n) << threads << " threads";
            EXPECT_EQ(parallel.waveform.epoch, serial.waveform.epoch);
            EXPECT_EQ(std::memcmp(parallel.waveform.hplus->data->data,
                                  serial.waveform.hplus->data->data, sizeof(double) * n),
                      0)
                << threads << " threads";
            EXPECT_EQ(std::memcmp(parallel.waveform.hcross->data->data,
                                  serial.waveform.hcross->data->data, sizeof(double) * n),
                      0)
                << threads << " threads";
            // Compares the full text, so a message that is lost, repeated or reordered between
            // threads fails the test.
            EXPECT_EQ(parallel.messages, serial.messages) << threads << " threads";
        }
    }
}

} // namespace
