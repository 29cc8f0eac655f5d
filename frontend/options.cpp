// Command-line options: a table of the options in the order they are tested, each with the way
// its value is converted to SI units. Numbers are read with the C conventions whatever the locale,
// and a value that is not wholly a finite decimal number is refused rather than read as 0.
#include "frontend/options.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/c_locale.h"

namespace zv {

const char usage[] =
    "Generate a simulation using the dodezovuvared library\n"
    "\n"
    "The following options can be given (will assume a default value if omitted):\n"
    "--amp-phase                If given, will output:\n"
    "                           |h+ - i hx|, Arg(h+ - i hx) (TD) or\n"
    "                           |h+(f)|, Arg(h+(f)), |hx(f)|, Arg(hx(f)) (FD)\n"
    "                           If not given, will output h+ and hx (TD and FD)\n"
    "                           NOTE: Other approximants may be available if the\n"
    "                           developer forgot to edit this help message\n"
    "--amp-order ORD            Twice PN order of amplitude (default 0 <==> Newt.)\n"
    "--phiRef phiRef            Phase at the reference frequency (default 0)\n"
    "                           (default: 0)\n"
    "--sample-rate SRATE        Sampling rate of TD approximants in Hz (default 4096)\n"
    "--m1 M1                    Mass of the 1st object in solar masses (default 10)\n"
    "--m2 M2                    Mass of the 2nd object in solar masses (default 1.4)\n"
    "--inclination IOTA         Angle in radians between line of sight (N) and \n"
    "                           orbital angular momentum (L) at the reference\n"
    "                           (default 0, face on)\n"
    "--spin1x S1X               Vector components for spin of mass1 (default all 0)\n"
    "--spin1y S1Y               z-axis=line of sight, L in x-z plane at reference\n"
    "--spin1z S1Z               Kerr limit: s1x^2 + s1y^2 + s1z^2 <= 1\n"
    "--spin2x S2X               Vector components for spin of mass2 (default all 0)\n"
    "--spin2y S2Y               z-axis=line of sight, L in x-z plane at reference\n"
    "--spin2z S2Z               Kerr limit: s2x^2 + s2y^2 + s2z^2 <= 1\n"
    "--f-min FMIN               Lower frequency to start waveform in Hz (default 40)\n"
    "--f-max FMAX               Frequency at which to stop waveform in Hz\n"
    "                           (default: generate as much as possible)\n"
    "--e0 e0                    eccentricity at FMIN (default 0)\n"
    "--distance D               Distance in Mpc (default 100)\n"
    "--longAscNodes             Longitude of ascending nodes, degenerate with the polarization angle, Omega in documentation\n"
    "--output                   Do not out put to file\n"
    "--outname FNAME            Output to file FNAME (default 'simulation.dat')\n"
    "--verbose                  If included, add verbose output\n"
    "--jobtag                   If not equal to \"None\", print dynamics as XX_jobtag.txt\n"
    "                           (default None: no output)\n"
    "                           Formation: \"time, omega, r, pr, phi, pphi \"\n";

namespace {

// How an option's value reaches its field.
enum class Kind {
    FlagOn,    // no value: the field becomes 1
    FlagOff,   // no value: the field becomes 0
    AmpOrder,  // number truncated toward zero into a 32-bit integer
    Plain,     // number stored as given (radians, hertz, dimensionless)
    Rate,      // sampling rate in Hz, stored as the interval 1 / value
    Mass,      // solar masses, stored in kilograms
    Distance,  // megaparsecs, stored in metres
    FMin,      // hertz, stored as given, then reported in units of the inverse total mass
    Text       // copied into a 256-character field
};

struct OptionEntry {
    const char *name;
    Kind kind;
    size_t offset; // of the field in RunOptions
};

#define ZV_FIELD(f) offsetof(RunOptions, f)

// In the order the options are tested.
const OptionEntry OPTIONS[] = {
    {"--amp-order", Kind::AmpOrder, ZV_FIELD(ampOrder)},
    {"--phiRef", Kind::Plain, ZV_FIELD(phiRef)},
    {"--sample-rate", Kind::Rate, ZV_FIELD(deltaT)},
    {"--m1", Kind::Mass, ZV_FIELD(m1)},
    {"--m2", Kind::Mass, ZV_FIELD(m2)},
    {"--spin1x", Kind::Plain, ZV_FIELD(spin1x)},
    {"--spin1y", Kind::Plain, ZV_FIELD(spin1y)},
    {"--spin1z", Kind::Plain, ZV_FIELD(spin1z)},
    {"--spin2x", Kind::Plain, ZV_FIELD(spin2x)},
    {"--spin2y", Kind::Plain, ZV_FIELD(spin2y)},
    {"--spin2z", Kind::Plain, ZV_FIELD(spin2z)},
    {"--f-min", Kind::FMin, ZV_FIELD(fMin)},
    {"--f-max", Kind::Plain, ZV_FIELD(fMax)},
    {"--e0", Kind::Plain, ZV_FIELD(e0)},
    {"--distance", Kind::Distance, ZV_FIELD(distance)},
    {"--inclination", Kind::Plain, ZV_FIELD(inclination)},
    {"--output", Kind::FlagOff, ZV_FIELD(writeToFile)},
    {"--outname", Kind::Text, ZV_FIELD(outname)},
    {"--amp-phase", Kind::FlagOn, ZV_FIELD(ampPhase)},
    {"--verbose", Kind::FlagOn, ZV_FIELD(verbose)},
    {"--jobtag", Kind::Text, ZV_FIELD(jobtag)},
    {"--longAscNodes", Kind::Plain, ZV_FIELD(longAscNodes)},
};

#undef ZV_FIELD

constexpr size_t TEXT_FIELD_SIZE = sizeof(((RunOptions *)nullptr)->outname);
static_assert(sizeof(((RunOptions *)nullptr)->jobtag) == TEXT_FIELD_SIZE,
              "both text fields have the same size");

// True when text is wholly a decimal floating-point number: optional sign, digits with an
// optional decimal point (at least one digit), optional exponent. No blanks, no hexadecimal,
// no "inf" or "nan".
bool is_decimal_number(const char *text)
{
    const char *p = text;
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        ++p;
        ++digits;
    }
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            ++p;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        int exponent_digits = 0;
        while (*p >= '0' && *p <= '9') {
            ++p;
            ++exponent_digits;
        }
        if (exponent_digits == 0)
            return false;
    }
    return *p == '\0';
}

