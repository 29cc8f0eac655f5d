// Request entry points in front of the waveform driver: plausibility warnings, refusal of
// requests that have no physical meaning, the driver call and the rotation of the polarization
// basis by the longitude of ascending nodes; and the solar-mass/megaparsec entry for outside
// programs that copies the result into their own arrays.
#include "frontend/entry.h"
#include "core/messages.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <sys/resource.h>
#include <unistd.h>

#include "core/constants.h"
#include "core/inspiral_time.h"
#include "core/owners.h"
#include "core/c_locale.h"
#include "frontend/options.h"
#include "model/driver/driver_entry.h"
#include "model/driver/driver_stages.h"
#include "model/nqc/nqc_tables.h"

namespace zv {

namespace {

// The Kerr bound |chi| <= 1 on the squared norm, with the tolerance of its warning.
constexpr REAL8 KERR_BOUND_SQUARED = 1.000001;
// Range of the strain per unit dimensionless mode, M / distance, that single-precision samples
// hold with their full 24 bits (see check_request_parameters).
constexpr REAL8 STRAIN_SCALE_MAX = 20282409603651670423947251286016.0; // 2^104
constexpr REAL8 STRAIN_SCALE_MIN_ETA = 1.9721522630525295e-31;         // 2^-102
// Separation (units of the total mass) inside which an eccentric start's first periastron plunges
// at once: over random requests, every start whose Newtonian periastron lay within it but one in
// about a thousand failed in the model for want of an inspiral.
constexpr REAL8 PERIASTRON_MIN_M = 5.0;
// Bytes per output sample that a request holds at least: h+ and hx in double precision.
constexpr REAL8 BYTES_PER_SAMPLE = 16.0;
// Samples a series can hold (32-bit lengths).
constexpr REAL8 SERIES_SAMPLES_MAX = 4294967295.0;

} // namespace

void warn_implausible_parameters(const RequestParameters &p, FILE *err)
{
    const CNumericLocale c_numbers;
    // Each test is independent; a NaN fails every comparison and so draws no warning.
    if (p.deltaT > 1.0)
        std::fprintf(err, "VARE Warning - : Large value of deltaT = %e requested.\n"
                          "Perhaps sample rate and time step size were swapped?\n",
                     p.deltaT);
    if (p.deltaT < 1.0 / 16385.0)
        std::fprintf(err, "VARE Warning - : Small value of deltaT = %e requested.\n"
                          "Check for errors, this could create very large time series.\n",
                     p.deltaT);
    if (p.m1 < 1.790028e29) // 0.09 solar masses
        std::fprintf(err, "VARE Warning - : Small value of m1 = %e (kg) = %e (Msun) requested.\n"
                          "Perhaps you have a unit conversion error?\n",
                     p.m1, p.m1 / SOLAR_MASS_KG);
    if (p.m2 < 1.790028e29)
        std::fprintf(err, "VARE Warning - : Small value of m2 = %e (kg) = %e (Msun) requested.\n"
                          "Perhaps you have a unit conversion error?\n",
                     p.m2, p.m2 / SOLAR_MASS_KG);
    if (p.m1 + p.m2 > 1.98892e33) // 1000 solar masses
        std::fprintf(err, "VARE Warning - : Large value of total mass m1+m2 = %e (kg) = %e (Msun) "
                          "requested.\nSignal not likely to be in band of ground-based detectors.\n",
                     p.m1 + p.m2, (p.m1 + p.m2) / SOLAR_MASS_KG);
    if ((p.spin1x * p.spin1x + p.spin1y * p.spin1y) + p.spin1z * p.spin1z > 1.000001)
        std::fprintf(err, "VARE Warning - : S1 = (%e,%e,%e) with norm > 1 requested.\n"
                          "Are you sure you want to violate the Kerr bound?\n",
                     p.spin1x, p.spin1y, p.spin1z);
    if ((p.spin2x * p.spin2x + p.spin2y * p.spin2y) + p.spin2z * p.spin2z > 1.000001)
        std::fprintf(err, "VARE Warning - : S2 = (%e,%e,%e) with norm > 1 requested.\n"
                          "Are you sure you want to violate the Kerr bound?\n",
                     p.spin2x, p.spin2y, p.spin2z);
    if (p.fMin < 1.0)
        std::fprintf(err, "VARE Warning - : Small value of fmin = %e requested.\n"
                          "Check for errors, this could create a very long waveform.\n",
                     p.fMin);
    if (p.fMin > 40.000001)
        std::fprintf(err, "VARE Warning - : Large value of fmin = %e requested.\n"
                          "Check for errors, the signal will start in band.\n",
                     p.fMin);
    if (p.e0 < 0.0 || p.e0 > 1.0)
        std::fprintf(err, "VARE Warning - : unphysical e0 = %e.\n", p.e0);
}

double least_sample_count(REAL8 m1, REAL8 m2, REAL8 fMin, REAL8 e0, REAL8 deltaT)
{
    const REAL8 M = (m1 + m2) / SOLAR_MASS_KG;
    const REAL8 eta = std::min(0.25, (m1 / SOLAR_MASS_KG) * (m2 / SOLAR_MASS_KG) / (M * M));
    const REAL8 oneMinusE2 = 1.0 - e0 * e0;
    const REAL8 fEffective = fMin / std::pow(oneMinusE2, 1.5);
    // At the same effective start an eccentric inspiral is shorter than the circular one by at
    // most Peters' factor for the same semi-major axis, about (1 - e0^2)^(7/2); the fourth power
    // and a fifth off are room for the post-Newtonian terms.
    const REAL8 seconds =
        0.8 * std::pow(oneMinusE2, 4.0) * newtonian_time_to_merger(fEffective, M * SOLAR_MASS_S, eta);
    return seconds / deltaT;
}

double memory_available_bytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    double bytes = pages > 0 && pageSize > 0 ? (double)pages * (double)pageSize : INFINITY;
    // The process's limits of its address space and of its data (which counts the heap and
    // private mappings, where the series live).
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit;
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            limit.rlim_cur > 0)
            bytes = std::min(bytes, (double)limit.rlim_cur);
    }
    return bytes;
}

