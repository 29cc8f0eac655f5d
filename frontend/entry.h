// The request entry points (declared in the chief header) and the pieces they are made of, open
// to tests: the parameter warnings, the refusal of meaningless requests and the polarization
// rotation.
#ifndef ZIVERER_FRONTEND_ENTRY_H
#define ZIVERER_FRONTEND_ENTRY_H

#include <cstdio>

#include "ZUD_ODEZEVA.h"

namespace zv {

// The physical inputs of one request, SI units.
struct RequestParameters {
    REAL8 phiRef, deltaT, m1, m2;
    REAL8 spin1x, spin1y, spin1z, spin2x, spin2y, spin2z;
    REAL8 fMin, e0, distance, inclination, longAscNodes;
};

// Writes to err one "VARE Warning - : ..." message per implausible value; never refuses.
void warn_implausible_parameters(const RequestParameters &p, FILE *err);

// 0 when the request makes physical sense (every input finite; positive masses, sampling
// interval, starting frequency and distance; both spins within the Kerr bound; 0 <= e0 < 1; a
// distance whose strain single-precision samples hold; a start outside the innermost stable
// circular orbit of a test mass, fMin / (1 - e0)^(3/2) below 1 / (6^(3/2) pi M); the mass ratio
// and the reduced spin a / (1 - 2 eta) of the aligned spins inside the grids of the merger
// calibration); otherwise -1 after one message on err that names the input and the range to
// give it.
int check_request_parameters(const RequestParameters &p, FILE *err);

// The fewest samples the waveform of a request can have: the Newtonian time to coalescence from
// its effective starting frequency fMin / (1 - e0^2)^(3/2), shortened as much as an eccentric
// orbit can shorten it, over deltaT (SI units, as RequestParameters).
double least_sample_count(REAL8 m1, REAL8 m2, REAL8 fMin, REAL8 e0, REAL8 deltaT);

// Bytes a request may hold at most: the machine's memory, or the process's limit of its address
// space or of its data when that is lower.
double memory_available_bytes();

// One line on err when an input is given that the model does not use (in-plane spins).
void note_ignored_inputs(const RequestParameters &p, FILE *err);

// angle itself when |angle| <= 2 pi, otherwise its remainder fmod(angle, 2 pi) (the same angle).
REAL8 reduced_angle(REAL8 angle);

// Rotates (h+, hx) by twice the longitude of ascending nodes, in place; nothing happens when
// longAscNodes is 0 or a series is absent.
void rotate_polarizations(REAL8TimeSeries *hplus, REAL8TimeSeries *hcross, REAL8 longAscNodes);

struct DriverSettings;

// VARESimInspiralChooseTDWaveformMode with the driver's settings (the fast mode, the mode and the
// orbit kept as numbers): the same checks, warnings, rotation and messages.
INT4 choose_td_waveform(REAL8TimeSeries **hplus, REAL8TimeSeries **hcross, REAL8 phiRef,
                        REAL8 deltaT, REAL8 m1, REAL8 m2, REAL8 spin1x, REAL8 spin1y, REAL8 spin1z,
                        REAL8 spin2x, REAL8 spin2y, REAL8 spin2z, REAL8 fMin, REAL8 e0,
                        REAL8 distance, REAL8 inclination, REAL8 longAscNodes, const char *jobtag,
                        const DriverSettings &settings);

// The largest number of samples genwaveform copies into its caller's arrays.
constexpr UINT4 GENWAVEFORM_MAX_SAMPLES = 100000;

// genwaveform's copy of a result: the first min(n, GENWAVEFORM_MAX_SAMPLES) samples of each
// series into the caller's arrays, the full count n into *length (with a message on stderr when
// it exceeds the limit) and the epoch of hp in seconds into *epoch.
void copy_to_caller_arrays(const REAL8TimeSeries *hp, const REAL8TimeSeries *hc, REAL8 *hplus,
                           REAL8 *hcross, REAL8 *epoch, INT4 *length);

} // namespace zv

#endif
