// labels: physics
// Complete waveforms from the driver: finite polarizations, time zero at the merger, the
// amplitude's 1/distance law, the face-on quadrature of h+ and hx, reproducibility, the dynamics
// file, and the requests that fail late with the caller's slots untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ZUD_ODEZEVA.h"
#include "core/constants.h"
#include "model/driver/driver_entry.h"
#include "model/driver/dynamics_file.h"

namespace {

struct Request {
    double m1 = 10.0, m2 = 1.4; // solar masses
    double fMin = 40.0, e0 = 0.0;
    double distanceMpc = 100.0, inclination = 0.0, phiRef = 0.0;
    double spin1z = 0.0, spin2z = 0.0;
    double deltaT = 1.0 / 4096;
    std::string jobtag = "None";
};

struct Waveform {
    INT4 status = -1;
    std::vector<double> hp, hc;
    double epoch = 0, deltaT = 0;
    std::string name;
    std::string err;
};

Waveform generate(const Request &r)
{
    Waveform w;
    REAL8TimeSeries *hp = nullptr, *hc = nullptr;
    testing::internal::CaptureStderr();
    w.status =
        VARESimZIVERER(&hp, &hc, r.phiRef, r.deltaT, r.m1 * zv::SOLAR_MASS_KG,
                       r.m2 * zv::SOLAR_MASS_KG, r.fMin, r.e0, r.distanceMpc * zv::MEGAPARSEC_M,
                       r.inclination, r.spin1z, r.spin2z, r.jobtag.c_str());
    w.err = testing::internal::GetCapturedStderr();
    if (w.status == 0) {
        EXPECT_NE(hp, nullptr);
        EXPECT_NE(hc, nullptr);
        w.hp.assign(hp->data->data, hp->data->data + hp->data->length);
        w.hc.assign(hc->data->data, hc->data->data + hc->data->length);
        w.epoch = XQEVGPSGetREAL8(&hp->epoch);
        w.deltaT = hp->deltaT;
        w.name = std::string(hp->name) + "/" + hc->name;
        VAREDestroyREAL8TimeSeries(hp);
        VAREDestroyREAL8TimeSeries(hc);
    } else {
        EXPECT_EQ(hp, nullptr);
        EXPECT_EQ(hc, nullptr);
    }
    return w;
}

// Waveforms shared between tests, one per distinct request.
const Waveform &cached(const Request &r)
{
    using Key = std::tuple<double, double, double, double, double, double, double, double, double,
                           double, std::string>;
    static std::map<Key, Waveform> cache;
    const Key key{r.m1, r.m2, r.fMin, r.e0, r.distanceMpc, r.inclination, r.phiRef, r.spin1z,
                  r.spin2z, r.deltaT, r.jobtag};
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, generate(r)).first;
    return it->second;
}

Request default_binary() { return Request{}; }

Request heavy_binary()
{
    Request r;
    r.m1 = 30.0;
    r.m2 = 30.0;
    r.fMin = 25.0;
    return r;
}

size_t loudest_sample(const Waveform &w)
{
    size_t best = 0;
    double bestA = -1;
    for (size_t j = 0; j < w.hp.size(); j++) {
        const double a = w.hp[j] * w.hp[j] + w.hc[j] * w.hc[j];
        if (a > bestA) {
            bestA = a;
            best = j;
        }
    }
    return best;
}

