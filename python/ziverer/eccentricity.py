"""The eccentricity and mean anomaly measured from a waveform's (2,2) frequency.

With omega22(t) the frequency of the (2,2) mode, pericentres and apocentres are its local maxima
and minima; omega_p(t) and omega_a(t) interpolate through them. The frequency eccentricity

    e_omega = (sqrt(omega_p) - sqrt(omega_a)) / (sqrt(omega_p) + sqrt(omega_a))

is turned into

    e_gw = cos(Psi/3) - sqrt(3) sin(Psi/3),   Psi = arctan((1 - e_omega^2) / (2 e_omega)),

which reduces to the Newtonian eccentricity of a Keplerian orbit. The mean anomaly grows by 2 pi
from one pericentre to the next, linearly in time. Both are taken at the time where the
orbit-averaged (2,2) frequency <omega22>, averaged from pericentre to pericentre, equals
2 pi f_ref. A run without extrema (circular) has e_gw = 0.

omega22 is the phase rate of h+ - i hx. Off the face-on direction that strain also holds the
(2,-2) mode, which turns the other way and would ripple omega22 twice per cycle; its part of the
spectrum (the frequencies of the other sign) is removed first.
"""

import math

import numpy as np

from .waveform import planck_rise

__all__ = ["measure_eccentricity", "e_gw_from_frequencies", "pericentres_and_apocentres",
           "frequency_22"]

# Cycles of the (2,2) mode over which the start is tapered before the counter-rotating part is
# filtered out, and which the search for extrema then skips (the filter's edge effects).
_FILTER_TAPER_CYCLES = 4
# Counter-rotating power below this fraction of the total counts as absent (face-on).
_COUNTER_ROTATING_NEGLIGIBLE = 1e-10
# Views closer to edge-on than this |cos(inclination)| take the (2,2) mode by the filter rather
# than by inverting the projection on the two harmonics.
_EDGE_ON_COSINE = 0.2
# An extremum is placed by a parabola through the samples within this fraction of the swing
# of omega22 around it (its top, where it is nearly a parabola).
_EXTREMUM_FIT_DEPTH = 0.02


def _samples_in_cycles(phase, cycles):
    """Samples from the start until the phase has turned by the given number of cycles."""
    turned = np.abs(phase - phase[0])
    return int(np.searchsorted(turned, 2 * math.pi * cycles))


def _edge_window(h, phase):
    """A window that rises over the first _FILTER_TAPER_CYCLES cycles and, unless the signal has
    died away by its end (a ringdown), falls over the last ones; with the two edge lengths."""
    n = len(h)
    rise = _samples_in_cycles(phase, _FILTER_TAPER_CYCLES)
    fall = 0
    if abs(h[-1]) > 1e-3 * np.abs(h).max():
        fall = _samples_in_cycles(phase[::-1], _FILTER_TAPER_CYCLES)
    window = np.ones(n)
    window[:rise] = planck_rise(rise)
    if fall:
        window[n - fall:] = planck_rise(fall)[::-1]
    return window, rise, fall


def _corotating_part(h, window, sense):
    """h (times the edge window) without the frequencies of the sign opposite to `sense`."""
    n = len(h)
    size = 1 << int(math.ceil(math.log2(2 * n)))
    spectrum = np.fft.fft(h * window, size)
    f = np.fft.fftfreq(size)
    spectrum[np.sign(f) == -sense] = 0.0
    return np.fft.ifft(spectrum)[:n]


def _mode_22_of_view(h, params):
    """The (2,2) mode (up to a constant factor) of the strain h = h+ - i hx of a waveform whose
    params record its view, or None: our waveforms are h = e^(2 i psi) (A h22 + B conj(h22)),
    with A, B ~ (1 +- cos i)^2 the two spin-weighted harmonics at the inclination i and psi the
    polarization angle long_asc_nodes. Near edge-on (A close to B) None: the inversion would
    magnify the rounding of the samples."""
    try:
        inclination = float(params["inclination"])
        psi = float(params["long_asc_nodes"])
    except (KeyError, TypeError, ValueError):
        return None
    c = math.cos(inclination)
    if not abs(c) >= _EDGE_ON_COSINE:
        return None
    A, B = (1 + c) ** 2, (1 - c) ** 2
    g = h * complex(math.cos(2 * psi), -math.sin(2 * psi))
    return (A * g - B * np.conj(g)) / (A * A - B * B)


