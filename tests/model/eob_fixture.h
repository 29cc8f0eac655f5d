// A parameter bundle for one binary, as the driver fills it, for tests of the conservative
// dynamics. Masses in solar masses, spins S_i = chi_i m_i^2 along z unless given as vectors.
#ifndef ZIVERER_TESTS_MODEL_EOB_FIXTURE_H
#define ZIVERER_TESTS_MODEL_EOB_FIXTURE_H

#include <cmath>
#include <functional>

#include "ZUD_ODEZEVA.h"
#include "core/owners.h"

namespace zvtest {

struct EobBinary {
    BinaryParams binary{};
    HamiltonianCoeffs coeffs{};
    DynamicsParams params{};
    zv::REAL8VectorOwner sigmaStar{VARECreateREAL8Vector(3)};
    zv::REAL8VectorOwner sigmaKerr{VARECreateREAL8Vector(3)};
    zv::REAL8VectorOwner s1{VARECreateREAL8Vector(3)};
    zv::REAL8VectorOwner s2{VARECreateREAL8Vector(3)};

    EobBinary(double m1, double m2, const double S1[3], const double S2[3], int tortoise = 1)
    {
        const double M = m1 + m2;
        binary.eta = m1 * m2 / (M * M);
        binary.m1 = m1;
        binary.m2 = m2;
        for (int i = 0; i < 3; ++i) {
            s1->data[i] = S1[i];
            s2->data[i] = S2[i];
        }
        VARESimIMRSpinEOBCalculateSigmaStar(sigmaStar.get(), m1, m2, s1.get(), s2.get());
        VARESimIMRSpinEOBCalculateSigmaKerr(sigmaKerr.get(), m1, m2, s1.get(), s2.get());
        const double a = std::sqrt(sigmaKerr->data[0] * sigmaKerr->data[0]
                                   + sigmaKerr->data[1] * sigmaKerr->data[1]
                                   + sigmaKerr->data[2] * sigmaKerr->data[2]);
        VARESimIMRCalculateSpinEOBHCoeffs(&coeffs, binary.eta, a);
        params.binary = &binary;
        params.hamCoeffs = &coeffs;
        params.sigmaStar = sigmaStar.get();
        params.sigmaKerr = sigmaKerr.get();
        params.a = sigmaKerr->data[2];
        params.spinsAligned = 1;
        params.tortoise = tortoise;
        params.spin1Vector = s1.get();
        params.spin2Vector = s2.get();
    }

    static EobBinary aligned(double m1, double m2, double chi1, double chi2, int tortoise = 1)
    {
        const double S1[3] = {0., 0., chi1 * m1 * m1};
        const double S2[3] = {0., 0., chi2 * m2 * m2};
        return EobBinary(m1, m2, S1, S2, tortoise);
    }

    EobBinary(EobBinary &&other) noexcept
        : binary(other.binary), coeffs(other.coeffs), params(other.params),
          sigmaStar(std::move(other.sigmaStar)), sigmaKerr(std::move(other.sigmaKerr)),
          s1(std::move(other.s1)), s2(std::move(other.s2))
    {
        rewire();
    }

    void rewire()
    {
        params.binary = &binary;
        params.hamCoeffs = &coeffs;
        params.sigmaStar = sigmaStar.get();
        params.sigmaKerr = sigmaKerr.get();
        params.spin1Vector = s1.get();
        params.spin2Vector = s2.get();
    }

    // H_real / M at a Cartesian point.
    double H(const double x[3], const double p[3]) const
    {
        REAL8Vector xv{3, const_cast<double *>(x)};
        REAL8Vector pv{3, const_cast<double *>(p)};
        return VARESimIMRSpinEOBHamiltonian(binary.eta, &xv, &pv, sigmaKerr.get(), sigmaStar.get(),
                                            params.tortoise, &coeffs);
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