int check_request_parameters(const RequestParameters &p, FILE *err)
{
    const CNumericLocale c_numbers;
    static const char PREFIX[] = "VARE Error - VARESimInspiralChooseTDWaveform: ";
    const struct {
        const char *name;
        REAL8 value;
    } inputs[] = {
        {"phiRef", p.phiRef},   {"deltaT", p.deltaT},         {"m1", p.m1},
        {"m2", p.m2},           {"spin1x", p.spin1x},         {"spin1y", p.spin1y},
        {"spin1z", p.spin1z},   {"spin2x", p.spin2x},         {"spin2y", p.spin2y},
        {"spin2z", p.spin2z},   {"fMin", p.fMin},             {"e0", p.e0},
        {"distance", p.distance}, {"inclination", p.inclination},
        {"longAscNodes", p.longAscNodes},
    };
    for (const auto &input : inputs) {
        if (!std::isfinite(input.value)) {
            std::fprintf(err, "%s%s = %e is not a finite number.\n", PREFIX, input.name,
                         input.value);
            return -1;
        }
    }
    const struct {
        const char *name;
        REAL8 value;
        const char *unit;
    } positives[] = {
        {"deltaT", p.deltaT, " s"}, {"m1", p.m1, " kg"}, {"m2", p.m2, " kg"},
        {"fMin", p.fMin, " Hz"},    {"distance", p.distance, " m"},
    };
    for (const auto &input : positives) {
        if (!(input.value > 0.0)) {
            std::fprintf(err, "%s%s = %e%s must be positive.\n", PREFIX, input.name, input.value,
                         input.unit);
            return -1;
        }
    }
    // A spin beyond the Kerr bound belongs to no black hole (the warning above has said so);
    // judged with the warning's own tolerance, so that every refusal follows a warning.
    const struct {
        const char *name;
        REAL8 x, y, z;
    } spins[] = {{"spin1", p.spin1x, p.spin1y, p.spin1z}, {"spin2", p.spin2x, p.spin2y, p.spin2z}};
    for (const auto &s : spins) {
        const REAL8 norm2 = (s.x * s.x + s.y * s.y) + s.z * s.z;
        if (norm2 > KERR_BOUND_SQUARED) {
            std::fprintf(err,
                         "%s%s = (%g, %g, %g) has magnitude %.9g, beyond the Kerr bound 1: give "
                         "%sx^2 + %sy^2 + %sz^2 <= 1.\n",
                         PREFIX, s.name, s.x, s.y, s.z, std::sqrt(norm2), s.name, s.name, s.name);
            return -1;
        }
    }
    // The eccentricity of a bound orbit lies in [0, 1).
    if (!(p.e0 >= 0.0 && p.e0 < 1.0)) {
        std::fprintf(err, "%se0 = %e is not an eccentricity of a bound orbit: give 0 <= e0 < 1.\n",
                     PREFIX, p.e0);
        return -1;
    }
    // The strain is the dimensionless mode times amp0 = M / distance (in metres of the total
    // mass); the merger's samples are kept in single precision, so amp0 must leave them inside
    // its normal range with their 24 bits: at most 2^104, and eta amp0 at least 2^-102.
    const REAL8 Mtot = (p.m1 + p.m2) / SOLAR_MASS_KG;
    REAL8 eta = std::min(0.25, (p.m1 / SOLAR_MASS_KG) * (p.m2 / SOLAR_MASS_KG) / (Mtot * Mtot));
    const REAL8 lengthM = SOLAR_MASS_M * Mtot;
    const REAL8 distanceMin = lengthM / STRAIN_SCALE_MAX;
    const REAL8 distanceMax = eta * lengthM / STRAIN_SCALE_MIN_ETA;
    if (!(p.distance >= distanceMin && p.distance <= distanceMax)) {
        const REAL8 mpc = 1e6 * PARSEC_M;
        // Masses far below any star's (a unit slip) are what to change, not the distance.
        if (p.distance > distanceMax && eta * Mtot < 1e-6) {
            std::fprintf(err,
                         "%sthe masses m1 = %e kg and m2 = %e kg (%e and %e Msun) are too small "
                         "for a strain that single-precision samples can hold at distance %e m: "
                         "give the masses in kg (solar masses on the command line), eta M above "
                         "%e Msun at this distance.\n",
                         PREFIX, p.m1, p.m2, p.m1 / SOLAR_MASS_KG, p.m2 / SOLAR_MASS_KG, p.distance,
                         p.distance * STRAIN_SCALE_MIN_ETA / SOLAR_MASS_M);
            return -1;
        }
        std::fprintf(err,
                     "%sdistance = %e m would give a strain that single-precision samples cannot "
                     "hold for this total mass: give a distance between %e and %e m (%e to %e "
                     "Mpc).\n",
                     PREFIX, p.distance, distanceMin, distanceMax, distanceMin / mpc,
                     distanceMax / mpc);
        return -1;
    }
    // The inspiral starts on the circular orbit of the effective frequency fMin / (1 - e0^2)^(3/2),
    // moved inwards by 1 / (1 + e0) at the same angular momentum. That circular orbit must lie
    // outside the innermost stable circular orbit of a test mass around the total mass, r = 6 M,
    // whose gravitational-wave frequency is fInnermost = 1 / (6^(3/2) pi M). The moved start is
    // the first periastron; in Newtonian terms it lies on the circular orbit of
    // fMin / (1 - e0)^(3/2). A periastron well inside the innermost orbit, within
    // PERIASTRON_MIN_M, plunges at once and leaves no inspiral to integrate (between 5 M and 6 M
    // the spins decide, and the request is left to the model).
    const REAL8 Msec = Mtot * SOLAR_MASS_S;
    const REAL8 fInnermost = 1.0 / (std::pow(6.0, 1.5) * PI * Msec);
    const REAL8 fPeriastronMax = fInnermost * std::pow(6.0 / PERIASTRON_MIN_M, 1.5);
    const REAL8 fEffective = p.fMin / std::pow(1.0 - p.e0 * p.e0, 1.5);
    const REAL8 fPeriastron = p.fMin / std::pow(1.0 - p.e0, 1.5);
    if (!(fEffective < fInnermost && fPeriastron < fPeriastronMax)) {
        // The largest fMin for this e0, and the largest e0 for this fMin, that meet both.
        const REAL8 fMinMax = std::min(fInnermost * std::pow(1.0 - p.e0 * p.e0, 1.5),
                                       fPeriastronMax * std::pow(1.0 - p.e0, 1.5));
        const REAL8 e0Max =
            std::min(std::sqrt(std::max(0.0, 1.0 - std::pow(p.fMin / fInnermost, 2.0 / 3.0))),
                     1.0 - std::pow(p.fMin / fPeriastronMax, 2.0 / 3.0));
        std::fprintf(err,
                     "%sthe starting frequency fMin = %e Hz with e0 = %g starts the binary too "
                     "close to its merger for its total mass (%g Msun): the orbit of fMin / (1 - "
                     "e0^2)^(3/2) must lie outside the innermost stable circular orbit (%e Hz) "
                     "and the first periastron outside %g M, or the binary plunges at once. Give "
                     "fMin below %e Hz for this e0",
                     PREFIX, p.fMin, p.e0, Mtot, fInnermost, PERIASTRON_MIN_M, fMinMax);
        if (e0Max > 0.0)
            std::fprintf(err, ", or e0 below %.4f for this fMin.\n", e0Max);
        else
            std::fprintf(err, ".\n");
        return -1;
    }
    // The waveform must fit a series and the memory: refused, with the size, when even its
    // shortest estimate does not (a start frequency far below the band, a tiny sampling
    // interval), instead of failing after hours or being killed by the system.
    const double samples = least_sample_count(p.m1, p.m2, p.fMin, p.e0, p.deltaT);
    const double memory = memory_available_bytes();
    const double samplesMax = std::min(SERIES_SAMPLES_MAX, memory / BYTES_PER_SAMPLE);
    if (!(samples <= samplesMax)) {
        // What would fit: the start at which the shortest estimate fits (the time scales as
        // f^(-8/3)), when it lies below the innermost orbit, and the sampling interval.
        const REAL8 oneMinusE2 = 1.0 - p.e0 * p.e0;
        const REAL8 fFits =
            newtonian_frequency_at_time(samplesMax * p.deltaT / (0.8 * std::pow(oneMinusE2, 4.0)),
                                        Msec, eta) *
            std::pow(oneMinusE2, 1.5);
        std::fprintf(err,
                     "%sthe waveform from fMin = %g Hz at deltaT = %g s would have at least %.3g "
                     "samples (%.3g GB for h+ and hx), more than %s (%.3g samples): give ",
                     PREFIX, p.fMin, p.deltaT, samples, samples * BYTES_PER_SAMPLE / 1e9,
                     samplesMax < SERIES_SAMPLES_MAX ? "the memory of this machine or process holds"
                                                     : "a series holds",
                     samplesMax);
        const bool deltaTFits = std::isfinite(samples);
        if (fFits < fInnermost)
            std::fprintf(err, "fMin above %.4g Hz%s", fFits, deltaTFits ? ", or " : ".\n");
        if (deltaTFits)
            std::fprintf(err, "deltaT above %.4g s.\n", p.deltaT * samples / samplesMax);
        return -1;
    }
    // The merger is calibrated (NQC coefficients) on a grid of mass ratios and reduced spins;
    // outside it the model has no merger. Refuse exactly the requests the lookup would refuse,
    // from the (eta, a) the driver forms.
    REAL8 a = 0.0;
    nqc_calibration_point(p.m1, p.m2, p.spin1z, p.spin2z, &eta, &a);
    switch (nqc_grid_placement(eta, a)) {
    case NqcGridPlacement::Inside:
        break;
    case NqcGridPlacement::EtaOutside: {
        const REAL8 etaMin = kNqcGridEta[0];
        const REAL8 qMax = ((1.0 - 2.0 * etaMin) + std::sqrt(1.0 - 4.0 * etaMin)) / (2.0 * etaMin);
        std::fprintf(err,
                     "%sthe mass ratio m1/m2 = %e (eta = %.17g) lies outside the range the merger "
                     "calibration covers: eta from %g to %g, mass ratios up to %.2f.\n",
                     PREFIX, p.m1 / p.m2, eta, etaMin, kNqcGridEta[kNqcEtaCount - 1], qMax);
        return -1;
    }
    case NqcGridPlacement::ChiOutside:
        std::fprintf(err,
                     "%sthe spins spin1z = %.17g and spin2z = %.17g give the reduced spin "
                     "a/(1-2eta) = %.17g (a = %.17g, eta = %.17g), outside the range [%g, %g] "
                     "the merger calibration covers.\n",
                     PREFIX, p.spin1z, p.spin2z, nqc_reduced_spin(eta, a), a, eta, kNqcGridChi[0],
                     kNqcGridChi[kNqcChiCount - 1]);
        return -1;
    }
    return 0;
}

