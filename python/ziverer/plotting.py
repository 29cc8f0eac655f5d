"""The picture of a waveform: h+ and hx over the whole run, the merger zoomed in, and the
frequency of the (2,2) mode, with units on every axis."""

import math
import sys

import numpy as np

from ._files import write_file

__all__ = ["plot_waveform", "frequency_22_hz"]

# Points drawn per output sample in the merger panel: the samples are interpolated there (a
# cubic spline through them), so that the few samples per cycle of the merger do not draw a
# jagged line.
_MERGER_OVERSAMPLING = 16
# Orbits-worth of (2,2) cycles shown before the peak in the merger panel, and the fraction of
# that span shown after it (the ringdown).
_MERGER_CYCLES = 10
_RINGDOWN_FRACTION = 0.3
_FIGURE_SIZE = (10, 8)
_PNG_DPI = 100


def frequency_22_hz(waveform):
    """Frequency of the (2,2) mode in Hz at each sample: the phase rate of h+ - i hx."""
    phase = np.unwrap(np.angle(np.asarray(waveform.hp) - 1j * np.asarray(waveform.hc)))
    omega = np.gradient(phase, waveform.delta_t)
    return np.abs(omega) / (2 * math.pi)


def _title(params):
    """The binary in words with its units."""
    parts = []
    if "mass1" in params and "mass2" in params:
        parts.append(f"{params['mass1']:g} + {params['mass2']:g} M$_\\odot$")
    for name, label in (("spin1z", "$\\chi_1$"), ("spin2z", "$\\chi_2$")):
        if params.get(name):
            parts.append(f"{label} = {params[name]:g}")
    if params.get("eccentricity"):
        symbol = "$e_{gw}$" if params.get("eccentricity_definition") == "gw" else "$e_0$"
        parts.append(f"{symbol} = {params['eccentricity']:g}")
    if "f_lower" in params:
        parts.append(f"from {params['f_lower']:g} Hz")
    if "distance" in params:
        parts.append(f"at {params['distance']:g} Mpc")
    return ", ".join(parts) or "ziverer waveform"


def _smooth(t, h, window):
    """(t, h) on a grid _MERGER_OVERSAMPLING times finer than the samples inside `window` (a
    cubic spline through the samples)."""
    from scipy.interpolate import CubicSpline

    index = np.flatnonzero(window)
    if len(index) < 4:
        return t[window], h[window]
    spline = CubicSpline(t[index], h[index])
    fine = np.linspace(t[index[0]], t[index[-1]], (len(index) - 1) * _MERGER_OVERSAMPLING + 1)
    return fine, spline(fine)


def _frequency_axis(axis, f22):
    """A log axis of the (2,2) frequency with plain numbers at 1, 2, 3, 4, 6 times each
    decade (20, 30, 40, 60 Hz ... labelled)."""
    from matplotlib.ticker import FixedLocator, NullFormatter, ScalarFormatter

    axis.set_yscale("log")
    low, high = float(np.min(f22)), float(np.max(f22))
    ticks = [m * 10.0 ** k for k in range(int(math.floor(math.log10(max(low, 1e-3)))),
                                          int(math.ceil(math.log10(max(high, 1e-3)))) + 1)
             for m in (1, 2, 3, 4, 6)]
    axis.yaxis.set_major_locator(FixedLocator(ticks))
    formatter = ScalarFormatter()
    formatter.set_scientific(False)
    axis.yaxis.set_major_formatter(formatter)
    axis.yaxis.set_minor_formatter(NullFormatter())
    axis.set_ylim(low / 1.05, high * 1.05)


def _in_a_notebook():
    """Whether this runs in a Jupyter kernel (whose figure display pyplot's import sets up)."""
    shell = sys.modules.get("IPython")
    get = getattr(shell, "get_ipython", None)
    return get is not None and type(get()).__name__ == "ZMQInteractiveShell"


def plot_waveform(waveform, path=None, ax=None):
    """Draws the waveform (see Waveform.plot) and returns the Figure; writes a PNG at path when
    given (through the package's file rules)."""
    from matplotlib.figure import Figure

    t = waveform.times
    hp, hc = np.asarray(waveform.hp), np.asarray(waveform.hc)
    f22 = frequency_22_hz(waveform)
    peak = int(np.argmax(np.abs(hp - 1j * hc)))
    before = _MERGER_CYCLES / max(f22[max(peak - 1, 0)], 1e-3)
    zoom = (t >= t[peak] - before) & (t <= min(t[-1], t[peak] + _RINGDOWN_FRACTION * before))

    if ax is None:
        if _in_a_notebook():
            import matplotlib.pyplot  # noqa: F401  (the notebook then shows a returned figure)
        figure = Figure(figsize=_FIGURE_SIZE, layout="constrained")
        whole, frequency = figure.add_subplot(3, 1, 1), None
        merger = figure.add_subplot(3, 1, 2)
        frequency = figure.add_subplot(3, 1, 3, sharex=whole)
    elif hasattr(ax, "plot"):
        figure, whole, merger, frequency = ax.figure, ax, None, None
    else:
        whole, merger, frequency = ax
        figure = whole.figure

    whole.set_title(_title(waveform.params))
    whole.plot(t, hp, lw=0.6, label="$h_+$")
    whole.plot(t, hc, lw=0.6, label=r"$h_\times$")
    whole.set_ylabel("strain")
    whole.set_xlabel("time from the peak (s)")
    whole.grid(alpha=0.3)
    whole.legend(loc="upper left")
    if merger is not None:
        for h, label in ((hp, "$h_+$"), (hc, r"$h_\times$")):
            merger.plot(*_smooth(t, h, zoom), lw=0.8, label=label)
        merger.set_title("merger and ringdown (t = 0 at the peak)")
        merger.set_ylabel("strain")
        merger.set_xlabel("time from the peak (s)")
        merger.grid(alpha=0.3)
    if frequency is not None:
        frequency.plot(t[: peak + 1], f22[: peak + 1], lw=0.8, color="k")
        frequency.set_ylabel("(2,2) frequency (Hz)")
        frequency.set_xlabel("time from the peak (s)")
        _frequency_axis(frequency, f22[: peak + 1])
        frequency.grid(alpha=0.3, which="major")
        if whole is not None and ax is None:
            whole.set_xlabel("")
    if path is not None:
        write_file(path, lambda stream: figure.savefig(stream, format="png", dpi=_PNG_DPI))
    return figure
