// The orbital-frequency peak and the epoch (see peak_and_epoch.h).
#include "model/driver/peak_and_epoch.h"

#include <cmath>

#include "ZUD_ODEZEVA.h"
#include "core/cubic_spline.h"
#include "core/failure_codes.h"
#include "core/messages.h"
#include "model/driver/binary_model.h"
#include "model/driver/stage_support.h"

namespace zv {

INT4 orbital_frequency_peak(const REAL8 *time, const REAL8 *omega, UINT4 n, UINT4 p,
                            REAL8 *peakTime)
{
    // p = 0: the frequency grows over the whole run (or starts non-positive); p = n - 1 with a
    // growing spline there: the turn lies beyond the last sample.
    if (n < 3 || p == 0 || p >= n) {
        zv::report("VARE Error -: the orbital frequency does not turn over within the "
                   "fine integration.\n");
        return -1;
    }
    CubicSpline spline;
    int status = spline.set_abscissa(time, n);
    if (status == 0)
        status = spline.fit(omega);
    if (status != 0) {
        report_failure(static_cast<FailureCode>(status));
        return -1;
    }
    // Every point asked for lies inside the samples.
    const auto slope = [&spline](REAL8 t) {
        REAL8 d = 0.0;
        spline.slope(t, &d);
        return d;
    };
    UINT4 k = p; // index of the bracket's left end
    REAL8 dleft = slope(time[k]);
    REAL8 dright;
    if (dleft > 0) {
        if (p + 1 >= n) {
            zv::report("VARE Error -: the orbital frequency does not turn over within "
                       "the fine integration.\n");
            return -1;
        }
        dright = slope(time[k + 1]);
    } else {
        dright = dleft;
        k = p - 1;
        dleft = slope(time[k]);
    }
    // The bracket holds the turn when the spline rises at its left end and falls (or is flat) at
    // its right end. The samples can straddle the turn so that it lies an interval further out:
    // the frequency still grew from t[p-2] to t[p-1] while the spline already falls at t[p-1],
    // or the spline still rises at both t[p] and t[p+1]. Halving such a bracket slides to its
    // right end, up to two samples past the turn; instead the bracket moves, one sample interval
    // at a time, towards the turn until it holds it (it stays put if no interval does).
    if (!(dleft > 0 && dright <= 0)) {
        const bool earlier = !(dleft > 0);
        UINT4 j = k;
        REAL8 dl = dleft, dr = dright;
        while (earlier ? j > 0 : j + 2 < n) {
            if (earlier) {
                j = j - 1;
                dr = dl;
                dl = slope(time[j]);
            } else {
                j = j + 1;
                dl = dr;
                dr = slope(time[j + 1]);
            }
            if (dl > 0 && dr <= 0) {
                k = j;
                dleft = dl;
                break;
            }
        }
    }
    REAL8 left = time[k];
    REAL8 right = time[k + 1];
    // Halving [left, right] until it is 1e-5 M wide; the cap only guards against a bracket
    // whose ends no longer move in floating point.
    REAL8 mid;
    UINT4 iterations = 0;
    do {
        mid = (left + right) / 2.0;
        const REAL8 dmid = slope(mid);
        if (dmid * dleft < 0) {
            right = mid;
        } else {
            dleft = dmid;
            left = mid;
        }
    } while (right - left > 1e-5 && ++iterations < 200);
    *peakTime = mid;
    return 0;
}

UINT4 merger_turnover_index(const REAL8 *omega, const REAL8 *r, UINT4 n, UINT4 p)
{
    if (p == 0 || p >= n)
        return p;
    UINT4 highest = 0;
    for (UINT4 i = 1; i < n; i++)
        if (omega[i] > omega[highest])
            highest = i;
    // The turnover at p lies at sample p - 1 or between p - 1 and p.
    const REAL8 firstTurn = omega[p - 1] > omega[p] ? omega[p - 1] : omega[p];
    if (!(highest > p && highest + 1 < n && omega[highest] > firstTurn))
        return p;
    for (UINT4 i = highest + 1; i < n; i++)
        if (!(r[i] < r[i - 1]))
            return p;
    return highest + 1;
}

REAL8 spline_value_at(const REAL8 *time, const REAL8 *y, UINT4 n, REAL8 x)
{
    CubicSpline spline;
    REAL8 value = std::nan("");
    int status = spline.set_abscissa(time, n);
    if (status == 0)
        status = spline.fit(y);
    if (status == 0)
        status = spline.value(x, &value);
    if (status != 0) {
        report_failure(static_cast<FailureCode>(status));
        return std::nan("");
    }
    return value;
}

} // namespace zv

namespace zv::stage {

INT4 set_epoch(const RequestInput &in, const Setup &s, const CoarseRun &coarse, const FineRun &fine,
               UINT4 peakIndex, Epoch *epoch)
{
    if (zv::orbital_frequency_peak(fine.time->data, fine.omega->data, fine.length, peakIndex,
                                   &epoch->peakTime) != 0)
        return -1;
    const REAL8 restartTime = coarse.trajectory.time(coarse.restartIndex);
    XQEVGPSAdd(&epoch->epoch, -s.Msec * (restartTime + epoch->peakTime));
    const REAL8 phiPeak = zv::spline_value_at(fine.time->data, row(fine.trajectory, TRAJ_PHI),
                                              fine.length, epoch->peakTime);
    epoch->phaseShift = phiPeak - in.phiRef;
    return 0;
}

} // namespace zv::stage