void rotate_polarizations(REAL8TimeSeries *hplus, REAL8TimeSeries *hcross, REAL8 longAscNodes)
{
    if (!(longAscNodes != 0.0) || !hplus || !hcross || !hplus->data || !hcross->data)
        return;
    const REAL8 c = std::cos(2.0 * longAscNodes);
    const REAL8 s = std::sin(2.0 * longAscNodes);
    REAL8 *hp = hplus->data->data;
    REAL8 *hc = hcross->data->data;
    const UINT4 n = std::min(hplus->data->length, hcross->data->length);
    for (UINT4 i = 0; i < n; ++i) {
        const REAL8 p = hp[i];
        const REAL8 x = hc[i];
        hp[i] = s * x + c * p;
        hc[i] = c * x - s * p;
    }
}

void copy_to_caller_arrays(const REAL8TimeSeries *hp, const REAL8TimeSeries *hc, REAL8 *hplus,
                           REAL8 *hcross, REAL8 *epoch, INT4 *length)
{
    const UINT4 n = hp->data->length;
    const UINT4 copied = std::min({n, hc->data->length, GENWAVEFORM_MAX_SAMPLES});
    std::copy(hp->data->data, hp->data->data + copied, hplus);
    std::copy(hc->data->data, hc->data->data + copied, hcross);
    *length = n > (UINT4)INT32_MAX ? INT32_MAX : (INT4)n;
    if (n > GENWAVEFORM_MAX_SAMPLES)
        zv::report("ERROR: Data length exceeds the maximum allowed size\n");
    *epoch = XQEVGPSGetREAL8(&hp->epoch);
}