def frequency_22(waveform):
    """The phase and frequency of the (2,2) mode of a waveform.

    Parameters
    ----------
    waveform : Waveform
        Any object with ``hp``, ``hc`` (arrays), ``delta_t`` and ``epoch`` (s); its ``params``
        (``inclination``, ``long_asc_nodes``), when present, let the (2,2) mode be recovered
        exactly from the two harmonics.

    Returns
    -------
    t : numpy.ndarray
        Times of the samples, s (t = 0 at the peak).
    phase : numpy.ndarray
        Unwrapped phase of the co-rotating part of h+ - i hx, rad, growing.
    omega22 : numpy.ndarray
        Its rate, rad/s (positive).
    first, last : int
        The samples ``[first, last)`` fit for the search of extrema (the edges tapered for the
        filter of the counter-rotating part are left out).
    """
    hp = np.asarray(waveform.hp, dtype=np.float64)
    hc = np.asarray(waveform.hc, dtype=np.float64)
    h = hp - 1j * hc
    n = len(h)
    t = np.arange(n, dtype=np.float64) * waveform.delta_t + waveform.epoch
    phase = np.unwrap(np.angle(h))
    sense = 1.0 if phase[-1] > phase[0] else -1.0
    # The counter-rotating power of the signal with its edges tapered (their leakage is not a
    # counter-rotating mode).
    window, rise, fall = _edge_window(h, phase)
    power = np.abs(np.fft.fft(h * window)) ** 2
    f = np.fft.fftfreq(n)
    counter = power[np.sign(f) == -sense].sum() / power.sum()
    first, last = 0, n
    if counter > _COUNTER_ROTATING_NEGLIGIBLE:
        # The (2,2) mode itself when the waveform records its view: the filter would also take
        # away the mode's own eccentric harmonics of the other sign, and shift the
        # orbit-averaged frequency with them. Either way the search leaves out the tapered
        # edges, so that the view does not change which orbits are measured.
        h22 = _mode_22_of_view(h, getattr(waveform, "params", {}))
        h = h22 if h22 is not None else _corotating_part(h, window, sense)
        phase = np.unwrap(np.angle(h))
        sense = 1.0 if phase[-1] > phase[0] else -1.0
        first, last = rise, n - fall
    omega = sense * np.gradient(phase, waveform.delta_t)
    return t, sense * phase, omega, first, last


def _extrema(t, omega, half_windows, kind):
    """Times and values of the local maxima (kind=+1) or minima (kind=-1) of omega, each an
    extremum over +-half_windows[i] samples, placed by a parabola through three samples."""
    s = kind * omega
    n = len(s)
    candidates = np.nonzero((s[1:-1] > s[:-2]) & (s[1:-1] >= s[2:]))[0] + 1
    times, values = [], []
    for i in candidates:
        w = int(half_windows[i])
        if i - w < 0 or i + w >= n:
            continue
        if s[i] < s[i - w:i + w + 1].max():
            continue
        # A least-squares parabola through the samples near the top (within _EXTREMUM_FIT_DEPTH
        # of the swing to the lowest sample of the window): the rounding noise of omega22 (the
        # phase's derivative) would move a three-sample vertex by a large fraction of a sample,
        # and the mean anomaly with it.
        window = s[i - w:i + w + 1]
        near_top = window >= s[i] - _EXTREMUM_FIT_DEPTH * (s[i] - window.min())
        k = 1
        while k < w and near_top[w - k - 1] and near_top[w + k + 1]:
            k += 1
        c2, c1, c0 = np.polyfit(np.arange(-k, k + 1), s[i - k:i + k + 1], 2)
        shift = -0.5 * c1 / c2 if c2 < 0 else 0.0
        times.append(t[i] + shift * (t[1] - t[0]))
        values.append(kind * (c0 + c1 * shift + c2 * shift * shift))
    return np.array(times), np.array(values)