void expect_sound_waveform(const Waveform &w, const Request &r)
{
    ASSERT_EQ(w.status, 0) << w.err;
    ASSERT_EQ(w.hp.size(), w.hc.size());
    ASSERT_GT(w.hp.size(), 100u);
    EXPECT_EQ(w.name, "H_PLUS/H_CROSS");
    EXPECT_EQ(w.deltaT, r.deltaT);
    for (size_t j = 0; j < w.hp.size(); j++) {
        ASSERT_TRUE(std::isfinite(w.hp[j]) && std::isfinite(w.hc[j])) << j;
    }
    // The output ends with at least stepBackCount zero samples (the fine stretch merged in).
    const size_t stepBack = (size_t)std::ceil(50 * zv::SOLAR_MASS_S * (r.m1 + r.m2) / r.deltaT);
    for (size_t j = w.hp.size() - stepBack; j < w.hp.size(); j++) {
        EXPECT_EQ(w.hp[j], 0.0) << j;
        EXPECT_EQ(w.hc[j], 0.0) << j;
    }
    // Time zero lies at the peak of the orbital frequency, a few M after the amplitude peak.
    const double Msec = zv::SOLAR_MASS_S * (r.m1 + r.m2);
    const double tLoudest = w.epoch + loudest_sample(w) * r.deltaT;
    EXPECT_LT(std::fabs(tLoudest), 15 * Msec) << "loudest sample at " << tLoudest / Msec << " M";
    EXPECT_LT(w.epoch, -0.1); // the inspiral comes first
    // The signal is there: strain of order 1e-21..1e-19 at 100 Mpc near merger.
    const size_t k = loudest_sample(w);
    const double peak = std::hypot(w.hp[k], w.hc[k]);
    EXPECT_GT(peak, 1e-23 * 100 / r.distanceMpc);
    EXPECT_LT(peak, 1e-18 * 100 / r.distanceMpc);
}

