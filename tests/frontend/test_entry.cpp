// Request entry points: the plausibility warnings, the refusal of meaningless requests, the
// rotation of the polarization basis and genwaveform's copy into caller arrays.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/owners.h"
#include "frontend/entry.h"
#include "frontend/options.h"
#include "frontend/support.h"

namespace {

// The expected messages depend on this exact value: 0.05 solar masses is 0.05 * 1.98892e30 =
// 9.9446e28 kg, printed as 9.944600e+28.
constexpr REAL8 MSUN = 1.98892e30;
constexpr REAL8 PI = 3.141592653589793;

// The command line's default request.
zv::RequestParameters default_request()
{
    // The braces give the fields not assigned below a defined value. The spin messages further
    // down rely on this: a case that sets only spin2z expects zeros for the other two components.
    zv::RequestParameters p{};
    p.deltaT = 1.0 / 4096.0;
    p.m1 = 10.0 * MSUN;
    p.m2 = 1.4 * MSUN;
    p.fMin = 40.0;
    p.distance = 3.0856775807e24;
    return p;
}

// The warnings go to a stream of their own, so the result holds nothing else that was written to
// standard error, and it is empty when no check objects.
std::string warnings_for(const zv::RequestParameters &p)
{
    zvtest::MemStream err;
    zv::warn_implausible_parameters(p, err.get());
    return err.str();
}

// One altered request and the whole text it must produce. change edits a fresh default request, so
// a case names only the fields that matter to it. The refusal tests use the same type for error
// messages.
struct WarningCase {
    const char *what;
    std::function<void(zv::RequestParameters &)> change;
    std::string expected;
};

TEST(Warnings, EachImplausibleValueDrawsItsMessage)
{
    const std::string small_m = "Perhaps you have a unit conversion error?\n";
    // Several cases sit in pairs around a threshold. For deltaT, 6.1031431187061336e-05 is 1/16385
    // and stays silent, while the next double below it draws the warning. For fMin, 40.000001 is
    // silent and 40.00001 is not. The spin (0.6, 0.6, 0.6) has no component above 1, but its
    // squares add up to 1.08, so the norm is what counts.
    const WarningCase cases[] = {
        {"defaults", [](zv::RequestParameters &) {}, ""},
        {"deltaT 2", [](zv::RequestParameters &p) { p.deltaT = 2.0; },
         "VARE Warning - : Large value of deltaT = 2.000000e+00 requested.\n"
         "Perhaps sample rate and time step size were swapped?\n"},
        {"deltaT 1", [](zv::RequestParameters &p) { p.deltaT = 1.0; }, ""},
        {"deltaT 1/16384", [](zv::RequestParameters &p) { p.deltaT = 1.0 / 16384.0; }, ""},
        {"deltaT 1/16385", [](zv::RequestParameters &p) { p.deltaT = 6.1031431187061336e-05; }, ""},
        {"deltaT below 1/16385",
         [](zv::RequestParameters &p) { p.deltaT = std::nextafter(6.1031431187061336e-05, 0.0); },
         "VARE Warning - : Small value of deltaT = 6.103143e-05 requested.\n"
         "Check for errors, this could create very large time series.\n"},
        {"m1 0.05", [](zv::RequestParameters &p) { p.m1 = 0.05 * MSUN; },
         "VARE Warning - : Small value of m1 = 9.944600e+28 (kg) = 5.000000e-02 (Msun) "
         "requested.\n" + small_m},
        {"m2 0.05", [](zv::RequestParameters &p) { p.m2 = 0.05 * MSUN; },
         "VARE Warning - : Small value of m2 = 9.944600e+28 (kg) = 5.000000e-02 (Msun) "
         "requested.\n" + small_m},
        {"m2 0.09", [](zv::RequestParameters &p) { p.m2 = 1.790028e29; }, ""},
        {"total 1200", [](zv::RequestParameters &p) { p.m1 = p.m2 = 600.0 * MSUN; },
         "VARE Warning - : Large value of total mass m1+m2 = 2.386704e+33 (kg) = 1.200000e+03 "
         "(Msun) requested.\nSignal not likely to be in band of ground-based detectors.\n"},
        {"S1 (0.6,0.6,0.6)",
         [](zv::RequestParameters &p) { p.spin1x = p.spin1y = p.spin1z = 0.6; },
         "VARE Warning - : S1 = (6.000000e-01,6.000000e-01,6.000000e-01) with norm > 1 "
         "requested.\nAre you sure you want to violate the Kerr bound?\n"},
        {"S1z 0.7", [](zv::RequestParameters &p) { p.spin1z = 0.7; }, ""},
        {"S1z 1", [](zv::RequestParameters &p) { p.spin1z = 1.0; }, ""},
        {"S2 (0,0,-1.1)", [](zv::RequestParameters &p) { p.spin2z = -1.1; },
         "VARE Warning - : S2 = (0.000000e+00,0.000000e+00,-1.100000e+00) with norm > 1 "
         "requested.\nAre you sure you want to violate the Kerr bound?\n"},
        {"fMin 0.5", [](zv::RequestParameters &p) { p.fMin = 0.5; },
         "VARE Warning - : Small value of fmin = 5.000000e-01 requested.\n"
         "Check for errors, this could create a very long waveform.\n"},
        {"fMin 40.000001", [](zv::RequestParameters &p) { p.fMin = 40.000001; }, ""},
        {"fMin 40.00001", [](zv::RequestParameters &p) { p.fMin = 40.00001; },
         "VARE Warning - : Large value of fmin = 4.000001e+01 requested.\n"
         "Check for errors, the signal will start in band.\n"},
        {"e0 1", [](zv::RequestParameters &p) { p.e0 = 1.0; }, ""},
        {"e0 -0.1", [](zv::RequestParameters &p) { p.e0 = -0.1; },
         "VARE Warning - : unphysical e0 = -1.000000e-01.\n"},
        {"e0 1.5", [](zv::RequestParameters &p) { p.e0 = 1.5; },
         "VARE Warning - : unphysical e0 = 1.500000e+00.\n"},
        {"NaNs", [](zv::RequestParameters &p) {
             // Comparisons such as less-than and greater-than are false for NaN, so no threshold
             // is crossed and no warning is due. Refusing such values is left to
             // check_request_parameters, which reports them as not finite.
             p.deltaT = p.m1 = p.m2 = p.spin1z = p.spin2z = p.fMin = p.e0 = NAN;
         }, ""},
        {"several, in order",
         [](zv::RequestParameters &p) {
             // The fields are set in the reverse of the order in which the messages must appear,
             // to make plain that the order of the text is that of the checks: deltaT, m1, fMin,
             // e0.
             p.e0 = 2.0;
             p.fMin = 0.5;
             p.m1 = 0.05 * MSUN;
             p.deltaT = 2.0;
         },
         "VARE Warning - : Large value of deltaT = 2.000000e+00 requested.\n"
         "Perhaps sample rate and time step size were swapped?\n"
         "VARE Warning - : Small value of m1 = 9.944600e+28 (kg) = 5.000000e-02 (Msun) "
         "requested.\n" + small_m +
         "VARE Warning - : Small value of fmin = 5.000000e-01 requested.\n"
         "Check for errors, this could create a very long waveform.\n"
         "VARE Warning - : unphysical e0 = 2.000000e+00.\n"},
    };
    for (const WarningCase &c : cases) {
        zv::RequestParameters p = default_request();
        c.change(p);
        // The whole text is compared, so an additional warning fails a case just as a missing one
        // does. Two masses of 600 must draw the total-mass message and nothing about m1 or m2.
        EXPECT_EQ(warnings_for(p), c.expected) << c.what;
    }
}

TEST(RequestCheck, AcceptsPlausibleAndUnusualRequests)
{
    // Some of these, such as deltaT = 2 or fMin = 0.5, do draw a warning from
    // warn_implausible_parameters; being unusual is no ground for refusal. The spin (0.5, 0.5,
    // 0.7) is just inside the Kerr bound, with squares adding up to 0.99. The two distances lie
    // within the range of about 8.3e-28 to 9.2e33 m that the refusal messages below quote for the
    // default masses.
    for (const auto &change : std::vector<std::function<void(zv::RequestParameters &)>>{
             [](zv::RequestParameters &) {}, [](zv::RequestParameters &p) { p.e0 = 0.7; },
             // From 0.5 Hz at 256 Hz (at 4096 Hz it would be some 35 GB, more than most
             // machines hold: refused with its size, see BoundedRequests).
             [](zv::RequestParameters &p) { p.fMin = 0.5, p.deltaT = 1.0 / 256.0; },
             [](zv::RequestParameters &p) { p.deltaT = 2.0; },
             [](zv::RequestParameters &p) { p.spin1x = p.spin1y = 0.5, p.spin1z = 0.7; },
             [](zv::RequestParameters &p) { p.spin2z = -1.0000004; }, // rounding of a unit spin
             [](zv::RequestParameters &p) { p.distance = 1e-20; },
             [](zv::RequestParameters &p) { p.distance = 1e30; },
             [](zv::RequestParameters &p) { p.phiRef = 1e300; }, // reduced by the entry
         }) {
        zv::RequestParameters p = default_request();
        change(p);
        zvtest::MemStream err;
        // Acceptance must also be silent: the check writes only when it refuses, and the warnings
        // are a separate call.
        EXPECT_EQ(zv::check_request_parameters(p, err.get()), 0);
        EXPECT_EQ(err.str(), "");
    }
}

TEST(RequestCheck, RefusesMeaninglessRequestsWithOneMessage)
{
    // The messages carry the name of the public entry point although the check is called directly
    // here, so a user sees the function they called.
    const std::string prefix = "VARE Error - VARESimInspiralChooseTDWaveform: ";
    // An eccentricity of exactly 1 draws no warning above but is refused here, so the two
    // functions keep different limits. The first spin1z case breaks two rules, since 1.2 on the
    // heavy body also puts the reduced spin near 1.18, beyond 0.7; the expected text shows that
    // the Kerr bound is judged before the merger calibration. The distance limits in the last
    // messages depend on the total mass, here 11.4 solar masses, and change if the default masses
    // do.
    const WarningCase cases[] = {
        {"phiRef NaN", [](zv::RequestParameters &p) { p.phiRef = NAN; },
         prefix + "phiRef = nan is not a finite number.\n"},
        {"deltaT inf", [](zv::RequestParameters &p) { p.deltaT = INFINITY; },
         prefix + "deltaT = inf is not a finite number.\n"},
        {"m2 -inf", [](zv::RequestParameters &p) { p.m2 = -INFINITY; },
         prefix + "m2 = -inf is not a finite number.\n"},
        {"spin1x NaN", [](zv::RequestParameters &p) { p.spin1x = NAN; },
         prefix + "spin1x = nan is not a finite number.\n"},
        {"spin2y NaN", [](zv::RequestParameters &p) { p.spin2y = NAN; },
         prefix + "spin2y = nan is not a finite number.\n"},
        {"inclination NaN", [](zv::RequestParameters &p) { p.inclination = NAN; },
         prefix + "inclination = nan is not a finite number.\n"},
        {"longAscNodes inf", [](zv::RequestParameters &p) { p.longAscNodes = INFINITY; },
         prefix + "longAscNodes = inf is not a finite number.\n"},
        {"m1 0", [](zv::RequestParameters &p) { p.m1 = 0.0; },
         prefix + "m1 = 0.000000e+00 kg must be positive.\n"},
        {"m2 negative", [](zv::RequestParameters &p) { p.m2 = -MSUN; },
         prefix + "m2 = -1.988920e+30 kg must be positive.\n"},
        {"deltaT negative", [](zv::RequestParameters &p) { p.deltaT = -1.0 / 4096.0; },
         prefix + "deltaT = -2.441406e-04 s must be positive.\n"},
        {"fMin 0", [](zv::RequestParameters &p) { p.fMin = 0.0; },
         prefix + "fMin = 0.000000e+00 Hz must be positive.\n"},
        {"distance 0", [](zv::RequestParameters &p) { p.distance = 0.0; },
         prefix + "distance = 0.000000e+00 m must be positive.\n"},
        {"e0 1", [](zv::RequestParameters &p) { p.e0 = 1.0; },
         prefix + "e0 = 1.000000e+00 is not an eccentricity of a bound orbit: give 0 <= e0 < 1.\n"},
        {"e0 1.5", [](zv::RequestParameters &p) { p.e0 = 1.5; },
         prefix + "e0 = 1.500000e+00 is not an eccentricity of a bound orbit: give 0 <= e0 < 1.\n"},
        {"e0 -1", [](zv::RequestParameters &p) { p.e0 = -1.0; },
         prefix +
             "e0 = -1.000000e+00 is not an eccentricity of a bound orbit: give 0 <= e0 < 1.\n"},
        {"e0 -0.1", [](zv::RequestParameters &p) { p.e0 = -0.1; },
         prefix +
             "e0 = -1.000000e-01 is not an eccentricity of a bound orbit: give 0 <= e0 < 1.\n"},
        {"spin1z beyond the Kerr bound", [](zv::RequestParameters &p) { p.spin1z = 1.2; },
         prefix + "spin1 = (0, 0, 1.2) has magnitude 1.2, beyond the Kerr bound 1: give "
                  "spin1x^2 + spin1y^2 + spin1z^2 <= 1.\n"},
        {"spin2z beyond the Kerr bound", [](zv::RequestParameters &p) { p.spin2z = -1.05; },
         prefix + "spin2 = (0, 0, -1.05) has magnitude 1.05, beyond the Kerr bound 1: give "
                  "spin2x^2 + spin2y^2 + spin2z^2 <= 1.\n"},
        {"spin1 vector beyond the Kerr bound",
         [](zv::RequestParameters &p) { p.spin1x = p.spin1y = p.spin1z = 0.6; },
         prefix + "spin1 = (0.6, 0.6, 0.6) has magnitude 1.03923048, beyond the Kerr bound 1: "
                  "give spin1x^2 + spin1y^2 + spin1z^2 <= 1.\n"},
        {"distance whose strain overflows single precision",
         [](zv::RequestParameters &p) { p.distance = 1e-100 * 3.0856775807e22; },
         prefix + "distance = 3.085678e-78 m would give a strain that single-precision samples "
                  "cannot hold for this total mass: give a distance between 8.299569e-28 and "
                  "9.195026e+33 m (2.689707e-50 to 2.979905e+11 Mpc).\n"},
        {"distance whose strain underflows single precision",
         [](zv::RequestParameters &p) { p.distance = 1e30 * 3.0856775807e22; },
         prefix + "distance = 3.085678e+52 m would give a strain that single-precision samples "
                  "cannot hold for this total mass: give a distance between 8.299569e-28 and "
                  "9.195026e+33 m (2.689707e-50 to 2.979905e+11 Mpc).\n"},
        {"two faults, first reported",
         [](zv::RequestParameters &p) {
             // The eccentricity is out of range as well, but only the non-finite mass may be
             // reported: the check ends at the first fault.
             p.m1 = NAN;
             p.e0 = 3.0;
         },
         prefix + "m1 = nan is not a finite number.\n"},
    };
    for (const WarningCase &c : cases) {
        zv::RequestParameters p = default_request();
        c.change(p);
        zvtest::MemStream err;
        EXPECT_EQ(zv::check_request_parameters(p, err.get()), -1) << c.what;
        // Comparing the full text also proves that a refusal writes exactly one message.
        EXPECT_EQ(err.str(), c.expected) << c.what;
    }
}

// The innermost stable circular orbit of one solar mass radiates at about 4397 Hz; the bound
// scales as 1/M.
TEST(RequestCheck, StartingFrequencyMustLieBelowTheInnermostOrbit)
{
    // With the bound at about 4397 Hz for one solar mass, 20 solar masses give about 219.8 Hz,
    // which 219 and 221 enclose. An eccentric request must pass two tests: the orbit's own
    // frequency fMin / (1 - e0^2)^(3/2) against that bound, and the periastron. For 60 solar
    // masses and e0 = 0.6 these are 20 / 0.512 = 39.1 Hz against 73.3 Hz, and 79.1 Hz against 96.3
    // Hz, so the request is accepted.
    const struct {
        REAL8 total_msun, fMin, e0;
        bool accepted;
    } cases[] = {
        {1.0, 4390.0, 0.0, true},
        {1.0, 4400.0, 0.0, false},
        {1.0, 4400.0, 0.5, false},
        {20.0, 219.0, 0.0, true},
        {20.0, 221.0, 0.0, false},
        // An eccentric start lies at the first periastron of its orbit: in Newtonian terms on
        // the circular orbit of fMin / (1 - e0)^(3/2), which must lie outside 5 M (a frequency
        // (6/5)^(3/2) times the innermost orbit's; for 20 Msun and e0 = 0.3, fMin below 169.3 Hz).
        {20.0, 110.0, 0.3, true},  // 110 / 0.7^1.5 = 187.8 Hz
        {20.0, 165.0, 0.3, true},  // 281.7 Hz, periastron at 5.1 M: left to the model
        {20.0, 175.0, 0.3, false}, // 298.8 Hz, periastron at 4.9 M
        {20.0, 150.0, 0.6, false}, // 150 / 0.4^1.5 = 592.9 Hz
        {20.0, 190.0, 0.3,
         false}, // the orbit of 190 / 0.91^1.5 = 218.9 Hz is fine, not the periastron
        {20.0, 219.0, 0.1, false}, // periastron fine (5.6 M), the orbit of 222.3 Hz not
        {60.0, 20.0, 0.6, true},   // 20 / 0.4^1.5 = 79.1 Hz, periastron at 5.6 M
        {60.0, 20.0, 0.66, false}, // 20 / 0.34^1.5 = 100.9 Hz, periastron at 4.9 M
        {11.4, 40.0, 0.0, true},
    };
    for (const auto &c : cases) {
        zv::RequestParameters p = default_request();
        // Equal masses and the default zero spins stay well inside the merger calibration, so a
        // refusal here can come only from the frequency rule.
        p.m1 = p.m2 = 0.5 * c.total_msun * MSUN;
        p.fMin = c.fMin;
        p.e0 = c.e0;
        zvtest::MemStream err;
        EXPECT_EQ(zv::check_request_parameters(p, err.get()), c.accepted ? 0 : -1)
            << c.total_msun << " Msun from " << c.fMin << " Hz, e0 = " << c.e0;
        if (!c.accepted) {
            // Finding the phrase at position 0 means that no other message precedes it. The
            // figures after it are left unchecked.
            EXPECT_EQ(err.str().find("VARE Error - VARESimInspiralChooseTDWaveform: the starting "
                                     "frequency fMin = "),
                      0u)
                << err.str();
        }
    }
}

// The merger calibration covers mass ratios up to about 198 (eta >= 0.005) and reduced spins
// a / (1 - 2 eta) from -1 to 0.7; rounding of the driver's arithmetic at the very edge is
// forgiven, anything beyond it is refused.
TEST(RequestCheck, SpinsAndMassRatioMustLieInTheMergerCalibration)
{
    // One step of a double at 0.7 is about 1.1e-16. Accepting this value while refusing 0.7 + 1e-9
    // pins the forgiven rounding between those two sizes.
    const REAL8 roundedAbove07 = std::nextafter(0.7, 1.0);
    const REAL8 above07 = 0.7 + 1e-9;
    // This is also slightly beyond the Kerr bound, but by so little that the spin check lets it
    // pass; the refusal expected below is the calibration's.
    const REAL8 belowMinus1 = -1.0 - 1e-9;
    // The reduced spin works out as (m1^2 spin1z + m2^2 spin2z) / (m1^2 + m2^2). For masses 50 and
    // 5 with spins 0.7 and 0 that is 1750 / 2525 = 0.693, and with spins 0 and 1 only 25 / 2525 =
    // 0.0099. The mass-ratio edge falls between 197, where eta = 197 / 198^2 = 0.005025, and 198,
    // where eta = 198 / 199^2 = 0.0049999. The last case swaps the bodies: the limit holds
    // whichever is heavier.
    const struct {
        REAL8 m1, m2, spin1z, spin2z; // solar masses
        const char *refusal;          // nullptr: accepted
    } cases[] = {
        {30.0, 30.0, 0.7, 0.7, nullptr},
        {30.0, 30.0, -1.0, -1.0, nullptr},
        {30.0, 30.0, 0.6, -0.9, nullptr},
        {30.0, 30.0, roundedAbove07, roundedAbove07, nullptr}, // one ulp: rounding, accepted
        {30.0, 30.0, above07, above07, "reduced spin"},
        {30.0, 30.0, 0.71, 0.71, "reduced spin"},
        {30.0, 30.0, belowMinus1, belowMinus1, "reduced spin"},
        {30.0, 30.0, 0.9, 0.6, "reduced spin"}, // chi = 0.75
        {50.0, 5.0, 0.7, 0.0, nullptr},  // chi = 0.693
        {50.0, 5.0, 0.8, 0.0, "reduced spin"}, // chi = 0.792
        {50.0, 5.0, 0.0, 1.0, nullptr},  // the light body's spin barely counts
        {197.0, 1.0, 0.0, 0.0, nullptr},
        {198.0, 1.0, 0.0, 0.0, "mass ratio m1/m2 = 1.980000e+02"},
        {1.0, 198.0, 0.0, 0.0, "mass ratio m1/m2 = 5.050505e-03"},
    };
    for (const auto &c : cases) {
        zv::RequestParameters p = default_request();
        p.m1 = c.m1 * MSUN;
        p.m2 = c.m2 * MSUN;
        p.spin1z = c.spin1z;
        p.spin2z = c.spin2z;
        // The default 40 Hz would not do: for 199 solar masses the innermost orbit lies near 4397
        // / 199 = 22 Hz, so the frequency rule would refuse the request and hide the one under
        // test.
        p.fMin = 10.0;
        zvtest::MemStream err;
        const int status = zv::check_request_parameters(p, err.get());
        const std::string text = err.str();
        if (!c.refusal) {
            EXPECT_EQ(status, 0) << c.m1 << " " << c.m2 << " " << c.spin1z << " " << c.spin2z;
            EXPECT_EQ(text, "");
        } else {
            EXPECT_EQ(status, -1) << c.m1 << " " << c.m2 << " " << c.spin1z << " " << c.spin2z;
            EXPECT_EQ(text.find("VARE Error - VARESimInspiralChooseTDWaveform: the "), 0u) << text;
            // Only the part that names the cause is matched, which tells a refusal for the reduced
            // spin from one for the mass ratio.
            EXPECT_NE(text.find(c.refusal), std::string::npos) << text;
            EXPECT_NE(text.find("merger calibration covers"), std::string::npos) << text;
            // A single newline means one message on one line, even for a request that could be
            // faulted in more than one way.
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        }
    }
}

// The entry point's judgement is the driver's: at the bit where the reduced spin leaves the
// grid, the driver's own lookup of the calibrated coefficients refuses too, and just inside it
// does not. The entry point refuses before any integration, with the slots left empty.
TEST(ChooseTDWaveform, RefusesExactlyWhatTheCalibrationLookupRefuses)
{
    // The three spins are the edge itself, one rounding step past it, and a value clearly outside.
    // Each is given to the driver and to the entry point, and both must agree with covered.
    const struct {
        REAL8 spin;
        bool covered;
    } cases[] = {{0.7, true}, {std::nextafter(0.7, 1.0), true}, {0.7 + 1e-9, false}};
    for (const auto &c : cases) {
        zv::RequestParameters p = default_request();
        // Equal spins give the reduced spin of the components at any mass ratio; at q = 2 the
        // merger at the grid's edge has one maximum (at q = 1 it has two and is refused).
        p.m1 = 40.0 * MSUN;
        p.m2 = 20.0 * MSUN;
        // This is well below the limit of about 73 Hz for 60 solar masses, so the spin alone
        // decides the outcome.
        p.fMin = 25.0;
        p.spin1z = p.spin2z = c.spin;
        // The driver alone, without the entry point's checks.
        REAL8TimeSeries *hp = nullptr, *hc = nullptr;
        // Both functions write to the process's standard error rather than to a stream passed in,
        // so it is captured around each call. A capture must be closed before the next one starts.
        testing::internal::CaptureStderr();
        const INT4 driver = VARESimZIVERER(&hp, &hc, p.phiRef, p.deltaT, p.m1, p.m2, p.fMin, p.e0,
                                           p.distance, p.inclination, p.spin1z, p.spin2z, "None");
        const std::string driverErr = testing::internal::GetCapturedStderr();
        // The owners take the series at once, so they are released even if an assertion leaves the
        // test early.
        const zv::REAL8TimeSeriesOwner driverPlus(hp), driverCross(hc);
        // Both sides are truth values: the lookup's complaint must be absent exactly when the spin
        // is covered.
        EXPECT_EQ(driverErr.find("VARESimIMRGetEOBCalibratedSpinNQC: reduced spin") ==
                      std::string::npos,
                  c.covered)
            << driverErr;

        // The entry point refuses slots that are not empty, so the pointers are cleared before
        // they are used again. The driver's series are not lost, as the owners above hold them.
        hp = hc = nullptr;
        testing::internal::CaptureStderr();
        const INT4 entry = VARESimInspiralChooseTDWaveform(
            &hp, &hc, p.phiRef, p.deltaT, p.m1, p.m2, p.spin1x, p.spin1y, p.spin1z, p.spin2x,
            p.spin2y, p.spin2z, p.fMin, p.e0, p.distance, p.inclination, p.longAscNodes, "None");
        const std::string entryErr = testing::internal::GetCapturedStderr();
        const zv::REAL8TimeSeriesOwner plus(hp), cross(hc);
        if (c.covered) {
            EXPECT_EQ(driver, 0) << driverErr;
            EXPECT_EQ(entry, 0) << entryErr;
            // This has to be an ASSERT, because the next line dereferences both series.
            ASSERT_TRUE(plus && driverPlus);
            // Equal lengths tie the two paths together: for a covered spin the entry point must
            // yield a waveform as long as the driver's own.
            EXPECT_EQ(plus->data->length, driverPlus->data->length);
        } else {
            EXPECT_EQ(entry, -1);
            EXPECT_EQ(hp, nullptr);
            EXPECT_EQ(hc, nullptr);
            // Refused up front: no message of the driver's stages.
            EXPECT_EQ(entryErr.find("Component spin"), std::string::npos) << entryErr;
            EXPECT_EQ(entryErr.find("VARESimIMRGetEOBCalibratedSpinNQC"), std::string::npos);
            EXPECT_NE(entryErr.find("merger calibration covers"), std::string::npos) << entryErr;
        }
    }
}

// Owns both series, so each rotation test frees them simply by leaving its scope.
struct Pair {
    zv::REAL8TimeSeriesOwner hplus, hcross;
};

// The length is taken from hp alone, so hc must have at least as many values or it would be read
// past its end.
Pair pair_of(const std::vector<REAL8> &hp, const std::vector<REAL8> &hc)
{
    REAL8TimeSeries *p = nullptr, *c = nullptr;
    zvtest::make_series(&p, &c, (UINT4)hp.size(), 0.0, 0.5, [&](UINT4 i) { return hp[i]; },
                        [&](UINT4 i) { return hc[i]; });
    return {zv::REAL8TimeSeriesOwner(p), zv::REAL8TimeSeriesOwner(c)};
}

// The values are chosen to mix magnitudes: ordinary numbers beside strains near 1e-21, and samples
// in which one of the two polarizations is zero, so that its new value comes from the other alone.
const std::vector<REAL8> HP = {1.0, -0.5, 2e-21, 0.0, 3.0};
const std::vector<REAL8> HC = {0.25, 4.0, -1e-21, -2.0, 0.0};

TEST(Rotation, ZeroLeavesTheSeriesBitForBit)
{
    Pair s = pair_of(HP, HC);
    zv::rotate_polarizations(s.hplus.get(), s.hcross.get(), 0.0);
    // Negative zero compares equal to zero, so it must count as no rotation too.
    zv::rotate_polarizations(s.hplus.get(), s.hcross.get(), -0.0);
    for (size_t i = 0; i < HP.size(); ++i) {
        EXPECT_EQ(s.hplus->data->data[i], HP[i]);
        EXPECT_EQ(s.hcross->data->data[i], HC[i]);
    }
}

TEST(Rotation, QuarterAndHalfTurnsOfThePolarizationBasis)
{
    // The polarizations turn by twice the angle, so the four factors are cos, sin, -sin and cos of
    // 2 * angle. For PI / 4 that is a quarter turn, with cos 0 and sin 1; for PI it is a full turn
    // and nothing changes.
    const struct {
        REAL8 angle;
        REAL8 plus_from_plus, plus_from_cross, cross_from_plus, cross_from_cross;
    } cases[] = {
        {PI / 4.0, 0.0, 1.0, -1.0, 0.0},   // (h+, hx) -> (hx, -h+)
        {PI / 2.0, -1.0, 0.0, 0.0, -1.0},  // a rotation by pi: both change sign
        {-PI / 4.0, 0.0, -1.0, 1.0, 0.0},
        {PI, 1.0, 0.0, 0.0, 1.0},
    };
    for (const auto &c : cases) {
        Pair s = pair_of(HP, HC);
        zv::rotate_polarizations(s.hplus.get(), s.hcross.get(), c.angle);
        for (size_t i = 0; i < HP.size(); ++i) {
            // The tolerance is relative to the sample. A fixed 1e-15 would accept almost anything
            // for the strains near 1e-21, while exact equality would fail because the cosine of PI
            // / 2 in doubles is about 6e-17, not 0.
            const REAL8 scale = std::fabs(HP[i]) + std::fabs(HC[i]);
            EXPECT_NEAR(s.hplus->data->data[i], c.plus_from_plus * HP[i] + c.plus_from_cross * HC[i],
                        1e-15 * scale)
                << c.angle << " sample " << i;
            EXPECT_NEAR(s.hcross->data->data[i],
                        c.cross_from_plus * HP[i] + c.cross_from_cross * HC[i], 1e-15 * scale)
                << c.angle << " sample " << i;
        }
    }
}

TEST(Rotation, GeneralAngleFollowsTheFormulaAndKeepsTheAmplitude)
{
    // At this angle neither factor is 0 or 1 (cos 0.6 is about 0.825, sin 0.6 about 0.565), so a
    // swapped term or a wrong sign shows in the result.
    const REAL8 angle = 0.3;
    Pair s = pair_of(HP, HC);
    zv::rotate_polarizations(s.hplus.get(), s.hcross.get(), angle);
    const REAL8 c = std::cos(2.0 * angle), sn = std::sin(2.0 * angle);
    for (size_t i = 0; i < HP.size(); ++i) {
        // These two comparisons are exact and so fix the arithmetic itself: regrouping the terms
        // in rotate_polarizations could change the last bit and fail here.
        EXPECT_EQ(s.hplus->data->data[i], sn * HC[i] + c * HP[i]);
        EXPECT_EQ(s.hcross->data->data[i], c * HC[i] - sn * HP[i]);
        // A rotation keeps the sum of the squares. For the smallest sample that is 4e-42 + 1e-42 =
        // 5e-42, still far above the range where doubles lose precision, so a relative bound
        // works.
        const REAL8 before = HP[i] * HP[i] + HC[i] * HC[i];
        const REAL8 after = s.hplus->data->data[i] * s.hplus->data->data[i] +
                            s.hcross->data->data[i] * s.hcross->data->data[i];
        EXPECT_NEAR(after, before, 1e-15 * before);
    }
    // Rotating back restores the input.
    zv::rotate_polarizations(s.hplus.get(), s.hcross.get(), -angle);
    // Only closeness can be asked for here, since each of the two rotations rounds its result.
    for (size_t i = 0; i < HP.size(); ++i) {
        EXPECT_NEAR(s.hplus->data->data[i], HP[i], 1e-15 * (std::fabs(HP[i]) + std::fabs(HC[i])));
        EXPECT_NEAR(s.hcross->data->data[i], HC[i], 1e-15 * (std::fabs(HP[i]) + std::fabs(HC[i])));
    }
    // Absent series: nothing to do, nothing to crash on.
    zv::rotate_polarizations(nullptr, s.hcross.get(), angle);
    zv::rotate_polarizations(s.hplus.get(), nullptr, angle);
}

// Spells out the long argument list once, in the entry point's order, so that the tests can vary a
// single field. Nothing is checked here: null slots and a null jobtag are passed straight on.
INT4 request(REAL8TimeSeries **hp, REAL8TimeSeries **hc, const zv::RequestParameters &p,
             const char *jobtag = "None")
{
    return VARESimInspiralChooseTDWaveform(hp, hc, p.phiRef, p.deltaT, p.m1, p.m2, p.spin1x,
                                           p.spin1y, p.spin1z, p.spin2x, p.spin2y, p.spin2z,
                                           p.fMin, p.e0, p.distance, p.inclination,
                                           p.longAscNodes, jobtag);
}

TEST(ChooseTDWaveform, RefusedRequestsLeaveTheSlotsEmpty)
{
    zv::RequestParameters bad = default_request();
    bad.m1 = -1.0;
    REAL8TimeSeries *hp = nullptr, *hc = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(request(&hp, &hc, bad), -1);
    // The warning stands before the error, which shows that the entry point runs the plausibility
    // warnings first and the refusing check second. The odd mass in the warning is -1 / 1.98892e30
    // = -5.027854e-31 solar masses.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "VARE Warning - : Small value of m1 = -1.000000e+00 (kg) = -5.027854e-31 (Msun) "
              "requested.\nPerhaps you have a unit conversion error?\n"
              "VARE Error - VARESimInspiralChooseTDWaveform: m1 = -1.000000e+00 kg must be "
              "positive.\n");
    EXPECT_EQ(hp, nullptr);
    EXPECT_EQ(hc, nullptr);