def _interpolant(x, y):
    """A cubic spline through the points (linear for fewer than four)."""
    if len(x) >= 4:
        from scipy.interpolate import CubicSpline

        return CubicSpline(x, y)
    return lambda u: np.interp(u, x, y)


def e_gw_from_frequencies(omega_p, omega_a):
    """The eccentricity e_gw from the (2,2) frequencies at pericentre and apocentre.

    Parameters
    ----------
    omega_p, omega_a : float
        The (2,2) frequency interpolated through the pericentres and through the apocentres at
        the same time, in any one unit (rad/s).

    Returns
    -------
    float
        e_gw = cos(Psi/3) - sqrt(3) sin(Psi/3), Psi = arctan((1 - e_omega^2) / (2 e_omega)),
        with e_omega = (sqrt(omega_p) - sqrt(omega_a)) / (sqrt(omega_p) + sqrt(omega_a));
        0 when omega_p does not exceed omega_a.

    Examples
    --------
    >>> from ziverer.eccentricity import e_gw_from_frequencies
    >>> round(e_gw_from_frequencies(1.0, 1.0), 12)
    0.0
    """
    rp, ra = np.sqrt(omega_p), np.sqrt(omega_a)
    e_omega = (rp - ra) / (rp + ra)
    if e_omega <= 0:
        return 0.0
    psi = math.atan((1 - e_omega * e_omega) / (2 * e_omega))
    return math.cos(psi / 3) - math.sqrt(3) * math.sin(psi / 3)


def pericentres_and_apocentres(waveform):
    """The pericentres and apocentres of a waveform's inspiral, before the merger.

    They are the local maxima and minima of omega22 over a whole (2,2) cycle on either side,
    each placed by a least-squares parabola through the samples near its top.

    Parameters
    ----------
    waveform : Waveform
        As for `frequency_22`.

    Returns
    -------
    t_p, omega_p : numpy.ndarray
        Times (s) and (2,2) frequencies (rad/s) of the pericentres.
    t_a, omega_a : numpy.ndarray
        The same of the apocentres.
    t, phase, omega22 : numpy.ndarray
        The samples searched: times (s), the (2,2) phase (rad) and frequency (rad/s), up to the
        amplitude's peak.
    """
    t, phase, omega, first, last = frequency_22(waveform)
    amplitude = np.abs(np.asarray(waveform.hp) - 1j * np.asarray(waveform.hc))
    peak = int(np.argmax(amplitude))
    # The inspiral: between the filter's edges, up to the amplitude peak. An extremum must be one
    # over a whole (2,2) cycle on either side, half an orbit: numerical ripples are not.
    span = slice(first, min(peak + 1, last))
    ts, ws = t[span], omega[span]
    cycle = np.maximum(2 * math.pi / np.maximum(ws, 1e-300) / waveform.delta_t, 2)
    half_windows = np.minimum(cycle, len(ws)).astype(np.int64)
    t_p, omega_p = _extrema(ts, ws, half_windows, +1)
    t_a, omega_a = _extrema(ts, ws, half_windows, -1)
    return t_p, omega_p, t_a, omega_a, ts, phase[span], ws


