#!/usr/bin/python3
"""Calibrates ziverer.duration against the model: runs a grid of requests, fits the correction
of the post-Newtonian chirp time to the model's durations and writes
python/ziverer/_duration_fit.py.

    PYTHONPATH=build/python /usr/bin/python3 python/tools/duration_fit.py python/ziverer/_duration_fit.py

(from the source tree, after a build; about a minute on 8 threads). The estimate is

    T = SAFETY * tau_N(f_lower) * R_Peters(e0) * B(v_e) * exp(sum_k v_e^k P_k(eta, chi, e0^2))

with tau_N the Newtonian chirp time at the orbit-averaged frequency f_lower, R_Peters the
ratio of the eccentric to the circular inspiral time at the same semi-major axis (Newtonian
radiation reaction), B the 2PN chirp-time bracket with the spin-orbit term, evaluated at
v_e = (pi M f_lower)^(1/3) / sqrt(1 - e0^2) (the speed on the circular orbit of the same
angular momentum, where the model starts), and P_k linear in eta, chi (and chi^2, chi eta) and
e0^2, fitted for v_e <= V_FIT. SAFETY lifts the fit above every duration of the grid.
"""

import math
import sys
import warnings
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import ziverer
from ziverer import chirp_time

# The grid: total mass, mass ratio, equal spins, e0 and starting frequency.
TOTAL_MASSES = [4, 8, 15, 30, 60, 120, 200]
MASS_RATIOS = [1, 3, 8]
SPINS = [-0.8, 0.0, 0.6]
ECCENTRICITIES = [0.0, 0.15, 0.3, 0.5]
F_LOWERS = [20.0, 35.0]


def grid():
    for M in TOTAL_MASSES:
        for q in MASS_RATIOS:
            for chi in SPINS:
                for e in ECCENTRICITIES:
                    for f in F_LOWERS:
                        m1, m2 = M * q / (1 + q), M / (1 + q)
                        if m2 >= 1.0:
                            yield dict(mass1=m1, mass2=m2, spin1z=chi, spin2z=chi,
                                       eccentricity=e, f_lower=f)


def model_duration(request):
    """Seconds from the start to the peak, at the coarsest sampling the ringdown allows; None
    when the model refuses the request for another reason."""
    for delta_t in (1 / 2048, 1 / 4096, 1 / 8192, 1 / 16384, 1 / 32768):
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                return ziverer.generate_td(delta_t=delta_t, **request).duration
        except ziverer.WaveformError as error:
            if "Nyquist" not in str(error):
                return None
    return None


def main(out):
    requests = list(grid())
    with ThreadPoolExecutor(8) as pool:
        durations = list(pool.map(model_duration, requests))
    rows = [(r, T) for r, T in zip(requests, durations) if T is not None]
    X, y, high = [], [], []
    for r, T in rows:
        v_e, eta, chi, e = chirp_time.variables(r["mass1"], r["mass2"], r["spin1z"],
                                                r["spin2z"], r["eccentricity"], r["f_lower"])
        if v_e > chirp_time.V_FIT:
            high.append((r, T))
            continue
        base = chirp_time.pn_estimate(r["mass1"], r["mass2"], r["spin1z"], r["spin2z"],
                                      r["eccentricity"], r["f_lower"])
        X.append(chirp_time.features(v_e, eta, chi, e))
        y.append(math.log(T / base))
    X, y = np.array(X), np.array(y)
    coefficients, *_ = np.linalg.lstsq(X, y, rcond=None)
    residuals = y - X @ coefficients
    safety = math.exp(-residuals.min())
    # Beyond V_FIT (starts within a few orbits of the merger) the clamped fit is lifted by the
    # largest shortfall on the grid, leaving out the starts at which the model's duration is
    # more than twice the estimate: orbits started inside the innermost stable one (strongly
    # anti-aligned spins at v_e ~ 0.4), where the durations the model gives are not an inspiral.
    shortfalls, unphysical = [], []
    for r, T in high:
        fit = chirp_time.fitted_estimate(coefficients, safety, r["mass1"], r["mass2"],
                                         r["spin1z"], r["spin2z"], r["eccentricity"],
                                         r["f_lower"])
        (unphysical if T > 2 * fit else shortfalls).append(T / fit)
    safety_high = max([1.0] + shortfalls)
    with open(out, "w") as f:
        f.write("# Written by python/tools/duration_fit.py from %d runs of the model (%d fitted, "
                "v_e <= %g);\n# rerun it to regenerate. Fit residuals of log T: %.4f to %.4f.\n"
                % (len(rows), len(y), chirp_time.V_FIT, residuals.min(), residuals.max()))
        f.write("# Beyond v_e = %g: %d runs, the estimate lifted by %.4f; %d runs started inside "
                "the innermost\n# stable orbit left out.\n"
                % (chirp_time.V_FIT, len(high), safety_high, len(unphysical)))
        f.write("SAFETY = %r\n" % safety)
        f.write("SAFETY_HIGH = %r\n" % safety_high)
        f.write("COEFFICIENTS = (\n")
        for c in coefficients:
            f.write("    %r,\n" % float(c))
        f.write(")\n")
    print(f"{len(rows)} runs, {len(y)} fitted; residuals {residuals.min():.4f} to "
          f"{residuals.max():.4f}; safety {safety:.4f}; upper ratio on the grid "
          f"{math.exp(residuals.max() - residuals.min()):.4f}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "python/ziverer/_duration_fit.py")
