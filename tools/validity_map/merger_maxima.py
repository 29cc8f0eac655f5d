"""Counts the maxima of the merger: for binaries of 60 Msun from 20 Hz (4096 Hz), the local maxima
of the (2,2) mode's |h22| within 30 M of its largest value, however shallow the dip between them.
The program's amplitude checks refuse a merger whose dip exceeds 0.5 % of the peak; a shallower
one is written, a flat top with two humps whose swap moves the peak by several M between
neighbouring spins. ziverer.validity keeps such binaries outside the sound region: this tool
measures where they lie, and checks the bound it states.

Two tables:

  merger_maxima.txt       a seeded sample over mass ratio 1 to 40 (uniform in its logarithm),
                          component spins -1 to 0.6 and e0 0 to 0.5 (a third of the binaries
                          quasi-circular, e0 = 0), every binary;
  merger_maxima_scan.txt  the denser scans where the two maxima lie (below), only the binaries
                          with two or more maxima or refused; its header gives the counts.

The scans: mass ratio x equal spins 0 to 0.6 x six values of e0; unequal spins at twelve mass
ratios; e0 in steps of 0.01 at sixteen mass ratios; quasi-circular mass ratios 2.8 to 6 with
spins 0.5 to 0.6; mass ratios 8 to 197.9 with the heavier spin -0.1 to 0.4; random binaries of
mass ratio 10 to 40 with an anti-aligned heavier spin, and of mass ratio 40 to 198 with the
heavier spin up to 0.3; random binaries inside the region within 0.12 below its spin bound.

Each line: q chi1 chi2 e0, the outcome (one: one maximum; two: two or more; refused), the number
of maxima, the time of the peak in M from the model's t = 0, and for a second maximum its time
from the peak (M), its height and the dip between the two (fractions of the peak).

    PYTHONPATH=build/python /usr/bin/python3 tools/validity_map/merger_maxima.py [--count N]
        [--workers W] [--seed S] [--random out.txt] [--scan out.txt]

The scans take about 30 minutes on 6 processes (--scan "" leaves them out).
"""

import argparse
import math
import multiprocessing
import os
import sys
import warnings

import numpy as np

MSUN_S = 4.92549095e-6
TOTAL_MASS, F_LOWER, DELTA_T = 60.0, 20.0, 1.0 / 4096
Q_MAX, SPIN_MIN, SPIN_MAX, E0_MAX = 40.0, -1.0, 0.6, 0.5
Q_LARGEST = 197.9
WINDOW_M = 30.0


def rounded(q, chi1, chi2, e0):
    return (round(float(q), 4), round(float(chi1), 4), round(float(chi2), 4), round(float(e0), 4))


def random_sample(count, seed):
    rng = np.random.default_rng(seed)
    q = np.exp(rng.uniform(0.0, math.log(Q_MAX), count))
    chi1 = rng.uniform(SPIN_MIN, SPIN_MAX, count)
    chi2 = rng.uniform(SPIN_MIN, SPIN_MAX, count)
    e0 = rng.uniform(0.0, E0_MAX, count)
    e0[::3] = 0.0
    return [rounded(*r) for r in zip(q, chi1, chi2, e0)]


def equal_spins():
    return [rounded(q, chi, chi, e0) for q in np.exp(np.linspace(0.0, math.log(Q_MAX), 31))
            for chi in np.arange(0.0, 0.6001, 0.01) for e0 in (0.0, 0.1, 0.2, 0.3, 0.4, 0.5)]


def unequal_spins():
    return [rounded(q, chi1, chi2, e0)
            for q in (1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 10.0, 15.0, 20.0, 25.0, 30.0, 40.0)
            for chi1 in np.arange(0.0, 0.6001, 0.02) for chi2 in np.arange(-1.0, 0.6001, 0.1)
            for e0 in (0.0, 0.3)]


def fine_eccentricity():
    return [rounded(q, chi, chi, e0) for q in np.exp(np.linspace(0.0, math.log(Q_MAX), 16))
            for chi in np.arange(0.0, 0.6001, 0.02) for e0 in np.arange(0.0, 0.5001, 0.01)]


def quasi_circular():
    return [rounded(q, chi, chi, e0) for q in np.arange(2.8, 6.001, 0.05)
            for chi in np.arange(0.5, 0.6001, 0.005) for e0 in (0.0, 0.03, 0.05)]


def large_mass_ratios():
    qs = np.minimum(np.exp(np.linspace(math.log(8.0), math.log(198.0), 14)), Q_LARGEST)
    return [rounded(q, chi1, chi2, e0) for q in qs for chi1 in np.arange(-0.1, 0.4001, 0.02)
            for chi2 in sorted({round(chi1, 4), -0.9, 0.6}) for e0 in (0.0, 0.15, 0.3, 0.45)]


def random_range(count, seed, q_range, heavy_max):
    rng = np.random.default_rng(seed)
    q = np.exp(rng.uniform(math.log(q_range[0]), math.log(q_range[1]), count))
    chi1 = rng.uniform(-1.0, heavy_max, count)
    chi2 = rng.uniform(SPIN_MIN, SPIN_MAX, count)
    e0 = rng.uniform(0.0, E0_MAX, count)
    e0[::3] = 0.0
    return [rounded(*r) for r in zip(q, chi1, chi2, e0)]