REAL8 *real_field(RunOptions *options, size_t offset)
{
    return reinterpret_cast<REAL8 *>(reinterpret_cast<char *>(options) + offset);
}

INT4 *int_field(RunOptions *options, size_t offset)
{
    return reinterpret_cast<INT4 *>(reinterpret_cast<char *>(options) + offset);
}

char *text_field(RunOptions *options, size_t offset)
{
    return reinterpret_cast<char *>(options) + offset;
}

// Characters of a refused value that its message repeats; a longer value is cut, with "...".
constexpr size_t SHOWN_VALUE_CHARS = 40;

// The value as a refusal shows it: whole up to SHOWN_VALUE_CHARS characters, cut after them.
struct ShownValue {
    char text[SHOWN_VALUE_CHARS + 4];
    explicit ShownValue(const char *value)
    {
        const size_t n = std::strlen(value);
        std::snprintf(text, sizeof text, "%.*s%s", (int)SHOWN_VALUE_CHARS, value,
                      n > SHOWN_VALUE_CHARS ? "..." : "");
    }
};

// Applies one value-taking option; false (after a message) when the value is refused.
bool apply_value(const OptionEntry &option, const char *text, RunOptions *options, FILE *err)
{
    if (option.kind == Kind::Text) {
        if (std::strlen(text) >= TEXT_FIELD_SIZE) {
            std::fprintf(err, "Error: value for %s is longer than %zu characters\n", option.name,
                         TEXT_FIELD_SIZE - 1);
            return false;
        }
        std::strcpy(text_field(options, option.offset), text);
        return true;
    }

    if (!is_decimal_number(text)) {
        std::fprintf(err, "Error: invalid value for %s: \"%s\" is not a finite number\n",
                     option.name, ShownValue(text).text);
        return false;
    }
    const REAL8 value = std::strtod(text, nullptr);
    if (!std::isfinite(value)) {
        std::fprintf(err, "Error: invalid value for %s: \"%s\" is out of range\n", option.name,
                     ShownValue(text).text);
        return false;
    }

    REAL8 stored = value;
    switch (option.kind) {
    case Kind::AmpOrder:
        // Truncation toward zero must land inside the 32-bit range.
        if (!(value > -2147483649.0 && value < 2147483648.0)) {
            std::fprintf(err, "Error: invalid value for %s: \"%s\" is out of range\n", option.name,
                         ShownValue(text).text);
            return false;
        }
        *int_field(options, option.offset) = (INT4)value;
        return true;
    case Kind::Rate:
        stored = 1.0 / value;
        break;
    case Kind::Mass:
        stored = SOLAR_MASS_KG * value;
        break;
    case Kind::Distance:
        stored = (value * 1e6) * PARSEC_M;
        break;
    default:
        break;
    }
    if (!std::isfinite(stored)) {
        std::fprintf(err, "Error: invalid value for %s: \"%s\" is out of range\n", option.name,
                     ShownValue(text).text);
        return false;
    }
    *real_field(options, option.offset) = stored;

    if (option.kind == Kind::FMin) {
        // The same frequency in units of the inverse total mass, for the masses in effect now.
        const REAL8 in_mass_units = value * (((options->m2 + options->m1) / SOLAR_MASS_KG) * SOLAR_MASS_S);
        std::fprintf(err, "f_0 = %eHz (%e[1/M])\n", value, in_mass_units);
    }
    return true;
}

