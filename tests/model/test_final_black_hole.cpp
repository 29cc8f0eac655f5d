// The final black hole of the merger and its quasi-normal frequencies in physical units.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ZUD_ODEZEVA.h"
#include "model/ringdown/qnm_tables.h"
#include "tools/qnm_tables/leaver.h"
#include "core/constants.h"

namespace {

// Checks the remnant's mass and spin, then the ringdown frequencies built on them. final_bh() and
// qnm() wrap the two library calls for spins along z, so the tests state only masses and chi
// values. Expected frequencies come from fixed numbers or from a root search started at the
// nearest table entry, and are compared as dimensionless products of frequency and final mass in
// seconds. The failure tests also pin the messages on stderr and that refused calls leave the
// output vector alone.
struct Final {
    // Fraction of the initial total mass, not solar masses; multiply by m1 + m2 to get the
    // remnant's mass.
    double mass;
    // Dimensionless and signed along z: negative when the remnant spins against the orbit, as for
    // 30 + 3 with both spins at -0.9.
    double spin;
};

// A failed call is recorded without stopping the test, so the caller still gets a Final to
// compare.
Final final_bh(double m1, double m2, double chi1, double chi2)
{
    const double s1[3] = {0.0, 0.0, chi1};
    const double s2[3] = {0.0, 0.0, chi2};
    Final f{0.0, 0.0};
    EXPECT_EQ(VARESimIMREOBFinalMassSpin_re(&f.mass, &f.spin, m1, m2, s1, s2), 0);
    return f;
}

// Runs the frequency function with stderr captured.
struct QnmCall {
    int status;
    std::string err;
};

// n is a count of overtones, not an index: n = 3 fills v->data[0] to v->data[2]. Don't call this
// while another stderr capture is open, because gtest allows one at a time.
QnmCall qnm(COMPLEX16Vector *v, double m1, double m2, double chi1, double chi2, UINT4 l, INT4 m, UINT4 n)
{
    const double s1[3] = {0.3, -0.2, chi1};  // only z is read
    const double s2[3] = {-0.1, 0.4, chi2};
    testing::internal::CaptureStderr();
    const int status = VARESimIMREOBGenerateQNMFreqV2_re(v, m1, m2, s1, s2, l, m, n);
    return {status, testing::internal::GetCapturedStderr()};
}

} // namespace

TEST(FinalBlackHole, WorkedExamples)
{
    const Final eq = final_bh(10, 10, 0, 0);
    EXPECT_NEAR(eq.mass, 0.9515, 1e-15);
    EXPECT_NEAR(eq.spin, 0.686, 5e-4);
    const Final spun = final_bh(10, 10, 0.5, 0.5);
    EXPECT_NEAR(spun.mass, 0.9385, 1e-15);
    EXPECT_NEAR(spun.spin, 0.832, 5e-4);
    const Final anti = final_bh(30, 3, -0.9, -0.9);
    EXPECT_NEAR(anti.spin, -0.432, 5e-4);
    // Only the mass ratio matters.
    const Final scaled = final_bh(300, 30, -0.9, -0.9);
    // The comparison allows a few units in the last place, since the scaled masses can round
    // differently.
    EXPECT_DOUBLE_EQ(scaled.mass, anti.mass);
    EXPECT_DOUBLE_EQ(scaled.spin, anti.spin);
}

TEST(FinalBlackHole, NullPointers)
{
    const double s[3] = {0, 0, 0.1};
    double x = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(VARESimIMREOBFinalMassSpin_re(nullptr, &x, 1, 1, s, s), -1);
    EXPECT_EQ(VARESimIMREOBFinalMassSpin_re(&x, &x, 1, 1, nullptr, s), -1);
    // One slot is enough for the single overtone requested, so the null spin vector is the only
    // reason to refuse.
    COMPLEX16Vector *v = VARECreateCOMPLEX16Vector(1);
    EXPECT_EQ(VARESimIMREOBGenerateQNMFreqV2_re(v, 1, 1, s, nullptr, 2, 2, 1), -1);
    VAREDestroyCOMPLEX16Vector(v);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing result slot or spin vector"), std::string::npos);
}

