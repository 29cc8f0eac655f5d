#!/usr/bin/python3
"""Calibrates ziverer.duration against the model: runs a fixed grid of requests, fits the
correction of the post-Newtonian chirp time to the model's durations and writes
python/ziverer/_duration_fit.py.

    PYTHONPATH=build/python /usr/bin/python3 python/tools/duration_fit.py python/ziverer/_duration_fit.py
    PYTHONPATH=build/python /usr/bin/python3 python/tools/duration_fit.py --check

(from the source tree, after a build; the fit takes about half a minute on 8 threads, the
check, over a wider grid of other points, a few minutes). The estimate is

    T = SAFETY * tau_N(v_e) * B(v_e) * exp(C(v_e, eta, chi, e0))

with v_e = (pi M f_lower)^(1/3) / sqrt(1 - e0^2) the speed on the circular orbit of the same
angular momentum, where the model starts, tau_N the Newtonian chirp time from v_e and B the
2PN chirp-time bracket with the spin-orbit term. C is a series in v_e for the early inspiral,
fitted for v_e <= V_FIT, blended into a series in the closeness of the start and of its first
periastron to the innermost stable circular orbit of the Kerr background, fitted for
v_e >= V_BLEND. SAFETY lifts the fit above every duration of the grid. The grid is the same at
every run and the model is deterministic, so the written file is the same bytes at every run
(a test regenerates it and compares).

The grid is laid out in (q, chi, e0, v_e): the model's duration over M depends on the masses
only through these, so each v_e is reached with the least costly total mass and frequency.
Starts whose first periastron lies within X_PERIASTRON_MAX of the innermost stable orbit
plunge within about an orbit; their estimate is the fit's at that closeness, lifted by
SAFETY_PLUNGE, the largest shortfall among them. Starts on a circular orbit inside the
innermost stable one (v_e > v_ISCO, anti-aligned spins) are left out: there the model's initial
radial momentum points outwards, the binary first recedes (its frequency falls well below
f_lower) and its duration is not that of an inspiral from f_lower.
"""

import os

# One thread in the linear algebra, so that the fitted constants are the same bits at every run.
for _name in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[_name] = "1"

import argparse  # noqa: E402
import math  # noqa: E402
import warnings  # noqa: E402
from concurrent.futures import ThreadPoolExecutor  # noqa: E402

import numpy as np  # noqa: E402

import ziverer  # noqa: E402
from ziverer import _chirp_time, _constants  # noqa: E402

# The fit grid: mass ratio, spins, e0 and the speed v_e of the start.
MASS_RATIOS = [1, 2, 4, 8]
SPINS = [(-0.9, -0.9), (-0.5, -0.5), (0.0, 0.0), (0.3, 0.3), (0.6, 0.6), (0.6, -0.6),
         (-0.5, 0.5)]
ECCENTRICITIES = [0.0, 0.2, 0.35, 0.5]
SPEEDS = [0.23, 0.26, 0.28, 0.3, 0.32, 0.34, 0.36, 0.375, 0.39, 0.405]
# Slower starts, the most costly to run (about v^-8): fewer of them.
SLOW_MASS_RATIOS = [1, 4, 8]
SLOW_SPINS = [-0.9, 0.0, 0.6]
SLOW_ECCENTRICITIES = [0.0, 0.35, 0.5]
SLOW_SPEEDS = [0.165, 0.2]
# Mass ratios beyond the fit grid (up to the model's calibrated 198): their lift.
UNEQUAL_MASS_RATIOS = [12, 24, 48, 96]
UNEQUAL_SPINS = [(-0.9, -0.9), (-0.5, 0.0), (0.0, 0.0), (0.3, 0.3), (0.6, -0.6)]
UNEQUAL_ECCENTRICITIES = [0.0, 0.2, 0.35, 0.5]
UNEQUAL_SPEEDS = [0.2, 0.25, 0.3, 0.34]
# The check grid: other ratios, unequal spins, other eccentricities and speeds.
CHECK_MASS_RATIOS = [1.5, 3, 6]
CHECK_SPINS = [(-0.8, -0.8), (-0.3, 0.4), (0.0, 0.0), (0.5, -0.5), (0.45, 0.45)]
CHECK_ECCENTRICITIES = [0.0, 0.1, 0.25, 0.42]
CHECK_SPEEDS = [0.13, 0.17, 0.21, 0.245, 0.27, 0.29, 0.31, 0.33, 0.35, 0.365, 0.38, 0.398]