def near_the_bound(count, seed):
    """Binaries inside ziverer.validity's merger bound, their reduced spin within 0.12 of it."""
    from ziverer.validity import _reduced_spin, _reduced_spin_max

    rng = np.random.default_rng(seed)
    rows = []
    while len(rows) < count:
        q = math.exp(rng.uniform(0.0, math.log(Q_LARGEST)))
        chi1, chi2 = rng.uniform(SPIN_MIN, SPIN_MAX, 2)
        e0 = rng.uniform(0.0, 0.05) if rng.uniform() < 1.0 / 3.0 else rng.uniform(0.0, E0_MAX)
        row = rounded(q, chi1, chi2, e0)
        top = _reduced_spin_max(row[0], row[3])
        if top - 0.12 <= _reduced_spin(row[0], 1.0, row[1], row[2]) <= top:
            rows.append(row)
    return rows


def scans():
    """(name, rows) of each scan."""
    return [
        ("mass ratio x equal spins x e0", equal_spins()),
        ("unequal spins", unequal_spins()),
        ("e0 in steps of 0.01", fine_eccentricity()),
        ("quasi-circular, mass ratio 2.8-6", quasi_circular()),
        ("mass ratio 8-197.9, heavier spin -0.1 to 0.4", large_mass_ratios()),
        ("random, mass ratio 10-40, heavier spin -1 to 0",
         random_range(600, 11, (10.0, Q_MAX), 0.0)),
        ("random, mass ratio 40-198, heavier spin -1 to 0.3",
         random_range(400, 12, (Q_MAX, 198.0), 0.3)),
        ("random, inside within 0.12 of the spin bound", near_the_bound(2500, 13)),
    ]


def masses(q):
    return TOTAL_MASS * q / (1.0 + q), TOTAL_MASS / (1.0 + q)


def maxima(row):
    """(outcome, count, t_peak, offset, height, dip) of one binary."""
    import ziverer

    q, chi1, chi2, e0 = row
    m1, m2 = masses(q)
    warnings.simplefilter("ignore")
    try:
        modes = ziverer.generate_td_modes(m1, m2, spin1z=chi1, spin2z=chi2, eccentricity=e0,
                                          f_lower=F_LOWER, delta_t=DELTA_T, threads=1)
    except ziverer.WaveformError:
        return ("refused", 0, math.nan, math.nan, math.nan, math.nan)
    amp = np.abs(modes[2, 2])
    t = modes.times / (TOTAL_MASS * MSUN_S)
    peak = int(np.argmax(amp))
    inside = np.nonzero(np.abs(t - t[peak]) <= WINDOW_M)[0]
    a = amp[inside]
    found = [inside[i] for i in range(1, len(a) - 1) if a[i] > a[i - 1] and a[i] >= a[i + 1]]
    if len(found) <= 1:
        return ("one", len(found), t[peak], math.nan, math.nan, math.nan)
    # The highest other maximum and the lowest |h22| between it and the peak.
    other = max((i for i in found if i != peak), key=lambda i: amp[i])
    lo, hi = sorted((other, peak))
    dip = (amp[other] - np.min(amp[lo:hi + 1])) / amp[peak]
    return ("two", len(found), t[peak], t[other] - t[peak], amp[other] / amp[peak], dip)


HEADER = "# q chi1 chi2 e0 outcome maxima t_peak(M) second(M) height dip\n"


def line(row, result):
    kind, count, tp, dt, height, dip = result
    return "%.4f %.4f %.4f %.4f %s %d %.2f %.2f %.5f %.2e\n" % (*row, kind, count, tp, dt,
                                                               height, dip)


def counted(results):
    kinds = [r[0] for r in results]
    return "%d binaries, %d with one maximum, %d with two or more, %d refused" % (
        len(kinds), kinds.count("one"), kinds.count("two"), kinds.count("refused"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=2027)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--random", default=os.path.join(here, "merger_maxima.txt"))
    parser.add_argument("--scan", default=os.path.join(here, "merger_maxima_scan.txt"))
    args = parser.parse_args()
    with multiprocessing.Pool(args.workers) as pool:
        rows = random_sample(args.count, args.seed)
        results = pool.map(maxima, rows, chunksize=4)
        with open(args.random, "w") as f:
            f.write("# Written by tools/validity_map/merger_maxima.py (seed %d): 60 Msun from "
                    "20 Hz, 4096 Hz; %s.\n" % (args.seed, counted(results)))
            f.write(HEADER)
            f.writelines(line(r, x) for r, x in zip(rows, results))
        print("%s: %s" % (os.path.basename(args.random), counted(results)))
        if not args.scan:
            return 0
        parts, seen = [], set()
        for name, rows in scans():
            rows = [r for r in rows if not (r in seen or seen.add(r))]
            parts.append((name, rows, pool.map(maxima, rows, chunksize=4)))
            print("%s: %s" % (name, counted(parts[-1][2])))
    with open(args.scan, "w") as f:
        f.write("# Written by tools/validity_map/merger_maxima.py: 60 Msun from 20 Hz, 4096 Hz; "
                "the binaries with two or more maxima or refused, of\n")
        for name, rows, results in parts:
            f.write("#   %s: %s\n" % (name, counted(results)))
        f.write(HEADER)
        for name, rows, results in parts:
            f.writelines(line(r, x) for r, x in zip(rows, results) if x[0] != "one")
    return 0


if __name__ == "__main__":
    sys.exit(main())
