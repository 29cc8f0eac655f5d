// Text writers of the two polarization series. All numbers are printed with the C conventions
// ('.' decimal point) whatever the locale, and every write is checked, so that a full disk or a
// closed stream is reported as a failure instead of passing for a complete output.
#include "frontend/writers.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/constants.h"
#include "core/decimal_text.h"
#include "core/owners.h"
#include "core/c_locale.h"
#include "core/progress.h"
#include "core/output_file.h"
#include "frontend/options.h"

namespace {

using zv::PI;
using zv::TWO_PI;

bool series_present(const REAL8TimeSeries *series)
{
    return series && series->data && (series->data->length == 0 || series->data->data);
}

// The checks of the file writers: both series present, equal counts, equal sampling intervals.
bool series_match(const REAL8TimeSeries *hplus, const REAL8TimeSeries *hcross, FILE *err)
{
    if (!series_present(hplus) || !series_present(hcross)) {
        std::fprintf(err, "Error: hplus or hcross is missing\n");
        return false;
    }
    if (hplus->data->length != hcross->data->length) {
        std::fprintf(err, "Error: hplus and hcross are not the same length\n");
        return false;
    }
    if (!(hplus->deltaT == hcross->deltaT)) { // a NaN interval matches nothing
        std::fprintf(err, "Error: hplus and hcross do not have the same sample rate\n");
        return false;
    }
    return true;
}

int report_write_failure(FILE *err)
{
    const int e = errno;
    std::fprintf(err, "Error: writing the waveform failed: %s\n",
                 e ? std::strerror(e) : "output error");
    return 1;
}

// Pushes buffered text out so that a failure shows up now, while we can still report it.
int finish(FILE *stream, FILE *err)
{
    errno = 0;
    if (std::fflush(stream) != 0 || std::ferror(stream))
        return report_write_failure(err);
    return 0;
}

int report_no_block(FILE *err)
{
    std::fprintf(err, "Error(12): out of memory for the output text\n");
    return 1;
}

// The last step of every writer: the gathered text to the stream, then the stream flushed.
int finish(zv::TextBlock &text, FILE *stream, FILE *err)
{
    if (!text.flush())
        return report_write_failure(err);
    return finish(stream, err);
}

// One line "%.16e %.16e %.16e\n".
void put_three_e16(zv::TextBlock &text, REAL8 a, REAL8 b, REAL8 c)
{
    char *p = text.line(3 * zv::DECIMAL_TEXT_MAX + 3);
    p = zv::put_e16(p, a);
    *p++ = ' ';
    p = zv::put_e16(p, b);
    *p++ = ' ';
    p = zv::put_e16(p, c);
    *p++ = '\n';
    text.done(p);
}

// One line "%.9f\t%e\t%e\n".
void put_f9_e_e(zv::TextBlock &text, REAL8 a, REAL8 b, REAL8 c)
{
    char *p = text.line(3 * zv::DECIMAL_TEXT_MAX + 3);
    p = zv::put_f9(p, a);
    *p++ = '\t';
    p = zv::put_e6(p, b);
    *p++ = '\t';
    p = zv::put_e6(p, c);
    *p++ = '\n';
    text.done(p);
}

// The three-column text of dump_TD, after the checks.
int write_time_domain(FILE *file, const REAL8TimeSeries *hplus, const REAL8TimeSeries *hcross,
                      FILE *err)
{
    const zv::CNumericLocale c_numbers;
    const REAL8 t0 = XQEVGPSGetREAL8(&hplus->epoch);
    const REAL8 deltaT = hplus->deltaT;
    const REAL8 *hp = hplus->data->data;
    const REAL8 *hc = hcross->data->data;
    const UINT8 n = hplus->data->length;
    zv::TextBlock text(file);
    if (!text.ready())
        return report_no_block(err);
    errno = 0;
    text.put("# t hplus hcross\n");
    for (UINT8 i = 0; i < n && !text.failed(); ++i) {
        zv::note_samples_done(zv::ProgressStage::Writing, i, n);
        put_three_e16(text, (double)i * deltaT + t0, hp[i], hc[i]);
    }
    return finish(text, file, err);
}

// Amplitude and unwrapped phase of h = h+ - i hx, the phase shifted by a multiple of 2 pi so that
// its linear continuation one sample past the end lies in [-pi, pi].
int write_amplitude_phase(FILE *stream, const REAL8TimeSeries *hplus,
                          const REAL8TimeSeries *hcross, FILE *err)
{
    const UINT4 n = hplus->data->length;
    zv::REAL8VectorOwner amplitude(VARECreateREAL8Vector(n));
    zv::REAL8VectorOwner phase(VARECreateREAL8Vector(n));
    if (!amplitude || !phase) {
        std::fprintf(err, "Error(12): out of memory for the amplitude and phase\n");
        return 1;
    }
    const REAL8 *hp = hplus->data->data;
    const REAL8 *hc = hcross->data->data;
    for (UINT4 i = 0; i < n; ++i) {
        const REAL8 re = hp[i];
        const REAL8 im = -hc[i];
        amplitude->data[i] = cabs(COMPLEX16(re, im));
        phase->data[i] = std::atan2(im, re);
    }
    XQEVREAL8VectorUnwrapAngle(phase.get(), phase.get());
    if (n >= 2) { // the end shift extrapolates from the last two samples
        REAL8 *ph = phase->data;
        const REAL8 e = 2.0 * ph[n - 1] - ph[n - 2];
        const REAL8 s = std::copysign(PI, e);
        const REAL8 w = std::fmod(e + s, TWO_PI) - s;
        const REAL8 shift = e - w;
        for (UINT4 i = 0; i < n; ++i)
            ph[i] -= shift;
    }

    const zv::CNumericLocale c_numbers;
    const REAL8 t0 = XQEVGPSGetREAL8(&hplus->epoch);
    const REAL8 deltaT = hplus->deltaT;
    zv::TextBlock text(stream);
    if (!text.ready())
        return report_no_block(err);
    errno = 0;
    text.put(" # time (s)\th_abs (strain)\t h_arg (rad)\n ");
    for (UINT4 i = 0; i < n && !text.failed(); ++i)
        put_f9_e_e(text, (double)i * deltaT + t0, amplitude->data[i], phase->data[i]);
    return finish(text, stream, err);
}

int write_plus_cross(FILE *stream, const REAL8TimeSeries *hplus, const REAL8TimeSeries *hcross,
                     FILE *err)
{
    const zv::CNumericLocale c_numbers;
    const REAL8 t0 = XQEVGPSGetREAL8(&hplus->epoch);
    const REAL8 deltaT = hplus->deltaT;
    const REAL8 *hp = hplus->data->data;
    const REAL8 *hc = hcross->data->data;
    const UINT4 n = hplus->data->length;
    zv::TextBlock text(stream);
    if (!text.ready())
        return report_no_block(err);
    errno = 0;
    text.put("# time (s)\th_+ (strain)\th_x (strain)\n");
    for (UINT4 i = 0; i < n && !text.failed(); ++i)
        put_f9_e_e(text, (double)i * deltaT + t0, hp[i], hc[i]);
    return finish(text, stream, err);
}

} // namespace

