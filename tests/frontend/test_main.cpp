// The ziverer program as a user runs it: exit statuses, what goes to standard output and error,
// and that an output file exists only when it is complete. The output step is also exercised on
// its own with synthetic series.
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/owners.h"
#include "frontend/options.h"
#include "core/output_file.h"
#include "frontend/run_output.h"
#include "frontend/support.h"

namespace {

using zvtest::ProgramRun;
using zvtest::run_program;

// Compares only the end of a text, so a test can pin the last message of a run while tolerating
// earlier lines on the same stream.
bool ends_with(const std::string &text, const std::string &tail)
{
    // The size test must come first: for a shorter text the unsigned subtraction would wrap round
    // and compare would throw out_of_range. For "abc" and "bc" it compares two characters from
    // index 3 - 2 = 1.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Help shares status 1 with the refusals, so callers tell them apart by the text alone. The valid
// --m1 before the flag must add nothing to the usage, and the folder is looked at after both runs,
// so a file left by either one would show.
TEST(Program, HelpPrintsTheUsageAndEndsWithStatusOne)
{
    const zvtest::TempDir dir;
    for (const char *flag : {"-h", "--help"}) {
        const ProgramRun r = run_program(dir, {"--m1", "20", flag});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, zv::usage);
    }
    EXPECT_TRUE(dir.entries().empty());
}

// Each case fails in option parsing. "1O" ends in a letter, 256 characters is one more than a text
// may have, and an invalid option placed before -h wins over the help.
TEST(Program, InvalidOptionsEndWithStatusOneBeforeAnyComputation)
{
    const zvtest::TempDir dir;
    const struct {
        std::vector<std::string> args;
        std::string first_line;
    } cases[] = {
        {{"--bogus"}, "Error: invalid option: --bogus\n"},
        {{"--nope", "-h"}, "Error: invalid option: --nope\n"},
        {{"--m1", "1O"}, "Error: invalid value for --m1: \"1O\" is not a finite number\n"},
        {{"--sample-rate", "inf"},
         "Error: invalid value for --sample-rate: \"inf\" is not a finite number\n"},
        {{"--f-min", "20", "--e0"}, "Error: option --e0 needs a value\n"},
        {{"--outname", std::string(256, 'o')},
         "Error: value for --outname is longer than 255 characters\n"},
    };
    const std::string to_help = "Run 'ziverer --help' for the options, their units and defaults.\n";
    for (const auto &c : cases) {
        const ProgramRun r = run_program(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.first_line;
        EXPECT_EQ(r.out, "");
        // The whole help for an unknown option, one line pointing to it for a bad value.
        const bool unknown_option = c.first_line.rfind("Error: invalid option: ", 0) == 0;
        // The inner parentheses are needed because + binds tighter than the conditional operator.
        // The tail therefore holds both the case's own line and the help or pointer that must
        // follow it directly.
        EXPECT_TRUE(
            ends_with(r.err, c.first_line + (unknown_option ? std::string(zv::usage) : to_help)))
            << r.err;
    }
    EXPECT_TRUE(dir.entries().empty());
}

// These values are finite and pass the option parser, so it is the request itself that turns them
// down. Of the sample rates the parser refuses 0, for instance, but lets -4096 through.
TEST(Program, ARefusedRequestWritesNothingAndEndsWithStatusOne)
{
    const zvtest::TempDir dir;
    const std::string failure = "Error: the waveform request failed; no output written\n";
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"--e0", "1"}, {"--m1", "-3"}, {"--output", "--sample-rate", "-4096"},
             {"--outname", "named.dat", "--distance", "0"}}) {
        const ProgramRun r = run_program(dir, args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, "");
        // Only the closing line is fixed, since the run may print other messages before it gives
        // up.
        EXPECT_TRUE(ends_with(r.err, failure)) << r.err;
    }
    EXPECT_TRUE(dir.entries().empty());
}

