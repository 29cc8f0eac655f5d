// The checked cubic spline: GSL's own natural spline values, exact on straight lines, close on
// smooth functions, refitted on one abscissa, and every input GSL would raise an error for refused
// with its failure code instead.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/cubic_spline.h"

namespace {

// Returns n evenly spaced abscissae starting at 0.3. The step must be positive for the spline to
// accept them, since it wants strictly increasing values.
std::vector<double> grid(size_t n, double step)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = 0.3 + step * (double)i;
    return x;
}

TEST(CubicSpline, TheValuesAndDerivativesOfGslsNaturalSpline)
{
    const std::vector<double> x = grid(12, 0.37);
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = std::exp(-x[i]) * std::sin(3 * x[i]);
    // The reference is built from the same samples by calling GSL directly. The comparisons below
    // are exact, so the class must reproduce GSL's results bit for bit, not merely approximate
    // them.
    zv::GslSpline direct(gsl_spline_alloc(gsl_interp_cspline, x.size()));
    zv::GslInterpAccel acc(gsl_interp_accel_alloc());
    gsl_spline_init(direct.get(), x.data(), y.data(), x.size());
    zv::CubicSpline spline;
    ASSERT_EQ(spline.set_abscissa(x.data(), x.size()), 0);
    ASSERT_EQ(spline.fit(y.data()), 0);
    // The samples run from 0.3 to 0.3 + 11 * 0.37 = 4.37. Both end points are evaluated too, as
    // they belong to the valid range.
    for (double t : {x.front(), 0.5, 1.234, 2.9, x.back()}) {
        zv::SplineJet j;
        ASSERT_EQ(spline.jet(t, &j), 0);
        double v;
        ASSERT_EQ(spline.value(t, &v), 0);
        EXPECT_EQ(v, gsl_spline_eval(direct.get(), t, acc.get()));
        EXPECT_EQ(j.value, v);
        double d1;
        ASSERT_EQ(spline.slope(t, &d1), 0);
        EXPECT_EQ(d1, j.d1);
        EXPECT_EQ(j.d1, gsl_spline_eval_deriv(direct.get(), t, acc.get()));
        EXPECT_EQ(j.d2, gsl_spline_eval_deriv2(direct.get(), t, acc.get()));
    }
}

TEST(CubicSpline, ExactOnAStraightLineAndCloseOnASmoothFunctionAfterARefit)
{
    const std::vector<double> x = grid(200, 0.01);
    std::vector<double> line(x.size()), wave(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        line[i] = 2.5 * x[i] - 1.0;
        wave[i] = std::sin(x[i]);
    }
    zv::CubicSpline spline;
    ASSERT_EQ(spline.set_abscissa(x.data(), x.size()), 0);
    ASSERT_EQ(spline.fit(line.data()), 0);
    zv::SplineJet j;
    ASSERT_EQ(spline.jet(1.2345, &j), 0);
    // The tolerances widen with each derivative because rounding errors are divided by the step,
    // 0.01, once for the slope and twice for the second derivative.
    EXPECT_NEAR(j.value, 2.5 * 1.2345 - 1.0, 1e-14);
    EXPECT_NEAR(j.d1, 2.5, 1e-12);
    EXPECT_NEAR(j.d2, 0.0, 1e-9);
    // The same abscissa, other ordinates: away from the ends the natural spline follows sin.
    ASSERT_EQ(spline.fit(wave.data()), 0);
    // A natural spline has zero second derivative at its ends, whereas -sin is about -0.30 at 0.3
    // and -0.75 at 2.29. The resulting error dies out within a few samples, so these points stay
    // well inside.
    for (double t : {0.8, 1.2345, 1.9}) {
        ASSERT_EQ(spline.jet(t, &j), 0);
        EXPECT_NEAR(j.value, std::sin(t), 1e-9) << t;
        EXPECT_NEAR(j.d1, std::cos(t), 1e-6) << t;
        EXPECT_NEAR(j.d2, -std::sin(t), 1e-3) << t;
    }
}

TEST(CubicSpline, RefusesWhatGslWouldRaiseAnErrorFor)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double two[] = {0.0, 1.0};
    const double flat[] = {0.0, 1.0, 1.0, 2.0};
    const double down[] = {0.0, 2.0, 1.0, 3.0};
    // Comparisons with NaN are false, so a check that only looks for x[i] <= x[i - 1] would let
    // this one through.
    const double holed[] = {0.0, nan, 2.0, 3.0};
    const double y[] = {1.0, 2.0, 0.5, 4.0};
    // A null abscissa counts as too few samples even with n = 4, while a bad order or a NaN is
    // invalid input.
    struct Case {
        const char *what;
        const double *x;
        size_t n;
        int code;
    } cases[] = {
        {"no abscissa", nullptr, 4, zv::TOO_FEW_SAMPLES},
        {"two points", two, 2, zv::TOO_FEW_SAMPLES},
        {"repeated abscissa", flat, 4, zv::INVALID_INPUT},
        {"decreasing abscissa", down, 4, zv::INVALID_INPUT},
        {"abscissa not a number", holed, 4, zv::INVALID_INPUT},
    };
    for (const Case &c : cases) {
        zv::CubicSpline spline;
        EXPECT_EQ(spline.set_abscissa(c.x, c.n), c.code) << c.what;
        // After a refused abscissa there is nothing to fit on, so fit fails as well. Each case
        // uses a new spline, so no earlier success can hide this.
        EXPECT_EQ(spline.fit(y), zv::CALLED_FUNCTION_FAILED) << c.what;
    }

    const double x[] = {0.0, 1.0, 2.0, 3.0};
    zv::CubicSpline spline;
    // A sentinel that the last check reads back: a refused value or slope call must leave the
    // caller's output untouched.
    double v = 7.0;
    zv::SplineJet j{};
    ASSERT_EQ(spline.set_abscissa(x, 4), 0);
    // Setting the abscissa is not enough; evaluation needs a successful fit first.
    EXPECT_EQ(spline.value(1.5, &v), zv::CALLED_FUNCTION_FAILED) << "nothing fitted";
    ASSERT_EQ(spline.fit(y), 0);
    EXPECT_TRUE(spline.contains(0.0) && spline.contains(3.0));
    // Just below the range, just above it, and NaN, which must count as outside. There is no
    // extrapolation and no tolerance at the ends.
    for (double t : {-1e-12, 3.0000001, nan}) {
        EXPECT_FALSE(spline.contains(t)) << t;
        EXPECT_EQ(spline.value(t, &v), zv::TOO_FEW_SAMPLES) << t;
        EXPECT_EQ(spline.jet(t, &j), zv::TOO_FEW_SAMPLES) << t;
        EXPECT_EQ(spline.slope(t, &v), zv::TOO_FEW_SAMPLES) << t;
    }
    EXPECT_EQ(v, 7.0);
}

} // namespace