F_REFERENCE = 20.0  # Hz, the starting frequency, unless the total mass leaves 4 to 300 Msun
MASS_MIN, MASS_MAX = 4.0, 300.0


def request_at(q, spin1z, spin2z, e0, v_e):
    """The request of mass ratio q, spins and e0 that starts at speed v_e: total mass for
    F_REFERENCE, or the frequency that gives v_e at the nearest end of MASS_MIN..MASS_MAX."""
    v = v_e * math.sqrt(1 - e0 * e0)
    f = F_REFERENCE
    M = v ** 3 / (math.pi * _constants.SOLAR_MASS_S * f)
    if M > MASS_MAX or M < MASS_MIN:
        M_clamped = min(max(M, MASS_MIN), MASS_MAX)
        f *= M / M_clamped
        M = M_clamped
    return dict(mass1=M * q / (1 + q), mass2=M / (1 + q), spin1z=spin1z, spin2z=spin2z,
                eccentricity=e0, f_lower=f)


def grid(mass_ratios, spins, eccentricities, speeds):
    """The requests of every combination, in this order of nesting."""
    for q in mass_ratios:
        for spin1z, spin2z in spins:
            for e0 in eccentricities:
                for v_e in speeds:
                    yield request_at(q, spin1z, spin2z, e0, v_e)


def fit_grid():
    yield from grid(SLOW_MASS_RATIOS, [(chi, chi) for chi in SLOW_SPINS], SLOW_ECCENTRICITIES,
                    SLOW_SPEEDS)
    yield from grid(MASS_RATIOS, SPINS, ECCENTRICITIES, SPEEDS)


def unequal_grid():
    return grid(UNEQUAL_MASS_RATIOS, UNEQUAL_SPINS, UNEQUAL_ECCENTRICITIES, UNEQUAL_SPEEDS)


def check_grid():
    return grid(CHECK_MASS_RATIOS, CHECK_SPINS, CHECK_ECCENTRICITIES, CHECK_SPEEDS)


def model_duration(request):
    """Seconds from the start to the peak, at the coarsest sampling the ringdown allows; None
    when the model refuses the request for another reason."""
    for delta_t in (1 / 2048, 1 / 4096, 1 / 8192, 1 / 16384, 1 / 32768):
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                return ziverer.generate_td(delta_t=delta_t, threads=1, **request).duration
        except ziverer.WaveformError as error:
            if "Nyquist" not in str(error):
                return None
    return None


def run(requests, threads):
    with ThreadPoolExecutor(threads) as pool:
        durations = list(pool.map(model_duration, requests))
    return [(r, T) for r, T in zip(requests, durations) if T is not None]


def args_of(r):
    return (r["mass1"], r["mass2"], r["spin1z"], r["spin2z"], r["eccentricity"], r["f_lower"])


def zone(r):
    """'fit' (the estimate's bound holds), 'plunge' (first periastron within
    X_PERIASTRON_MAX of the innermost stable orbit), 'spinning eccentric' (e0 > 0 and
    chi >= CHI_ECCENTRIC_MAX) or 'inside' (circular orbit of the start inside the innermost
    stable one)."""
    x, _ = _chirp_time.closeness(*args_of(r))
    if x > 1:
        return "inside"
    if _chirp_time.unequal_mass_weight(r["mass1"], r["mass2"]) > 0:
        return "unequal masses"
    if _chirp_time.plunges(*args_of(r)):
        return "plunge"
    return "spinning eccentric" if _chirp_time.spinning_eccentric(*args_of(r)) else "fit"


def least_squares(rows, terms):
    """(safety, coefficients...): the least-squares fit of log(T / pn_estimate) and the factor
    that lifts it above every duration it was fitted to."""
    X = np.array([terms(r) for r, _ in rows])
    y = np.array([math.log(T / _chirp_time.pn_estimate(*args_of(r))) for r, T in rows])
    coefficients, *_ = np.linalg.lstsq(X, y, rcond=None)
    safety = math.exp(-float(np.min(X @ coefficients - y)))
    return [safety] + [float(c) for c in coefficients]