def measure_eccentricity(waveform, f_ref):
    """The eccentricity e_gw and the mean anomaly measured on a waveform at a frequency.

    Both are taken where the (2,2) frequency averaged over one orbit, from pericentre to
    pericentre, equals 2 pi f_ref (the module's text gives the definitions). Needs scipy.

    Parameters
    ----------
    waveform : Waveform
        Any object with ``hp``, ``hc`` (arrays), ``delta_t`` and ``epoch`` (s), such as
        `generate_td`'s result; its ``params`` (``inclination``, ``long_asc_nodes``), when
        present, let the (2,2) mode be recovered exactly from the two harmonics.
    f_ref : float
        The reference frequency, Hz: the orbit-averaged (2,2) frequency.

    Returns
    -------
    e_gw : float
        The eccentricity at f_ref; 0.0 for a waveform without pericentres and apocentres (a
        circular run).
    mean_anomaly : float
        The mean anomaly at f_ref, rad, in [0, 2 pi), 0 at a pericentre; 0.0 for a circular
        run.

    Raises
    ------
    ValueError
        If f_ref is not a positive frequency, or lies outside the frequencies at which the
        waveform allows the measurement (the message gives that range).

    Notes
    -----
    omega22 is the phase rate of h+ - i hx. Off the face-on direction that strain also holds
    the (2,-2) mode, which is removed first (exactly, from the view in ``params``, or by
    filtering out the frequencies of the other sign). The measurement needs whole orbits on
    both sides of f_ref: the first and last orbits of the inspiral cannot be measured.

    Examples
    --------
    >>> import ziverer
    >>> w = ziverer.generate_td(10, 10, eccentricity=0.1, f_lower=20)
    >>> e_gw, l = ziverer.measure_eccentricity(w, f_ref=25)
    """
    f_ref = float(f_ref)
    if not f_ref > 0 or not math.isfinite(f_ref):
        raise ValueError(f"f_ref = {f_ref} Hz must be a positive frequency")
    omega_ref = 2 * math.pi * f_ref
    t_p, omega_p, t_a, omega_a, t, phase, omega = pericentres_and_apocentres(waveform)
    if len(t_p) < 2 or len(t_a) < 2:
        # No eccentric oscillation of the frequency: a circular run, if f_ref is in its band.
        low, high = omega[0] / (2 * math.pi), omega[-1] / (2 * math.pi)
        if not low <= f_ref <= high:
            raise ValueError(f"f_ref = {f_ref} Hz lies outside the (2,2) frequencies of the "
                             f"waveform, {low:.6g} to {high:.6g} Hz")
        return 0.0, 0.0

    # <omega22> over each orbit from pericentre to pericentre, at the orbit's middle.
    phase_p = np.interp(t_p, t, phase)
    mean_omega = np.diff(phase_p) / np.diff(t_p)
    middles = 0.5 * (t_p[1:] + t_p[:-1])
    # The measurable range: orbits whose middles both interpolants cover, while <omega22> rises.
    usable = (middles >= max(t_p[0], t_a[0])) & (middles <= min(t_p[-1], t_a[-1]))
    rising = np.concatenate(([True], np.diff(mean_omega) > 0))
    keep = np.nonzero(usable & np.logical_and.accumulate(rising))[0]
    if len(keep) == 0:
        return 0.0, 0.0
    middles, mean_omega = middles[keep], mean_omega[keep]
    low, high = mean_omega[0] / (2 * math.pi), mean_omega[-1] / (2 * math.pi)
    if len(keep) == 1:
        if not math.isclose(omega_ref, mean_omega[0], rel_tol=1e-9):
            raise ValueError(f"f_ref = {f_ref} Hz: the eccentricity of this waveform can be "
                             f"measured only at f_ref = {low:.6g} Hz")
        t_ref = middles[0]
    else:
        if not mean_omega[0] <= omega_ref <= mean_omega[-1]:
            raise ValueError(f"f_ref = {f_ref} Hz lies outside the range in which this "
                             f"waveform's eccentricity can be measured, {low:.6g} to "
                             f"{high:.6g} Hz")
        t_ref = float(np.interp(omega_ref, mean_omega, middles))

    e_gw = e_gw_from_frequencies(float(_interpolant(t_p, omega_p)(t_ref)),
                                 float(_interpolant(t_a, omega_a)(t_ref)))
    i = int(np.searchsorted(t_p, t_ref, side="right")) - 1
    i = min(max(i, 0), len(t_p) - 2)
    mean_anomaly = 2 * math.pi * (t_ref - t_p[i]) / (t_p[i + 1] - t_p[i])
    return e_gw, float(mean_anomaly % (2 * math.pi))