REAL8 reduced_angle(REAL8 angle)
{
    return std::fabs(angle) > TWO_PI ? std::fmod(angle, TWO_PI) : angle;
}

void note_ignored_inputs(const RequestParameters &p, FILE *err)
{
    if (p.spin1x != 0.0 || p.spin1y != 0.0 || p.spin2x != 0.0 || p.spin2y != 0.0)
        std::fputs("VARE Warning - : the in-plane spin components spin1x, spin1y, spin2x, spin2y "
                   "are ignored: the model's spins are aligned with the orbital angular momentum, "
                   "only spin1z and spin2z enter.\n",
                   err);
}

} // namespace zv

extern "C" {

INT4 VARESimInspiralChooseTDWaveform(REAL8TimeSeries **hplus, REAL8TimeSeries **hcross,
                                     REAL8 phiRef, REAL8 deltaT, REAL8 m1, REAL8 m2,
                                     REAL8 spin1x, REAL8 spin1y, REAL8 spin1z,
                                     REAL8 spin2x, REAL8 spin2y, REAL8 spin2z,
                                     REAL8 fMin, REAL8 e0, REAL8 distance, REAL8 inclination,
                                     REAL8 longAscNodes, const char *jobtag)
{
    return VARESimInspiralChooseTDWaveformMode(hplus, hcross, phiRef, deltaT, m1, m2, spin1x,
                                               spin1y, spin1z, spin2x, spin2y, spin2z, fMin, e0,
                                               distance, inclination, longAscNodes, jobtag, 0);
}

INT4 VARESimInspiralChooseTDWaveformMode(REAL8TimeSeries **hplus, REAL8TimeSeries **hcross,
                                         REAL8 phiRef, REAL8 deltaT, REAL8 m1, REAL8 m2,
                                         REAL8 spin1x, REAL8 spin1y, REAL8 spin1z, REAL8 spin2x,
                                         REAL8 spin2y, REAL8 spin2z, REAL8 fMin, REAL8 e0,
                                         REAL8 distance, REAL8 inclination, REAL8 longAscNodes,
                                         const char *jobtag, INT4 fast)
{
    zv::DriverSettings settings;
    settings.fast = fast != 0;
    return zv::choose_td_waveform(hplus, hcross, phiRef, deltaT, m1, m2, spin1x, spin1y, spin1z,
                                  spin2x, spin2y, spin2z, fMin, e0, distance, inclination,
                                  longAscNodes, jobtag, settings);
}

} // extern "C"