    // From here on the physical parameters are acceptable, so each refusal must come from the
    // slots or the jobtag.
    const zv::RequestParameters good = default_request();
    testing::internal::CaptureStderr();
    EXPECT_EQ(request(nullptr, &hc, good), -1);
    EXPECT_EQ(request(&hp, &hc, good, nullptr), -1);
    // Series already in the slots stay the caller's.
    zv::REAL8TimeSeriesOwner held(VARECreateREAL8TimeSeries("H", nullptr, 0.0, 1.0, nullptr, 3));
    // A copy of the pointer goes into the slot while held keeps ownership. If the entry point
    // freed or replaced the series, held would be left with a dangling pointer or the comparison
    // below would fail.
    REAL8TimeSeries *occupied = held.get();
    EXPECT_EQ(request(&occupied, &hc, good), -1);
    EXPECT_EQ(occupied, held.get());
    // The three refused calls share one capture, so their messages are searched for separately and
    // their order is not tested.
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("no place for the polarizations"), std::string::npos);
    EXPECT_NE(messages.find("no jobtag given"), std::string::npos);
    EXPECT_NE(messages.find("must be empty"), std::string::npos);
    // The empty second slot must remain empty even when the first one is the reason for the
    // refusal.
    EXPECT_EQ(hc, nullptr);
}

