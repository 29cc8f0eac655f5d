// The C services a program uses around a request: the dynamics file held back until the caller
// commits or abandons it, the removal of the library's waiting temporary files, the progress
// reports through a C callback (on the calling thread only), the point of the merger fits and
// the orbit as numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "core/owners.h"
#include "core/parallel.h"
#include "frontend/options.h"
#include "frontend/support.h"

namespace {

using zvtest::TempDir;

// 30 + 30 solar masses from 30 Hz at 4096 Hz, face on, 100 Mpc: a fast request.
INT4 quick_request(const char *jobtag, zv::REAL8TimeSeriesOwner *hplus = nullptr,
                   zv::REAL8TimeSeriesOwner *hcross = nullptr)
{
    REAL8TimeSeries *hp = nullptr;
    REAL8TimeSeries *hc = nullptr;
    const INT4 status = VARESimInspiralChooseTDWaveform(
        &hp, &hc, 0.0, 1.0 / 4096, 30.0 * zv::SOLAR_MASS_KG, 30.0 * zv::SOLAR_MASS_KG, 0.0, 0.0, 0.0, 0.0, 0.0,
        0.0, 30.0, 0.0, 100e6 * zv::PARSEC_M, 0.0, 0.0, jobtag);
    zv::REAL8TimeSeriesOwner owned_hp(hp), owned_hc(hc);
    if (hplus)
        *hplus = std::move(owned_hp);
    if (hcross)
        *hcross = std::move(owned_hc);
    return status;
}

// Runs body with the working folder set to dir.
template <typename Body> void inside(const TempDir &dir, Body body)
{
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    body();
    ASSERT_EQ(chdir(previous), 0);
}

void write_text(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

TEST(RequestServices, HeldDynamicsFilesAppearOnlyWhenCommitted)
{
    const TempDir dir;
    write_text(dir / "dynamic_v1_dropped.txt", "OLD\n");
    inside(dir, [&] {
        ZivererDeferredFiles *held = ziverer_defer_file_commits();
        ASSERT_NE(held, nullptr);
        ASSERT_EQ(quick_request("kept"), 0);
        EXPECT_FALSE(zvtest::file_exists(dir / "dynamic_v1_kept.txt"));
        EXPECT_EQ(ziverer_commit_deferred_files(held), 0);
        EXPECT_FALSE(zvtest::read_file(dir / "dynamic_v1_kept.txt").empty());

        ZivererDeferredFiles *dropped = ziverer_defer_file_commits();
        ASSERT_NE(dropped, nullptr);
        ASSERT_EQ(quick_request("dropped"), 0);
        ziverer_abandon_deferred_files(dropped);
        EXPECT_EQ(zvtest::read_file(dir / "dynamic_v1_dropped.txt"), "OLD\n");

        // Without a holding the file is renamed when the request ends.
        ASSERT_EQ(quick_request("direct"), 0);
        EXPECT_TRUE(zvtest::file_exists(dir / "dynamic_v1_direct.txt"));
    });
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"dynamic_v1_direct.txt", "dynamic_v1_dropped.txt",
                                        "dynamic_v1_kept.txt"}));
    EXPECT_EQ(ziverer_commit_deferred_files(nullptr), 0);
    ziverer_abandon_deferred_files(nullptr);
}

// What a signal handler does: the held file's temporary name goes, the destination stays.
TEST(RequestServices, RemovingTheTemporaryFilesLeavesTheDestinations)
{
    const TempDir dir;
    write_text(dir / "dynamic_v1_held.txt", "OLD\n");
    inside(dir, [&] {
        ZivererDeferredFiles *held = ziverer_defer_file_commits();
        ASSERT_NE(held, nullptr);
        ASSERT_EQ(quick_request("held"), 0);
        EXPECT_EQ(dir.entries().size(), 2u) << "the held file waits under a temporary name";
        ziverer_remove_temporary_files();
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"dynamic_v1_held.txt"});
        ziverer_abandon_deferred_files(held);
    });
    EXPECT_EQ(zvtest::read_file(dir / "dynamic_v1_held.txt"), "OLD\n");
}

// The orbit as numbers through the C interface: the dynamics file's very numbers (the file
// written for a jobtag holds them, each read back exactly), with the same polarizations as
// without it; a place for the orbit that is not empty is refused.
TEST(RequestServices, TheOrbitIsTheDynamicsFilesNumbers)
{
    const TempDir dir;
    inside(dir, [&] {
        const ZivererRequest request{{0.0, 1.0 / 4096, 30.0 * zv::SOLAR_MASS_KG,
                                      30.0 * zv::SOLAR_MASS_KG, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
                                      30.0, 0.0, 100e6 * zv::PARSEC_M, 0.0, 0.0},
                                     "orbit",
                                     0};
        REAL8TimeSeries *hp = nullptr, *hc = nullptr;
        ZivererOrbit *orbit = nullptr;
        ASSERT_EQ(ziverer_generate_with_orbit(&request, &hp, &hc, &orbit), 0);
        const zv::REAL8TimeSeriesOwner plus(hp), cross(hc);
        ASSERT_NE(orbit, nullptr);
        const std::unique_ptr<ZivererOrbit, void (*)(ZivererOrbit *)> owned(
            orbit, ziverer_destroy_orbit);
        zv::REAL8TimeSeriesOwner plain;
        ASSERT_EQ(quick_request("None", &plain), 0);
        ASSERT_EQ(plain->data->length, hp->data->length);
        EXPECT_EQ(std::memcmp(plain->data->data, hp->data->data,
                              sizeof(REAL8) * hp->data->length),
                  0);

        const REAL8Vector *columns[6] = {orbit->t,  orbit->omega, orbit->r,
                                         orbit->pr, orbit->phi,   orbit->pphi};
        const std::string text = zvtest::read_file(dir / "dynamic_v1_orbit.txt");
        const char *p = text.c_str();
        UINT4 lines = 0;
        while (*p) {
            for (const REAL8Vector *column : columns) {
                ASSERT_LT(lines, column->length);
                char *end = nullptr;
                EXPECT_EQ(std::strtod(p, &end), column->data[lines]) << "line " << lines;
                p = end;
            }
            ASSERT_EQ(*p, '\n');
            ++p;
            ++lines;
        }
        EXPECT_EQ(lines, orbit->t->length);
        EXPECT_EQ(orbit->t->data[0], XQEVGPSGetREAL8(&hp->epoch));

        REAL8TimeSeries *hp2 = nullptr, *hc2 = nullptr;
        testing::internal::CaptureStderr();
        EXPECT_EQ(ziverer_generate_with_orbit(&request, &hp2, &hc2, &orbit), -1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("must be empty"), std::string::npos);
        EXPECT_EQ(hp2, nullptr);
        EXPECT_EQ(hc2, nullptr);
    });
    ziverer_destroy_orbit(nullptr);
}

