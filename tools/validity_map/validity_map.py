"""Measures where the model gives sound waveforms: a seeded random sample of binaries of 60 Msun
from 20 Hz (4096 Hz) over mass ratio q = m1/m2 (1 to 198, uniform in log q), component spins
(-1 to 0.99) and e0 (0 to 0.6), each generated and sorted into

  sound      written, and its |h22| passes the amplitude checks below;
  unsound    written, but fails them (the model should have refused it);
  refused    not written, with the model's message;

and draws the fractions over q x effective spin chi_eff = (m1 chi1 + m2 chi2)/M in four bands of
e0, with the region ziverer.validity calls sound outlined. Writes docs/validity_map.png and
tools/validity_map/validity_map.txt (one line per binary).

The amplitude checks, written afresh on the samples of the face-on strain: along the inspiral
|h22| keeps at least 0.2 of its largest value over the surrounding 1.5 orbits and stays below
the merger's peak (the largest |h22| from 100 M before to 40 M after the fitted matching time);
the 20 M before the peak
rise without a dip of more than 0.5 % of it, and the decay after it has no rise of more than
0.5 % (until it has fallen below 1 %).

    PYTHONPATH=build/python /usr/bin/python3 tools/validity_map/validity_map.py [--count N]
        [--workers W] [--seed S] [--png out.png] [--table out.txt]
"""

import argparse
import math
import multiprocessing
import os
import sys
import warnings

import numpy as np

TOTAL_MASS, F_LOWER, DELTA_T = 60.0, 20.0, 1.0 / 4096
Q_MAX, SPIN_MIN, SPIN_MAX, E0_MAX = 198.0, -1.0, 0.99, 0.6
E0_BANDS = ((0.0, 0.1), (0.1, 0.3), (0.3, 0.5), (0.5, 0.6))


def sample(count, seed):
    """The binaries: (q, chi1, chi2, e0) rows, rounded to what the table holds."""
    rng = np.random.default_rng(seed)
    q = np.exp(rng.uniform(0.0, math.log(Q_MAX), count))
    chi1 = rng.uniform(SPIN_MIN, SPIN_MAX, count)
    chi2 = rng.uniform(SPIN_MIN, SPIN_MAX, count)
    e0 = rng.uniform(0.0, E0_MAX, count)
    return [(round(a, 4), round(b, 4), round(c, 4), round(d, 4)) for a, b, c, d in
            zip(q, chi1, chi2, e0)]


def masses(q):
    return TOTAL_MASS * q / (1.0 + q), TOTAL_MASS / (1.0 + q)


def matching_time(m1, m2, chi1, chi2):
    """The fitted matching time t* before the orbital-frequency peak (M, negative)."""
    eta = m1 * m2 / (m1 + m2) ** 2
    a = (m1 * m1 * chi1 + m2 * m2 * chi2) / (m1 + m2) ** 2
    chi = a / (1.0 - 2.0 * eta)
    return -(2.5 + (1.77 * chi ** 4 / 0.036319174613689505 if a > 0 else 0.0))


def amplitude_fault(hp, hc, epoch, m1, m2, chi1, chi2):
    """What is wrong with the face-on strain's |h22|, or "" when nothing is."""
    from ziverer._constants import SOLAR_MASS_S

    h = hp - 1j * hc
    nonzero = np.nonzero(np.abs(h))[0]
    h = h[: nonzero[-1] + 1]
    amp = np.abs(h)
    t = (epoch + DELTA_T * np.arange(len(h))) / ((m1 + m2) * SOLAR_MASS_S)
    step = np.diff(np.angle(h))
    step = step - 2 * np.pi * np.ceil(step / (2 * np.pi))  # clockwise: every rise is a wrap
    orbit = np.maximum.accumulate(-0.5 * np.concatenate(([0.0], np.cumsum(step))))
    t_star = matching_time(m1, m2, chi1, chi2)
    merger = np.nonzero((t > t_star - 100.0) & (t < t_star + 40.0))[0]
    peak = int(merger[np.argmax(amp[merger])])
    end = int(np.searchsorted(t, min(t_star, t[peak]) - 10.0))
    if end > 0 and np.max(amp[:end]) > amp[peak]:
        return "burst of %.3g times the merger peak" % (np.max(amp[:end]) / amp[peak])
    if end > 1:
        o, a = orbit[:end], amp[:end]
        lo = np.searchsorted(o, o - 1.5 * np.pi, "left")
        hi = np.searchsorted(o, o + 1.5 * np.pi, "right")
        # Largest value in each window, from a table of maxima over power-of-two spans.
        spans = [a]
        while (1 << len(spans)) <= len(a):
            s = 1 << (len(spans) - 1)
            spans.append(np.maximum(spans[-1][:-s], spans[-1][s:]))
        k = np.floor(np.log2(np.maximum(hi - lo, 1))).astype(int)
        largest = np.empty(len(a))
        for kk in np.unique(k):
            sel = k == kk
            largest[sel] = np.maximum(spans[kk][lo[sel]], spans[kk][hi[sel] - (1 << kk)])
        worst = int(np.argmin(a / largest))
        if a[worst] < 0.2 * largest[worst]:
            return "collapse to %.3g at %.0f M" % (a[worst] / largest[worst], t[worst])
    rise = amp[int(np.searchsorted(t, t[peak] - 20.0)): peak + 1]
    dip = np.max(np.maximum.accumulate(rise) - rise) / amp[peak]
    if dip > 0.005:
        return "dip of %.3g before the peak" % dip
    decay = amp[peak:]
    decay = decay[: int(np.argmax(decay < 0.01 * amp[peak])) or len(decay)]
    notch = np.max(decay - np.minimum.accumulate(decay)) / amp[peak]
    if notch > 0.005:
        return "rise of %.3g after the peak" % notch
    return ""


