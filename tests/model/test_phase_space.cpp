/*
 * Checks the numerical derivatives of the Hamiltonian over a 12-entry phase-space point, together
 * with the coordinate changes, rotations and vector helpers. The derivative tests build a new
 * precessing binary, evaluate H through the GSL wrapper and compare the library's derivatives with
 * independent differences of the same H. Evaluations write into the binary's coefficient record,
 * so its contents depend on the last spins used. Equality is exact where both sides should perform
 * the same arithmetic, and toleranced where the methods differ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include <gsl/gsl_deriv.h>

#include "ZUD_ODEZEVA.h"
#include "model/initial/phase_space_gsl.h"
#include "core/owners.h"
#include "model/eob_fixture.h"
#include "core/constants.h"

using zvtest::EobBinary;
using zvtest::richardson_derivative;

namespace {

// A precessing configuration: spins off the z-axis, masses 10 and 4 solar masses.
EobBinary precessing_binary()
{
    // Each spin is a dimensionless vector times its mass squared (100 and 16), giving (20, -10,
    // 50) and (-4.8, 4, 6.4). These must stay equal to entries 6 to 11 of the points below, or the
    // binary and the point describe different spins.
    const double S1[3] = {0.2 * 100., -0.1 * 100., 0.5 * 100.};
    const double S2[3] = {-0.3 * 16., 0.25 * 16., 0.4 * 16.};
    return EobBinary(10., 4., S1, S2, 0);
}

// H_real / mu of a 12-entry Cartesian point through the general wrapper.
double H12(const double point[12], DynamicsParams *params)
{
    // Entry 0 is selected as the varied one but is given its own value, so H is evaluated at the
    // unchanged point.
    NumDerivParams np{point, params, 0};
    return GSLSpinHamiltonianWrapper(point[0], &np);
}

// H_real / mu of a 12-entry spherical point.
double Hsph(const double sph[12], DynamicsParams *params)
{
    double cart[12];
    SphericalToCartesian(cart, cart + 3, sph, sph + 3);
    // Only position and momentum change coordinates; the spins stay Cartesian in both layouts.
    std::memcpy(cart + 6, sph + 6, 6 * sizeof(double));
    return H12(cart, params);
}

// Entries are position, momentum, spin 1 and spin 2, three each.
const double kCartPoint[12] = {11., 0., 0., -0.02, 0.33, 0.04, 20., -10., 50., -4.8, 4., 6.4};
// The same physical point as kCartPoint: on the x-axis p_theta = -r p_z = -11 * 0.04 = -0.44 and
// p_phi = r p_y = 11 * 0.33 = 3.63.
const double kSphPoint[12] = {11., 1.5707963267948966, 0., -0.02, -0.44, 3.63, 20., -10., 50., -4.8, 4., 6.4};

} // namespace

TEST(GeneralWrapper, MatchesTheHamiltonianAndRefillsTheCoefficients)
{
    EobBinary b = precessing_binary();
    const double x[3] = {kCartPoint[0], kCartPoint[1], kCartPoint[2]};
    const double p[3] = {kCartPoint[3], kCartPoint[4], kCartPoint[5]};
    const double expected = b.H(x, p) / b.binary.eta;

    // Start from coefficients of other spins: the wrapper recomputes them.
    VARESimIMRCalculateSpinEOBHCoeffs(&b.coeffs, b.binary.eta, 0.);
    EXPECT_EQ(H12(kCartPoint, &b.params), expected);

    // Varying a spin entry leaves the coefficients of the last spins evaluated.
    double point[12];
    std::memcpy(point, kCartPoint, sizeof point);
    // Entry 8 is the z component of spin 1, so the call below replaces 50 by -30.
    NumDerivParams np{point, &b.params, 8};
    GSLSpinHamiltonianWrapper(-30., &np);
    // The wrapper must vary a copy, since the caller's point is reused for further evaluations.
    EXPECT_EQ(std::memcmp(point, kCartPoint, sizeof point), 0);
    // Sum of both spins over the total mass squared, 14 * 14 = 196, with the varied -30 in z. Its
    // length, about 0.146, is the spin argument the refilled coefficients must correspond to.
    const double sK[3] = {(20. - 4.8) / 196., (-10. + 4.) / 196., (-30. + 6.4) / 196.};
    HamiltonianCoeffs c;
    VARESimIMRCalculateSpinEOBHCoeffs(&c, b.binary.eta, std::sqrt(sK[0] * sK[0] + sK[1] * sK[1] + sK[2] * sK[2]));
    EXPECT_DOUBLE_EQ(b.coeffs.k2, c.k2);
    EXPECT_DOUBLE_EQ(b.coeffs.k3, c.k3);
    EXPECT_DOUBLE_EQ(b.coeffs.k4, c.k4);
}

TEST(PhaseSpaceDerivatives, FirstDerivativesAgreeWithRichardson)
{
    EobBinary b = precessing_binary();
    for (int idx = 0; idx < 12; ++idx) {
        const double d = VARESpinHcapNumDerivWRTParam(idx, kCartPoint, &b.params);
        // Typical size of an entry: 1 for positions, 0.1 for momenta, and the mass squared for
        // spins. The reference steps are therefore 0.02, 0.002, 2 and 0.32.
        const double scale = idx < 3 ? 1. : idx < 6 ? 0.1 : idx < 9 ? 100. : 16.;
        const double ref = richardson_derivative(
            [&](double v) {
                double pt[12];
                std::memcpy(pt, kCartPoint, sizeof pt);
                pt[idx] = v;
                return H12(pt, &b.params);
            },
            kCartPoint[idx], 0.02 * scale);
        // The absolute term allows for rounding in H, which a difference divides by the step, so
        // it grows as the scale shrinks.
        EXPECT_NEAR(d, ref, 1e-7 * std::fabs(ref) + 1e-11 / scale) << "entry " << idx;
    }
}

TEST(PhaseSpaceDerivatives, SpinStepsScaleWithTheMassSquared)
{
    EobBinary b = precessing_binary();
    const double m1 = b.binary.m1, m2 = b.binary.m2;
    // One entry from each group: position, momentum, spin 1, spin 2.
    for (int idx : {1, 4, 7, 10}) {
        const double h = idx < 6 ? 0.001 : idx < 9 ? 0.001 * m1 * m1 : 0.001 * m2 * m2;
        NumDerivParams np{kCartPoint, &b.params, (UINT4)idx};
        gsl_function F{&GSLSpinHamiltonianWrapper, &np};
        double result = 0., err = 0.;
        gsl_deriv_central(&F, kCartPoint[idx], h, &result, &err);
        // Exact equality pins the step itself: 0.001 for position and momentum, 0.1 for spin 1 and
        // 0.016 for spin 2. Another step would change the last bits.
        EXPECT_EQ(VARESpinHcapNumDerivWRTParam(idx, kCartPoint, &b.params), result) << idx;
    }
}

TEST(PhaseSpaceDerivatives, SphericalFirstAndSecondDerivatives)
{
    EobBinary b = precessing_binary();
    auto Hvar = [&](int idx, double v) {
        double pt[12];
        std::memcpy(pt, kSphPoint, sizeof pt);
        pt[idx] = v;
        return Hsph(pt, &b.params);
    };
    // Inner first derivatives: dH/dr, dH/dp_theta, dH/dp_phi.
    const int inner[3] = {0, 4, 5};
    // Indexed by phase-space entry; the zeros hold the places of theta and phi, which neither loop
    // selects.
    const double steps[6] = {0.1, 0., 0., 0.01, 0.05, 0.05};
    for (int i2 : inner) {
        SphDeriv2Params sp{kSphPoint, &b.params, 0, i2};
        const double d = GSLSpinHamiltonianDerivWrapper(kSphPoint[0], &sp);
        const double ref = richardson_derivative([&](double v) { return Hvar(i2, v); }, kSphPoint[i2], steps[i2]);
        EXPECT_NEAR(d, ref, 1e-7 * std::fabs(ref) + 1e-10) << "inner " << i2;
    }
    // Second derivatives against nested Richardson differences of H itself.
    const int outer[3] = {0, 3, 5};
    for (int i1 : outer) {
        for (int i2 : inner) {
            const double d2 = VARECalculateSphHamiltonianDeriv2(i1, i2, kSphPoint, &b.params);
            // When i1 equals i2 the inner difference is centred on the shifted v1 and overwrites
            // that entry, so the diagonal cases give true second derivatives.
            const double ref = richardson_derivative(
                [&](double v1) {
                    double pt[12];
                    std::memcpy(pt, kSphPoint, sizeof pt);
                    pt[i1] = v1;
                    return richardson_derivative(
                        [&](double v2) {
                            double q[12];
                            std::memcpy(q, pt, sizeof q);
                            q[i2] = v2;
                            return Hsph(q, &b.params);
                        },
                        pt[i2], steps[i2]);
                },
                kSphPoint[i1], steps[i1]);
            // Looser than for first derivatives, because the outer difference amplifies the error
            // of the inner one.
            EXPECT_NEAR(d2, ref, 1e-4 * std::fabs(ref) + 1e-6) << i1 << " " << i2;
        }
    }
}

TEST(PhaseSpaceDerivatives, UnsupportedSelectionsAndIndices)
{
    EobBinary b = precessing_binary();
    // Inner index 3, dH/dp_r, is not among the supported selections 0, 4 and 5.
    SphDeriv2Params sp{kSphPoint, &b.params, 0, 3};
    testing::internal::CaptureStderr();
    EXPECT_EQ(GSLSpinHamiltonianDerivWrapper(11., &sp), -1.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "This option is not supported in the second derivative function!\n");
    // GoogleTest allows one stderr capture at a time, so the previous one has to be collected
    // before this starts.
    testing::internal::CaptureStderr();
    EXPECT_EQ(VARESpinHcapNumDerivWRTParam(12, kCartPoint, &b.params), -1.0);
    EXPECT_EQ(VARESpinHcapNumDerivWRTParam(-1, kCartPoint, &b.params), -1.0);
    EXPECT_EQ(VARECalculateSphHamiltonianDeriv2(12, 0, kSphPoint, &b.params), -1.0);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}

TEST(Coordinates, RoundTripsOnTheXAxis)
{
    // The y and z positions are deliberately nonzero: the conversion takes r from x alone, so r is
    // 14.5 and the way back returns zeros for them.
    const double qCart[3] = {14.5, 3., -2.}, pCart[3] = {-0.03, 0.27, 0.011};
    double qSph[3], pSph[3], q2[3], p2[3];
    EXPECT_EQ(CartesianToSpherical(qSph, pSph, qCart, pCart), 0);
    EXPECT_EQ(qSph[0], 14.5);
    EXPECT_EQ(qSph[1], zv::PI / 2.);
    EXPECT_EQ(qSph[2], 0.);
    EXPECT_EQ(pSph[0], -0.03);
    EXPECT_EQ(pSph[1], -14.5 * 0.011);
    EXPECT_EQ(pSph[2], 14.5 * 0.27);
    EXPECT_EQ(SphericalToCartesian(q2, p2, qSph, pSph), 0);
    EXPECT_EQ(q2[0], 14.5);
    EXPECT_EQ(q2[1], 0.);
    EXPECT_EQ(q2[2], 0.);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(p2[i], pCart[i]);
}

TEST(Rotations, IdentityForAngularMomentumAlongZ)
{
    zv::GslMatrix R(gsl_matrix_alloc(3, 3)), Ri(gsl_matrix_alloc(3, 3));
    const double r[3] = {1., 0., 0.}, v[3] = {0., 1., 0.}, L[3] = {0., 0., 1.};
    ASSERT_EQ(CalculateRotationMatrix(R.get(), Ri.get(), r, v, L), 0);
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) {
            EXPECT_EQ(gsl_matrix_get(R.get(), i, j), i == j ? 1. : 0.);
            EXPECT_EQ(gsl_matrix_get(Ri.get(), i, j), i == j ? 1. : 0.);
        }
}

TEST(Rotations, TiltedFrameToStandardAndBack)
{
    // An orthonormal frame r, v, L = r x v tilted away from z.
    double r[3] = {0.6, 0.8, 0.3}, v[3] = {-0.5, 0.4, 0.2}, L[3];
    // r must have unit length before the projection below, which subtracts rv * r without dividing
    // by r squared.
    NormalizeVector(r);
    // v orthogonal to r.
    const double rv = r[0] * v[0] + r[1] * v[1] + r[2] * v[2];
    for (int i = 0; i < 3; ++i)
        v[i] -= rv * r[i];
    // Removing the part along r shortens v, so it is normalized afterwards; L then has unit length
    // without a step of its own.
    NormalizeVector(v);
    for (int k = 0; k < 3; ++k)
        L[k] = CalculateCrossProduct(k, r, v);

    zv::GslMatrix R(gsl_matrix_alloc(3, 3)), Ri(gsl_matrix_alloc(3, 3));
    ASSERT_EQ(CalculateRotationMatrix(R.get(), Ri.get(), r, v, L), 0);
    // Orthogonal, inverse is the transpose.
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) {
            double s = 0.;
            for (size_t k = 0; k < 3; ++k)
                s += gsl_matrix_get(R.get(), i, k) * gsl_matrix_get(Ri.get(), k, j);
            EXPECT_NEAR(s, i == j ? 1. : 0., 1e-15);
            EXPECT_EQ(gsl_matrix_get(Ri.get(), i, j), gsl_matrix_get(R.get(), j, i));
        }
    // L goes to z, and r, v to the x and y axes.
    double Lr[3] = {L[0], L[1], L[2]}, rr[3] = {r[0], r[1], r[2]}, vr[3] = {v[0], v[1], v[2]};
    // The rotation overwrites its vector, hence the copies that keep r, v and L for later
    // comparison.
    ApplyRotationMatrix(R.get(), Lr);
    ApplyRotationMatrix(R.get(), rr);
    ApplyRotationMatrix(R.get(), vr);
    const double z[3] = {0., 0., 1.};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(Lr[i], z[i], 1e-15);
    EXPECT_NEAR(rr[2], 0., 1e-15);
    EXPECT_NEAR(vr[2], 0., 1e-15);
    // With both vectors in the xy plane, a cross product of +1 along z shows they remain
    // orthonormal and right-handed. It leaves a common rotation about z undetermined.
    EXPECT_NEAR(rr[0] * vr[1] - rr[1] * vr[0], 1., 1e-15);
    // Round trip.
    ApplyRotationMatrix(Ri.get(), rr);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(rr[i], r[i], 1e-15);

    zv::GslMatrix wrong(gsl_matrix_alloc(2, 3));
    testing::internal::CaptureStderr();
    EXPECT_EQ(CalculateRotationMatrix(wrong.get(), Ri.get(), r, v, L), -1);
    EXPECT_EQ(ApplyRotationMatrix(wrong.get(), rr), -1);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}

TEST(VectorHelpers, CrossProductAndNormalization)
{
    const double ex[3] = {1., 0., 0.}, ey[3] = {0., 1., 0.}, ez[3] = {0., 0., 1.};
    const double expected[3] = {0., 0., 1.};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(CalculateCrossProduct(k, ex, ey), expected[k]);
        // Swapping the operands flips the sign; the zero components compare with -0.0, which
        // equals 0.0.
        EXPECT_EQ(CalculateCrossProduct(k, ey, ex), -expected[k]);
        EXPECT_EQ(CalculateCrossProduct(k, ey, ez), ex[k]);
        EXPECT_EQ(CalculateCrossProduct(k, ez, ex), ey[k]);
    }
    const double a[3] = {1.5, -2., 0.25}, b[3] = {-0.3, 0.7, 4.};
    EXPECT_EQ(CalculateCrossProduct(0, a, b), a[1] * b[2] - a[2] * b[1]);
    EXPECT_EQ(CalculateCrossProduct(1, a, b), a[2] * b[0] - a[0] * b[2]);
    EXPECT_EQ(CalculateCrossProduct(2, a, b), a[0] * b[1] - a[1] * b[0]);
    testing::internal::CaptureStderr();
    // NaN compares unequal even to itself, so the invalid index is detected with isnan.
    EXPECT_TRUE(std::isnan(CalculateCrossProduct(3, a, b)));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());

    // Length 5, so the components become 0.6 and -0.8.
    double c[3] = {3., 0., -4.};
    EXPECT_EQ(NormalizeVector(c), 0);
    EXPECT_DOUBLE_EQ(c[0], 0.6);
    EXPECT_DOUBLE_EQ(c[2], -0.8);
    double zero[3] = {0., 0., 0.};
    NormalizeVector(zero);
    // A zero vector is not guarded against: 0 / 0 yields NaN, which callers have to expect.
    EXPECT_TRUE(std::isnan(zero[0]));
}
