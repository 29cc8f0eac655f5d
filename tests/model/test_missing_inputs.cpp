// Exported model functions called by outside programs with a missing result place, state or
// parameter record (a null pointer) or a state too short to read: each refuses with its failure
// value and a message on stderr instead of reading or writing through the pointer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>

#include "ZUD_ODEZEVA.h"
#include "model/initial/phase_space_gsl.h"

namespace {

// One row of the table: a label for failure messages and a closure that makes the call and
// compares the outcome with that function's own failure value. Storing a closure rather than a
// result delays the call until the loop runs it, so its message falls inside the stderr capture.
struct Case {
    const char *name;
    std::function<bool()> refused; // true when the call returned its failure value
};

TEST(MissingInputs, ExportedFunctionsRefuseInsteadOfDereferencing)
{
    double d3[3] = {0.0, 0.0, 0.0};
    // Points at d3 without owning it, so each argument given as &v3 or d3 refers to the same three
    // zeros.
    REAL8Vector v3{3, d3};
    // A valid pointer to a vector with no storage. It gets past a check of the vector pointer
    // alone, so the callee must also look at the length or the data.
    REAL8Vector empty{0, nullptr};
    HamiltonianCoeffs hamCoeffs{};
    NqcCoeffs nqc{};
    COMPLEX16 z(0.0, 0.0);
    double state[4] = {10.0, 0.0, 0.0, 3.5};
    double rates[4] = {0.0, 0.0, 0.0, 0.0};
    double point[12] = {10.0, 0.0, 0.0, 0.0, 0.35, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    BinaryParams binary{};
    // Consistent with the masses on the next line: 10 * 10 / (10 + 10)^2 = 0.25.
    binary.eta = 0.25;
    binary.m1 = binary.m2 = 10.0;
    DynamicsParams noRecords{}; // binary and the spin vectors absent
    // With this set, a refusal of noRecords has to come from members that the empty braces left
    // null, not from a missing binary.
    noRecords.binary = &binary;
    gsl_matrix *rot = gsl_matrix_calloc(3, 3);
    gsl_matrix *inv = gsl_matrix_calloc(3, 3);
    ASSERT_TRUE(rot && inv);

    // The REAL8 functions report failure through a special NaN. A NaN never compares equal, even
    // to itself, so the library's own predicate is needed instead of ==.
    const auto failed = [](REAL8 x) { return VAREIsREAL8FailNaN(x) != 0; };
    // The failure value depends on the function: -1, the failure NaN, GSL_EFAULT or, for the cross
    // product, any NaN. The closures capture by reference, so the locals above must stay alive and
    // unfreed until the loop ends.
    const Case cases[] = {
        {"SigmaStar without result",
         [&] { return VARESimIMRSpinEOBCalculateSigmaStar(nullptr, 1, 1, &v3, &v3) == -1; }},
        {"SigmaStar with an empty result",
         [&] { return VARESimIMRSpinEOBCalculateSigmaStar(&empty, 1, 1, &v3, &v3) == -1; }},
        {"SigmaKerr without a spin",
         [&] { return VARESimIMRSpinEOBCalculateSigmaKerr(&v3, 1, 1, nullptr, &v3) == -1; }},
        {"Hamiltonian without position",
         [&] {
             return failed(
                 VARESimIMRSpinEOBHamiltonian(0.25, nullptr, &v3, &v3, &v3, 0, &hamCoeffs));
         }},
        {"Hamiltonian without coefficients",
         [&] { return failed(VARESimIMRSpinEOBHamiltonian(0.25, &v3, &v3, &v3, &v3, 0, nullptr)); }},
        {"DeltaT without coefficients",
         [&] { return failed(VARESimIMRSpinEOBHamiltonianDeltaT(nullptr, 10, 0.25, 0)); }},
        {"DeltaR without coefficients",
         [&] { return failed(VARESimIMRSpinEOBHamiltonianDeltaR(nullptr, 10, 0.25, 0)); }},
        {"orbital frequency without state",
         [&] { return failed(VARESimIMRSpinAlignedEOBCalcOmega(nullptr, &noRecords)); }},
        {"orbital frequency without records",
         [&] { return failed(VARESimIMRSpinAlignedEOBCalcOmega(state, &noRecords)); }},
        {"alternative frequency without parameters",
         [&] { return failed(XMYSimIMRSpinAlignedEOBCalcOmega(state, nullptr)); }},
        {"non-Keplerian coefficient without parameters",
         [&] { return failed(VARESimIMRSpinAlignedEOBNonKeplerCoeff(state, nullptr)); }},
        {"equations of motion without parameters",
         [&] { return VARESpinAlignedHcapDerivative(0.0, state, rates, nullptr) == GSL_EFAULT; }},
        {"equations of motion without records",
         [&] { return VARESpinAlignedHcapDerivative(0.0, state, rates, &noRecords) == GSL_EFAULT; }},
        {"phase-space derivative without parameters",
         [&] { return VARESpinHcapNumDerivWRTParam(0, point, nullptr) == -1.0; }},
        {"second derivative without point",
         [&] { return VARECalculateSphHamiltonianDeriv2(0, 0, nullptr, &noRecords) == -1.0; }},
        {"Cartesian to spherical without result",
         [&] { return CartesianToSpherical(nullptr, d3, d3, d3) == -1; }},
        {"spherical to Cartesian without input",
         [&] { return SphericalToCartesian(d3, d3, nullptr, d3) == -1; }},
        {"rotation matrix without frame", [&] { return CalculateRotationMatrix(rot, inv, d3, nullptr, d3) == -1; }},
        {"rotation without vector", [&] { return ApplyRotationMatrix(rot, nullptr) == -1; }},
        {"cross product without vector",
         [&] { return std::isnan(CalculateCrossProduct(0, nullptr, d3)); }},
        {"normalization without vector", [&] { return NormalizeVector(nullptr) == -1; }},
        {"multipole prefix without result",
         [&] { return CalculateThisMultipolePrefix(nullptr, 2, 2, 10, 10) == -1; }},
        {"Newtonian multipole without result",
         [&] {
             // A zeroed table is attached so that the null result is the only thing wrong with
             // this call.
             NewtonPrefixTable prefixes{};
             BinaryParams b{};
             b.newtonPrefixes = &prefixes;
             return VARESimIMRSpinEOBCalculateNewtonianMultipole(nullptr, 0.1, 10, 0, 2, 2, &b) == -1;
         }},
        {"harmonic without result", [&] { return VAREScalarSphHarmThetaPiBy2(nullptr, 2, 2, 0) == -1; }},
        {"eccentric correction without result",
         [&] {
             // No status is checked here, so refusal is seen through the other output: im starts
             // at 7.0 and must still hold it afterwards.
             double im = 7.0;
             PNwaveformPRD544813rdotc_22mode(nullptr, &im, 10, 0, 0, 0, 0.3, 0, 0.25);
             return im == 7.0;
         }},
        {"calibrated NQC without record",
         [&] { return VARESimIMRGetEOBCalibratedSpinNQC(nullptr, 2, 2, 0.25, 0.0) == -1; }},
        {"NQC factor without result",
         [&] { return VARESimIMREOBNonQCCorrection(nullptr, &v3, 0.1, &nqc) == -1; }},
        {"NQC factor of an empty state",
         [&] { return VARESimIMREOBNonQCCorrection(&z, &empty, 0.1, &nqc) == -1; }},
        {"NQC factor without coefficients",
         [&] { return VARESimIMREOBNonQCCorrection(&z, &v3, 0.1, nullptr) == -1; }},
    };
    for (const Case &c : cases) {
        // Capturing afresh for each case keeps one function's message from satisfying the check of
        // the next.
        testing::internal::CaptureStderr();
        const bool refused = c.refused();
        const std::string err = testing::internal::GetCapturedStderr();
        // EXPECT rather than ASSERT, so one function that fails to refuse does not hide the
        // results of the remaining cases.
        EXPECT_TRUE(refused) << c.name;
        // Only the marker text is required, which leaves the rest of each message free to change.
        EXPECT_NE(err.find("VARE Error"), std::string::npos) << c.name << ": " << err;
    }
    // z is the valid result place in the last two NQC factor cases, so its initial zero shows that
    // neither refusal wrote a different value there.
    EXPECT_EQ(z, COMPLEX16(0.0, 0.0));
    // Released only after the loop, because the rotation closures use these matrices when they
    // run.
    gsl_matrix_free(rot);
    gsl_matrix_free(inv);
}

} // namespace