TEST(DriverWaveform, DefaultBinaryIsSoundAndReproducible)
{
    const Request r = default_binary();
    const Waveform &w = cached(r);
    expect_sound_waveform(w, r);
    // Byte for byte the same on a second request.
    const Waveform again = generate(r);
    ASSERT_EQ(again.status, 0);
    ASSERT_EQ(again.hp.size(), w.hp.size());
    EXPECT_EQ(std::memcmp(again.hp.data(), w.hp.data(), w.hp.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(again.hc.data(), w.hc.data(), w.hc.size() * sizeof(double)), 0);
    EXPECT_EQ(again.epoch, w.epoch);
}

// Two requests on two threads do not interfere: each gives the waveform it gives alone.
TEST(DriverWaveform, ConcurrentRequestsMatchSequentialOnes)
{
    Request a = heavy_binary();
    Request b = heavy_binary();
    b.m2 = 20.0;
    b.e0 = 0.1;
    b.spin1z = 0.4;
    const Waveform &aloneA = cached(a);
    const Waveform &aloneB = cached(b);
    ASSERT_EQ(aloneA.status, 0);
    ASSERT_EQ(aloneB.status, 0);
    struct Result {
        INT4 status = -1;
        std::vector<double> hp;
    };
    auto run = [](const Request &r, Result *out) {
        REAL8TimeSeries *hp = nullptr, *hc = nullptr;
        out->status =
            VARESimZIVERER(&hp, &hc, r.phiRef, r.deltaT, r.m1 * zv::SOLAR_MASS_KG,
                           r.m2 * zv::SOLAR_MASS_KG, r.fMin, r.e0, r.distanceMpc * zv::MEGAPARSEC_M,
                           r.inclination, r.spin1z, r.spin2z, "None");
        if (out->status == 0) {
            out->hp.assign(hp->data->data, hp->data->data + hp->data->length);
            VAREDestroyREAL8TimeSeries(hp);
            VAREDestroyREAL8TimeSeries(hc);
        }
    };
    Result ra, rb;
    testing::internal::CaptureStderr();
    std::thread ta(run, std::cref(a), &ra), tb(run, std::cref(b), &rb);
    ta.join();
    tb.join();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(ra.status, 0);
    ASSERT_EQ(rb.status, 0);
    EXPECT_TRUE(ra.hp == aloneA.hp);
    EXPECT_TRUE(rb.hp == aloneB.hp);
}

TEST(DriverWaveform, FaceOnPolarizationsAreInQuadrature)
{
    for (const Request &r : {default_binary(), heavy_binary()}) {
        const Waveform &w = cached(r);
        ASSERT_EQ(w.status, 0) << w.err;
        // Over the inspiral h+ and hx have equal power and no correlation: hx lags h+ by 90 deg.
        const size_t n = w.hp.size() / 2;
        double pp = 0, cc = 0, pc = 0;
        for (size_t j = 0; j < n; j++) {
            pp += w.hp[j] * w.hp[j];
            cc += w.hc[j] * w.hc[j];
            pc += w.hp[j] * w.hc[j];
        }
        EXPECT_NEAR(pp / cc, 1.0, 0.02);
        EXPECT_LT(std::fabs(pc) / std::sqrt(pp * cc), 0.02);
        // Edge-on (inclination pi/2) the cross polarization vanishes.
        Request edge = r;
        edge.inclination = zv::PI / 2;
        const Waveform &e = cached(edge);
        ASSERT_EQ(e.status, 0) << e.err;
        double ep = 0, ec = 0;
        for (size_t j = 0; j < e.hp.size(); j++) {
            ep += e.hp[j] * e.hp[j];
            ec += e.hc[j] * e.hc[j];
        }
        EXPECT_LT(ec, 1e-20 * ep);
    }
}

TEST(DriverWaveform, AmplitudeFallsAsOneOverDistance)
{
    const Request r = heavy_binary();
    const Waveform &w = cached(r);
    ASSERT_EQ(w.status, 0) << w.err;
    // Doubling the distance halves every sample exactly (scaling by 2 commutes with rounding).
    Request twice = r;
    twice.distanceMpc = 2 * r.distanceMpc;
    const Waveform &w2 = cached(twice);
    ASSERT_EQ(w2.status, 0);
    ASSERT_EQ(w2.hp.size(), w.hp.size());
    EXPECT_EQ(w2.epoch, w.epoch);
    for (size_t j = 0; j < w.hp.size(); j++) {
        ASSERT_EQ(2 * w2.hp[j], w.hp[j]) << j;
        ASSERT_EQ(2 * w2.hc[j], w.hc[j]) << j;
    }
    // Three times farther: a third, to rounding in the coarse inspiral and to the single precision
    // of the fine stretch. The ringdown is fitted to values and slopes of the single-precision
    // samples, and its 16 x 16 system of nearly degenerate overtones amplifies that rounding.
    Request thrice = r;
    thrice.distanceMpc = 3 * r.distanceMpc;
    const Waveform &w3 = cached(thrice);
    ASSERT_EQ(w3.status, 0);
    ASSERT_EQ(w3.hp.size(), w.hp.size());
    double peak = 0;
    for (size_t j = 0; j < w.hp.size(); j++)
        peak = std::max(peak, std::hypot(w.hp[j], w.hc[j]));
    // Samples of the output: the fine stretch starts 50 M before the frequency peak (time zero),
    // the ringdown a few M before it.
    const double Msec = zv::SOLAR_MASS_S * (r.m1 + r.m2);
    const size_t merger = (size_t)std::lround(-w.epoch / r.deltaT);
    const size_t fineStart = merger - (size_t)std::ceil(55 * Msec / r.deltaT);
    const size_t fineEnd = merger - (size_t)std::ceil(25 * Msec / r.deltaT);
    double worstCoarse = 0, worstFine = 0, worstAll = 0;
    for (size_t j = 0; j < w.hp.size(); j++) {
        const double d =
            std::max(std::fabs(3 * w3.hp[j] - w.hp[j]), std::fabs(3 * w3.hc[j] - w.hc[j]));
        const double a = std::hypot(w.hp[j], w.hc[j]);
        if (j < fineStart)
            worstCoarse = std::max(worstCoarse, d / a);
        else if (j < fineEnd)
            worstFine = std::max(worstFine, d / a);
        worstAll = std::max(worstAll, d / peak);
    }
    EXPECT_LT(worstCoarse, 1e-14);
    EXPECT_LT(worstFine, 1e-6);
    EXPECT_LT(worstAll, 1e-2);
    std::printf("largest deviation from 1/distance: coarse %.2e, fine %.2e (relative), all %.2e "
                "(of the peak)\n",
                worstCoarse, worstFine, worstAll);
}

// After the merger the signal is the fundamental quasi-normal mode of the final black hole: it
// turns at Re(omega_qnm) and decays at Im(omega_qnm).
TEST(DriverWaveform, RingdownIsTheFundamentalQuasiNormalMode)
{
    const Request r = heavy_binary();
    const Waveform &w = cached(r);
    ASSERT_EQ(w.status, 0) << w.err;
    COMPLEX16Vector *qnm = VARECreateCOMPLEX16Vector(1);
    double spin1[3] = {0, 0, r.spin1z}, spin2[3] = {0, 0, r.spin2z};
    ASSERT_EQ(VARESimIMREOBGenerateQNMFreqV2_re(qnm, r.m1, r.m2, spin1, spin2, 2, 2, 1), 0);
    const double omegaR = qnm->data[0].real(), omegaI = qnm->data[0].imag();
    VAREDestroyCOMPLEX16Vector(qnm);

    const double Msec = zv::SOLAR_MASS_S * (r.m1 + r.m2);
    const size_t k = loudest_sample(w);
    const size_t from = k + (size_t)std::ceil(25 * Msec / r.deltaT);
    const size_t to = k + (size_t)std::ceil(55 * Msec / r.deltaT);
    ASSERT_LT(to, w.hp.size());
    // Face on, h+ - i hx is the (2,2) mode times a real harmonic.
    double turned = 0;
    for (size_t j = from; j < to; j++) {
        const std::complex<double> a(w.hp[j], -w.hc[j]), b(w.hp[j + 1], -w.hc[j + 1]);
        turned += std::arg(b * std::conj(a));
    }
    const double frequency = std::fabs(turned) / ((to - from) * r.deltaT);
    const double decay = std::log(std::hypot(w.hp[from], w.hc[from]) /
                                  std::hypot(w.hp[to], w.hc[to])) /
                         ((to - from) * r.deltaT);
    std::printf("ringdown: frequency %.4f, decay rate %.4f of the fundamental mode\n",
                frequency / omegaR, decay / omegaI);
    EXPECT_NEAR(frequency / omegaR, 1.0, 0.02) << frequency << " vs " << omegaR;
    EXPECT_NEAR(decay / omegaI, 1.0, 0.05) << decay << " vs " << omegaI;
}

TEST(DriverWaveform, EccentricEqualMassFrom20Hz)
{
    Request r;
    r.m1 = 10.0;
    r.m2 = 10.0;
    r.fMin = 20.0;
    r.e0 = 0.1;
    const Waveform &w = cached(r);
    expect_sound_waveform(w, r);
}

// The largest |h+ - i hx|, from the parabola through the loudest sample and its neighbours (less
// sensitive than the loudest sample itself to where the sampling grid falls).
double peak_amplitude(const Waveform &w)
{
    const size_t k = loudest_sample(w);
    const double y0 = std::hypot(w.hp[k - 1], w.hc[k - 1]);
    const double y1 = std::hypot(w.hp[k], w.hc[k]);
    const double y2 = std::hypot(w.hp[k + 1], w.hc[k + 1]);
    const double curvature = y0 - 2 * y1 + y2;
    return curvature < 0 ? y1 - (y2 - y0) * (y2 - y0) / (8 * curvature) : y1;
}

// Masses a few parts in 1e9 apart: m1 m2 / M^2 rounds a unit in the last place above 1/4 for
// some of them. Such a binary is as good as equal-mass; it must be accepted by the request entry
// and give the equal-mass waveform.
TEST(DriverWaveform, NearlyEqualMassesWhoseEtaRoundsAboveAQuarter)
{
    Request r;
    r.m1 = 30.0;
    r.fMin = 20.0;
    bool found = false;
    for (int k = 1; k <= 1000 && !found; ++k) {
        r.m2 = 30.0 * (1.0 + k * 1e-9);
        const double m1 = r.m1 * zv::SOLAR_MASS_KG / zv::SOLAR_MASS_KG,
                     m2 = r.m2 * zv::SOLAR_MASS_KG / zv::SOLAR_MASS_KG;
        found = m1 * m2 / ((m1 + m2) * (m1 + m2)) > 0.25;
    }
    ASSERT_TRUE(found);

    // Equal spins on an eccentric orbit, and spins whose difference drives the odd-m modes
    // through their spin terms (circular: eccentric runs carry discrete choices, the attachment
    // sample for one, that move the peak by a few 1e-4 between neighbouring masses).
    const double cases[][3] = {{0.3, 0.3, 0.1}, {0.4, -0.5, 0.0}};
    for (const auto &c : cases) {
        r.spin1z = c[0];
        r.spin2z = c[1];
        r.e0 = c[2];
        REAL8TimeSeries *hp = nullptr, *hc = nullptr;
        testing::internal::CaptureStderr();
        const INT4 status = VARESimInspiralChooseTDWaveform(
            &hp, &hc, r.phiRef, r.deltaT, r.m1 * zv::SOLAR_MASS_KG, r.m2 * zv::SOLAR_MASS_KG, 0.0,
            0.0, r.spin1z, 0.0, 0.0, r.spin2z, r.fMin, r.e0, r.distanceMpc * zv::MEGAPARSEC_M,
            r.inclination, 0.0, "None");
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(status, 0) << err;
        EXPECT_EQ(err, "");
        VAREDestroyREAL8TimeSeries(hp);
        VAREDestroyREAL8TimeSeries(hc);

        // Against exactly equal masses: the same signal, up to the integration's own noise.
        const Waveform &w = cached(r);
        expect_sound_waveform(w, r);
        Request equal = r;
        equal.m2 = r.m1;
        const Waveform &e = cached(equal);
        ASSERT_EQ(e.status, 0) << e.err;
        EXPECT_LE(std::max(w.hp.size(), e.hp.size()) - std::min(w.hp.size(), e.hp.size()), 1u);
        EXPECT_LE(std::fabs(w.epoch - e.epoch), r.deltaT) << c[0] << " " << c[1];
        EXPECT_NEAR(peak_amplitude(w) / peak_amplitude(e), 1.0, 1e-4) << c[0] << " " << c[1];
    }
}

TEST(DriverWaveform, HighSpinWarnsAndStillProducesAWaveform)
{
    Request r = heavy_binary();
    r.spin1z = 0.7;
    const Waveform &w = cached(r);
    EXPECT_NE(w.err.find("VARE Error -: Component spin larger than 0.6!\nVODEVIz1 is only "
                         "available for spins in the range -1 < a/M < 0.6.\n"),
              std::string::npos);
    expect_sound_waveform(w, r);
    Request anti = heavy_binary();
    anti.spin1z = -0.9;
    const Waveform &a = cached(anti);
    EXPECT_EQ(a.err.find("Component spin"), std::string::npos);
    expect_sound_waveform(a, anti);
}

// With both spins at -0.9 frame dragging turns the orbital frequency negative during the plunge,
// outside the stop radius near the horizon: the fine run ends there, after the merger, and the
// waveform is complete.
TEST(DriverWaveform, CounterRotatingSpinsReachTheRingdown)
{
    struct Case {
        double m1, m2, fMin, spin1z, spin2z;
    };
    const Case cases[] = {{10.0, 10.0, 25.0, -0.9, -0.9}, {20.0, 2.0, 30.0, -0.9, -0.9}};
    for (const Case &c : cases) {
        Request r;
        r.m1 = c.m1;
        r.m2 = c.m2;
        r.fMin = c.fMin;
        r.spin1z = c.spin1z;
        r.spin2z = c.spin2z;
        const Waveform &w = cached(r);
        expect_sound_waveform(w, r);
        // The trial steps and the last fine samples where the orbital frequency has turned
        // negative are no failures: nothing is reported.
        EXPECT_EQ(w.err, "");
        // It rings down: 60 M (some five damping times) after the loudest sample the amplitude
        // has fallen at least twentyfold.
        const size_t k = loudest_sample(w);
        const size_t later =
            k + (size_t)std::ceil(60 * zv::SOLAR_MASS_S * (c.m1 + c.m2) / r.deltaT);
        ASSERT_LT(later, w.hp.size());
        EXPECT_LT(std::hypot(w.hp[later], w.hc[later]), 0.05 * std::hypot(w.hp[k], w.hc[k]));
    }
}

TEST(DriverDynamicsFile, OneLinePerCoarseSampleFromTheEpoch)
{
    Request r = heavy_binary();
    r.jobtag = "drvtest7";
    const std::string name = "dynamic_v1_drvtest7.txt";
    std::remove(name.c_str());
    const Waveform w = generate(r);
    const Waveform &plain = cached(heavy_binary());
    ASSERT_EQ(w.status, 0) << w.err;
    // The file does not change the waveform.
    ASSERT_EQ(w.hp.size(), plain.hp.size());
    EXPECT_EQ(std::memcmp(w.hp.data(), plain.hp.data(), w.hp.size() * sizeof(double)), 0);
    std::ifstream in(name);
    ASSERT_TRUE(in.good());
    std::string line;
    size_t lines = 0;
    double firstTime = 0, prevTime = -1e300;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double col[6];
        for (double &c : col)
            ASSERT_TRUE(bool(fields >> c)) << line;
        std::string extra;
        EXPECT_FALSE(bool(fields >> extra)) << line;
        if (lines == 0)
            firstTime = col[0];
        EXPECT_GT(col[0], prevTime);
        prevTime = col[0];
        EXPECT_GT(col[1], 0.0); // orbital frequency
        EXPECT_GT(col[2], 1.0); // separation
        lines++;
    }
    EXPECT_EQ(firstTime, w.epoch);
    // N coarse samples: the output holds N + ceil(fine / resampleFactor) samples, of which the
    // last stepBackCount (+1) are zero; so N lies just below the output length.
    EXPECT_LT(lines, w.hp.size());
    EXPECT_GT(lines, w.hp.size() / 2);
    std::remove(name.c_str());
}

