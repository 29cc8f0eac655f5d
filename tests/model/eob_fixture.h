// A parameter bundle for one binary, as the driver fills it, for tests of the conservative
// dynamics. Masses in solar masses, spins S_i = m_i^2 chi_i along z unless given as vectors.
#ifndef ZIVERER_TESTS_MODEL_EOB_FIXTURE_H
#define ZIVERER_TESTS_MODEL_EOB_FIXTURE_H

#include <cmath>
#include <functional>

#include "ZUD_ODEZEVA.h"
#include "core/owners.h"
#include "model/driver/binary_model.h"

namespace zvtest {

// The records of one binary (zv::BinaryModel), under the names the dynamics tests use.
struct EobBinary {
    zv::BinaryModel model;
    BinaryParams &binary = *model.binary();
    HamiltonianCoeffs &coeffs = *model.hamiltonian_coeffs();
    DynamicsParams &params = *model.dynamics();
    const REAL8Vector *sigmaStar = nullptr;
    const REAL8Vector *sigmaKerr = nullptr;

    int status = 0; // of building the records

    EobBinary(double m1, double m2, const double S1[3], const double S2[3], int tortoise = 1)
    {
        status = model.init(m1, m2, S1, S2);
        finish(tortoise);
    }
    // Spins chi1, chi2 along the orbital axis.
    EobBinary(double m1, double m2, double chi1, double chi2, int tortoise = 1)
    {
        status = model.init(m1, m2, chi1, chi2);
        finish(tortoise);
    }
    static EobBinary aligned(double m1, double m2, double chi1, double chi2, int tortoise = 1)
    {
        return EobBinary(m1, m2, chi1, chi2, tortoise);
    }
    EobBinary(const EobBinary &) = delete;
    EobBinary &operator=(const EobBinary &) = delete;

    // H_real / M at a Cartesian point.
    double H(const double x[3], const double p[3]) const { return model.H(x, p); }

private:
    void finish(int tortoise)
    {
        params.tortoise = tortoise;
        sigmaStar = model.sigma_star();
        sigmaKerr = model.sigma_kerr();
    }
};

// Richardson-extrapolated central difference: D(h) = (f(x+h) - f(x-h)) / 2h extrapolated over
// h, h/2, h/4 (error O(h^6)).
inline double richardson_derivative(const std::function<double(double)> &f, double x, double h)
{
    auto D = [&](double s) { return (f(x + s) - f(x - s)) / (2. * s); };
    const double d1 = D(h), d2 = D(h / 2.), d4 = D(h / 4.);
    const double e1 = (4. * d2 - d1) / 3.;
    const double e2 = (4. * d4 - d2) / 3.;
    return (16. * e2 - e1) / 15.;
}

} // namespace zvtest

#endif