// An output file that cannot be placed is refused before the request runs: no timing line, no
// parameter warnings (e0 = -0.5 would draw one), nothing written.
TEST(Program, AnOutputFileThatCannotBePlacedIsRefusedBeforeTheComputation)
{
    const zvtest::TempDir dir;
    // The assertion stops the test if the set-up fails, because the names below mean something
    // only when "folder" is a directory and "plain" an ordinary file.
    ASSERT_EQ(std::system(("mkdir '" + (dir / "folder") + "' && touch '" + (dir / "plain") + "'").c_str()), 0);
    // The four names cover a missing parent folder, an existing directory, a plain file used as a
    // folder, and a name ending in a slash.
    for (const std::string name : {"no/such/sim.dat", "folder", "plain/sim.dat", "folder/"}) {
        const ProgramRun r = run_program(dir, {"--verbose", "--e0", "-0.5", "--outname", name});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Error: cannot write output file \"" + name + "\": "), std::string::npos)
            << r.err;
        // This absence proves that nothing was computed: --verbose is given, and even a failing
        // request prints its timing line, as VerboseAddsOneTimingLine shows.
        EXPECT_EQ(r.err.find("Generation took"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("VARE Warning"), std::string::npos) << r.err;
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder", "plain"}));
    // With --output the file name plays no part.
    const ProgramRun s = run_program(dir, {"--output", "--outname", "no/such/sim.dat", "--e0", "1"});
    // An e0 of 1 makes the request fail, so this run cannot succeed either way; only the absence
    // of the placement message matters here.
    EXPECT_EQ(s.err.find("cannot write output file"), std::string::npos) << s.err;
}

TEST(OutputPlace, AcceptsWritableFoldersAndRefusesTheRest)
{
    const zvtest::TempDir dir;
    ASSERT_EQ(std::system(("mkdir '" + (dir / "folder") + "' && touch '" + (dir / "plain") + "'").c_str()), 0);
    const struct {
        std::string path;
        int expected;
        // The system's text expected after the path. A null pointer marks the empty name, which
        // has a message of its own without path or reason.
        const char *reason;
    } cases[] = {
        {dir / "new.dat", 0, ""},
        {dir / "plain", 0, ""}, // an existing file is replaced
        {dir / "folder/new.dat", 0, ""},
        {dir / "no/such/new.dat", 1, "No such file or directory"},
        {dir / "plain/new.dat", 1, "Not a directory"},
        {dir / "folder", 1, "Is a directory"},
        {dir / "folder/", 1, "Is a directory"},
        {"", 1, nullptr},
    };
    for (const auto &c : cases) {
        // A new stream for each case keeps one case's message out of the next comparison.
        zvtest::MemStream err;
        EXPECT_EQ(zv::check_output_place(c.path.c_str(), err.get()), c.expected) << c.path;
        if (c.expected == 0)
            EXPECT_EQ(err.str(), "") << c.path;
        else if (c.reason)
            EXPECT_EQ(err.str(), "Error: cannot write output file \"" + c.path + "\": " + c.reason + "\n");
        else
            EXPECT_EQ(err.str(), "Error: no output file name given\n");
    }
    zvtest::MemStream err;
    EXPECT_EQ(zv::check_output_place(nullptr, err.get()), 1);
    // A folder without write permission (the superuser may write anywhere).
    if (geteuid() != 0) {
        ASSERT_EQ(std::system(("chmod 555 '" + (dir / "folder") + "'").c_str()), 0);
        // A failed EXPECT does not leave the test, so the write permission is given back below
        // whatever the outcome.
        EXPECT_EQ(zv::check_output_place((dir / "folder/new.dat").c_str(), err.get()), 1);
        (void)std::system(("chmod 755 '" + (dir / "folder") + "'").c_str());
    }
    // "new.dat" was accepted above and yet must not appear: the check may not leave a trial file
    // behind.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder", "plain"}));
}

