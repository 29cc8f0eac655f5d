/*
 * Guards a GSL spline with status codes. Control runs from set_abscissa, which checks the grid and
 * allocates, through fit, to value, slope and jet, which evaluate only while fitted_ is true. The
 * first two clear that flag on entry, so a failed call leaves evaluation refused. Evaluations
 * share one accelerator that GSL updates, so an object must not be evaluated from two threads at
 * once.
 */
#include "core/cubic_spline.h"

#include <cmath>

namespace zv {

size_t CubicSpline::min_points()
{
    return gsl_interp_type_min_size(gsl_interp_cspline);
}

int CubicSpline::set_abscissa(const double *x, size_t n)
{
    fitted_ = false;
    if (!x || n < min_points())
        return TOO_FEW_SAMPLES;
    // Equal neighbours are refused too: for 0, 1, 1 the test 1 < 1 fails at i = 2.
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i]) || (i > 0 && !(x[i - 1] < x[i])))
            return INVALID_INPUT;
    spline_.reset(gsl_spline_alloc(gsl_interp_cspline, n));
    accel_.reset(gsl_interp_accel_alloc());
    if (!spline_ || !accel_) {
        // fit tests only spline_, so a spline without its accelerator must not remain.
        spline_.reset();
        return NO_MEMORY;
    }
    x_ = x;
    n_ = n;
    return 0;
}

int CubicSpline::fit(const double *y)
{
    fitted_ = false;
    if (!spline_ || !y)
        return CALLED_FUNCTION_FAILED;
    if (gsl_spline_init(spline_.get(), x_, y, n_) != GSL_SUCCESS)
        return CALLED_FUNCTION_FAILED;
    gsl_interp_accel_reset(accel_.get());
    fitted_ = true;
    return 0;
}

bool CubicSpline::contains(double t) const
{
    // Both end points count as inside; a NaN fails the comparisons.
    return spline_ && t >= x_[0] && t <= x_[n_ - 1];
}

int CubicSpline::evaluable(double t) const
{
    if (!fitted_)
        return CALLED_FUNCTION_FAILED;
    return contains(t) ? 0 : TOO_FEW_SAMPLES;
}

int CubicSpline::evaluate(GslSplineEvaluation evaluation, double t, double *out)
{
    if (const int status = evaluable(t))
        return status;
    return evaluation(spline_.get(), t, accel_.get(), out) == GSL_SUCCESS ? 0
                                                                          : CALLED_FUNCTION_FAILED;
}

int CubicSpline::value(double t, double *out)
{
    return evaluate(gsl_spline_eval_e, t, out);
}

int CubicSpline::slope(double t, double *out)
{
    return evaluate(gsl_spline_eval_deriv_e, t, out);
}

int CubicSpline::jet(double t, SplineJet *out)
{
    if (const int status = evaluable(t))
        return status;
    // Stops at the first refusal, so on failure *out may be partly written.
    if (gsl_spline_eval_e(spline_.get(), t, accel_.get(), &out->value) != GSL_SUCCESS ||
        gsl_spline_eval_deriv_e(spline_.get(), t, accel_.get(), &out->d1) != GSL_SUCCESS ||
        gsl_spline_eval_deriv2_e(spline_.get(), t, accel_.get(), &out->d2) != GSL_SUCCESS)
        return CALLED_FUNCTION_FAILED;
    return 0;
}

} // namespace zv
