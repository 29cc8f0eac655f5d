// The output series (see output_merge.h).
#include "model/driver/output_merge.h"

#include <cmath>
#include <cstring>

#include "ZUD_ODEZEVA.h"
#include "core/messages.h"
#include "model/driver/stage_support.h"

namespace zv::stage {

// Sizes the two output series, overlays the fine samples and turns the result into polarizations
// in place. Until project_polarizations runs, hPlus and hCross hold the real and imaginary parts
// of the mode, so the merge has to come before it and the projection may run only once.
INT4 create_output_series(const RequestInput &in, const Setup &s, const CoarseRun &coarse,
                          const Epoch &epoch, const FineMode &mode, Output *out)
{
    const UINT4 N = coarse.length;
    const UINT4 fineLength = mode.re->length;
    // Rounded up: 10 fine samples at factor 4 touch the grid at 0, 4 and 8, so 3 places.
    const UINT4 fineOnGrid = fineLength / s.fineRate.resampleFactor +
                             (fineLength % s.fineRate.resampleFactor != 0 ? 1u : 0u);
    // Compared by subtraction, because the sum N + fineOnGrid could itself wrap in 32 bits.
    if (fineOnGrid > 4294967295u - N) {
        zv::report("VARE Error -: output series too long.\n");
        return -1;
    }
    const UINT4 length = N + fineOnGrid;
    out->hPlus.reset(
        VARECreateREAL8TimeSeries("H_PLUS", &epoch.epoch, 0.0, in.deltaT, &qevStrainUnit, length));
    out->hCross.reset(
        VARECreateREAL8TimeSeries("H_CROSS", &epoch.epoch, 0.0, in.deltaT, &qevStrainUnit, length));
    if (!out->hPlus || !out->hCross)
        return allocation_failed();
    std::memset(out->hPlus->data->data + N, 0, sizeof(REAL8) * (size_t)fineOnGrid);
    std::memset(out->hCross->data->data + N, 0, sizeof(REAL8) * (size_t)fineOnGrid);
    return 0;
}

void merge_fine_samples(const Setup &s, const CoarseRun &coarse, const FineMode &mode, Output *out)
{
    const UINT4 factor = s.fineRate.resampleFactor;
    // Rounded down, so the last index read, (count - 1) * factor, stays inside the mode.
    const UINT4 count = mode.re->length / factor;
    REAL8 *re = out->hPlus->data->data;
    REAL8 *im = out->hCross->data->data;
    for (UINT4 i = 0; i < count; i++) {
        re[coarse.restartIndex + i] = mode.re->data[(size_t)i * factor];
        im[coarse.restartIndex + i] = mode.im->data[(size_t)i * factor];
    }
}

INT4 project_polarizations(const RequestInput &in, Output *out)
{
    const UINT4 length = out->hPlus->data->length;
    const COMPLEX16 Y22 = VARESpinWeightedSphericalHarmonic(in.inclination, 0.0, -2, 2, 2);
    const COMPLEX16 Y2m2 = VARESpinWeightedSphericalHarmonic(in.inclination, 0.0, -2, 2, -2);
    // With h22 = x + iy, c1 and c2 weight x and y in the real part of the sum, c3 and c4 in its
    // negated imaginary part. At inclination 0, Y2-2 vanishes and Y22 is about 0.63, so h+ = 0.63
    // x and hx = -0.63 y.
    const REAL8 c1 = Y2m2.real() + Y22.real();
    const REAL8 c2 = Y2m2.imag() - Y22.imag();
    const REAL8 c3 = -Y2m2.imag() - Y22.imag();
    const REAL8 c4 = Y2m2.real() - Y22.real();
    REAL8 *hp = out->hPlus->data->data;
    REAL8 *hc = out->hCross->data->data;
    bool finite = true;
    for (UINT4 j = 0; j < length; j++) {
        // Both parts are read before either is overwritten, since each output needs both.
        const REAL8 x = hp[j];
        const REAL8 y = hc[j];
        hp[j] = c2 * y + c1 * x;
        hc[j] = c4 * y + c3 * x;
        finite = finite && std::isfinite(hp[j]) && std::isfinite(hc[j]);
    }
    if (!finite) {
        zv::report("VARE Error -: the waveform has non-finite samples.\n");
        return -1;
    }
    return 0;
}

} // namespace zv::stage