// The mode and the orbit kept as numbers: the same polarizations, the orbit the dynamics
// file's numbers, and the polarizations the projection of the kept mode.
TEST(DriverModeAndOrbit, KeptAsTheDynamicsFileAndTheProjectedMode)
{
    Request r = heavy_binary();
    r.inclination = 0.8;
    const std::string name = "dynamic_v1_drvtest8.txt";
    std::remove(name.c_str());
    zv::DriverSettings settings;
    zv::ModeAndOrbit kept;
    settings.modeAndOrbit = &kept;
    REAL8TimeSeries *hp = nullptr, *hc = nullptr;
    testing::internal::CaptureStderr();
    const ZivererRequest request{{r.phiRef, r.deltaT, r.m1 * zv::SOLAR_MASS_KG,
                                  r.m2 * zv::SOLAR_MASS_KG, 0.0, 0.0, r.spin1z, 0.0, 0.0, r.spin2z,
                                  r.fMin, r.e0, r.distanceMpc * zv::MEGAPARSEC_M, r.inclination,
                                  0.0},
                                 "drvtest8",
                                 0};
    const INT4 status = zv::simulate_writing_dynamics_file(request, settings, &hp, &hc);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 0) << err;
    Request plainRequest = heavy_binary();
    plainRequest.inclination = r.inclination;
    const Waveform &plain = cached(plainRequest);
    ASSERT_EQ(plain.status, 0);
    const UINT4 n = hp->data->length;
    ASSERT_EQ(n, plain.hp.size());
    EXPECT_EQ(std::memcmp(hp->data->data, plain.hp.data(), n * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(hc->data->data, plain.hc.data(), n * sizeof(double)), 0);

    const zv::Orbit &orbit = kept.orbit;
    ASSERT_TRUE(kept.h22Re && kept.h22Im && orbit.t && orbit.pphi);
    ASSERT_EQ(kept.h22Re->length, n);
    const COMPLEX16 Y22 = VARESpinWeightedSphericalHarmonic(r.inclination, 0.0, -2, 2, 2);
    const COMPLEX16 Y2m2 = VARESpinWeightedSphericalHarmonic(r.inclination, 0.0, -2, 2, -2);
    for (UINT4 j = 0; j < n; j++) {
        const double x = kept.h22Re->data[j], y = kept.h22Im->data[j];
        ASSERT_EQ(hp->data->data[j],
                  (Y2m2.imag() - Y22.imag()) * y + (Y2m2.real() + Y22.real()) * x)
            << j;
        ASSERT_EQ(hc->data->data[j],
                  (Y2m2.real() - Y22.real()) * y + (-Y2m2.imag() - Y22.imag()) * x)
            << j;
    }

    const REAL8Vector *columns[6] = {orbit.t.get(),  orbit.omega.get(), orbit.r.get(),
                                     orbit.pr.get(), orbit.phi.get(),   orbit.pphi.get()};
    std::ifstream in(name);
    ASSERT_TRUE(in.good());
    std::string line;
    UINT4 j = 0;
    while (std::getline(in, line)) {
        const char *p = line.c_str();
        for (const REAL8Vector *column : columns) {
            ASSERT_LT(j, column->length);
            char *end = nullptr;
            // strtod rounds the file's 17 significant digits to the very double written.
            EXPECT_EQ(std::strtod(p, &end), column->data[j]) << "line " << j;
            p = end;
        }
        j++;
    }
    EXPECT_EQ(j, orbit.t->length);
    EXPECT_EQ(orbit.t->data[0], XQEVGPSGetREAL8(&hp->epoch));
    VAREDestroyREAL8TimeSeries(hp);
    VAREDestroyREAL8TimeSeries(hc);
    std::remove(name.c_str());
}