def early_terms(r):
    v_e, eta, chi, e = _chirp_time.variables(*args_of(r))
    return _chirp_time.features(min(v_e, _chirp_time.V_FIT), eta, chi, e)


def late_terms(r):
    _, eta, chi, e = _chirp_time.variables(*args_of(r))
    x, x_p = _chirp_time.closeness(*args_of(r))
    return _chirp_time.late_features(x, x_p, eta, chi, (r["spin1z"] - r["spin2z"]) / 2, e)


def speed(r):
    return _chirp_time.variables(*args_of(r))[0]


# Margin of the spinning eccentric lift over the largest shortfall on the grid: between the
# grid's mass ratios and eccentricities the irregular durations rise up to 3.5 % above it (on
# the check grid and on a grid of other masses and frequencies).
SPINNING_ECCENTRIC_MARGIN = 1.05


def lift(rows, low, high, safety, name, margin=1.0):
    """The factor that lifts the estimate above every duration of the zone (times the margin),
    and the largest ratio estimate / duration there after the lift."""
    runs = [(r, T) for r, T in rows if zone(r) == name]
    ratios = [_chirp_time.fitted_estimate(low, high, safety, 1.0, 1.0, 1.0, *args_of(r)) / T
              for r, T in runs]
    # The spinning eccentric lift grows with e0 up to E_LIFT; the grid's e0 lie at or above it.
    assert name != "spinning eccentric" or all(
        r["eccentricity"] >= _chirp_time.E_LIFT for r, _ in runs)
    factor = max([1.0] + [margin / ratio for ratio in ratios])
    return factor, len(ratios), max([ratio * factor for ratio in ratios] or [1.0])


# Margin of the unequal-mass lift over the largest shortfall on its grid: between the grid's
# ratios, spins and speeds random binaries fall up to 4 % further below it.
UNEQUAL_MARGIN = 1.06


def unequal_lift(rows, low, high, safety, safety_plunge, safety_spinning):
    """The lift of mass ratios beyond the fit grid (the largest shortfall there, with the lifts
    of the plunging and spinning eccentric starts applied, times UNEQUAL_MARGIN), the runs and
    the largest ratio estimate / duration after the lift."""
    runs = [(r, T) for r, T in rows if zone(r) == "unequal masses"
            and _chirp_time.closeness(*args_of(r))[0] <= 1]
    ratios = [_chirp_time.fitted_estimate(low, high, safety, safety_plunge, safety_spinning, 1.0,
                                         *args_of(r)) / T for r, T in runs]
    # The lift is whole from Q_LIFT on; the grid's ratios lie there.
    assert all(_chirp_time.unequal_mass_weight(r["mass1"], r["mass2"]) > 0.999 for r, _ in runs)
    factor = max([1.0] + [UNEQUAL_MARGIN / ratio for ratio in ratios])
    return factor, len(ratios), max([ratio * factor for ratio in ratios] or [1.0])


def fit(rows):
    fitted = [(r, T) for r, T in rows if zone(r) == "fit"]
    low = least_squares([(r, T) for r, T in fitted if speed(r) <= _chirp_time.V_FIT], early_terms)
    high = least_squares([(r, T) for r, T in fitted if speed(r) >= _chirp_time.V_BLEND],
                         late_terms)
    ratios = [_chirp_time.fitted_estimate(low, high, 1.0, 1.0, 1.0, 1.0, *args_of(r)) / T
              for r, T in fitted]
    safety = max(1.0, 1.0 / min(ratios))
    safety_plunge, plunge, plunge_upper = lift(rows, low, high, safety, "plunge")
    safety_spinning, spinning, spinning_upper = lift(rows, low, high, safety,
                                                     "spinning eccentric",
                                                     SPINNING_ECCENTRIC_MARGIN)
    inside = sum(1 for r, _ in rows if zone(r) == "inside")
    safety_unequal, unequal, unequal_upper = unequal_lift(rows, low, high, safety, safety_plunge,
                                                          safety_spinning)
    return dict(safety_unequal=safety_unequal, unequal=unequal, unequal_upper=unequal_upper,
                low=low, high=high, safety=safety, safety_plunge=safety_plunge,
                fitted=len(fitted), upper=max(ratios) * safety, plunge=plunge,
                plunge_upper=plunge_upper, safety_spinning=safety_spinning, spinning=spinning,
                spinning_upper=spinning_upper, inside=inside, runs=len(rows))