TEST(FinalBlackHole, ExchangeSymmetry)
{
    const double cases[][4] = {{30, 3, -0.9, 0.4}, {12, 7, 0.8, -0.3}, {5, 5, 0.2, 0.9}, {1.4, 20, 0, 0.99}};
    for (const auto &c : cases) {
        // Masses and spins swap together, so it is the same binary with its bodies relabelled.
        const Final a = final_bh(c[0], c[1], c[2], c[3]);
        const Final b = final_bh(c[1], c[0], c[3], c[2]);
        EXPECT_NEAR(a.mass, b.mass, 1e-15);
        EXPECT_NEAR(a.spin, b.spin, 1e-14);
    }
}

TEST(QnmFrequencies, EqualMassFundamental)
{
    COMPLEX16Vector *v = VARECreateCOMPLEX16Vector(8);
    ASSERT_NE(v, nullptr);
    const QnmCall c = qnm(v, 10, 10, 0, 0, 2, 2, 1);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.err, "");
    // Angular frequency in rad/s times the final mass in seconds is dimensionless. Here that mass
    // is about 9.37e-5 s, so 0.527 becomes about 5620 rad/s, or 894 Hz after dividing by 2 pi, and
    // 0.0813 becomes a damping rate of about 867 per second.
    const double Mf = 0.9515, Msec = zv::SOLAR_MASS_S * 20;
    EXPECT_NEAR(v->data[0].real() * Mf * Msec, 0.527, 5e-4);
    EXPECT_NEAR(v->data[0].imag() * Mf * Msec, 0.0813, 5e-5);
    EXPECT_NEAR(v->data[0].real(), 5.62e3, 10);
    EXPECT_NEAR(v->data[0].real() / (2 * zv::PI), 894, 1.5);
    EXPECT_NEAR(v->data[0].imag(), 867, 2);
    VAREDestroyCOMPLEX16Vector(v);
}

// The interpolated frequency at the final spin against a direct Leaver computation there.
TEST(QnmFrequencies, SplineAgainstDirectRoots)
{
    COMPLEX16Vector *v = VARECreateCOMPLEX16Vector(8);
    ASSERT_NE(v, nullptr);
    const double masses[][4] = {{10, 10, 0, 0}, {30, 3, -0.9, -0.9}, {25, 20, 0.9, 0.9}};
    for (const auto &mc : masses) {
        const Final f = final_bh(mc[0], mc[1], mc[2], mc[3]);
        ASSERT_EQ(qnm(v, mc[0], mc[1], mc[2], mc[3], 2, 2, 8).status, 0);
        const double scale = f.mass * zv::SOLAR_MASS_S * (mc[0] + mc[1]);
        // Nearest grid node as the starting point of the root search.
        int best = 0;
        for (int i = 0; i < zv::QNM_SPIN_COUNT; ++i)
            if (std::fabs(zv::qnm_spin_grid[i] - f.spin) < std::fabs(zv::qnm_spin_grid[best] - f.spin))
                best = i;
        for (int n = 0; n < 3; ++n) {
            const zvqnm::Mode mode{-2, 2, 2};
            // Each overtone owns a run of 107 spins, so overtone n at grid node best sits at 107 *
            // n + best. The tables hold the damping as a positive number while the solver's roots
            // have a negative imaginary part, hence the sign change here and again in the
            // comparison below.
            zvqnm::Root guess{{zv::qnm_re_22[107 * n + best], -zv::qnm_im_22[107 * n + best]},
                              zvqnm::spherical_separation_constant(mode)};
            // The separation constant is known in closed form only without rotation. Raising the
            // spin in 40 equal steps, each seeded with the previous result, keeps the search on
            // the branch that starts at the spherical value.
            for (int k = 1; k <= 40; ++k) {
                zvqnm::cx A;
                ASSERT_TRUE(zvqnm::separation_constant(mode, (zvqnm::real)f.spin * k / 40 * guess.Mw, guess.A, A));
                guess.A = A;
            }
            zvqnm::SolveSettings set;
            // The inversion index follows the overtone, so the solver looks for the root being
            // compared instead of settling on a neighbouring one.
            set.inversion = n;
            zvqnm::Root r;
            ASSERT_TRUE(zvqnm::solve_converged(mode, (zvqnm::real)f.spin, guess, set, r, 1e-10L));
            EXPECT_NEAR(v->data[n].real() * scale, (double)r.Mw.re, 2e-5) << f.spin << " n=" << n;
            EXPECT_NEAR(v->data[n].imag() * scale, (double)-r.Mw.im, 2e-5) << f.spin << " n=" << n;
        }
    }
    VAREDestroyCOMPLEX16Vector(v);
}