TEST(GenWaveform, CopiesAtMostTheLimitAndReportsTheFullCount)
{
    // The counts cover an empty series, a short one, the limit of 100000 exactly, one sample more,
    // and a larger excess. Only the last two may draw the message.
    const struct {
        UINT4 n;
        bool message;
    } cases[] = {{0, false}, {5, false}, {100000, false}, {100001, true}, {100123, true}};
    for (const auto &c : cases) {
        REAL8TimeSeries *p = nullptr, *x = nullptr;
        // Both ramps consist of whole numbers that a double holds exactly, so the copies can be
        // compared without a tolerance. Each sample differs from its neighbours, so a shifted copy
        // would show.
        zvtest::make_series(&p, &x, c.n, -3.25, 0.5, [](UINT4 i) { return 1.0 + i; },
                            [](UINT4 i) { return -2.0 * i; });
        const zv::REAL8TimeSeriesOwner hp(p), hc(x);
        // One guard sample past the caller's 100000.
        std::vector<REAL8> plus(100001, 7.0), cross(100001, 7.0);
        REAL8 epoch = 0.0;
        // No valid count is negative, so a length left unwritten can't pass for a result.
        INT4 length = -1;
        testing::internal::CaptureStderr();
        zv::copy_to_caller_arrays(hp.get(), hc.get(), plus.data(), cross.data(), &epoch, &length);
        const std::string messages = testing::internal::GetCapturedStderr();
        // The length is the full count even when fewer samples were copied: for 100123 samples the
        // arrays hold the first 100000. A caller has to cap the length before using it as an array
        // bound.
        EXPECT_EQ(length, (INT4)c.n);
        EXPECT_EQ(epoch, -3.25);
        EXPECT_EQ(messages, c.message ? "ERROR: Data length exceeds the maximum allowed size\n" : "");
        const UINT4 copied = std::min<UINT4>(c.n, 100000);
        // ASSERT stops at the first wrong sample; an EXPECT could print up to 100000 failures.
        for (UINT4 i = 0; i < copied; ++i) {
            ASSERT_EQ(plus[i], 1.0 + i);
            ASSERT_EQ(cross[i], -2.0 * i);
        }
        // Everything after the copied samples must still hold the filler 7. With 100001 samples, a
        // copy that ran one too far would put 100001 into the guard of plus and -200000 into that
        // of cross.
        for (UINT4 i = copied; i < plus.size(); ++i) {
            ASSERT_EQ(plus[i], 7.0) << "written past the copied samples";
            ASSERT_EQ(cross[i], 7.0);
        }
    }
}