// Every report received, with the thread it came from.
struct Reports {
    std::thread::id expected_thread;
    bool other_thread = false;
    std::vector<double> omega;
    unsigned long waveform = 0, writing = 0;
    UINT8 waveform_total = 0, writing_total = 0;
    bool done_below_total = true;
};

void record(void *context, INT4 stage, REAL8 omega, UINT8 done, UINT8 total)
{
    Reports &r = *static_cast<Reports *>(context);
    r.other_thread = r.other_thread || std::this_thread::get_id() != r.expected_thread;
    if (stage == ZIVERER_PROGRESS_INSPIRAL) {
        r.omega.push_back(omega);
        return;
    }
    r.done_below_total = r.done_below_total && done < total;
    if (stage == ZIVERER_PROGRESS_WAVEFORM) {
        ++r.waveform;
        r.waveform_total = total;
    } else if (stage == ZIVERER_PROGRESS_WRITING) {
        ++r.writing;
        r.writing_total = total;
    }
}

TEST(RequestServices, ProgressReachesTheCallbackOfTheCallingThreadOnly)
{
    Reports reports;
    reports.expected_thread = std::this_thread::get_id();
    ziverer_set_progress_callback(record, &reports);

    // A request on another thread reports nothing here.
    INT4 elsewhere = -1;
    std::thread other([&] { elsewhere = quick_request("None"); });
    other.join();
    EXPECT_EQ(elsewhere, 0);
    EXPECT_TRUE(reports.omega.empty());
    EXPECT_EQ(reports.waveform, 0u);

    // On one thread every sample of the mode is done, and reported, by the calling thread.
    zv::REAL8TimeSeriesOwner hplus, hcross;
    {
        const zv::ScopedRequestThreads one(1);
        ASSERT_EQ(quick_request("None", &hplus, &hcross), 0);
    }
    // The orbital frequency M omega rises from pi M f_min (f_min the gravitational-wave
    // frequency of the circular start, M in seconds).
    ASSERT_GT(reports.omega.size(), 10u);
    const double omega_start = 3.141592653589793 * (60.0 * zv::SOLAR_MASS_S) * 30.0;
    EXPECT_NEAR(reports.omega.front(), omega_start, 0.1 * omega_start);
    EXPECT_GT(reports.omega.back(), 2.0 * reports.omega.front());
    EXPECT_GT(reports.waveform, 100u);
    EXPECT_EQ(reports.waveform, reports.waveform_total);

    FILE *sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(dump_TD(sink, hplus.get(), hcross.get()), 0);
    std::fclose(sink);
    EXPECT_EQ(reports.writing, hplus->data->length);
    EXPECT_EQ(reports.writing_total, hplus->data->length);
    EXPECT_TRUE(reports.done_below_total);
    EXPECT_FALSE(reports.other_thread);

    // Cleared: no further reports.
    ziverer_set_progress_callback(nullptr, nullptr);
    const size_t steps = reports.omega.size();
    ASSERT_EQ(quick_request("None"), 0);
    EXPECT_EQ(reports.omega.size(), steps);
}

// For equal masses eta = 1/4, and the Kerr parameter is the mass-weighted sum of the spins:
// a = (m1^2 chi1 + m2^2 chi2) / M^2.
TEST(RequestServices, MergerFitPointOfEqualAndUnequalMasses)
{
    struct Case {
        double m1, m2, chi1, chi2;
    };
    for (const Case c : {Case{30, 30, 0.0, 0.0}, Case{30, 30, 0.5, -0.3}, Case{10, 1.4, 0.9, 0.1},
                         Case{1.4, 10, -0.7, 0.4}}) {
        double eta = -1, a = -1;
        ziverer_merger_fit_point(c.m1 * zv::SOLAR_MASS_KG, c.m2 * zv::SOLAR_MASS_KG, c.chi1, c.chi2, &eta, &a);
        const double M = c.m1 + c.m2;
        EXPECT_NEAR(eta, c.m1 * c.m2 / (M * M), 1e-12) << c.m1 << " " << c.m2;
        EXPECT_NEAR(a, (c.m1 * c.m1 * c.chi1 + c.m2 * c.m2 * c.chi2) / (M * M), 1e-12);
    }
    ziverer_merger_fit_point(1e31, 1e31, 0.0, 0.0, nullptr, nullptr); // nothing to write: no crash
}

} // namespace
