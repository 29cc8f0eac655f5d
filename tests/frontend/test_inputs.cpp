// Malformed and unphysical command lines, as one table: each is refused at the entry with a
// message that names the input and what to give instead (or, for inputs that do nothing, a note),
// with the right status and no output file; and the feedback of long runs: the size estimate and
// the progress line, shown on terminals only.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <pty.h>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "frontend/entry.h"
#include "frontend/options.h"
#include "frontend/run_feedback.h"
#include "frontend/support.h"

namespace {

using zvtest::TempDir;

// This and TO_HELP are std::string objects, not character arrays, so that the case table can join
// them to literals with +. REFUSAL opens the messages for values that parse but cannot be
// modelled.
const std::string REFUSAL = "VARE Error - VARESimInspiralChooseTDWaveform: ";
// Closes the messages for a missing, malformed or out-of-range value. An unknown option gets the
// full zv::usage text instead.
const std::string TO_HELP = "Run 'ziverer --help' for the options, their units and defaults.\n";

// One row of the table. Each entry of lines may be a fragment of a message, and there must be at
// least one, because the test looks at lines.back() to decide whether the help text is allowed.
struct InputCase {
    const char *what;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> lines; // each must appear in standard error, in this order
};

// 30 + 30 solar masses from 30 Hz unless a case says otherwise: fast when it runs at all.
std::vector<std::string> with_quick_binary(const std::vector<std::string> &args)
{
    // The case's own arguments go after these defaults, and cases rely on the last value of a
    // repeated option winning: the row with --f-min 80 passes --f-min 30 first, yet expects a
    // message about 8.000000e+01 Hz.
    std::vector<std::string> all = {"--m1", "30", "--m2", "30", "--f-min", "30"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// True when the fragments occur in text one after another without overlapping; other text may
// stand between them. An empty list is in order.
bool in_order(const std::string &text, const std::vector<std::string> &lines)
{
    size_t at = 0;
    for (const std::string &line : lines) {
        at = text.find(line, at);
        if (at == std::string::npos)
            return false;
        // Continuing behind the match means that a fragment listed twice must also be printed
        // twice.
        at += line.size();
    }
    return true;
}

} // namespace

TEST(Inputs, MalformedAndUnphysicalRequestsAreRefusedWithWhatToChange)
{
    // Some expected numbers can be checked by hand. The in-plane spin has magnitude sqrt(0.8^2 +
    // 0.7^2) = 1.06301458. For e0 = 0.66, 20 Hz / (1 - e0^2)^(3/2) is about 47.2 Hz, which passes
    // the 73.3 Hz limit, but by Kepler's law the periastron is near 4.85 M, inside 5 M. A ringdown
    // at 298.1 Hz lies above 512 / 2 = 256 Hz and below 1024 / 2 = 512 Hz, hence 1024 Hz. The
    // value "1O" ends in a letter, so reading just its leading digit would be wrong.
    const InputCase cases[] = {
        {"component spin beyond the Kerr bound",
         {"--spin1z", "1.2"},
         1,
         {"VARE Warning - : S1 = (0.000000e+00,0.000000e+00,1.200000e+00) with norm > 1 "
          "requested.\nAre you sure you want to violate the Kerr bound?\n",
          REFUSAL + "spin1 = (0, 0, 1.2) has magnitude 1.2, beyond the Kerr bound 1: give "
                    "spin1x^2 + spin1y^2 + spin1z^2 <= 1.\n"}},
        {"negative spin beyond the Kerr bound",
         {"--spin2z", "-1.05"},
         1,
         {"with norm > 1 requested.",
          REFUSAL + "spin2 = (0, 0, -1.05) has magnitude 1.05, beyond the Kerr bound 1"}},
        {"in-plane spins that break the Kerr bound",
         {"--spin1x", "0.8", "--spin1z", "0.7"},
         1,
         {REFUSAL + "spin1 = (0.8, 0, 0.7) has magnitude 1.06301458"}},
        {"negative eccentricity",
         {"--e0", "-0.1"},
         1,
         {"VARE Warning - : unphysical e0 = -1.000000e-01.\n",
          REFUSAL + "e0 = -1.000000e-01 is not an eccentricity of a bound orbit: give 0 <= e0 < "
                    "1.\n"}},
        {"unbound orbit", {"--e0", "1"}, 1, {REFUSAL + "e0 = 1.000000e+00 is not an eccentricity"}},
        {"distance whose strain overflows",
         {"--distance", "1e-100"},
         1,
         {REFUSAL + "distance = 3.085678e-78 m would give a strain that single-precision samples "
                    "cannot hold for this total mass: give a distance between "}},
        {"distance whose strain underflows",
         {"--distance", "1e30"},
         1,
         {REFUSAL + "distance = 3.085678e+52 m would give a strain"}},
        {"start inside the innermost orbit",
         {"--m1", "30", "--m2", "30", "--f-min", "80"},
         1,
         {REFUSAL + "the starting frequency fMin = 8.000000e+01 Hz with e0 = 0 starts the binary "
                    "too close to its merger for its total mass (60 Msun): the orbit of fMin / (1 "
                    "- e0^2)^(3/2) must lie outside the innermost stable circular orbit "
                    "(7.328625e+01 Hz) and the first periastron outside 5 M, or the binary "
                    "plunges at once. Give fMin below 7.328625e+01 Hz for this e0.\n"}},
        {"eccentric start with its periastron deep inside the innermost orbit",
         {"--m1", "30", "--m2", "30", "--f-min", "20", "--e0", "0.66"},
         1,
         {REFUSAL + "the starting frequency fMin = 2.000000e+01 Hz with e0 = 0.66 starts the "
                    "binary too close to its merger for its total mass (60 Msun): ",
          "Give fMin below 1.909909e+01 Hz for this e0, or e0 below 0.6494 for this fMin.\n"}},
        {"sample rate too low for the ringdown",
         {"--m1", "2", "--m2", "1.5", "--f-min", "20"},
         1,
         {"VARE Error -: Ringdown frequency > Nyquist frequency = ",
          "!\nAt present this situation is not supported.\n"
          "The ringdown frequency is 5059.6 Hz: the smallest --sample-rate that resolves it is "
          "16384 Hz (a power of two).\n"}},
        {"sample rate a power of two short",
         {"--sample-rate", "512"},
         1,
         {"The ringdown frequency is 298.1 Hz: the smallest --sample-rate that resolves it is "
          "1024 Hz (a power of two).\n"}},
        {"mass ratio beyond the calibration",
         {"--m1", "300", "--m2", "1", "--f-min", "10"},
         1,
         {REFUSAL + "the mass ratio m1/m2 = 3.000000e+02"}},
        {"value that is no number",
         {"--m1", "1O"},
         1,
         {"Error: invalid value for --m1: \"1O\" is not a finite number\n" + TO_HELP}},
        {"missing value", {"--e0"}, 1, {"Error: option --e0 needs a value\n" + TO_HELP}},
        {"value out of range",
         {"--sample-rate", "0"},
         1,
         {"Error: invalid value for --sample-rate: \"0\" is out of range\n" + TO_HELP}},
        {"unknown option",
         {"--spin3z", "0.1"},
         1,
         {"Error: invalid option: --spin3z\n" + std::string(zv::usage)}},
    };
    for (const InputCase &c : cases) {
        // A fresh folder for each case, so that a file found afterwards can only come from this
        // run.
        const TempDir dir;
        const zvtest::ProgramRun r = zvtest::run_program(dir, with_quick_binary(c.args));
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_TRUE(in_order(r.err, c.lines)) << c.what << "\n" << r.err;
        // An empty folder rules out leftover temporary files as well as a finished output file.
        EXPECT_TRUE(dir.entries().empty()) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        // One refusal, never followed by the help unless the option itself is unknown.
        if (c.lines.back().find("invalid option") == std::string::npos) {
            EXPECT_EQ(r.err.find("Generate a simulation"), std::string::npos) << c.what;
        }
    }
}

// Inputs that take part in nothing give one note each and leave the output byte for byte as it
// is without them; far-out phases are reduced to their remainder and give the waveform of that
// remainder, while ordinary ones keep their bits.
TEST(Inputs, InputsWithoutEffectAreNamedAndChangeNothing)
{
    // All runs share this folder, and each has its own --outname, so that their files can be
    // compared afterwards.
    const TempDir dir;
    const zvtest::ProgramRun plain =
        zvtest::run_program(dir, with_quick_binary({"--outname", "a"}));
    // Fatal on failure, since the later comparisons use this run's file as their reference.
    ASSERT_EQ(plain.status, 0) << plain.err;
    const zvtest::ProgramRun noted = zvtest::run_program(
        dir, with_quick_binary({"--f-max", "100", "--amp-order", "3", "--spin1x", "0.1", "--spin2y",
                                "-0.2", "--amp-phase", "--outname", "b"}));
    ASSERT_EQ(noted.status, 0) << noted.err;
    EXPECT_EQ(zvtest::read_file(dir / "a"), zvtest::read_file(dir / "b"));
    EXPECT_TRUE(in_order(
        noted.err,
        {"Note: --f-max has no effect: the waveform always runs through the merger and the "
         "ringdown.\n",
         "Note: --amp-order has no effect: the model's (2,2) mode carries its full resummed "
         "amplitude.\n",
         "Note: --amp-phase has no effect without --output: the output file always holds h+ and "
         "hx.\n",
         "VARE Warning - : the in-plane spin components spin1x, spin1y, spin2x, spin2y are "
         "ignored: the model's spins are aligned with the orbital angular momentum, only spin1z "
         "and spin2z enter.\n"}))
        << noted.err;
    // The reference run must be silent about these inputs, which shows that the notes above come
    // from the options given and are not printed on every run.
    EXPECT_EQ(plain.err.find("Note:"), std::string::npos);
    EXPECT_EQ(plain.err.find("in-plane"), std::string::npos);

    char remainder[64];
    // Seventeen significant digits bring a double back bit for bit when it is parsed, and fmod is
    // exact. With fewer digits the program could get a slightly different angle, and files c and d
    // might differ.
    std::snprintf(remainder, sizeof remainder, "%.17g", std::fmod(1e15, 6.283185307179586));
    ASSERT_EQ(
        zvtest::run_program(dir, with_quick_binary({"--phiRef", "1e15", "--outname", "c"})).status,
        0);
    ASSERT_EQ(zvtest::run_program(dir, with_quick_binary({"--phiRef", remainder, "--outname", "d"}))
                  .status,
              0);
    EXPECT_EQ(zvtest::read_file(dir / "c"), zvtest::read_file(dir / "d"));
    // Guards the comparison above: if --phiRef were ignored, c and d would be equal too, but then
    // both would also equal a.
    EXPECT_NE(zvtest::read_file(dir / "c"), zvtest::read_file(dir / "a"));
    // Near the top of the double range, about 1.8e308, merely doubling such an angle gives
    // infinity, whose sine and cosine are NaN. The run must succeed and write no NaN.
    const zvtest::ProgramRun huge = zvtest::run_program(
        dir,
        with_quick_binary({"--phiRef", "1e308", "--longAscNodes", "-1e308", "--outname", "e"}));
    EXPECT_EQ(huge.status, 0) << huge.err;
    EXPECT_EQ(zvtest::read_file(dir / "e").find("nan"), std::string::npos);
}

TEST(Inputs, AnglesAreReducedOnlyBeyondOneTurn)
{
    const double two_pi = 6.283185307179586;
    // Both ends of the range belong to the unchanged values: fmod would turn two_pi into 0. The
    // sign bit is compared separately because -0.0 == 0.0 holds.
    for (const double ordinary : {0.0, -0.0, 1.0, -3.0, two_pi, -two_pi, 3.141592653589793}) {
        EXPECT_EQ(zv::reduced_angle(ordinary), ordinary);
        EXPECT_EQ(std::signbit(zv::reduced_angle(ordinary)), std::signbit(ordinary));
    }
    // Exact equality is justified here: 7.0 and two_pi are within a factor of two of each other,
    // so the subtraction, about 0.7168, has no rounding error and equals the fmod result.
    EXPECT_EQ(zv::reduced_angle(7.0), 7.0 - two_pi);
    EXPECT_EQ(zv::reduced_angle(-7.0), -(7.0 - two_pi));
    EXPECT_EQ(zv::reduced_angle(1e308), std::fmod(1e308, two_pi));
    EXPECT_LE(std::fabs(zv::reduced_angle(1e15)), two_pi);
}

TEST(Program, VersionIsPrintedOnStandardOutputWithStatusZero)
{
    const TempDir dir;
    const zvtest::ProgramRun r = zvtest::run_program(dir, {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("ziverer ") + zv::version() + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dir.entries().empty());
    // The version's one home is the project line of the build.
    const std::string cmake = zvtest::read_file(ZIVERER_SOURCE_DIR "/CMakeLists.txt");
    // The space at the end makes the whole version match: without it, 1.2 would also be found in a
    // project line that says 1.2.3.
    const std::string line = "project(ziverer VERSION " + std::string(zv::version()) + " ";
    EXPECT_NE(cmake.find(line), std::string::npos) << zv::version();
}

// The Newtonian estimate against the measured sizes: the default run writes 1,570,208 bytes, and
// 1.4 + 1.4 from 10 Hz at 16384 Hz about 1.2 GB.
TEST(RunFeedback, TheSizeEstimateAndItsNote)
{
    RunOptions o;
    zv::set_default_options(&o);
    double samples = 0;
    const double default_bytes = zv::estimated_output_bytes(o, &samples);
    EXPECT_NEAR(default_bytes / 1570208.0, 1.0, 0.25);
    zvtest::MemStream quiet;
    zv::announce_large_output(o, quiet.get());
    EXPECT_EQ(quiet.str(), "");

    o.m1 = o.m2 = 1.4 * zv::SOLAR_MASS_KG;
    o.fMin = 10.0;
    o.deltaT = 1.0 / 16384.0;
    const double bytes = zv::estimated_output_bytes(o, &samples);
    EXPECT_NEAR(bytes / 1.2e9, 1.0, 0.1);
    zvtest::MemStream note;
    zv::announce_large_output(o, note.get());
    const std::string said = note.str();
    EXPECT_EQ(said.rfind("Note: the output will take about 1.2 GB (about 1.64e+07 samples from 10 "
                         "Hz at 16384 Hz)",
                         0),
              0u)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
}

// Not a terminal: never shown, whatever the run's length. A terminal (a pseudo-terminal here):
// nothing in the first two seconds, then the line, updated in place (inspiral, then the loops
// over the samples) and cleared at the end.
TEST(RunFeedback, ProgressShowsOnATerminalOnly)
{
    RunOptions o;
    zv::set_default_options(&o);
    zvtest::MemStream not_a_terminal;
    {
        zv::TerminalProgress progress(o, not_a_terminal.get());
        EXPECT_FALSE(progress.active());
        for (int i = 0; i < 100000; ++i) {
            progress.inspiral_step(0.01);
            progress.samples_done(zv::ProgressStage::Waveform, (unsigned long)i, 100000);
        }
    }
    EXPECT_EQ(not_a_terminal.str(), "");

    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        GTEST_SKIP() << "no pseudo-terminal available";
    FILE *terminal = fdopen(slave, "w");
    ASSERT_NE(terminal, nullptr);
    fcntl(master, F_SETFL, O_NONBLOCK);
    const auto drain = [master] {
        std::string text;
        char buffer[4096];
        ssize_t got;
        while ((got = read(master, buffer, sizeof buffer)) > 0)
            text.append(buffer, (size_t)got);
        return text;
    };
    {
        zv::TerminalProgress progress(o, terminal);
        ASSERT_TRUE(progress.active());
        // The default binary's orbital frequency, 0.0072 at 40 Hz, rising.
        const double omega0 = 40.0 * 3.141592653589793 * (11.4 * zv::SOLAR_MASS_S);
        const auto start = std::chrono::steady_clock::now();
        double omega = omega0;
        bool shown_early = false;
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2600)) {
            progress.inspiral_step(omega);
            omega *= 1.0000001;
            if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1800))
                shown_early = shown_early || !drain().empty();
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        EXPECT_FALSE(shown_early);
        // Then the per-sample loops over the output grid.
        std::this_thread::sleep_for(zv::TerminalProgress::REFRESH + std::chrono::milliseconds(50));
        progress.samples_done(zv::ProgressStage::Writing, 8192, 16384);
        progress.finish();
    }
    std::fclose(terminal);
    const std::string shown = drain();
    close(master);
    EXPECT_NE(shown.find("\rinspiral: GW frequency 4"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" Hz at merger, "), std::string::npos) << shown;
    EXPECT_NE(shown.find("% done"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rwriting the output: 50.0% of 1.64e+04 samples"), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << shown; // updated in place
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), '\r'); // and cleared
}