def write(out, result):
    with open(out, "w") as f:
        f.write("# Written by python/tools/duration_fit.py from %d runs of the model; rerun it to\n"
                "# regenerate. %d fitted: estimate / duration 1 to %.4f. %d plunging within an\n"
                "# orbit: lifted by %.4f, up to %.4f. %d eccentric with chi >= %g: lifted by\n"
                "# %.4f, up to %.4f. %d started inside the innermost stable orbit left out.\n"
                % (result["runs"], result["fitted"], result["upper"], result["plunge"],
                   result["safety_plunge"], result["plunge_upper"], result["spinning"],
                   _chirp_time.CHI_ECCENTRIC_MAX, result["safety_spinning"],
                   result["spinning_upper"], result["inside"]))
        f.write('__all__ = ["SAFETY", "SAFETY_PLUNGE", "SAFETY_SPINNING_ECCENTRIC", '
                '"SAFETY_UNEQUAL_MASSES",\n           "SAFETY_LOW", "SAFETY_HIGH", '
                '"COEFFICIENTS_LOW", "COEFFICIENTS_HIGH"]\n')
        f.write("SAFETY = %r\n" % result["safety"])
        f.write("SAFETY_PLUNGE = %r\n" % result["safety_plunge"])
        f.write("SAFETY_SPINNING_ECCENTRIC = %r\n" % result["safety_spinning"])
        f.write("# %d runs of mass ratios %s: lifted by %.4f, up to %.4f.\n"
                % (result["unequal"], "/".join(str(q) for q in UNEQUAL_MASS_RATIOS),
                   result["safety_unequal"], result["unequal_upper"]))
        f.write("SAFETY_UNEQUAL_MASSES = %r\n" % result["safety_unequal"])
        for name in ("low", "high"):
            f.write("SAFETY_%s = %r\n" % (name.upper(), result[name][0]))
        for name in ("low", "high"):
            f.write("COEFFICIENTS_%s = (\n" % name.upper())
            for c in result[name][1:]:
                f.write("    %r,\n" % c)
            f.write(")\n")


def check(threads):
    """The committed estimate against the model over the check grid, by zone."""
    by_zone = {}
    for r, T in run(list(check_grid()), threads):
        ratio = ziverer.duration(r["mass1"], r["mass2"], spin1z=r["spin1z"], spin2z=r["spin2z"],
                                 eccentricity=r["eccentricity"], f_lower=r["f_lower"]) / T
        by_zone.setdefault(zone(r), []).append((ratio, r))
    for name, entries in sorted(by_zone.items()):
        entries.sort(key=lambda entry: entry[0])
        print(f"{name}: {len(entries)} runs, estimate / duration {entries[0][0]:.4f} to "
              f"{entries[-1][0]:.4f}")
        for ratio, r in entries[:2] + entries[-2:]:
            print(f"    {ratio:.4f} {r}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out", nargs="?", default="python/ziverer/_duration_fit.py")
    parser.add_argument("--check", action="store_true",
                        help="compare the committed estimate with the model on another grid")
    parser.add_argument("--threads", type=int, default=8)
    options = parser.parse_args()
    if options.check:
        check(options.threads)
        return
    result = fit(run(list(fit_grid()) + list(unequal_grid()), options.threads))
    write(options.out, result)
    print(f"{result['runs']} runs, {result['fitted']} fitted: estimate / duration 1 to "
          f"{result['upper']:.4f}; {result['plunge']} plunging, lifted by "
          f"{result['safety_plunge']:.4f}; {result['spinning']} spinning eccentric, lifted by "
          f"{result['safety_spinning']:.4f}; {result['inside']} inside the innermost orbit")


if __name__ == "__main__":
    main()