// The line "f_0 = ..." of --f-min gives the frequency in units of the masses in effect at that
// point of the command line; when masses given after it change the total, one more line gives
// it for the masses the run uses.
void note_final_frequency_in_mass_units(const RunOptions &options, REAL8 shownMass, FILE *err)
{
    if (!(shownMass > 0.0) || shownMass == options.m1 + options.m2)
        return;
    const REAL8 M = (options.m2 + options.m1) / SOLAR_MASS_KG;
    std::fprintf(err,
                 "Note: the masses given after --f-min make the total mass %g Msun; in its units "
                 "f_0 is %e[1/M].\n",
                 M, options.fMin * (M * SOLAR_MASS_S));
}

// An option we do not know: the whole help, so that the user sees what there is.
ParseOutcome refuse_option(FILE *err)
{
    std::fputs(usage, err);
    return ParseOutcome::Invalid;
}

// A known option with a missing or unusable value: the message said what is wrong with it, one
// line says where the options are described.
ParseOutcome refuse_value(FILE *err)
{
    std::fputs("Run 'ziverer --help' for the options, their units and defaults.\n", err);
    return ParseOutcome::Invalid;
}

// One line for each given input that takes part in nothing, so that nobody waits for an effect.
void note_inputs_without_effect(bool fMaxGiven, bool ampOrderGiven, const RunOptions &options,
                                FILE *err)
{
    if (fMaxGiven)
        std::fputs("Note: --f-max has no effect: the waveform always runs through the merger and "
                   "the ringdown.\n",
                   err);
    if (ampOrderGiven)
        std::fputs("Note: --amp-order has no effect: the model's (2,2) mode carries its full "
                   "resummed amplitude.\n",
                   err);
    if (options.ampPhase && options.writeToFile)
        std::fputs("Note: --amp-phase has no effect without --output: the output file always holds "
                   "h+ and hx.\n",
                   err);
}

} // namespace

void set_default_options(RunOptions *options)
{
    std::memset(options, 0, sizeof *options);
    options->ampOrder = 0;
    options->phiRef = 0.0;
    options->deltaT = 0.000244140625; // 1/4096 s
    options->m1 = 1.98892e31;         // 10 solar masses
    options->m2 = 1.4 * SOLAR_MASS_KG;      // 1.4 solar masses
    options->fMin = 40.0;
    options->e0 = 0.0;
    options->fMax = 0.0;
    options->distance = 3.0856775807e24; // 100 Mpc
    options->inclination = 0.0;
    options->longAscNodes = 0.0;
    options->writeToFile = 1;
    std::strcpy(options->outname, "simulation.dat");
    options->ampPhase = 0;
    options->verbose = 0;
    std::strcpy(options->jobtag, "None");
}

const char *version()
{
    return ZIVERER_VERSION;
}

ParseOutcome parse_options(int argc, char **argv, RunOptions *options, FILE *err, FILE *out)
{
    const CNumericLocale c_numbers;
    bool fMaxGiven = false, ampOrderGiven = false;
    REAL8 shownMass = 0.0; // m1 + m2 (kg) when the last --f-min showed f_0 in mass units
    int i = 1;
    while (i < argc) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            std::fputs(usage, err);
            return ParseOutcome::Help;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::fprintf(out, "ziverer %s\n", version());
            return ParseOutcome::Version;
        }
        const OptionEntry *option = nullptr;
        for (const OptionEntry &candidate : OPTIONS) {
            if (std::strcmp(arg, candidate.name) == 0) {
                option = &candidate;
                break;
            }
        }
        if (!option) {
            std::fprintf(err, "Error: invalid option: %s\n", arg);
            return refuse_option(err);
        }
        if (option->kind == Kind::FlagOn || option->kind == Kind::FlagOff) {
            *int_field(options, option->offset) = option->kind == Kind::FlagOn ? 1 : 0;
            i += 1;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(err, "Error: option %s needs a value\n", arg);
            return refuse_value(err);
        }
        if (!apply_value(*option, argv[i + 1], options, err))
            return refuse_value(err);
        if (option->kind == Kind::FMin)
            shownMass = options->m1 + options->m2;
        fMaxGiven = fMaxGiven || option->offset == offsetof(RunOptions, fMax);
        ampOrderGiven = ampOrderGiven || option->kind == Kind::AmpOrder;
        i += 2;
    }
    note_inputs_without_effect(fMaxGiven, ampOrderGiven, *options, err);
    note_final_frequency_in_mass_units(*options, shownMass, err);
    return ParseOutcome::Run;
}

RunOptions *parse_args(int argc, char **argv)
{
    RunOptions *options = static_cast<RunOptions *>(std::calloc(1, sizeof(RunOptions)));
    if (!options) {
        std::fprintf(stderr, "Error: out of memory\n");
        std::exit(1);
    }
    set_default_options(options);
    const ParseOutcome outcome = parse_options(argc, argv, options, stderr, stdout);
    if (outcome != ParseOutcome::Run) {
        std::free(options);
        std::exit(outcome == ParseOutcome::Version && std::fflush(stdout) == 0 ? 0 : 1);
    }
    return options;
}

} // namespace zv
