"""The picture of a waveform: h+ and hx over the whole run, the merger zoomed in, and the
frequency of the (2,2) mode."""

import math

import numpy as np


def frequency_22_hz(waveform):
    """Frequency of the (2,2) mode in Hz at each sample: the phase rate of h+ - i hx."""
    phase = np.unwrap(np.angle(np.asarray(waveform.hp) - 1j * np.asarray(waveform.hc)))
    omega = np.gradient(phase, waveform.delta_t)
    return np.abs(omega) / (2 * math.pi)


def plot_waveform(waveform, path):
    """Writes the PNG at path (matplotlib's Agg renderer, no display needed)."""
    import matplotlib

    matplotlib.use("Agg", force=False)
    from matplotlib.figure import Figure
    from matplotlib.backends.backend_agg import FigureCanvasAgg

    t = waveform.times
    hp, hc = np.asarray(waveform.hp), np.asarray(waveform.hc)
    f22 = frequency_22_hz(waveform)
    # The merger panel: the last ten cycles before the peak and the ringdown after it.
    peak = int(np.argmax(np.abs(hp - 1j * hc)))
    cycles_before = 10 / max(f22[max(peak - 1, 0)], 1e-3)
    zoom = (t >= t[peak] - cycles_before) & (t <= min(t[-1], t[peak] + 0.3 * cycles_before))

    figure = Figure(figsize=(10, 8), constrained_layout=True)
    FigureCanvasAgg(figure)
    whole, merger, frequency = figure.subplots(3, 1)
    p = waveform.params
    title = ", ".join(f"{k} = {p[k]:g}" for k in ("mass1", "mass2", "spin1z", "spin2z",
                                                   "eccentricity", "f_lower") if k in p)
    whole.set_title(title or "ziverer waveform")
    for axis, mask in ((whole, slice(None)), (merger, zoom)):
        axis.plot(t[mask], hp[mask], lw=0.6, label="$h_+$")
        axis.plot(t[mask], hc[mask], lw=0.6, label=r"$h_\times$")
        axis.set_ylabel("strain")
        axis.grid(alpha=0.3)
    whole.legend(loc="upper left")
    merger.set_title("merger (t = 0 at the peak)")
    frequency.plot(t[: peak + 1], f22[: peak + 1], lw=0.8, color="k")
    frequency.set_ylabel("(2,2) frequency (Hz)")
    frequency.set_xlabel("time (s)")
    frequency.set_yscale("log")
    frequency.grid(alpha=0.3, which="both")
    figure.savefig(path, format="png", dpi=100)