// Runs the same failing request with and without --verbose, cuts the timing line out of the
// verbose text and expects the quiet text to remain. A second timing line, or any other addition,
// would survive the cut and break the equality.
TEST(Program, VerboseAddsOneTimingLine)
{
    const zvtest::TempDir dir;
    const ProgramRun quiet = run_program(dir, {"--e0", "1"});
    const ProgramRun verbose = run_program(dir, {"--e0", "1", "--verbose"});
    EXPECT_EQ(verbose.status, 1);
    // "Generation took <digits> seconds\n", once, and nothing else added.
    const std::string head = "Generation took ", tail = " seconds\n";
    const size_t at = verbose.err.find(head);
    // Must stop the test here, because the position found serves as an offset in everything below.
    ASSERT_NE(at, std::string::npos) << verbose.err;
    size_t digits_end = at + head.size();
    // The cast matters because isdigit is undefined for negative char values.
    while (digits_end < verbose.err.size() && std::isdigit((unsigned char)verbose.err[digits_end]))
        ++digits_end;
    EXPECT_GT(digits_end, at + head.size());
    ASSERT_EQ(verbose.err.compare(digits_end, tail.size(), tail), 0) << verbose.err;
    // With "A\n" before the line and a time of 12, at is 2, the digits fill 18 and 19, and the
    // text resumes at 29, after the 9 characters of the tail.
    const std::string without = verbose.err.substr(0, at) + verbose.err.substr(digits_end + tail.size());
    EXPECT_EQ(without, quiet.err);
}

// The default request and a cheaper one on standard output: either the waveform is generated
// and written in full (status 0), or the run fails with status 1 and writes nothing.
TEST(Program, StatusZeroExactlyWhenTheOutputIsComplete)
{
    const zvtest::TempDir dir;
    const ProgramRun r = run_program(dir, {});
    EXPECT_EQ(r.out, "");
    if (r.status == 0) {
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"simulation.dat"});
        const std::string text = zvtest::read_file(dir / "simulation.dat");
        // The header is 17 characters long with its newline, so the size check after it demands at
        // least something beyond the header.
        EXPECT_EQ(text.compare(0, 17, "# t hplus hcross\n"), 0);
        EXPECT_GT(text.size(), 17u);
        EXPECT_EQ(text.back(), '\n');
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(dir.entries().empty()) << "no partial simulation.dat";
    }

    const ProgramRun s = run_program(dir, {"--output", "--outname", "named.dat", "--amp-phase", "--m1",
                                    "20", "--m2", "15", "--f-min", "25"});
    EXPECT_FALSE(zvtest::file_exists(dir / "named.dat")) << "--output writes no file";
    if (s.status == 0) {
        // Of the 41 characters, 40 are the header line and the last is the blank that opens the
        // first row, so a header without samples would not pass.
        EXPECT_EQ(s.out.compare(0, 41, " # time (s)\th_abs (strain)\t h_arg (rad)\n "), 0);
    } else {
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.out, "");
    }
}

// The output step of a run, on synthetic series.
struct Series {
    // Each owner holds one series. Constness of a Series does not reach the series behind the
    // pointers, which lets a test change deltaT through a const object.
    zv::REAL8TimeSeriesOwner hplus, hcross;
};

Series three_samples()
{
    REAL8TimeSeries *p = nullptr, *c = nullptr;
    // Gives the times -1, -0.75 and -0.5, h+ of 1, 2 and 3e-21, and hx of 0, -2 and -4e-21. The
    // first hx is -2e-21 * 0, a negative zero, hence the minus sign in the expected texts.
    zvtest::make_series(&p, &c, 3, -1.0, 0.25, [](UINT4 i) { return 1e-21 * (i + 1); },
                        [](UINT4 i) { return -2e-21 * i; });
    return {zv::REAL8TimeSeriesOwner(p), zv::REAL8TimeSeriesOwner(c)};
}