TEST(DriverDynamicsFile, UnwritableFileFailsWithSlotsUntouched)
{
    Request r = heavy_binary();
    r.jobtag = "no_such_folder/x";
    REAL8TimeSeries *sentinel = reinterpret_cast<REAL8TimeSeries *>(0x10);
    REAL8TimeSeries *hp = sentinel, *hc = sentinel;
    testing::internal::CaptureStderr();
    const INT4 status =
        VARESimZIVERER(&hp, &hc, r.phiRef, r.deltaT, r.m1 * zv::SOLAR_MASS_KG,
                       r.m2 * zv::SOLAR_MASS_KG, r.fMin, r.e0, r.distanceMpc * zv::MEGAPARSEC_M,
                       r.inclination, r.spin1z, r.spin2z, r.jobtag.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, -1);
    EXPECT_EQ(hp, sentinel);
    EXPECT_EQ(hc, sentinel);
    EXPECT_NE(err.find("dynamic_v1_no_such_folder/x.txt"), std::string::npos) << err;

    // Refused before the integrations: this request would otherwise fail after its inspiral,
    // too short for the fine step (100 + 100 from 30 Hz at 16384 Hz).
    hp = hc = sentinel;
    testing::internal::CaptureStderr();
    EXPECT_EQ(VARESimZIVERER(&hp, &hc, 0.0, 1.0 / 16384, 100 * zv::SOLAR_MASS_KG,
                             100 * zv::SOLAR_MASS_KG, 30.0, 0.0, 100 * zv::MEGAPARSEC_M, 0.0, 0.0,
                             0.0, "no_such_folder/x"),
              -1);
    const std::string early = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hp, sentinel);
    EXPECT_EQ(early, "VARE Error -: cannot open the dynamics file dynamic_v1_no_such_folder/x.txt "
                     "for writing: No such file or directory\n");
}

} // namespace
