// Mismatch of two waveforms in a detector's noise: 1 - the overlap of the two, maximised over a
// relative time shift and a constant phase, with the inner product
//     <a, b> = 4 Re sum_f a~(f) conj(b~(f)) / S_n(f) df,   f_low <= f <= f_high,
// weighted by an analytic fit of the zero-detuned high-power design noise of Advanced LIGO,
//     S_n(f) = 1e-49 [x^-4.14 - 5 x^-2 + 111 (1 - x^2 + x^4 / 2) / (1 + x^2 / 2)], x = f / 215 Hz.
// Header-only, for the benchmarks and the tests; uses GSL's real FFT.
#ifndef ZIVERER_BENCH_MISMATCH_H
#define ZIVERER_BENCH_MISMATCH_H

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include <gsl/gsl_fft_real.h>

namespace zvbench {

// One-sided noise power spectral density of the fit above, 1/Hz.
inline double aligo_zero_detuned_high_power_psd(double f)
{
    const double x = f / 215.0;
    const double x2 = x * x;
    return 1e-49 *
           (std::pow(x, -4.14) - 5.0 / x2 + 111.0 * (1.0 - x2 + 0.5 * x2 * x2) / (1.0 + 0.5 * x2));
}

// A real series with sample i at t0 + i dt (seconds).
struct Series {
    const double *data;
    size_t length;
    double t0;
    double dt;
};

// Fourier transform of a zero-padded real series (length n, a power of two) in GSL's halfcomplex
// order, converted to the complex values at f_k = k / (n dt), k = 0 .. n/2, times dt.
inline std::vector<std::complex<double>> fourier(const Series &s, size_t n)
{
    std::vector<double> x(n, 0.0);
    for (size_t i = 0; i < s.length && i < n; ++i)
        x[i] = s.data[i];
    gsl_fft_real_wavetable *table = gsl_fft_real_wavetable_alloc(n);
    gsl_fft_real_workspace *work = gsl_fft_real_workspace_alloc(n);
    gsl_fft_real_transform(x.data(), 1, n, table, work);
    gsl_fft_real_workspace_free(work);
    gsl_fft_real_wavetable_free(table);
    std::vector<std::complex<double>> X(n / 2 + 1);
    X[0] = {x[0] * s.dt, 0.0};
    for (size_t k = 1; k < n / 2; ++k)
        X[k] = {x[2 * k - 1] * s.dt, x[2 * k] * s.dt};
    X[n / 2] = {x[n - 1] * s.dt, 0.0};
    return X;
}

// 1 - max over time shift tau and phase of <a, b e^{i phase}>(tau) / sqrt(<a,a> <b,b>). The two
// series share their sampling interval; their start times may differ (the shift is applied in
// the frequency domain, so sub-sample offsets count). tau is searched over +-maxShift seconds.
inline double mismatch(const Series &a, const Series &b, double fLow = 20.0, double fHigh = 2048.0,
                       double maxShift = 2e-3)
{
    const size_t longest = a.length > b.length ? a.length : b.length;
    size_t n = 1;
    while (n < 2 * longest)
        n *= 2;
    const double dt = a.dt;
    const double df = 1.0 / (n * dt);
    const std::vector<std::complex<double>> A = fourier(a, n), B = fourier(b, n);

    // Products a~ conj(b~) / S (with b's start-time offset), and the norms, in the band.
    const double offset = b.t0 - a.t0;
    std::vector<double> f;
    std::vector<std::complex<double>> cross;
    double aa = 0.0, bb = 0.0;
    for (size_t k = 1; k <= n / 2; ++k) {
        const double fk = k * df;
        if (fk < fLow || fk > fHigh)
            continue;
        const double S = aligo_zero_detuned_high_power_psd(fk);
        const std::complex<double> shiftB = std::polar(1.0, -2.0 * M_PI * fk * offset);
        aa += std::norm(A[k]) / S;
        bb += std::norm(B[k]) / S;
        f.push_back(fk);
        cross.push_back(A[k] * std::conj(B[k] * shiftB) / S);
    }
    if (!(aa > 0.0) || !(bb > 0.0))
        return 1.0;
    // |sum cross e^{2 pi i f tau}|: the phase maximisation takes the modulus.
    auto overlap = [&](double tau) {
        std::complex<double> sum = 0.0;
        for (size_t k = 0; k < f.size(); ++k)
            sum += cross[k] * std::polar(1.0, 2.0 * M_PI * f[k] * tau);
        return std::abs(sum) / std::sqrt(aa * bb);
    };
    // Coarse scan in steps of a tenth of a sample, then golden-section refinement.
    const double step = 0.1 * dt;
    double best = -1.0, bestTau = 0.0;
    for (double tau = -maxShift; tau <= maxShift; tau += step) {
        const double o = overlap(tau);
        if (o > best) {
            best = o;
            bestTau = tau;
        }
    }
    double lo = bestTau - step, hi = bestTau + step;
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    double o1 = overlap(x1), o2 = overlap(x2);
    for (int it = 0; it < 60; ++it) {
        if (o1 > o2) {
            hi = x2;
            x2 = x1;
            o2 = o1;
            x1 = hi - g * (hi - lo);
            o1 = overlap(x1);
        } else {
            lo = x1;
            x1 = x2;
            o1 = o2;
            x2 = lo + g * (hi - lo);
            o2 = overlap(x2);
        }
    }
    const double refined = o1 > o2 ? o1 : o2;
    if (refined > best)
        best = refined;
    return 1.0 - best;
}

} // namespace zvbench

#endif
