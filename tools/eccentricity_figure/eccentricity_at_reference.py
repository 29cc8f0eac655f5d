"""Writes docs/eccentricity_at_reference.png: e_gw(f) and the mean anomaly l(f) of waveforms
asked for the same (e_gw, l) at f_ref = 20 Hz from different f_lower, which lie on top of each
other, and, for contrast, runs with the same model e0 from those starts, which do not.

    PYTHONPATH=build/python /usr/bin/python3 tools/eccentricity_figure/eccentricity_at_reference.py [out.png]
"""

import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import ziverer  # noqa: E402

BINARY = dict(mass1=30.0, mass2=10.0, spin1z=0.3, spin2z=-0.2)
E_GW, MEAN_ANOMALY, F_REF = 0.2, 2.5, 20.0
F_LOWERS = (20.0, 16.0, 12.0)
FREQUENCIES = np.linspace(17.0, 40.0, 200)
# The anomaly turns once per orbit: a narrower band around f_ref, finely sampled.
ANOMALY_FREQUENCIES = np.linspace(18.5, 22.5, 500)


def measured(waveform, frequencies=FREQUENCIES):
    """e_gw and l at the frequencies (NaN where the waveform does not allow the measurement)."""
    e, l = np.full(len(frequencies), np.nan), np.full(len(frequencies), np.nan)
    for i, f in enumerate(frequencies):
        try:
            e[i], l[i] = ziverer.measure_eccentricity(waveform, f)
        except ValueError:
            pass
    return e, l


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "docs",
                                                             "eccentricity_at_reference.png")
    fig, (ax_e, ax_l) = plt.subplots(2, 1, figsize=(8, 7))
    e0 = None
    for f_lower, colour in zip(F_LOWERS, ("C0", "C1", "C2")):
        w = ziverer.generate_td(**BINARY, eccentricity=E_GW, mean_anomaly=MEAN_ANOMALY,
                                f_ref=F_REF, f_lower=f_lower, eccentricity_definition="gw")
        e, _ = measured(w)
        _, l = measured(w, ANOMALY_FREQUENCIES)
        label = (f"f_lower = {f_lower:g} Hz: e0 = {w.params['e0']:.4f} from "
                 f"{w.params['f_start']:.3f} Hz")
        ax_e.plot(FREQUENCIES, e, color=colour, lw=2.5 - 0.6 * F_LOWERS.index(f_lower),
                  label=label)
        ax_l.plot(ANOMALY_FREQUENCIES, l, ".", color=colour, ms=5 - 1.5 * F_LOWERS.index(f_lower))
        e0 = w.params["e0"] if e0 is None else e0
    for f_lower, colour in zip(F_LOWERS[1:], ("C1", "C2")):
        plain = ziverer.generate_td(**BINARY, eccentricity=e0, f_lower=f_lower)
        e, _ = measured(plain)
        ax_e.plot(FREQUENCIES, e, ":", color=colour,
                  label=f"model e0 = {e0:.4f} from {f_lower:g} Hz (another binary)")
    for ax in (ax_e, ax_l):
        ax.axvline(F_REF, color="0.6", lw=0.8)
    ax_e.plot([F_REF], [E_GW], "k+", ms=12)
    ax_l.plot([F_REF], [MEAN_ANOMALY], "k+", ms=12)
    ax_e.set_ylabel("e_gw")
    ax_l.set_ylabel("mean anomaly l (rad)")
    ax_e.set_xlabel("orbit-averaged (2,2) frequency (Hz)")
    ax_l.set_xlabel("orbit-averaged (2,2) frequency (Hz)")
    ax_e.set_title(f"{BINARY['mass1']:g} + {BINARY['mass2']:g} Msun, spins "
                   f"{BINARY['spin1z']:+g}, {BINARY['spin2z']:+g}: asked e_gw = {E_GW:g}, "
                   f"l = {MEAN_ANOMALY:g} rad at {F_REF:g} Hz")
    ax_e.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(out, dpi=110)
    print(out)


if __name__ == "__main__":
    main()