def judge(row):
    """(outcome, detail) of one binary."""
    import ziverer

    q, chi1, chi2, e0 = row
    m1, m2 = masses(q)
    warnings.simplefilter("ignore")
    try:
        w = ziverer.generate_td(m1, m2, spin1z=chi1, spin2z=chi2, eccentricity=e0,
                                f_lower=F_LOWER, delta_t=DELTA_T, inclination=0.0, threads=1)
    except ziverer.WaveformError as error:
        return "refused", str(error).strip().splitlines()[-1]
    fault = amplitude_fault(w.hp, w.hc, w.epoch, m1, m2, chi1, chi2)
    return ("unsound", fault) if fault else ("sound", "")


def effective_spin(q, chi1, chi2):
    return (q * chi1 + chi2) / (1.0 + q)


def draw(rows, outcomes, path):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import ziverer

    q = np.array([r[0] for r in rows])
    chi_eff = np.array([effective_spin(*r[:3]) for r in rows])
    e0 = np.array([r[3] for r in rows])
    kind = np.array([o[0] for o in outcomes])
    inside = np.array([bool(ziverer.validity(*masses(r[0]), r[1], r[2], r[3], F_LOWER))
                       for r in rows])
    q_edges = np.exp(np.linspace(0.0, math.log(Q_MAX), 9))
    chi_edges = np.linspace(-1.0, 1.0, 9)
    fig, axes = plt.subplots(1, len(E0_BANDS), figsize=(16, 4.6), sharey=True,
                             constrained_layout=True)
    for ax, (lo, hi) in zip(axes, E0_BANDS):
        band = (e0 >= lo) & (e0 < hi if hi < E0_MAX else e0 <= hi)
        fraction = np.full((len(chi_edges) - 1, len(q_edges) - 1), np.nan)
        for i in range(len(q_edges) - 1):
            for j in range(len(chi_edges) - 1):
                cell = band & (q >= q_edges[i]) & (q < q_edges[i + 1]) & \
                       (chi_eff >= chi_edges[j]) & (chi_eff < chi_edges[j + 1])
                if cell.sum() > 0:
                    fraction[j, i] = np.mean(kind[cell] == "sound")
        mesh = ax.pcolormesh(q_edges, chi_edges, fraction, cmap="RdYlGn", vmin=0, vmax=1)
        for name, marker, colour in (("refused", "x", "k"), ("unsound", "o", "m")):
            sel = band & (kind == name)
            ax.scatter(q[sel], chi_eff[sel], marker=marker, s=14, c=colour, label=name)
        sel = band & inside & (kind == "sound")
        ax.scatter(q[sel], chi_eff[sel], marker=".", s=3, c="b", label="sound, inside validity()")
        ax.set_xscale("log")
        ax.set_xlabel("mass ratio q = m1/m2")
        counts = [np.sum(band & (kind == k)) for k in ("sound", "unsound", "refused")]
        ax.set_title("e0 in [%.1f, %.1f]: %d sound, %d unsound, %d refused" % (lo, hi, *counts),
                     fontsize=9)
    axes[0].set_ylabel("effective spin (m1 chi1 + m2 chi2)/M")
    axes[-1].legend(loc="lower left", fontsize=7)
    fig.colorbar(mesh, ax=axes, label="fraction sound")
    fig.suptitle("60 Msun from 20 Hz, spins -1 to 0.99: generated and sound (colour), refused "
                 "(x), written but unsound (o)", fontsize=10)
    fig.savefig(path, dpi=90)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=1200)
    parser.add_argument("--seed", type=int, default=2026)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--png", default=os.path.join(here, "..", "..", "docs",
                                                      "validity_map.png"))
    parser.add_argument("--table", default=os.path.join(here, "validity_map.txt"))
    args = parser.parse_args()
    rows = sample(args.count, args.seed)
    with multiprocessing.Pool(args.workers) as pool:
        outcomes = pool.map(judge, rows, chunksize=1)
    with open(args.table, "w") as f:
        f.write("# Written by tools/validity_map/validity_map.py (seed %d): 60 Msun from 20 Hz, "
                "4096 Hz.\n# q chi1 chi2 e0 outcome detail\n" % args.seed)
        for r, (kind, detail) in zip(rows, outcomes):
            f.write("%.4f %.4f %.4f %.4f %s %s\n" % (*r, kind, detail))
    draw(rows, outcomes, args.png)
    kinds = [o[0] for o in outcomes]
    print("%d binaries: %d sound, %d unsound, %d refused" % (
        len(rows), kinds.count("sound"), kinds.count("unsound"), kinds.count("refused")))


if __name__ == "__main__":
    sys.exit(main())