TEST(GenWaveform, AFailedRequestReportsLengthZero)
{
    // Four samples are enough because neither call below gets as far as copying; a successful
    // request would need room for up to 100000.
    std::vector<REAL8> plus(4, 7.0), cross(4, 7.0);
    REAL8 epoch = 99.0;
    INT4 length = 99;
    testing::internal::CaptureStderr();
    // e0 = 1 is no bound orbit: refused before the driver.
    genwaveform(plus.data(), cross.data(), &epoch, &length, 0.0, 1.0 / 4096.0, 10.0, 1.4, 0.0, 0.0,
                40.0, 1.0, 100.0, 0.0, 0.0);
    // The phrase is searched for rather than compared with the whole text, so other messages may
    // accompany it.
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "e0 = 1.000000e+00 is not an eccentricity of a bound orbit: give 0 <= e0 < 1."),
              std::string::npos);
    // On failure the length and the epoch are overwritten with zero, so a caller that ignores the
    // message finds no samples to read. The arrays themselves keep their old contents.
    EXPECT_EQ(length, 0);
    EXPECT_EQ(epoch, 0.0);
    EXPECT_EQ(plus, std::vector<REAL8>(4, 7.0));
    EXPECT_EQ(cross, std::vector<REAL8>(4, 7.0));

    testing::internal::CaptureStderr();
    // The first call left the length at 0, so it is set to 99 again; otherwise the check at the
    // end would prove nothing.
    length = 99;
    genwaveform(nullptr, cross.data(), &epoch, &length, 0.0, 1.0 / 4096.0, 10.0, 1.4, 0.0, 0.0,
                40.0, 0.0, 100.0, 0.0, 0.0);
    // This time the whole text is compared: the missing array is noticed before anything else has
    // a chance to write a message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "VARE Error - genwaveform: an output array is missing.\n");
    // Even with an output array missing, the length is still set, so this early return also
    // reports zero samples.
    EXPECT_EQ(length, 0);
}

} // namespace