INT4 zv::choose_td_waveform(REAL8TimeSeries **hplus, REAL8TimeSeries **hcross, REAL8 phiRef,
                            REAL8 deltaT, REAL8 m1, REAL8 m2, REAL8 spin1x, REAL8 spin1y,
                            REAL8 spin1z, REAL8 spin2x, REAL8 spin2y, REAL8 spin2z, REAL8 fMin,
                            REAL8 e0, REAL8 distance, REAL8 inclination, REAL8 longAscNodes,
                            const char *jobtag, const DriverSettings &settings)
{
    const zv::RequestParameters p{phiRef, deltaT, m1,     m2,   spin1x,   spin1y,      spin1z,
                                  spin2x, spin2y, spin2z, fMin, e0,       distance,    inclination,
                                  longAscNodes};
    zv::warn_implausible_parameters(p, zv::message_stream());

    if (!hplus || !hcross) {
        zv::report("VARE Error - VARESimInspiralChooseTDWaveform: no place for the "
                   "polarizations given.\n");
        return -1;
    }
    if (*hplus || *hcross) { // filling them would lose the caller's series
        zv::report("VARE Error - VARESimInspiralChooseTDWaveform: the places for the "
                   "polarizations must be empty.\n");
        return -1;
    }
    if (!jobtag) {
        zv::report("VARE Error - VARESimInspiralChooseTDWaveform: no jobtag given "
                   "(\"None\" writes no dynamics file).\n");
        return -1;
    }
    if (zv::check_request_parameters(p, zv::message_stream()) != 0)
        return -1;
    zv::note_ignored_inputs(p, zv::message_stream());
    // Phases far beyond one turn would lose every digit in cos(2 phiRef) and overflow 2 x; their
    // remainder is the same angle. Ordinary values keep their bits.
    const REAL8 phase = zv::reduced_angle(phiRef);
    const REAL8 nodes = zv::reduced_angle(longAscNodes);

    const INT4 status =
        zv::simulate_ziverer(hplus, hcross, phase, deltaT, m1, m2, fMin, e0, distance, inclination,
                             spin1z, spin2z, jobtag, settings);
    zv::rotate_polarizations(*hplus, *hcross, nodes);
    if (status == 0 && (!*hplus || !*hcross)) {
        zv::report("VARE Error - VARESimInspiralChooseTDWaveform: the driver returned "
                   "no waveform.\n");
        return -1;
    }
    return status;
}

