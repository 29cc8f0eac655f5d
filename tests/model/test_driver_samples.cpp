// labels: physics
// The per-sample stages of the driver: spread over threads, the waveform, its length and epoch,
// and the messages of a request are the same to the bit whatever the number of threads; the
// orbital frequency they compute once serves as the dphi/dt of the eccentric correction, which
// is the same number.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/parallel.h"
#include "model/driver/driver_stages.h"
#include "model/dynamics/equations_of_motion.h"
#include "model/driver/request.h"
#include "model/eob_fixture.h"

namespace {

// Holds what one request leaves behind, so that two runs can be compared after both have finished.
// The status starts at -1, so an Outcome that was never filled in fails the checks for 0.
struct Outcome {
    zv::Waveform waveform;
    std::string messages;
    int status = -1;
};

// Takes the request by value: the sink and thread count are set on a private copy, and the
// caller's request can be reused for the next thread count.
void run(zv::Request r, int threads, Outcome *out)
{
    zv::CapturedMessages sink;
    r.sink = &sink;
    r.threads = threads;
    out->status = zv::generate(r, &out->waveform);
    // The sink is local to this call, so its text has to be stored in the outcome before
    // returning.
    out->messages = sink.text();
}

TEST(DriverSamples, SameWaveformAndMessagesForAnyThreadCount)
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
    // The cases refer to the two requests above rather than copying them, so those must outlive
    // this array. The circular request runs with 8 threads only, the eccentric one with 3 and 8,
    // each against its own single-threaded run.
    const struct {
        const zv::Request &request;
        std::vector<int> threads;
    } cases[] = {{circular, {8}}, {eccentric, {3, 8}}};
    for (const auto &c : cases) {
        const zv::Request &r = c.request;
        Outcome serial;
        run(r, 1, &serial);
        ASSERT_EQ(serial.status, 0) << serial.messages;
        const size_t n = serial.waveform.length();
        // Keeps the comparison from passing on an empty or very short waveform.
        ASSERT_GT(n, 1000u);
        for (int threads : c.threads) {
            Outcome parallel;
            run(r, threads, &parallel);
            ASSERT_EQ(parallel.status, 0) << parallel.messages;
            // Must stay a fatal check: the memcmp calls below read n doubles from both series and
            // would run past the end of a shorter one.
            ASSERT_EQ(parallel.waveform.length(), n) << threads << " threads";
            EXPECT_EQ(parallel.waveform.epoch, serial.waveform.epoch);
            // Comparing bytes is stricter than ==, which would let 0.0 match -0.0.
            EXPECT_EQ(std::memcmp(parallel.waveform.hplus->data->data,
                                  serial.waveform.hplus->data->data, sizeof(double) * n),
                      0)
                << threads << " threads";
            EXPECT_EQ(std::memcmp(parallel.waveform.hcross->data->data,
                                  serial.waveform.hcross->data->data, sizeof(double) * n),
                      0)
                << threads << " threads";
            EXPECT_EQ(parallel.messages, serial.messages) << threads << " threads";
        }
    }
}

TEST(DriverSamples, PhaseRateIsTheOrbitalFrequencyToTheBit)
{
    for (const auto &spins : {std::pair<double, double>{0.0, 0.0}, {0.6, -0.4}, {-0.9, 0.3}}) {
        zvtest::EobBinary b = zvtest::EobBinary::aligned(12.0, 5.0, spins.first, spins.second);
        // The radius shrinks by 7% a step from 30 to about 1.90, which gives 39 radii, each
        // combined with four radial momenta and two phases.
        for (double r = 30.0; r > 1.9; r *= 0.93)
            for (double pr : {0.0, -1e-3, -0.02, 0.05})
                for (double phi : {0.0, 2.5}) {
                    // Stays near the Newtonian circular value sqrt(r), slightly raised at small
                    // radii: r = 30 gives 5.477 * 1.01 = 5.53.
                    const double pphi = std::sqrt(r) * (1.0 + 0.3 / r);
                    // The state order is radius, phase, radial momentum, angular momentum; both
                    // rate functions and the frequency function read this same array.
                    const REAL8 s[4] = {r, phi, pr, pphi};
                    REAL8 rDot = 0.0, phiDot = 0.0;
                    zv::orbital_rates(s, &b.params, &rDot, &phiDot);
                    const REAL8 omega = VARESimIMRSpinAlignedEOBCalcOmega(s, &b.params);
                    EXPECT_EQ(std::memcmp(&phiDot, &omega, sizeof omega), 0)
                        << "r = " << r << ", p_r = " << pr;
                    // The radial rate computed by itself must also match the one computed together
                    // with the phase rate, so either route can be used without changing a bit.
                    const REAL8 rDotAlone = zv::radial_rate(s, &b.params);
                    EXPECT_EQ(std::memcmp(&rDot, &rDotAlone, sizeof rDot), 0) << "r = " << r;
                }
    }
}

// The integrations hand a part of every right-hand side (the x-partial, the non-Keplerian
// coefficient, the upper modes of the flux) to a partner thread: the same bits.
TEST(DriverSamples, RightHandSideWithAPartnerThreadIsTheSame)
{
    zvtest::EobBinary b = zvtest::EobBinary::aligned(20.0, 7.0, 0.5, -0.2);
    FactorizedWaveformCoeffs coeffs{};
    NewtonPrefixTable prefixes{};
    // The last two arguments follow from the spins given to the binary: (0.5 - 0.2) / 2 = 0.15 and
    // (0.5 + 0.2) / 2 = 0.35. Change them together with the spins and masses above.
    ASSERT_EQ(VARESimIMREOBCalcSpinFacWaveformCoefficients(&coeffs, 20.0, 7.0, b.binary.eta, 0.0,
                                                           0.15, 0.35),
              0);
    ASSERT_EQ(VARESimIMREOBComputeNewtonMultipolePrefixes(&prefixes, 20.0, 7.0), 0);
    // The binary only points to these two local tables, so they must be filled before the first
    // derivative call and stay alive through the loop.
    b.binary.waveformCoeffs = &coeffs;
    b.binary.newtonPrefixes = &prefixes;
    zv::TaskPartner partner;
    for (double r = 25.0; r > 2.0; r *= 0.9)
        for (double pr : {0.0, -0.004, 0.03})
            for (bool eccentric : {true, false}) {
                const REAL8 values[4] = {r, 0.7, pr, std::sqrt(r) * (1.0 + 0.5 / r)};
                REAL8 alone[4], shared[4];
                // Evaluated before the scope below exists, so this is the reference without a
                // partner.
                ASSERT_EQ(
                    zv::spin_aligned_hcap_derivative(values, alone, &b.params, eccentric, nullptr),
                    0);
                {
                    // The inner braces end the scope right after the shared evaluation; without
                    // them it would last until the end of the iteration, past the comparison.
                    const zv::ScopedTaskPartner scope(&partner);
                    ASSERT_EQ(zv::spin_aligned_hcap_derivative(values, shared, &b.params, eccentric,
                                                               nullptr),
                              0);
                }
                EXPECT_EQ(std::memcmp(alone, shared, sizeof alone), 0) << "r = " << r;
            }
}

} // namespace