// Seventeen significant digits identify a double exactly, so 1e-21 appears as its nearest binary
// value, 9.9999999999999991e-22.
const char THREE_SAMPLES_TD[] =
    "# t hplus hcross\n"
    "-1.0000000000000000e+00 9.9999999999999991e-22 -0.0000000000000000e+00\n"
    "-7.5000000000000000e-01 1.9999999999999998e-21 -1.9999999999999998e-21\n"
    "-5.0000000000000000e-01 2.9999999999999995e-21 -3.9999999999999996e-21\n";

TEST(RunOutput, FileFormWritesTheNamedFileWhole)
{
    const zvtest::TempDir dir;
    const Series s = three_samples();
    RunOptions o;
    zv::set_default_options(&o);
    o.ampPhase = 1; // without --output still h+ and hx
    std::snprintf(o.outname, sizeof o.outname, "%s", (dir / "sim.dat").c_str());
    zvtest::MemStream err;
    EXPECT_EQ(zv::write_run_output(o, s.hplus.get(), s.hcross.get(), err.get()), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(zvtest::read_file(dir / "sim.dat"), THREE_SAMPLES_TD);
    // The listing must hold the final name alone, so a temporary file left by the writer would
    // fail here.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"sim.dat"});
}

TEST(RunOutput, StandardOutputFormWritesNoFile)
{
    const zvtest::TempDir dir;
    const Series s = three_samples();
    RunOptions o;
    zv::set_default_options(&o);
    o.writeToFile = 0;
    std::snprintf(o.outname, sizeof o.outname, "%s", (dir / "named.dat").c_str());
    zvtest::MemStream err;
    // Capturing has to begin before the write and lasts until GetCapturedStdout, which returns the
    // text and restores the stream.
    testing::internal::CaptureStdout();
    EXPECT_EQ(zv::write_run_output(o, s.hplus.get(), s.hcross.get(), err.get()), 0);
    // This form rounds to six decimals, so the value stored as 9.9999999999999991e-22 reads
    // 1.000000e-21 here.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "# time (s)\th_+ (strain)\th_x (strain)\n"
              "-1.000000000\t1.000000e-21\t-0.000000e+00\n"
              "-0.750000000\t2.000000e-21\t-2.000000e-21\n"
              "-0.500000000\t3.000000e-21\t-4.000000e-21\n");
    EXPECT_TRUE(dir.entries().empty());
}

TEST(RunOutput, FailuresLeaveAnExistingFileAsItWas)
{
    const zvtest::TempDir dir;
    const Series s = three_samples();
    RunOptions o;
    zv::set_default_options(&o);
    std::snprintf(o.outname, sizeof o.outname, "%s", (dir / "sim.dat").c_str());
    zvtest::MemStream err;
    // This first write supplies the complete file that the failing writes below must leave
    // untouched, so the test cannot go on without it.
    ASSERT_EQ(zv::write_run_output(o, s.hplus.get(), s.hcross.get(), err.get()), 0);

    // Series the writer refuses: the earlier complete file stays, no temporary remains.
    s.hcross->deltaT = 0.5;
    // The mismatch is reported on the process's own standard error, so reading the err stream
    // alone would miss it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(zv::write_run_output(o, s.hplus.get(), s.hcross.get(), err.get()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: hplus and hcross do not have the same sample rate\n");
    EXPECT_EQ(zvtest::read_file(dir / "sim.dat"), THREE_SAMPLES_TD);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"sim.dat"});

    // A folder that does not exist.
    s.hcross->deltaT = 0.25;
    // The steps agree again, which leaves the path as the only cause of failure.
    std::snprintf(o.outname, sizeof o.outname, "%s", (dir / "no/such/sim.dat").c_str());
    EXPECT_EQ(zv::write_run_output(o, s.hplus.get(), s.hcross.get(), err.get()), 1);
    EXPECT_NE(err.str().find("Error: cannot open output file"), std::string::npos);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"sim.dat"});
}

} // namespace
