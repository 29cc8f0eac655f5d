// The (2,2) mode of complete face-on waveforms, for the tests of the merger and of the soundness
// of what the driver writes.
#ifndef ZIVERER_TESTS_MODEL_FACE_ON_MODE_H
#define ZIVERER_TESTS_MODEL_FACE_ON_MODE_H

#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

#include "ZUD_ODEZEVA.h"

namespace {

constexpr double MSUN_KG = 1.98892e30;
constexpr double MSUN_S = 4.92549095e-6;
constexpr double MSUN_M = 1476.62504;
constexpr double MPC_M = 1e6 * 3.0856775807e16;

struct Binary {
    double m1 = 30.0, m2 = 30.0; // solar masses
    double spin1z = 0.0, spin2z = 0.0;
    double fMin = 20.0, e0 = 0.0;
    double sampleRate = 8192.0;
    std::string jobtag = "None";
};

// The (2,2) mode of a face-on waveform at 1 Mpc, divided by the strain scale M/R: for inclination
// 0 the harmonic of m = -2 vanishes and h+ - i hx = h22 Y22.
struct Mode22 {
    int status = -1;
    std::string err;
    double epoch = 0.0, deltaT = 0.0, Msec = 0.0;
    std::vector<std::complex<double>> h;
};

Mode22 generate(const Binary &b)
{
    Mode22 out;
    out.deltaT = 1.0 / b.sampleRate;
    out.Msec = MSUN_S * (b.m1 + b.m2);
    REAL8TimeSeries *hp = nullptr, *hc = nullptr;
    testing::internal::CaptureStderr();
    out.status = VARESimZIVERER(&hp, &hc, 0.0, out.deltaT, b.m1 * MSUN_KG, b.m2 * MSUN_KG, b.fMin,
                                b.e0, MPC_M, 0.0, b.spin1z, b.spin2z, b.jobtag.c_str());
    out.err = testing::internal::GetCapturedStderr();
    if (out.status != 0)
        return out;
    const std::complex<double> Y22 = VARESpinWeightedSphericalHarmonic(0.0, 0.0, -2, 2, 2);
    const double amp0 = MSUN_M * (b.m1 + b.m2) / MPC_M;
    const size_t n = hp->data->length;
    out.h.resize(n);
    for (size_t j = 0; j < n; j++)
        out.h[j] = std::complex<double>(hp->data->data[j], -hc->data->data[j]) / Y22 / amp0;
    out.epoch = XQEVGPSGetREAL8(&hp->epoch);
    VAREDestroyREAL8TimeSeries(hp);
    VAREDestroyREAL8TimeSeries(hc);
    return out;
}

} // namespace

#endif
