// Text writers: exact output of every form on small series, their refusals, failed writes, the
// phase unwrapping and the independence of the printed numbers from the locale.
#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <signal.h>

#include <gtest/gtest.h>

#include "core/owners.h"
#include "frontend/options.h"
#include "core/output_file.h"
#include "frontend/writers.h"
#include "frontend/support.h"

namespace {

using zv::REAL8TimeSeriesOwner;
using zv::REAL8VectorOwner;

// Written to the precision of a double, so the UnwrapAngle cases with a jump of PI sit right on
// the boundary. The 6.283185307179586 used there is twice this value.
constexpr REAL8 PI = 3.141592653589793;

// Owns both series, so the raw pointers lent by get() are good only while the pair lives. The
// members stay open to change, which lets a test spoil one series after it is built.
struct SeriesPair {
    REAL8TimeSeriesOwner hplus, hcross;
};

// The epoch goes through a GPSTime, so what the series holds is the stored form of the number and
// not necessarily the same double. The length is that of h, and zero is allowed.
REAL8TimeSeriesOwner make_one(const std::vector<REAL8> &h, REAL8 epoch, REAL8 deltaT)
{
    GPSTime t0;
    XQEVGPSSetREAL8(&t0, epoch);
    REAL8TimeSeriesOwner series(
        VARECreateREAL8TimeSeries("H", &t0, 0.0, deltaT, &qevStrainUnit, (UINT4)h.size()));
    std::copy(h.begin(), h.end(), series->data->data);
    return series;
}

// The two lengths are independent on purpose: the refusal tests pass vectors of different size to
// get a mismatched pair. Epoch and spacing are shared, so a test that needs different rates must
// edit deltaT afterwards.
SeriesPair make_pair(std::vector<REAL8> hp, std::vector<REAL8> hc, REAL8 epoch, REAL8 deltaT)
{
    return {make_one(hp, epoch, deltaT), make_one(hc, epoch, deltaT)};
}

// The small series of the exact-output tests: epoch -2 s, 0.5 s apart.
SeriesPair small_pair() { return make_pair({1e-21, -2.5e-22, 0.0}, {3e-21, 0.5, -1.0}, -2.0, 0.5); }

// Seventeen significant digits show the nearest double and not the decimal typed in, which is why
// 1e-21 appears as 9.9999999999999991e-22. The times are -2 + 0.5 i.
const char SMALL_TD[] = "# t hplus hcross\n"
                        "-2.0000000000000000e+00 9.9999999999999991e-22 2.9999999999999999e-21\n"
                        "-1.5000000000000000e+00 -2.4999999999999998e-22 5.0000000000000000e-01\n"
                        "-1.0000000000000000e+00 0.0000000000000000e+00 -1.0000000000000000e+00\n";

// Here the strains have six decimals, so 1e-21 rounds back to 1.000000e-21. Fields are separated
// by tabs, not by the single spaces of the dump_TD form.
const char SMALL_COLUMNS[] = "# time (s)\th_+ (strain)\th_x (strain)\n"
                             "-2.000000000\t1.000000e-21\t3.000000e-21\n"
                             "-1.500000000\t-2.500000e-22\t5.000000e-01\n"
                             "-1.000000000\t0.000000e+00\t-1.000000e+00\n";

// h = A e^{i phi} with A = 1, 1.5, ... and phi = 0.3 + 2.5 i, 0.25 s apart from 10 s:
// h+ = A cos(phi), hx = -A sin(phi) as exact doubles.
SeriesPair phase_pair()
{
    // Sample 1, for example, has A = 1.5 and phi = 2.8, so h+ = 1.5 cos(2.8) = -1.41333. The step
    // of 2.5 rad stays below pi, otherwise unwrapping could not recover the phase.
    return make_pair({0.955336489125606, -1.4133335110029872, 1.1087486723583215,
                      0.13488855140662437, -1.9224792527849797},
                     {-0.29552020666133955, -0.5024822252338577, 1.6645348844478025,
                      -2.4963583634365123, 2.3030574292907473},
                     10.0, 0.25);
}

// The unwrapped phases are 0.3, 2.8, 5.3, 7.8 and 10.3, and the next would be 12.8. Taking off two
// turns (12.566371) brings that to 0.2336, inside [-pi, pi], so the column runs from -12.26637 to
// -2.266371. The header starts with a space and leaves another after its newline, which indents
// the first row alone.
const char PHASE_COLUMNS[] = " # time (s)\th_abs (strain)\t h_arg (rad)\n "
                             "10.000000000\t1.000000e+00\t-1.226637e+01\n"
                             "10.250000000\t1.500000e+00\t-9.766371e+00\n"
                             "10.500000000\t2.000000e+00\t-7.266371e+00\n"
                             "10.750000000\t2.500000e+00\t-4.766371e+00\n"
                             "11.000000000\t3.000000e+00\t-2.266371e+00\n";

// dump_TD sends its messages to the process's standard error, so a caller that wants to check them
// has to capture that stream around this call.
std::string dump_td_text(const SeriesPair &s, INT4 *status)
{
    zvtest::MemStream out;
    *status = dump_TD(out.get(), s.hplus.get(), s.hcross.get());
    return out.str();
}

// Text and messages go to separate streams, so a refusal can be shown to leave the output empty.
// With messages null, whatever was reported is dropped.
std::string columns_text(const SeriesPair &s, INT4 ampPhase, int *status, std::string *messages)
{
    zvtest::MemStream out, err;
    *status = zv::write_waveform_columns(out.get(), s.hplus.get(), s.hcross.get(), ampPhase,
                                         err.get());
    if (messages)
        *messages = err.str();
    return out.str();
}

TEST(DumpTD, WritesHeaderAndTimesFromTheEpoch)
{
    // Starts at a value that is not success, so the later check for 0 shows that the call set it.
    INT4 status = -1;
    EXPECT_EQ(dump_td_text(small_pair(), &status), SMALL_TD);
    EXPECT_EQ(status, 0);
}

// The writers print through std::to_chars into large blocks; the text must be that of the
// stdio formats, here over edge values and more samples than one block holds.
TEST(Writers, TextIsThatOfTheStdioFormats)
{
    // Covers both signed zeros, the smallest subnormal, a value just below the normal range, the
    // largest finite double, a number with 17 significant digits, NaN and an infinity.
    const REAL8 edge[] = {0.0,
                          -0.0,
                          5e-324,
                          -2.2250738585072009e-308,
                          1.7976931348623157e308,
                          -1e-21,
                          1234567890123456.25,
                          0.0000000025,
                          NAN,
                          -INFINITY};
    // A dump_TD row takes about 70 bytes, so 30000 rows make roughly 2 MB of text.
    const UINT4 n = 30000;
    std::vector<REAL8> hp(n), hc(n);
    for (UINT4 i = 0; i < n; ++i) {
        // The edge values run forwards in one column and backwards in the other, so each is
        // printed in both. Row 0, for instance, pairs 0.0 with -INFINITY.
        hp[i] = i < 10 ? edge[i] : std::sin(0.37 * i) * 1e-21;
        hc[i] = i < 10 ? edge[9 - i] : std::cos(1.3 * i) * std::exp(-1e-3 * i);
    }
    const REAL8 epoch = -12.3456789, deltaT = 1.0 / 16384.0;
    const SeriesPair s = make_pair(hp, hc, epoch, deltaT);
    // The reference must start from the epoch as stored in the series. Using the literal could
    // differ in the last of the 17 printed digits.
    const REAL8 t0 = XQEVGPSGetREAL8(&s.hplus->epoch);

    // The expected text comes from stdio, which takes its decimal point from the current locale.
    // This works only while that is a point, one reason why CommaLocale puts "C" back.
    zvtest::MemStream td, columns;
    std::fprintf(td.get(), "# t hplus hcross\n");
    std::fprintf(columns.get(), "# time (s)\th_+ (strain)\th_x (strain)\n");
    for (UINT4 i = 0; i < n; ++i) {
        // The time is computed afresh from the index, not by adding deltaT row after row. A
        // running sum would gather rounding errors and change the last digits.
        std::fprintf(td.get(), "%.16e %.16e %.16e\n", (double)i * deltaT + t0, hp[i], hc[i]);
        std::fprintf(columns.get(), "%.9f\t%e\t%e\n", (double)i * deltaT + t0, hp[i], hc[i]);
    }
    INT4 status = -1;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of text.
    EXPECT_TRUE(dump_td_text(s, &status) == td.str());
    EXPECT_EQ(status, 0);
    int columnsStatus = -1;
    EXPECT_TRUE(columns_text(s, 0, &columnsStatus, nullptr) == columns.str());
    EXPECT_EQ(columnsStatus, 0);
}

TEST(DumpTD, RefusesMismatchedSeriesWithoutWriting)
{
    SeriesPair shorter = make_pair({1, 2, 3}, {1, 2}, 0.0, 0.5);
    SeriesPair rates = make_pair({1, 2}, {1, 2}, 0.0, 1.0 / 4096.0);
    rates.hcross->deltaT = 1.0 / 4095.0;
    // Both series hold the same NaN spacing, yet NaN is not equal to itself, so the pair counts as
    // having different rates. A comparison rewritten as "refuse if the difference is large" would
    // let it through.
    SeriesPair nan_rate = make_pair({1, 2}, {1, 2}, 0.0, NAN);
    const struct {
        const SeriesPair *pair;
        const char *message;
    } cases[] = {
        {&shorter, "Error: hplus and hcross are not the same length\n"},
        {&rates, "Error: hplus and hcross do not have the same sample rate\n"},
        {&nan_rate, "Error: hplus and hcross do not have the same sample rate\n"},
    };
    for (const auto &c : cases) {
        // GoogleTest allows one capture of standard error at a time, so each must be read back
        // before the next begins.
        testing::internal::CaptureStderr();
        INT4 status = 0;
        const std::string text = dump_td_text(*c.pair, &status);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(text, "") << "not even the header";
    }
    testing::internal::CaptureStderr();
    zvtest::MemStream out;
    // First a missing series, then a missing stream. The second call passes the same series twice,
    // so the pair agrees with itself and the null stream is the only ground for refusal.
    EXPECT_EQ(dump_TD(out.get(), nullptr, shorter.hcross.get()), 1);
    EXPECT_EQ(dump_TD(nullptr, rates.hplus.get(), rates.hplus.get()), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(out.str(), "");
}

TEST(DumpTD, ReportsAFullDevice)
{
    // This Linux device can be opened, but every write to it fails for lack of space. Text this
    // short may stay in the stdio buffer, so the failure may show only when the stream is flushed.
    FILE *full = std::fopen("/dev/full", "w");
    if (!full)
        GTEST_SKIP() << "/dev/full not available";
    const SeriesPair s = small_pair();
    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_TD(full, s.hplus.get(), s.hcross.get()), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error: writing the waveform failed"),
              std::string::npos);
    std::fclose(full);
}

TEST(DumpConvertTD, WritesGeometricUnitsToTheNamedFile)
{
    const zvtest::TempDir dir;
    RunOptions options;
    // The defaults supply the masses and the distance that the expected numbers below depend on;
    // changing them changes this test.
    zv::set_default_options(&options); // 10 + 1.4 solar masses at 100 Mpc
    const std::string path = dir / "geometric.dat";
    std::snprintf(options.outname, sizeof options.outname, "%s", path.c_str());
    const SeriesPair s = small_pair();
    // With 11.4 solar masses M is about 5.615e-5 s, so 0.5 s becomes 8904.6. The distance over M
    // is about 1.833e20, so a strain of 1e-21 becomes 0.1833 and 0.5 becomes 9.165e19.
    EXPECT_EQ(dump_convertTD(&options, s.hplus.get(), s.hcross.get()), 0);
    // Time from the first sample in units of M (epoch left out), strain times distance / M.
    EXPECT_EQ(zvtest::read_file(path),
              "# t hplus hcross\n"
              "0.0000000000000000e+00 1.8330548694421980e-01 5.4991646083265944e-01\n"
              "8.9046248522306214e+03 -4.5826371736054951e-02 9.1652743472109912e+19\n"
              "1.7809249704461243e+04 0.0000000000000000e+00 -1.8330548694421982e+20\n");
    // The folder holds the named file and nothing else, so no temporary is left after success.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"geometric.dat"});
}

TEST(DumpConvertTD, RefusalsAndUnwritableFilesLeaveNoFile)
{
    const zvtest::TempDir dir;
    RunOptions options;
    zv::set_default_options(&options);
    std::snprintf(options.outname, sizeof options.outname, "%s", (dir / "x.dat").c_str());
    const SeriesPair mismatched = make_pair({1, 2, 3}, {1, 2}, 0.0, 0.5);
    const SeriesPair s = small_pair();

    // The mismatch is checked on its own first, because its message must match in full; the two
    // refusals further down share one capture.
    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_convertTD(&options, mismatched.hplus.get(), mismatched.hcross.get()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: hplus and hcross are not the same length\n");
    EXPECT_TRUE(dir.entries().empty());

    testing::internal::CaptureStderr();
    EXPECT_EQ(dump_convertTD(nullptr, s.hplus.get(), s.hcross.get()), 1);
    // The parent folder does not exist, so opening fails however valid the series are.
    std::snprintf(options.outname, sizeof options.outname, "%s",
                  (dir / "missing/x.dat").c_str());
    EXPECT_EQ(dump_convertTD(&options, s.hplus.get(), s.hcross.get()), 1);
    const std::string messages = testing::internal::GetCapturedStderr();
    // A search and not an equality, since the text also holds whatever the call with null options
    // reported.
    EXPECT_NE(messages.find("Error: cannot open output file \"" + dir / "missing/x.dat" +
                            "\": No such file or directory\n"),
              std::string::npos)
        << messages;
    EXPECT_TRUE(dir.entries().empty());
}

TEST(OutputWaveform, PlusCrossColumns)
{
    int status = -1;
    EXPECT_EQ(columns_text(small_pair(), 0, &status, nullptr), SMALL_COLUMNS);
    EXPECT_EQ(status, 0);
}

TEST(OutputWaveform, AmplitudeAndPhaseColumns)
{
    int status = -1;
    EXPECT_EQ(columns_text(phase_pair(), 1, &status, nullptr), PHASE_COLUMNS);
    EXPECT_EQ(status, 0);
}

TEST(OutputWaveform, StandardOutputForm)
{
    const SeriesPair s = small_pair();
    testing::internal::CaptureStdout();
    EXPECT_EQ(output_waveform(s.hplus.get(), s.hcross.get(), 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), SMALL_COLUMNS);
    const SeriesPair p = phase_pair();
    testing::internal::CaptureStdout();
    // The flag is 7 here and 1 elsewhere: the amplitude and phase form must not depend on the
    // value being 1.
    EXPECT_EQ(output_waveform(p.hplus.get(), p.hcross.get(), 7), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), PHASE_COLUMNS);
}

// A chirping h = e^{i phi(t)}: unit amplitude, a smooth unwrapped phase, and a linear
// continuation one sample past the end inside [-pi, pi].
TEST(OutputWaveform, ChirpPhaseIsUnwrappedAndShiftedIntoRange)
{
    // The frequency 30 + 800 t reaches about 420 Hz at the last sample, a step of some 0.65 rad at
    // 4096 Hz. That is well below pi, so the unwrapped phase is unambiguous over its roughly 110
    // turns.
    const UINT4 n = 2000;
    const REAL8 dt = 1.0 / 4096.0;
    auto phi = [&](UINT4 i) { const REAL8 t = i * dt; return 2.0 * PI * (30.0 * t + 400.0 * t * t) + 1.0; };
    REAL8TimeSeries *p = nullptr, *c = nullptr;
    // The cross series is minus the sine because the phase is that of h+ - i hx.
    zvtest::make_series(&p, &c, n, 0.0, dt, [&](UINT4 i) { return std::cos(phi(i)); },
                        [&](UINT4 i) { return -std::sin(phi(i)); });
    // The pair takes over the raw pointers, so p and c must not be freed separately.
    const SeriesPair s{REAL8TimeSeriesOwner(p), REAL8TimeSeriesOwner(c)};
    int status = -1;
    const std::string text = columns_text(s, 1, &status, nullptr);
    ASSERT_EQ(status, 0);
    const std::string header = " # time (s)\th_abs (strain)\t h_arg (rad)\n ";
    ASSERT_EQ(text.compare(0, header.size(), header), 0);
    std::vector<REAL8> amp, ph;
    const char *cursor = text.c_str() + header.size();
    double t, a, f;
    int used = 0;
    // The count stored by %n is not part of the return value, so a full row gives 3. The newline
    // in the format also swallows the row's end, which leaves the cursor at the next row; at the
    // end of the text the scan returns something else and the loop stops.
    while (std::sscanf(cursor, "%lf\t%lf\t%lf\n%n", &t, &a, &f, &used) == 3) {
        amp.push_back(a);
        ph.push_back(f);
        cursor += used;
    }
    // Must be fatal: the loops and the continuation below index ph and amp up to n - 1.
    ASSERT_EQ(ph.size(), n);
    for (UINT4 i = 0; i < n; ++i)
        EXPECT_NEAR(amp[i], 1.0, 1e-6);
    for (UINT4 i = 1; i < n; ++i) { // 6 printed digits
        // Near 690 rad the last printed digit is worth 1e-4, so the tolerance grows with the size
        // of the phase.
        const REAL8 step = ph[i] - ph[i - 1];
        const REAL8 expected = phi(i) - phi(i - 1);
        EXPECT_NEAR(step, expected, 1e-4 * std::max(1.0, std::fabs(ph[i]))) << i;
    }
    // Extends the last step by one more sample, the same point that the writer brings into range.
    // The small margin covers the rounding of the printed values.
    const REAL8 continuation = 2.0 * ph[n - 1] - ph[n - 2];
    EXPECT_LE(std::fabs(continuation), PI + 1e-3);
    // The whole phase is phi shifted by a whole number of turns.
    const REAL8 turns = (ph[0] - phi(0)) / (2.0 * PI);
    // A whole number here means that the shift was made of full turns and did not alter the phase
    // itself. It is negative, since the chirp gathers phase and its end is brought near zero.
    EXPECT_NEAR(turns, std::round(turns), 1e-5);
}

// An empty pair is a valid request that yields the header alone. For the single sample h+ = 0 and
// hx = -2, so h = 2i: amplitude 2 and phase pi/2, printed as 1.570796.
TEST(OutputWaveform, ShortSeriesInAmplitudeAndPhase)
{
    int status = -1;
    EXPECT_EQ(columns_text(make_pair({}, {}, 0.0, 0.5), 1, &status, nullptr),
              " # time (s)\th_abs (strain)\t h_arg (rad)\n ");
    EXPECT_EQ(status, 0);
    // One sample: no continuation to shift by.
    EXPECT_EQ(columns_text(make_pair({0.0}, {-2.0}, 1.0, 0.5), 1, &status, nullptr),
              " # time (s)\th_abs (strain)\t h_arg (rad)\n 1.000000000\t2.000000e+00\t1.570796e+00\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(columns_text(make_pair({}, {}, 0.0, 0.5), 0, &status, nullptr),
              "# time (s)\th_+ (strain)\th_x (strain)\n");
}

TEST(OutputWaveform, RefusesSeriesItCannotReadAndReportsFailedWrites)
{
    std::string messages;
    int status = 0;
    const SeriesPair shorter_cross = make_pair({1, 2, 3}, {1, 2}, 0.0, 0.5);
    // Both forms must refuse before their header is written, hence the empty text for each.
    for (INT4 form : {0, 1}) {
        EXPECT_EQ(columns_text(shorter_cross, form, &status, &messages), "");
        EXPECT_EQ(status, 1);
        EXPECT_EQ(messages, "Error: hplus and hcross are not the same length\n");
    }
    FILE *full = std::fopen("/dev/full", "w");
    if (!full)
        GTEST_SKIP() << "/dev/full not available";
    const SeriesPair s = small_pair();
    zvtest::MemStream err;
    for (INT4 form : {0, 1})
        EXPECT_EQ(zv::write_waveform_columns(full, s.hplus.get(), s.hcross.get(), form, err.get()), 1);
    std::fclose(full);
    EXPECT_NE(err.str().find("Error: writing the waveform failed"), std::string::npos);
}

// Unwrapping: input, expected output.
TEST(UnwrapAngle, RemovesJumpsLargerThanPi)
{
    // The jump is taken between neighbouring input samples, and one turn at most is added or
    // removed for each. In the case 1, 2, -2, 8.283 the jump of -4 adds a turn, giving 4.283. The
    // jump of +10.283 takes one turn away, not two, so the last sample comes out as 8.283 again.
    const struct {
        std::vector<REAL8> in, out;
    } cases[] = {
        {{0.0, 3.0, -3.0}, {0.0, 3.0, 6.283185307179586 - 3.0}},
        {{0.0, PI, 0.0}, {0.0, PI, 0.0}},   // jumps of exactly pi stay
        {{0.0, -PI, 0.0}, {0.0, -PI, 0.0}},
        {{3.0, -3.0, 3.0, -3.0}, {3.0, 6.283185307179586 - 3.0, 3.0, 6.283185307179586 - 3.0}},
        {{-3.0, 3.0, -3.0, 3.0, 2.0}, {-3.0, 3.0 - 6.283185307179586, -3.0,
                                       3.0 - 6.283185307179586, 2.0 - 6.283185307179586}},
        {{1.0, 2.0, -2.0, 2.0 + 6.283185307179586}, // two turns up, then one back
         {1.0, 2.0, 6.283185307179586 * 1 + -2.0, 6.283185307179586 * 0 + 2.0 + 6.283185307179586}},
        {{0.5}, {0.5}},
    };
    for (const auto &c : cases) {
        const UINT4 n = (UINT4)c.in.size();
        REAL8VectorOwner in(VARECreateREAL8Vector(n));
        REAL8VectorOwner out(VARECreateREAL8Vector(n));
        std::copy(c.in.begin(), c.in.end(), in->data);
        ASSERT_EQ(XQEVREAL8VectorUnwrapAngle(out.get(), in.get()), 0);
        // Results are compared bit for bit, so the expected values are written as sums with the
        // turn and not as rounded decimals.
        for (UINT4 i = 0; i < n; ++i)
            EXPECT_EQ(out->data[i], c.out[i]) << "sample " << i << " of case starting " << c.in[0];
        // In place gives the same.
        ASSERT_EQ(XQEVREAL8VectorUnwrapAngle(in.get(), in.get()), 0);
        // In place, each input sample is needed after its slot has been overwritten. For 3, -3, 3,
        // -3, measuring from the unwrapped 3.283 would give a jump of -0.283 instead of 6, and the
        // third sample would wrongly end at 9.283.
        for (UINT4 i = 0; i < n; ++i)
            EXPECT_EQ(in->data[i], c.out[i]);
    }
}

TEST(UnwrapAngle, StatusCodes)
{
    REAL8VectorOwner three(VARECreateREAL8Vector(3));
    REAL8VectorOwner two(VARECreateREAL8Vector(2));
    REAL8VectorOwner empty(VARECreateREAL8Vector(0));
    for (UINT4 i = 0; i < 3; ++i)
        three->data[i] = i;
    // A plain struct with a length but no storage. No owner holds it, so nothing tries to free it.
    REAL8Vector no_data{3, nullptr};
    // A null vector gives 14, a vector without data or of length zero gives 22, and different
    // lengths give 129. Callers can tell the three apart.
    EXPECT_EQ(XQEVREAL8VectorUnwrapAngle(nullptr, three.get()), 14);
    EXPECT_EQ(XQEVREAL8VectorUnwrapAngle(three.get(), nullptr), 14);
    EXPECT_EQ(XQEVREAL8VectorUnwrapAngle(&no_data, three.get()), 22);
    EXPECT_EQ(XQEVREAL8VectorUnwrapAngle(three.get(), &no_data), 22);
    EXPECT_EQ(XQEVREAL8VectorUnwrapAngle(empty.get(), empty.get()), 22);
    EXPECT_EQ(XQEVREAL8VectorUnwrapAngle(two.get(), three.get()), 129);
}

TEST(WholeFile, AFailedWriteLeavesNeitherFileNorTemporary)
{
    const zvtest::TempDir dir;
    const std::string path = dir / "out.dat";
    zvtest::MemStream err;
    // The writer's own failure.
    EXPECT_EQ(zv::write_file_whole(path.c_str(), [](FILE *f) { std::fputs("part", f); return 1; },
                                   err.get()),
              1);
    // The callback had already written "part" when it returned 1, so that text must have been
    // discarded and not left under either name.
    EXPECT_TRUE(dir.entries().empty());
    // A file that is already there is replaced only by a complete one.
    EXPECT_EQ(zv::write_file_whole(path.c_str(), [](FILE *f) { return std::fputs("old\n", f) < 0; },
                                   err.get()),
              0);
    EXPECT_EQ(zv::write_file_whole(path.c_str(), [](FILE *f) { std::fputs("new", f); return 1; },
                                   err.get()),
              1);
    // The failed second write had produced "new" by then, yet the earlier content survives: the
    // target is untouched until the writer has succeeded.
    EXPECT_EQ(zvtest::read_file(path), "old\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.dat"});
    // A folder in the way of the final name.
    const std::string folder = dir / "folder";
    // Here the callback succeeds and the failure comes afterwards, because a regular file cannot
    // be put in place of a directory. The listing below shows that the temporary is cleaned up on
    // that path too.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(zv::write_file_whole(folder.c_str(), [](FILE *) { return 0; }, err.get()), 1);
    EXPECT_NE(err.str().find("Error: could not write output file \"" + folder + "\""),
              std::string::npos)
        << err.str();
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder", "out.dat"}));
}

