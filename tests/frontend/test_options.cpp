// Command-line options: the help text, defaults, every option with its unit conversion, the
// starting-frequency report, and the refusals of values that cannot be meant.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/options.h"
#include "frontend/support.h"

namespace {

using zv::ParseOutcome;

// What one call of the parser yields: its verdict, the record after the call, and all the text it
// wrote to the message stream.
struct Parsed {
    ParseOutcome outcome;
    RunOptions options;
    std::string messages;
};

// Runs the parser as main would, on a list of arguments without the program name. The arguments
// die with this call, so the texts that tests read from the result must have been copied into the
// record.
Parsed parse(std::vector<std::string> args)
{
    // The name has to go in before the pointers are taken, since inserting moves the strings and
    // would leave earlier pointers dangling.
    args.insert(args.begin(), "ziverer");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // A C argument vector ends in a null pointer that argc does not count; argc is therefore taken
    // from args and not from argv.
    argv.push_back(nullptr);
    Parsed result;
    // The defaults must be in place first, as the tests expect options that are not given to keep
    // them.
    zv::set_default_options(&result.options);
    zvtest::MemStream err;
    result.outcome = zv::parse_options((int)args.size(), argv.data(), &result.options, err.get());
    result.messages = err.str();
    return result;
}

// The help text built independently from its layout rule: option and placeholder left-justified
// in 27 columns, then the description; continuation lines are indented by 27 blanks.
std::string expected_usage()
{
    // An empty first column marks a continuation line; the padding alone then produces its indent
    // of 27 blanks.
    const char *rows[][2] = {
        {"--amp-phase", "If given, will output:"},
        {"", "|h+ - i hx|, Arg(h+ - i hx) (TD) or"},
        {"", "|h+(f)|, Arg(h+(f)), |hx(f)|, Arg(hx(f)) (FD)"},
        {"", "If not given, will output h+ and hx (TD and FD)"},
        {"", "NOTE: Other approximants may be available if the"},
        {"", "developer forgot to edit this help message"},
        {"--amp-order ORD", "Twice PN order of amplitude (default 0 <==> Newt.)"},
        {"--phiRef phiRef", "Phase at the reference frequency (default 0)"},
        {"", "(default: 0)"},
        {"--sample-rate SRATE", "Sampling rate of TD approximants in Hz (default 4096)"},
        {"--m1 M1", "Mass of the 1st object in solar masses (default 10)"},
        {"--m2 M2", "Mass of the 2nd object in solar masses (default 1.4)"},
        {"--inclination IOTA", "Angle in radians between line of sight (N) and "},
        {"", "orbital angular momentum (L) at the reference"},
        {"", "(default 0, face on)"},
        {"--spin1x S1X", "Vector components for spin of mass1 (default all 0)"},
        {"--spin1y S1Y", "z-axis=line of sight, L in x-z plane at reference"},
        {"--spin1z S1Z", "Kerr limit: s1x^2 + s1y^2 + s1z^2 <= 1"},
        {"--spin2x S2X", "Vector components for spin of mass2 (default all 0)"},
        {"--spin2y S2Y", "z-axis=line of sight, L in x-z plane at reference"},
        {"--spin2z S2Z", "Kerr limit: s2x^2 + s2y^2 + s2z^2 <= 1"},
        {"--f-min FMIN", "Lower frequency to start waveform in Hz (default 40)"},
        {"--f-max FMAX", "Frequency at which to stop waveform in Hz"},
        {"", "(default: generate as much as possible)"},
        {"--e0 e0", "eccentricity at FMIN (default 0)"},
        {"--distance D", "Distance in Mpc (default 100)"},
        {"--longAscNodes", "Longitude of ascending nodes, degenerate with the polarization "
                           "angle, Omega in documentation"},
        {"--output", "Do not out put to file"},
        {"--outname FNAME", "Output to file FNAME (default 'simulation.dat')"},
        {"--verbose", "If included, add verbose output"},
        {"--jobtag", "If not equal to \"None\", print dynamics as XX_jobtag.txt"},
        {"", "(default None: no output)"},
        {"", "Formation: \"time, omega, r, pr, phi, pphi \""},
    };
    std::string text = "Generate a simulation using the dodezovuvared library\n\n"
                       "The following options can be given (will assume a default value if "
                       "omitted):\n";
    for (const auto &row : rows) {
        char line[256];
        // The width pads but never cuts. The longest row, --longAscNodes, comes to about 120
        // characters and fits the buffer.
        std::snprintf(line, sizeof line, "%-27s%s\n", row[0], row[1]);
        text += line;
    }
    return text;
}

TEST(Usage, MatchesTheLayoutByteForByte)
{
    const std::string usage(zv::usage);
    EXPECT_EQ(usage, expected_usage());
    std::vector<std::string> lines;
    size_t start = 0;
    // Collects the lines without their newlines. After the loop start is one past the last
    // newline, which equals the size only if no unfinished line follows.
    for (size_t nl; (nl = usage.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(usage.substr(start, nl - start));
    EXPECT_EQ(start, usage.size()) << "every line ends in a newline";
    // Three opening lines and 33 rows. It is an assertion because the indices 15 and 35 below
    // would otherwise be out of bounds.
    ASSERT_EQ(lines.size(), 36u);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[15].back(), ' ');
    EXPECT_EQ(lines[35].back(), '"');
}

TEST(Defaults, DescribeTheStandardBinary)
{
    const Parsed p = parse({});
    ASSERT_EQ(p.outcome, ParseOutcome::Run);
    // Without --f-min there is no starting-frequency report, so an empty command line is silent.
    EXPECT_EQ(p.messages, "");
    const RunOptions &o = p.options;
    EXPECT_EQ(o.ampOrder, 0);
    EXPECT_EQ(o.phiRef, 0.0);
    // The record keeps the time step, not the rate: 4096 Hz is stored as 1/4096 s.
    EXPECT_EQ(o.deltaT, 1.0 / 4096.0);
    EXPECT_EQ(o.m1, 1.98892e31);
    // This is 1.4 * 1.98892e30 as a double, whose last digits differ from the decimal product
    // 2.784488e30.
    EXPECT_EQ(o.m2, 2.7844879999999997e30);
    EXPECT_EQ(o.fMin, 40.0);
    EXPECT_EQ(o.e0, 0.0);
    EXPECT_EQ(o.fMax, 0.0);
    // 100 Mpc in metres: 100 * 1e6 * 3.0856775807e16.
    EXPECT_EQ(o.distance, 3.0856775807e24);
    EXPECT_EQ(o.inclination, 0.0);
    for (REAL8 s : {o.spin1x, o.spin1y, o.spin1z, o.spin2x, o.spin2y, o.spin2z})
        EXPECT_EQ(s, 0.0);
    EXPECT_EQ(o.longAscNodes, 0.0);
    // Writing to a file is the default; --output clears this flag.
    EXPECT_EQ(o.writeToFile, 1);
    EXPECT_STREQ(o.outname, "simulation.dat");
    EXPECT_EQ(o.ampPhase, 0);
    EXPECT_EQ(o.verbose, 0);
    EXPECT_STREQ(o.jobtag, "None");
}

// One option with one value: which field it sets, and to what in SI units.
struct ValueCase {
    const char *option;
    const char *value;
    // A pointer to member lets one loop reach whichever field the option sets, both to read the
    // result and to build the expected record.
    REAL8 RunOptions::*field;
    REAL8 expected;
};

TEST(Options, ConvertEachValueToSiUnits)
{
    // The comparisons are exact, so the expected products keep a fixed order of multiplication:
    // another order, such as metres before millions for the distance, could change the last bit.
    const ValueCase cases[] = {
        {"--phiRef", "0.5", &RunOptions::phiRef, 0.5},
        {"--sample-rate", "16384", &RunOptions::deltaT, 1.0 / 16384.0},
        {"--sample-rate", "2048", &RunOptions::deltaT, 1.0 / 2048.0},
        {"--m1", "20", &RunOptions::m1, 1.98892e30 * 20.0},
        {"--m2", "1.4", &RunOptions::m2, 1.98892e30 * 1.4},
        {"--spin1x", "0.1", &RunOptions::spin1x, 0.1},
        {"--spin1y", "-0.2", &RunOptions::spin1y, -0.2},
        {"--spin1z", "0.3", &RunOptions::spin1z, 0.3},
        {"--spin2x", "+0.4", &RunOptions::spin2x, 0.4},
        {"--spin2y", ".5", &RunOptions::spin2y, 0.5},
        {"--spin2z", "-6e-1", &RunOptions::spin2z, -0.6},
        {"--f-min", "20", &RunOptions::fMin, 20.0},
        {"--f-max", "1e3", &RunOptions::fMax, 1000.0},
        {"--e0", "0.1", &RunOptions::e0, 0.1},
        {"--distance", "1", &RunOptions::distance, 1e6 * 3.0856775807e16},
        {"--distance", "410", &RunOptions::distance, (410.0 * 1e6) * 3.0856775807e16},
        {"--inclination", "1.0471975511965976", &RunOptions::inclination, 1.0471975511965976},
        {"--longAscNodes", "0.7853981633974483", &RunOptions::longAscNodes, 0.7853981633974483},
        {"--e0", "1e-400", &RunOptions::e0, 0.0}, // underflows to zero, still a finite number
    };
    for (const ValueCase &c : cases) {
        const Parsed p = parse({c.option, c.value});
        ASSERT_EQ(p.outcome, ParseOutcome::Run) << c.option << " " << c.value;
        EXPECT_EQ(p.options.*c.field, c.expected) << c.option << " " << c.value;
        RunOptions untouched;
        zv::set_default_options(&untouched);
        untouched.*c.field = c.expected;
        // Compares every byte with a default record in which only the one field was changed, so a
        // stray write to any other field shows. This covers padding and the bytes after the ends
        // of the texts too, and so needs set_default_options to fill the record the same way each
        // time.
        EXPECT_EQ(std::memcmp(&untouched, &p.options, sizeof untouched), 0)
            << c.option << " changed another field";
    }
}

TEST(Options, FlagsAndTexts)
{
    const Parsed p = parse({"--output", "--amp-phase", "--verbose", "--outname", "run.txt",
                            "--jobtag", "--m1"});
    ASSERT_EQ(p.outcome, ParseOutcome::Run);
    EXPECT_EQ(p.options.writeToFile, 0);
    EXPECT_EQ(p.options.ampPhase, 1);
    EXPECT_EQ(p.options.verbose, 1);
    EXPECT_STREQ(p.options.outname, "run.txt");
    EXPECT_STREQ(p.options.jobtag, "--m1") << "a value is taken whatever it looks like";
    // The final "--m1" was used up as the job tag, so the mass must still be the default 10 solar
    // masses.
    EXPECT_EQ(p.options.m1, 1.98892e31);
}

// Repeating an option is not an error. Here m1 ends as 7 solar masses, with no trace of the 5, and
// texts follow the same rule.
TEST(Options, LaterOccurrenceOverrides)
{
    const Parsed p = parse({"--m1", "5", "--outname", "a", "--m1", "7", "--outname", "b"});
    ASSERT_EQ(p.outcome, ParseOutcome::Run);
    EXPECT_EQ(p.options.m1, 1.98892e30 * 7.0);
    EXPECT_STREQ(p.options.outname, "b");
}

// The value is read as a real number and its fraction dropped: -3.9 gives -3, where rounding down
// would give -4. The range applies after truncation, so 2147483647.9 still fits while 2147483648
// is refused.
TEST(Options, AmpOrderTruncatesTowardZeroWithinThe32BitRange)
{
    const struct {
        const char *text;
        INT4 expected;
    } cases[] = {{"3.9", 3}, {"-3.9", -3}, {"0", 0}, {"2147483647.9", 2147483647},
                 {"-2147483648.9", -2147483647 - 1}};
    for (const auto &c : cases) {
        const Parsed p = parse({"--amp-order", c.text});
        ASSERT_EQ(p.outcome, ParseOutcome::Run) << c.text;
        EXPECT_EQ(p.options.ampOrder, c.expected) << c.text;
    }
}

TEST(Options, StartingFrequencyIsReportedForTheMassesGivenSoFar)
{
    // Before --m1: the default 11.4 solar masses.
    const Parsed early = parse({"--f-min", "20", "--m1", "20"});
    ASSERT_EQ(early.outcome, ParseOutcome::Run);
    char expected[128];
    std::snprintf(expected, sizeof expected, "f_0 = %eHz (%e[1/M])\n", 20.0,
                  20.0 * (((2.7844879999999997e30 + 1.98892e31) / 1.98892e30) * 4.92549095e-6));
    // The line itself, then one more for the masses the run uses (20 + 1.4 solar masses).
    EXPECT_EQ(early.messages, std::string(expected) +
                                  "Note: the masses given after --f-min make the total mass 21.4 "
                                  "Msun; in its units f_0 is 2.108110e-03[1/M].\n");
    EXPECT_EQ(early.messages.substr(0, early.messages.find('\n') + 1),
              "f_0 = 2.000000e+01Hz (1.123012e-03[1/M])\n");

    // After --m1 20: 21.4 solar masses.
    const Parsed late = parse({"--m1", "20", "--f-min", "20"});
    std::snprintf(expected, sizeof expected, "f_0 = %eHz (%e[1/M])\n", 20.0,
                  20.0 * (((2.7844879999999997e30 + 1.98892e30 * 20.0) / 1.98892e30) *
                          4.92549095e-6));
    EXPECT_EQ(late.messages, expected);

    // Each --f-min reports once.
    const Parsed twice = parse({"--f-min", "10", "--f-min", "30"});
    EXPECT_EQ(std::count(twice.messages.begin(), twice.messages.end(), '\n'), 2);
    EXPECT_EQ(twice.options.fMin, 30.0);
}

TEST(Options, TextsUpTo255CharactersAreKept)
{
    // The longest text allowed; with its terminator it takes 256 bytes. The refusals below cover
    // 256 characters.
    const std::string longest(255, 'a');
    const Parsed p = parse({"--outname", longest, "--jobtag", longest});
    ASSERT_EQ(p.outcome, ParseOutcome::Run);
    EXPECT_EQ(std::string(p.options.outname), longest);
    EXPECT_EQ(std::string(p.options.jobtag), longest);
}

// Arguments that must be refused, and the first message line each must produce.
struct Refusal {
    std::vector<std::string> args;
    // The first line only; the test appends the usage or the pointer to the help.
    std::string message;
};

TEST(Options, RefusalsNameTheOptionAndPrintTheUsage)
{
    // Several cases go beyond what strtod would reject: it skips a leading blank and reads 0x10 as
    // 16. Others are good numbers whose conversion fails: 1e300 solar masses overflow a double in
    // kilograms, and a rate of 0 has no finite step.
    const Refusal cases[] = {
        {{"--bogus"}, "Error: invalid option: --bogus\n"},
        {{"--m1", "10", "-m2", "3"}, "Error: invalid option: -m2\n"},
        {{"--M1", "10"}, "Error: invalid option: --M1\n"},
        {{"--m1", "1O"}, "Error: invalid value for --m1: \"1O\" is not a finite number\n"},
        {{"--sample-rate", "abc"},
         "Error: invalid value for --sample-rate: \"abc\" is not a finite number\n"},
        {{"--e0", "nan"}, "Error: invalid value for --e0: \"nan\" is not a finite number\n"},
        {{"--sample-rate", "inf"},
         "Error: invalid value for --sample-rate: \"inf\" is not a finite number\n"},
        {{"--m2", ""}, "Error: invalid value for --m2: \"\" is not a finite number\n"},
        {{"--m2", " 3"}, "Error: invalid value for --m2: \" 3\" is not a finite number\n"},
        {{"--m2", "3 "}, "Error: invalid value for --m2: \"3 \" is not a finite number\n"},
        {{"--m2", "0x10"}, "Error: invalid value for --m2: \"0x10\" is not a finite number\n"},
        {{"--m2", "1e"}, "Error: invalid value for --m2: \"1e\" is not a finite number\n"},
        {{"--m2", "."}, "Error: invalid value for --m2: \".\" is not a finite number\n"},
        {{"--m2", "1,5"}, "Error: invalid value for --m2: \"1,5\" is not a finite number\n"},
        {{"--f-min", "--m1"}, "Error: invalid value for --f-min: \"--m1\" is not a finite number\n"},
        {{"--distance", "1e999"}, "Error: invalid value for --distance: \"1e999\" is out of range\n"},
        {{"--sample-rate", "0"}, "Error: invalid value for --sample-rate: \"0\" is out of range\n"},
        {{"--m1", "1e300"}, "Error: invalid value for --m1: \"1e300\" is out of range\n"},
        {{"--amp-order", "2147483648"},
         "Error: invalid value for --amp-order: \"2147483648\" is out of range\n"},
        {{"--amp-order", "-2147483649"},
         "Error: invalid value for --amp-order: \"-2147483649\" is out of range\n"},
        {{"--m1"}, "Error: option --m1 needs a value\n"},
        {{"--verbose", "--jobtag"}, "Error: option --jobtag needs a value\n"},
        {{"--outname", std::string(256, 'x')},
         "Error: value for --outname is longer than 255 characters\n"},
        {{"--jobtag", std::string(300, 'x')},
         "Error: value for --jobtag is longer than 255 characters\n"},
        // Help after an invalid option: the invalid option is reported first.
        {{"--nope", "-h"}, "Error: invalid option: --nope\n"},
    };
    // An unknown option prints the whole help, so that the user sees what there is; a known
    // option with a missing or unusable value prints one line pointing to the help.
    const std::string to_help = "Run 'ziverer --help' for the options, their units and defaults.\n";
    for (const Refusal &c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.outcome, ParseOutcome::Invalid) << c.message;
        const bool unknown_option = c.message.rfind("Error: invalid option: ", 0) == 0;
        // Full equality, so a refused value may leave no further output, such as a frequency
        // report for a bad --f-min.
        EXPECT_EQ(p.messages, c.message + (unknown_option ? std::string(zv::usage) : to_help));
    }
}

TEST(Options, HelpPrintsTheUsageOnly)
{
    for (const char *flag : {"-h", "--help"}) {
        // Parsing ends at the help flag, so the --bogus after it is never reported; the reverse
        // order is among the refusals.
        const Parsed p = parse({"--m1", "12", flag, "--bogus"});
        EXPECT_EQ(p.outcome, ParseOutcome::Help);
        EXPECT_EQ(p.messages, zv::usage);
    }
    // As a value, "-h" is just text.
    const Parsed p = parse({"--outname", "-h"});
    EXPECT_EQ(p.outcome, ParseOutcome::Run);
    EXPECT_STREQ(p.options.outname, "-h");
}

TEST(ParseArgs, ReturnsTheRecordOrEndsTheProcessWithStatusOne)
{
    // Writable arrays are used because argv holds char pointers, to which string literals do not
    // convert.
    char prog[] = "ziverer", m1[] = "--m1", v[] = "12", help[] = "--help", bad[] = "--bad";
    char *ok_argv[] = {prog, m1, v, nullptr};
    RunOptions *o = zv::parse_args(3, ok_argv);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m1, 1.98892e30 * 12.0);
    EXPECT_EQ(o->m2, 1.4 * 1.98892e30);
    // The caller owns the returned record and must release it with free, not delete.
    std::free(o);

    char *help_argv[] = {prog, help, nullptr};
    // The exit happens in a child process, so the test program survives it. The last argument is a
    // pattern searched for in the child's standard error, and the opening words of the usage are
    // enough.
    EXPECT_EXIT(zv::parse_args(2, help_argv), testing::ExitedWithCode(1), "Generate a simulation");
    char *bad_argv[] = {prog, bad, nullptr};
    EXPECT_EXIT(zv::parse_args(2, bad_argv), testing::ExitedWithCode(1),
                "Error: invalid option: --bad");
}

} // namespace