extern "C" {

void genwaveform(REAL8 *hplus, REAL8 *hcross, REAL8 *epoch, INT4 *length, REAL8 phiRef,
                 REAL8 deltaT, REAL8 m1, REAL8 m2, REAL8 spin1z, REAL8 spin2z, REAL8 fMin, REAL8 e0,
                 REAL8 distance, REAL8 inclination, REAL8 longAscNodes)
{
    if (length)
        *length = 0;
    if (epoch)
        *epoch = 0.0;
    if (!hplus || !hcross || !epoch || !length) {
        zv::report("VARE Error - genwaveform: an output array is missing.\n");
        return;
    }

    REAL8TimeSeries *hp_slot = nullptr;
    REAL8TimeSeries *hc_slot = nullptr;
    const INT4 status = VARESimInspiralChooseTDWaveform(
        &hp_slot, &hc_slot, phiRef, deltaT, m1 * zv::SOLAR_MASS_KG, m2 * zv::SOLAR_MASS_KG, 0.0, 0.0, spin1z,
        0.0, 0.0, spin2z, fMin, e0, (distance * 1e6) * zv::PARSEC_M, inclination, longAscNodes,
        "None");
    const zv::REAL8TimeSeriesOwner hp(hp_slot);
    const zv::REAL8TimeSeriesOwner hc(hc_slot);
    if (status != 0 || !hp || !hc || !hp->data || !hc->data)
        return; // nothing to copy: the length stays 0

    zv::copy_to_caller_arrays(hp.get(), hc.get(), hplus, hcross, epoch, length);
}

} // extern "C"