TEST(QnmFrequencies, OtherModesAndRows)
{
    COMPLEX16Vector *v = VARECreateCOMPLEX16Vector(8);
    ASSERT_NE(v, nullptr);
    const Final f = final_bh(10, 10, 0, 0);
    const double scale = f.mass * zv::SOLAR_MASS_S * 20;
    // (4,4) overtone 7 is the constant row.
    ASSERT_EQ(qnm(v, 10, 10, 0, 0, 4, 4, 8).status, 0);
    // Eight overtones were requested, so the last is at index 7. Interpolating a constant row
    // returns the constant at whatever spin, which permits the tight tolerance.
    EXPECT_NEAR(v->data[7].real() * scale, 0.72, 1e-12);
    EXPECT_NEAR(v->data[7].imag() * scale, 0.28, 1e-12);
    // Frequencies grow with l for m = l.
    double last = 0;
    for (UINT4 l = 2; l <= 5; ++l) {
        ASSERT_EQ(qnm(v, 10, 10, 0, 0, l, (INT4)l, 1).status, 0);
        EXPECT_GT(v->data[0].real(), last);
        last = v->data[0].real();
    }
    // Only the requested entries are written.
    v->data[3] = COMPLEX16(-1, -1);
    ASSERT_EQ(qnm(v, 10, 10, 0, 0, 2, 1, 3).status, 0);
    EXPECT_EQ(v->data[3], COMPLEX16(-1, -1));
    VAREDestroyCOMPLEX16Vector(v);
}

TEST(QnmFrequencies, Failures)
{
    COMPLEX16Vector *v = VARECreateCOMPLEX16Vector(8);
    ASSERT_NE(v, nullptr);
    // A recognisable value in every slot lets the last loop detect a write by any of the refused
    // calls.
    for (int i = 0; i < 8; ++i)
        v->data[i] = COMPLEX16(7, 7);
    struct Case {
        UINT4 l;
        INT4 m;
    };
    // In turn: negative m, l too high, m above l, a valid harmonic that is not supported, and l
    // below 2.
    for (const Case c : {Case{2, -2}, Case{6, 6}, Case{2, 3}, Case{3, 2}, Case{1, 1}}) {
        const QnmCall r = qnm(v, 10, 10, 0, 0, c.l, c.m, 1);
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.err, "Unsupported combination of l, m (" + std::to_string(c.l) + ", " + std::to_string(c.m) + ")\n");
    }
    // Overtone count and vector size.
    EXPECT_EQ(qnm(v, 10, 10, 0, 0, 2, 2, 0).status, -1);
    EXPECT_EQ(qnm(v, 10, 10, 0, 0, 2, 2, 9).status, -1);
    // Two slots for three overtones: the size must be checked against n before anything is
    // written.
    COMPLEX16Vector *shortv = VARECreateCOMPLEX16Vector(2);
    EXPECT_EQ(qnm(shortv, 10, 10, 0, 0, 2, 2, 3).status, -1);
    EXPECT_EQ(qnm(nullptr, 10, 10, 0, 0, 2, 2, 1).status, -1);
    VAREDestroyCOMPLEX16Vector(shortv);
    // A final spin beyond the tables: an extreme mass ratio with a near-extremal primary, a
    // spin above 1, and a spin that is not a number.
    const double beyond[][4] = {{1000, 1, 0.9999, 0}, {10, 10, 1.2, 1.2}, {10, 10, NAN, 0}};
    // Comparisons with NaN are false, so the range check has to refuse whatever is not inside the
    // range; testing only for too large or too small would let the last case through.
    for (const auto &b : beyond) {
        const QnmCall r = qnm(v, b[0], b[1], b[2], b[3], 2, 2, 1);
        EXPECT_EQ(r.status, -1);
        EXPECT_NE(r.err.find("outside the tabulated range"), std::string::npos) << r.err;
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(v->data[i], COMPLEX16(7, 7));
    VAREDestroyCOMPLEX16Vector(v);
}
