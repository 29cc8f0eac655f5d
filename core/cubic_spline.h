// A natural cubic spline through tabulated points, with its value and first and second
// derivatives, that checks every condition under which GSL would raise an error (and, with its
// default handler, abort the process) before GSL meets it: too few points, abscissae that are not
// strictly increasing, an evaluation point outside the tabulated range, a failed allocation.
// The abscissa is fixed when the spline is made; the ordinates may be refitted as often as
// needed (the tables of several quantities on one grid). C++ only.
#ifndef ZIVERER_CORE_CUBIC_SPLINE_H
#define ZIVERER_CORE_CUBIC_SPLINE_H

#include <cstddef>

#include "core/failure_codes.h"
#include "core/owners.h"

namespace zv {

// Value and first and second derivatives of an interpolant at one point.
struct SplineJet {
    double value;
    double d1;
    double d2;
};

class CubicSpline {
public:
    // The fewest points a natural cubic spline takes.
    static size_t min_points();

    CubicSpline() = default;
    CubicSpline(const CubicSpline &) = delete;
    CubicSpline &operator=(const CubicSpline &) = delete;

    // Takes x[0..n-1] (not copied: it must outlive the spline) and allocates. 0; TOO_FEW_SAMPLES
    // for n below min_points(); INVALID_INPUT for abscissae not finite and strictly increasing;
    // NO_MEMORY. Reports nothing: the caller words the failure.
    int set_abscissa(const double *x, size_t n);

    // Fits the ordinates y[0..n-1] on the abscissa. 0, or CALLED_FUNCTION_FAILED (no abscissa set,
    // or GSL refused).
    int fit(const double *y);

    // Whether t lies in [x[0], x[n-1]], where the fitted spline may be evaluated.
    bool contains(double t) const;

    // The value, the first derivative, or the value and both derivatives at t. 0, or TOO_FEW_SAMPLES for t outside the
    // range (or not a number), CALLED_FUNCTION_FAILED when nothing is fitted or GSL refused.
    int value(double t, double *out);
    int slope(double t, double *out);
    int jet(double t, SplineJet *out);

private:
    // 0 when t may be evaluated, else the failure code.
    int evaluable(double t) const;
    // One of GSL's evaluations of the fitted spline at t, after the checks.
    using GslSplineEvaluation = int (*)(const gsl_spline *, double, gsl_interp_accel *, double *);
    int evaluate(GslSplineEvaluation evaluation, double t, double *out);

    const double *x_ = nullptr;
    size_t n_ = 0;
    bool fitted_ = false;
    GslSpline spline_;
    GslInterpAccel accel_;
};

} // namespace zv

#endif
