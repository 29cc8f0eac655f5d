// The derivative of a function of one variable by GSL's five-point central difference, for the
// numerical derivatives of the Hamiltonian: one home for the gsl_function set-up. The function
// is called at x +- h and x +- h/2; GSL's error estimate is dropped. Returns GSL's status, with
// *result the derivative (0 before GSL writes it). C++ only; inline because the equations of
// motion take several of these per right-hand side.
#ifndef ZIVERER_CORE_CENTRAL_DIFFERENCE_H
#define ZIVERER_CORE_CENTRAL_DIFFERENCE_H

#include <gsl/gsl_deriv.h>

namespace zv {

inline int central_difference(double (*f)(double x, void *params), void *params, double x, double h,
                              double *result)
{
    gsl_function F;
    F.function = f;
    F.params = params;
    double absErr = 0.;
    *result = 0.;
    return gsl_deriv_central(&F, x, h, result, &absErr);
}

} // namespace zv

#endif