namespace zv {

int write_waveform_columns(FILE *stream, const REAL8TimeSeries *hplus,
                           const REAL8TimeSeries *hcross, INT4 ampPhase, FILE *err)
{
    // Only the sample count is checked here: the columns are read up to the count of h+.
    if (!series_present(hplus) || !series_present(hcross)) {
        std::fprintf(err, "Error: hplus or hcross is missing\n");
        return 1;
    }
    if (hplus->data->length != hcross->data->length) {
        std::fprintf(err, "Error: hplus and hcross are not the same length\n");
        return 1;
    }
    if (ampPhase)
        return write_amplitude_phase(stream, hplus, hcross, err);
    return write_plus_cross(stream, hplus, hcross, err);
}

} // namespace zv

extern "C" {

INT4 dump_TD(FILE *file, const REAL8TimeSeries *hplus, const REAL8TimeSeries *hcross)
{
    if (!series_match(hplus, hcross, stderr))
        return 1;
    if (!file) {
        std::fprintf(stderr, "Error: no output stream for the waveform\n");
        return 1;
    }
    return write_time_domain(file, hplus, hcross, stderr);
}

INT4 dump_convertTD(const RunOptions *options, const REAL8TimeSeries *hplus,
                    const REAL8TimeSeries *hcross)
{
    if (!series_match(hplus, hcross, stderr))
        return 1;
    if (!options) {
        std::fprintf(stderr, "Error: no options given for the waveform file\n");
        return 1;
    }
    // Total mass in solar masses, the time unit in seconds and the strain at unit distance.
    const REAL8 Mtot = (options->m2 + options->m1) / zv::SOLAR_MASS_KG;
    const REAL8 Msec = zv::SOLAR_MASS_S * Mtot;
    const REAL8 scale = (zv::SOLAR_MASS_M * Mtot) / options->distance;
    const REAL8 deltaT = hplus->deltaT;
    const REAL8 *hp = hplus->data->data;
    const REAL8 *hc = hcross->data->data;
    const UINT8 n = hplus->data->length;

    char name[sizeof options->outname];
    std::memcpy(name, options->outname, sizeof name);
    name[sizeof name - 1] = '\0';

    return zv::write_file_whole(name, [&](FILE *file) {
        const zv::CNumericLocale c_numbers;
        zv::TextBlock text(file);
        if (!text.ready())
            return report_no_block(stderr);
        errno = 0;
        text.put("# t hplus hcross\n");
        for (UINT8 i = 0; i < n && !text.failed(); ++i)
            put_three_e16(text, ((double)i * deltaT) / Msec, hp[i] / scale, hc[i] / scale);
        return finish(text, file, stderr);
    }, stderr);
}

INT4 output_waveform(const REAL8TimeSeries *hplus, const REAL8TimeSeries *hcross, INT4 ampPhase)
{
    return zv::write_waveform_columns(stdout, hplus, hcross, ampPhase, stderr);
}

INT4 XQEVREAL8VectorUnwrapAngle(REAL8Vector *out, const REAL8Vector *in)
{
    if (!out || !in)
        return 14;
    if (!out->data || !in->data || in->length == 0)
        return 22;
    if (out->length != in->length)
        return 129;
    const UINT4 n = in->length;
    out->data[0] = in->data[0];
    REAL8 prev = in->data[0];
    INT4 k = 0; // whole turns added so far
    for (UINT4 i = 1; i < n; ++i) {
        // Read in[i] before out[i] is written, so that out may be in itself.
        const REAL8 value = in->data[i];
        const REAL8 d = value - prev;
        prev = value;
        k += (d < -PI ? 1 : 0) - (d > PI ? 1 : 0);
        out->data[i] = TWO_PI * k + value;
    }
    return 0;
}

} // extern "C"