// A symbolic link stays a link (the file it leads to is replaced by the complete new one); a pipe
// is written in place (it stays a pipe, its reader gets the text). Renaming a new file over them
// would break the link, or replace a pipe or a device such as /dev/null.
TEST(WholeFile, LinksAndPipesAreWrittenInPlace)
{
    const zvtest::TempDir dir;
    zvtest::MemStream err;
    const std::string real = dir / "real.dat", link = dir / "link.dat";
    // The target is relative, so it is looked up from the link's own folder. It does not exist
    // yet, so the place check has to accept a link that leads nowhere so far.
    ASSERT_EQ(symlink("real.dat", link.c_str()), 0);
    EXPECT_EQ(zv::check_output_place(link.c_str(), err.get()), 0);
    EXPECT_EQ(zv::write_file_whole(link.c_str(), [](FILE *f) { return std::fputs("text\n", f) < 0; },
                                   err.get()),
              0)
        << err.str();
    struct stat info;
    // lstat looks at the link itself; stat would follow it and report the regular file.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(zvtest::read_file(real), "text\n");
    // A link to a folder cannot be written, and is refused before any computation.
    const std::string toFolder = dir / "to_folder";
    ASSERT_EQ(symlink(".", toFolder.c_str()), 0);
    zvtest::MemStream refusal;
    EXPECT_EQ(zv::check_output_place(toFolder.c_str(), refusal.get()), 1);
    EXPECT_EQ(refusal.str(), "Error: cannot write output file \"" + toFolder + "\": Is a directory\n");
    // Removed so that the listing at the end of the test names only the link, the pipe and the
    // real file.
    ASSERT_EQ(unlink(toFolder.c_str()), 0);

    const std::string pipe = dir / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The reading end is opened first (without waiting for a writer), so that the write can
    // open the pipe at once; the short text fits in the pipe's buffer.
    const int readEnd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    // Without an open reader the write below would block when opening the pipe, so the test must
    // stop here if this failed.
    ASSERT_GE(readEnd, 0);
    EXPECT_EQ(zv::write_file_whole(pipe.c_str(), [](FILE *f) { return std::fputs("piped\n", f) < 0; },
                                   err.get()),
              0);
    char received[16] = {0};
    // Six bytes are "piped" and its newline. Reading one byte less than the buffer holds keeps the
    // final zero that STREQ needs.
    EXPECT_EQ(read(readEnd, received, sizeof received - 1), 6);
    close(readEnd);
    EXPECT_STREQ(received, "piped\n");
    ASSERT_EQ(lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.dat", "pipe", "real.dat"}));
    EXPECT_EQ(err.str(), "");
}

// In a child process: a 4 kB file-size limit, with the signal ignored so that writes fail.
void write_past_a_size_limit(const std::string &path)
{
    // By default this signal ends the process at the limit. Once ignored, the write fails with
    // "File too large" instead, the path under test. Both settings apply to the whole process,
    // hence the child.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    // A thousand rows of about 70 bytes are some 70 kB, far past the 4096 byte limit.
    const SeriesPair s = make_pair(std::vector<REAL8>(1000, 1.0), std::vector<REAL8>(1000, 2.0),
                                   0.0, 0.5);
    const int rc = zv::write_file_whole(
        path.c_str(), [&](FILE *f) { return dump_TD(f, s.hplus.get(), s.hcross.get()); }, stderr);
    // Code 3 means that the failure was returned and no file remains; 4 covers everything else, so
    // the parent needs to check one number only.
    std::exit(rc == 1 && !zvtest::file_exists(path) ? 3 : 4);
}

TEST(WholeFile, TheLongestFileNameStillWorks)
{
    const zvtest::TempDir dir;
    // 255 bytes is the usual limit for one file name on Linux. A temporary name made by adding a
    // suffix to the final one would be too long.
    const std::string name(255, 'n');
    zvtest::MemStream err;
    EXPECT_EQ(zv::write_file_whole((dir / name).c_str(), [](FILE *f) { return std::fputs("x", f) < 0; },
                                   err.get()),
              0)
        << err.str();
    EXPECT_EQ(dir.entries(), std::vector<std::string>{name});
}

TEST(WholeFile, AFileSizeLimitIsReportedAndLeavesNothing)
{
    const zvtest::TempDir dir;
    const std::string path = dir / "big.dat";
    // The statement runs in a child process, and the pattern is matched against what that child
    // wrote to standard error.
    EXPECT_EXIT(write_past_a_size_limit(path), testing::ExitedWithCode(3),
                "Error: writing the waveform failed: File too large");
    EXPECT_TRUE(dir.entries().empty());
}

// A locale whose decimal point is a comma, if one can be had: installed, or compiled for the
// test from the system's locale sources into a private folder.
class CommaLocale : public testing::Test {
protected:
    void SetUp() override
    {
        // A name that can be set is not enough: the decimal point is checked as well, and the
        // first locale to pass both stays in effect for the test.
        for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
            if (std::setlocale(LC_ALL, name) && is_comma())
                return;
        }
        const std::string compiled = dir_.path() + "/de_DE.UTF-8";
        const std::string command = "localedef -i de_DE -f UTF-8 '" + compiled + "' >/dev/null 2>&1";
        // localedef can return a nonzero status for mere warnings although it wrote the locale, so
        // an existing result counts as success too.
        if (std::system(command.c_str()) == 0 || zvtest::file_exists(compiled)) {
            // Must come before setlocale, which consults LOCPATH when it looks for the locale.
            setenv("LOCPATH", dir_.path().c_str(), 1);
            if (std::setlocale(LC_ALL, "de_DE.UTF-8") && is_comma())
                return;
        }
        // One of the attempts may have set a locale without a decimal comma, so "C" is restored
        // before skipping.
        std::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "no locale with a decimal comma available";
    }
    // The locale and the environment belong to the whole process. GoogleTest calls this after a
    // skip or a failed assertion as well, so later tests that expect a decimal point are not
    // affected.
    void TearDown() override
    {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
    static bool is_comma() { return std::strcmp(std::localeconv()->decimal_point, ",") == 0; }

private:
    zvtest::TempDir dir_;
};

TEST_F(CommaLocale, NumbersKeepTheirDecimalPoint)
{
    // Checks the precondition: without a comma in effect, the comparisons below would pass and
    // prove nothing.
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale is in effect";

    INT4 status = -1;
    EXPECT_EQ(dump_td_text(small_pair(), &status), SMALL_TD);
    int columns_status = -1;
    EXPECT_EQ(columns_text(small_pair(), 0, &columns_status, nullptr), SMALL_COLUMNS);
    EXPECT_EQ(columns_text(phase_pair(), 1, &columns_status, nullptr), PHASE_COLUMNS);

    // Options are read with '.' too, and the f_0 line printed with it.
    std::string a0 = "ziverer", a1 = "--m1", a2 = "12.5", a3 = "--f-min", a4 = "20.5";
    // Five arguments and the closing null that argv must have. The entries point into the strings
    // above, which have to outlive the parsing.
    char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
    RunOptions options;
    zv::set_default_options(&options);
    zvtest::MemStream err;
    ASSERT_EQ(zv::parse_options(5, argv, &options, err.get()), zv::ParseOutcome::Run);
    // Masses are kept in kilograms. Read under the comma locale's own rules, "12.5" would stop at
    // the point and give 12.
    EXPECT_EQ(options.m1, 1.98892e30 * 12.5);
    EXPECT_EQ(options.fMin, 20.5);
    // Twenty characters are just the length of this text, so whatever follows on the stream is
    // ignored.
    EXPECT_EQ(err.str().substr(0, 20), "f_0 = 2.050000e+01Hz");

    // The caller's locale is back in effect afterwards.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");
}

// The dynamics file of a request made from a program in such a locale keeps '.' too.
TEST_F(CommaLocale, DynamicsFileKeepsItsDecimalPoint)
{
    const zvtest::TempDir dir;
    char here[4096];
    // The dynamics file is written to the current folder, so the test moves into a temporary one.
    // The old place is saved first because the working folder is shared by the whole process.
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    REAL8TimeSeries *hp = nullptr, *hc = nullptr;
    testing::internal::CaptureStderr();
    const INT4 status = VARESimInspiralChooseTDWaveform(
        &hp, &hc, 0.0, 1.0 / 4096, 30 * 1.98892e30, 30 * 1.98892e30, 0, 0, 0, 0, 0, 0, 25.0, 0.0,
        3.0856775807e24, 0.0, 0.0, "comma");
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string text = zvtest::read_file(dir / "dynamic_v1_comma.txt");
    // Going back and freeing the series both come before the check of status. A failed ASSERT
    // returns at once and would otherwise leave later tests in the temporary folder.
    ASSERT_EQ(chdir(here), 0);
    VAREDestroyREAL8TimeSeries(hp);
    VAREDestroyREAL8TimeSeries(hc);
    ASSERT_EQ(status, 0) << err;
    // Guards the two searches below: an empty or missing file would contain no comma either.
    ASSERT_GT(text.size(), 100u);
    EXPECT_EQ(text.find(','), std::string::npos) << text.substr(0, 200);
    EXPECT_NE(text.find('.'), std::string::npos);
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5") << "the caller's locale is back";
}

} // namespace
