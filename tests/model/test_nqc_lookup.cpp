#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <thread>
#include <vector>

#include "ZUD_ODEZEVA.h"
#include "model/nqc/nqc_tables.h"

namespace {

bool same(const NqcCoeffs &a, const NqcCoeffs &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A set of tables with known content: the one-dimensional tables linear in eta, or a smooth
// non-polynomial function; the two-dimensional ones chi times a linear function of eta (zero
// column at chi = 0, as every calibration must have).
struct Fixture {
    std::vector<double> a1, a2, a3, b1, b2, a3Spin, a4, a5;
    zv::NqcCalibrationTables tables{};

    static double f1(double eta) { return 3.0 - 7.0 * eta; }
    static double f2(double eta) { return std::exp(4 * eta) * std::sin(9 * eta); }
    static double g(double eta, double chi, double s) { return s * chi * (2.0 + 3.0 * eta); }

    Fixture()
    {
        for (int i = 0; i < zv::kNqcEtaFineCount; ++i) {
            const double eta = zv::kNqcGridEtaFine[i];
            a1.push_back(f1(eta));
            a2.push_back(f2(eta));
            a3.push_back(-2 * f1(eta));
            b1.push_back(5 * f1(eta));
            b2.push_back(f2(eta) + 1);
        }
        for (int i = 0; i < zv::kNqcEtaCount; ++i)
            for (int j = 0; j < zv::kNqcChiCount; ++j) {
                const double eta = zv::kNqcGridEta[i], chi = zv::kNqcGridChi[j];
                a3Spin.push_back(g(eta, chi, 1.0));
                a4.push_back(g(eta, chi, -10.0));
                a5.push_back(std::cos(20 * chi) * chi + eta * eta);
            }
        tables = {a1.data(), a2.data(), a3.data(), b1.data(), b2.data(),
                  a3Spin.data(), a4.data(), a5.data()};
    }
};

TEST(NqcGrids, NodesAsDescribed)
{
    EXPECT_EQ(zv::kNqcGridEtaFine[0], 0.0025);
    EXPECT_EQ(zv::kNqcGridEtaFine[39], 0.1);
    EXPECT_EQ(zv::kNqcGridEtaFine[99], 0.25);
    EXPECT_EQ(zv::kNqcGridEta[0], 0.005);
    EXPECT_EQ(zv::kNqcGridEta[19], 0.1);
    EXPECT_EQ(zv::kNqcGridEta[49], 0.25);
    EXPECT_EQ(zv::kNqcGridChi[0], -1.0);
    EXPECT_EQ(zv::kNqcGridChi[40], 0.0);
    EXPECT_EQ(zv::kNqcGridChi[68], 0.7);
    for (int i = 1; i < zv::kNqcEtaFineCount; ++i)
        EXPECT_NEAR(zv::kNqcGridEtaFine[i] - zv::kNqcGridEtaFine[i - 1], 0.0025, 1e-15);
    for (int j = 1; j < zv::kNqcChiCount; ++j)
        EXPECT_NEAR(zv::kNqcGridChi[j] - zv::kNqcGridChi[j - 1], 0.025, 1e-15);
}

// The compiled tables are our calibration: the entries quoted in the model's documentation are
// stored exactly at their grid points, except the five at eta = 0.25 and the three at
// (0.005, -1), where the quoted values spoil our merger (the computed ones are kept); the chi = 0
// column of the spin tables is zero.
TEST(NqcLookup, CompiledTablesHoldTheCalibration)
{
    NqcCoeffs c{};
    ASSERT_EQ(VARESimIMRGetEOBCalibratedSpinNQC(&c, 2, 2, 0.1, 0.0), 0);
    EXPECT_NEAR(c.a1, -6.998068318971551, 1e-12);
    EXPECT_NEAR(c.a2, 45.94482445612376, 1e-12);
    EXPECT_NEAR(c.a3, -45.45070004394427, 1e-12);
    EXPECT_NEAR(c.b1, 0.720064149835206, 1e-12);
    EXPECT_NEAR(c.b2, -2.0726094682881886, 1e-12);
    EXPECT_EQ(c.a3Spin, 0.0);
    EXPECT_EQ(c.a4, 0.0);
    EXPECT_EQ(c.a5, 0.0);
    ASSERT_EQ(VARESimIMRGetEOBCalibratedSpinNQC(&c, 2, 2, 0.1, -0.5 * 0.8), 0);
    EXPECT_NEAR(c.a3Spin, 161.793567, 1e-6);
    EXPECT_NEAR(c.a4, -519.408011, 1e-6);
    EXPECT_NEAR(c.a5, 420.143763, 1e-6);
    ASSERT_EQ(VARESimIMRGetEOBCalibratedSpinNQC(&c, 2, 2, 0.25, 0.0), 0);
    EXPECT_NEAR(c.a1, -0.6555, 1e-3); // computed, not the quoted -0.1535
    EXPECT_NEAR(c.b1, 2.0560, 1e-3);  // likewise (quoted 2.0252)
    ASSERT_EQ(VARESimIMRGetEOBCalibratedSpinNQC(&c, 2, 2, 0.25, 0.7 * 0.5), 0);
    EXPECT_NEAR(c.a3Spin, 855.423494, 1e-6);
    ASSERT_EQ(VARESimIMRGetEOBCalibratedSpinNQC(&c, 2, 2, 0.005, -0.99), 0);
    EXPECT_NEAR(c.a3Spin, 1304.52, 0.01); // computed, not the quoted 1298.88
    EXPECT_NEAR(c.a5, 4664.14, 0.01);     // (quoted 4296.49)
    ASSERT_EQ(VARESimIMRGetEOBCalibratedSpinNQC(&c, 2, 2, 0.005, 0.7 * 0.99), 0);
    EXPECT_NEAR(c.a3Spin, -25826.8766, 1e-6);
}

TEST(NqcLookup, GridNodesReturnNodeValues)
{
    const Fixture fx;
    struct Node {
        int iFine, i, j; // eta index in the fine grid and the coarse grid, chi index
    } nodes[] = {{39, 19, 20}, {39, 19, 52}, {19, 9, 0}, {79, 39, 33}, {1, 0, 60}};
    for (const Node &n : nodes) {
        const double eta = zv::kNqcGridEta[n.i];
        ASSERT_EQ(eta, zv::kNqcGridEtaFine[n.iFine]);
        const double chi = zv::kNqcGridChi[n.j];
        const double a = chi * (1 - 2 * eta);
        NqcCoeffs c;
        ASSERT_EQ(zv::calibrated_nqc_from_tables(fx.tables, &c, eta, a), 0);
        // The reduced spin recomputed from a may differ from the node by an ulp.
        const double tol = 1e-12;
        EXPECT_NEAR(c.a1, fx.a1[n.iFine], tol);
        EXPECT_NEAR(c.a2, fx.a2[n.iFine], tol);
        EXPECT_NEAR(c.a3, fx.a3[n.iFine], tol);
        EXPECT_NEAR(c.b1, -fx.b1[n.iFine], tol) << "tables hold -b1";
        EXPECT_NEAR(c.b2, -fx.b2[n.iFine], tol) << "tables hold -b2";
        const int k = n.i * zv::kNqcChiCount + n.j;
        EXPECT_NEAR(c.a3Spin, fx.a3Spin[k], tol);
        EXPECT_NEAR(c.a4, fx.a4[k], tol);
        EXPECT_NEAR(c.a5, fx.a5[k], tol);
        EXPECT_EQ(c.b3, 0.0);
        EXPECT_EQ(c.b4, 0.0);
    }
    // At the last node (eta = 1/4, chi = 0) the splines end on their last point.
    NqcCoeffs c;
    ASSERT_EQ(zv::calibrated_nqc_from_tables(fx.tables, &c, 0.25, 0.0), 0);
    EXPECT_NEAR(c.a1, fx.a1[99], 1e-13);
    EXPECT_NEAR(c.b1, -fx.b1[99], 1e-13);
}

// A natural cubic spline reproduces straight lines; the two-dimensional fixture is linear in chi
// along a row and linear in eta along a column, so off-node lookups are exact up to rounding. A
// swapped row/column layout would fail here.
TEST(NqcLookup, LinearDataReproducedBetweenNodes)
{
    const Fixture fx;
    for (double eta : {0.0061, 0.0843, 0.1777, 0.2491})
        for (double chi : {-0.987, -0.31, 0.013, 0.6999}) {
            NqcCoeffs c;
            ASSERT_EQ(zv::calibrated_nqc_from_tables(fx.tables, &c, eta, chi * (1 - 2 * eta)), 0);
            EXPECT_NEAR(c.a1, Fixture::f1(eta), 1e-13);
            EXPECT_NEAR(c.a3, -2 * Fixture::f1(eta), 1e-13);
            EXPECT_NEAR(c.b1, -5 * Fixture::f1(eta), 1e-12);
            EXPECT_NEAR(c.a3Spin, Fixture::g(eta, chi, 1.0), 1e-12);
            EXPECT_NEAR(c.a4, Fixture::g(eta, chi, -10.0), 1e-11);
            // The smooth non-polynomial table is only interpolated.
            EXPECT_NEAR(c.a2, Fixture::f2(eta), 1e-4);
        }
}

TEST(NqcLookup, NoSpinGivesExactlyZeroSpinTerms)
{
    const Fixture fx;
    for (double eta : {0.0123, 0.1, 0.25}) {
        NqcCoeffs c;
        ASSERT_EQ(zv::calibrated_nqc_from_tables(fx.tables, &c, eta, 0.0), 0);
        EXPECT_EQ(c.a3Spin, 0.0);
        EXPECT_EQ(c.a4, 0.0);
        EXPECT_EQ(c.a5 == 0.0, false) << "a5 fixture is not zero at chi = 0 on purpose";
    }
}

TEST(NqcLookup, ModeIndicesAreIgnored)
{
    NqcCoeffs ref, c;
    ASSERT_EQ(VARESimIMRGetEOBCalibratedSpinNQC(&ref, 2, 2, 0.16, 0.1), 0);
    for (int l = 2; l <= 4; ++l)
        for (int m = -1; m <= l; ++m) {
            ASSERT_EQ(VARESimIMRGetEOBCalibratedSpinNQC(&c, l, m, 0.16, 0.1), 0);
            EXPECT_TRUE(same(c, ref));
        }
}

TEST(NqcLookup, OutsideTheGridsIsRefused)
{
    const Fixture fx;
    struct Case {
        double eta, a;
    } cases[] = {
        {0.0025, 0.0},  // on the fine grid, below the two-dimensional tables
        {0.0049, 0.0}, {0.2501, 0.0}, {-0.1, 0.0}, {NAN, 0.0},
        {0.25, 0.351},  // chi = 0.702
        {0.1, -0.81},   // chi = -1.0125
        {0.1, NAN},
    };
    for (const Case &k : cases) {
        NqcCoeffs c;
        std::memset(&c, 0x55, sizeof c);
        testing::internal::CaptureStderr();
        EXPECT_EQ(zv::calibrated_nqc_from_tables(fx.tables, &c, k.eta, k.a), -1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("VARE Error - VARESimIMRGetEOBCalibratedSpinNQC"), std::string::npos)
            << err;
        EXPECT_NE(err.find("outside the calibrated range"), std::string::npos);
        const NqcCoeffs zero{};
        EXPECT_TRUE(same(c, zero));
        testing::internal::CaptureStderr();
        EXPECT_EQ(VARESimIMRGetEOBCalibratedSpinNQC(&c, 2, 2, k.eta, k.a), -1);
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    }
    // The edges themselves are inside.
    NqcCoeffs c;
    EXPECT_EQ(zv::calibrated_nqc_from_tables(fx.tables, &c, 0.005, -1.0 * (1 - 0.01)), 0);
    EXPECT_EQ(zv::calibrated_nqc_from_tables(fx.tables, &c, 0.25, 0.35), 0);
}

// Equal spins of exactly 0.7 or -1 reach the reduced spin through a = sigmaKerr and a division,
// which can round a few units of the last place past the grid's edge: those binaries get the
// edge's coefficients; a spin really beyond the edge is still refused.
TEST(NqcLookup, RoundingAtTheSpinEdgesIsForgiven)
{
    const Fixture fx;
    for (double edge : {0.7, -1.0}) {
        for (double eta : {0.0123, 0.1, 0.2222}) {
            NqcCoeffs atEdge, rounded;
            const double s = 1 - 2 * eta;
            ASSERT_EQ(zv::calibrated_nqc_from_tables(fx.tables, &atEdge, eta, edge * s), 0);
            double a = edge * s;
            for (int k = 0; k < 4; ++k)
                a = std::nextafter(a, edge > 0 ? 1.0 : -1.0);
            ASSERT_NE(a / s, edge);
            EXPECT_EQ(zv::nqc_reduced_spin(eta, a), edge);
            ASSERT_EQ(zv::calibrated_nqc_from_tables(fx.tables, &rounded, eta, a), 0);
            for (auto field : {&NqcCoeffs::a3Spin, &NqcCoeffs::a4, &NqcCoeffs::a5})
                EXPECT_NEAR(rounded.*field, atEdge.*field, 1e-12) << "edge " << edge << " eta " << eta;
            NqcCoeffs beyond;
            testing::internal::CaptureStderr();
            EXPECT_EQ(zv::calibrated_nqc_from_tables(fx.tables, &beyond, eta, (edge + (edge > 0 ? 1e-9 : -1e-9)) * s), -1);
            EXPECT_NE(testing::internal::GetCapturedStderr().find("outside the calibrated range"),
                      std::string::npos);
        }
    }
}

// The per-thread cache returns, bit for bit, what the lookup computes, through changes of
// (eta, a), repeats, refusals and a change of tables.
TEST(NqcLookup, CacheIsBitIdenticalToLookup)
{
    const Fixture fx;
    const zv::NqcCalibrationTables &compiled = zv::nqc_calibration_tables();
    struct Ask {
        const zv::NqcCalibrationTables *t;
        double eta, a;
    } asks[] = {
        {&fx.tables, 0.2, 0.1},   {&fx.tables, 0.2, 0.1},   {&fx.tables, 0.2, 0.1000001},
        {&fx.tables, 0.2, 0.1},   {&fx.tables, 0.05, -0.4}, {&compiled, 0.05, -0.4},
        {&fx.tables, 0.05, -0.4}, {&fx.tables, 0.3, 0.0},   {&fx.tables, 0.3, 0.0},
        {&fx.tables, 0.25, 0.0},  {&fx.tables, 0.25, -0.0}, {&fx.tables, 0.25, 0.0},
    };
    for (const Ask &q : asks) {
        NqcCoeffs direct, cached;
        testing::internal::CaptureStderr();
        const int s1 = zv::calibrated_nqc_from_tables(*q.t, &direct, q.eta, q.a);
        const int s2 = zv::calibrated_nqc_cached(*q.t, &cached, q.eta, q.a);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(s1, s2);
        EXPECT_TRUE(same(direct, cached)) << q.eta << " " << q.a;
    }
}

// Two threads asking for different binaries at once each get their own answers.
TEST(NqcLookup, CacheIsPerThread)
{
    const Fixture fx;
    auto work = [&](double eta, double a, bool *ok) {
        NqcCoeffs ref;
        zv::calibrated_nqc_from_tables(fx.tables, &ref, eta, a);
        *ok = true;
        for (int n = 0; n < 200; ++n) {
            NqcCoeffs c;
            zv::calibrated_nqc_cached(fx.tables, &c, eta, a);
            *ok = *ok && same(c, ref);
        }
    };
    bool ok1 = false, ok2 = false;
    std::thread t1(work, 0.11, 0.2, &ok1), t2(work, 0.23, -0.5, &ok2);
    t1.join();
    t2.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}

REAL8Vector *make_state(double r, double phi, double pr, double pphi)
{
    REAL8Vector *v = VARECreateREAL8Vector(4);
    v->data[0] = r;
    v->data[1] = phi;
    v->data[2] = pr;
    v->data[3] = pphi;
    return v;
}

TEST(NqcCorrection, UnityWithoutRadialMomentumOrCoefficients)
{
    NqcCoeffs c{1.5, -20, 30, 4, -50, 60, 0.7, -8, 9, -10};
    const NqcCoeffs zero{};
    for (double r : {30.0, 6.0, 2.1})
        for (double pr : {0.0, -0.01, -0.3}) {
            REAL8Vector *v = make_state(r, 1.3, pr, 3.0);
            COMPLEX16 h(7, 7);
            if (pr == 0.0) {
                EXPECT_EQ(VARESimIMREOBNonQCCorrection(&h, v, 0.05, &c), 0);
                EXPECT_EQ(h, COMPLEX16(1.0, 0.0));
            }
            EXPECT_EQ(VARESimIMREOBNonQCCorrection(&h, v, 0.05, const_cast<NqcCoeffs *>(&zero)), 0);
            EXPECT_EQ(h, COMPLEX16(1.0, 0.0));
            VAREDestroyREAL8Vector(v);
        }
}

TEST(NqcCorrection, AmplitudeAndPhaseSeries)
{
    NqcCoeffs c{1.5, -20, 30, 4, -50, 60, 0.7, -8, 9, -10};
    const double r = 3.5, pr = -0.12, omega = 0.11;
    REAL8Vector *v = make_state(r, 0.4, pr, 2.9);
    COMPLEX16 h;
    ASSERT_EQ(VARESimIMREOBNonQCCorrection(&h, v, omega, &c), 0);
    const double q = pr / (r * omega);
    const double amp = 1 + q * q * (1.5 - 20 / r + 34 / std::pow(r, 1.5) - 50 / (r * r) +
                                    60 / std::pow(r, 2.5));
    const double phase = 0.7 * q + pr * pr * pr / (r * omega) * (-8 + 9 / std::sqrt(r) - 10 / r);
    const std::complex<double> ref = std::polar(amp, phase);
    EXPECT_NEAR(h.real(), ref.real(), 1e-13);
    EXPECT_NEAR(h.imag(), ref.imag(), 1e-13);
    // The phase runs odd in p_r, the amplitude even.
    v->data[2] = -pr;
    COMPLEX16 hm;
    ASSERT_EQ(VARESimIMREOBNonQCCorrection(&hm, v, omega, &c), 0);
    EXPECT_NEAR(std::abs(hm), std::abs(h), 1e-14);
    EXPECT_NEAR(std::arg(hm), -std::arg(h), 1e-14);
    VAREDestroyREAL8Vector(v);
}

} // namespace
