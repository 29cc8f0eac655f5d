"""Cost of asking for the eccentricity at a reference frequency: for a table of requests
(mass ratios 1 to 8, spins -0.5 to 0.5, e_gw 0.01 to 0.3 at f_ref 10 to 30 Hz), the waveforms
each solve generates and its wall time, then the median of both, the time of one plain
generation of the solved inputs for comparison, and the time of a repeat (from the cache).

    PYTHONPATH=build/python /usr/bin/python3 bench/ecc_solve.py
"""

import statistics
import time

import ziverer
from ziverer import _eccentricity_solve as eccentricity_solve

# (mass1, mass2, spin1z, spin2z, e_gw, mean_anomaly, f_ref, f_lower)
REQUESTS = [
    (20, 20, 0.0, 0.0, 0.10, 1.0, 20, 20),
    (30, 15, 0.5, -0.5, 0.20, 4.0, 15, 15),
    (36, 9, -0.5, 0.3, 0.05, 2.5, 20, 25),
    (48, 6, 0.3, 0.0, 0.20, 5.5, 15, 15),
    (40, 5, 0.3, 0.0, 0.30, 5.5, 20, 20),
    (25, 25, -0.3, -0.3, 0.01, 0.3, 20, 30),
    (30, 10, 0.2, 0.4, 0.15, 6.0, 10, 10),
    (40, 8, 0.0, -0.5, 0.25, 3.1, 12, 20),
    (21, 14, 0.5, 0.5, 0.02, 1.7, 28, 20),
    (12, 12, 0.0, 0.0, 0.10, 3.0, 20, 20),
    (30, 10, 0.3, -0.2, 0.20, 2.5, 15, 15),
    (24, 8, 0.5, 0.5, 0.05, 3.0, 30, 30),
]


def main():
    print(f"{'request (m1 m2 s1 s2 e_gw l f_ref f_lower)':46s} {'gens':>4s} {'solve s':>8s} "
          f"{'1 gen s':>8s} {'repeat s':>8s}  e0, f_start")
    generations, times = [], []
    for m1, m2, s1, s2, e, l, f_ref, f_lower in REQUESTS:
        request = dict(spin1z=s1, spin2z=s2, eccentricity=e, mean_anomaly=l, f_ref=f_ref,
                       f_lower=f_lower, eccentricity_definition="gw")
        eccentricity_solve.clear_cache()
        counted = []
        original = eccentricity_solve.Solver.run

        def counting_run(self, e0, f_start):
            counted.append(e0)
            return original(self, e0, f_start)

        eccentricity_solve.Solver.run = counting_run
        start = time.perf_counter()
        w = ziverer.generate_td(m1, m2, **request)
        solve_time = time.perf_counter() - start
        eccentricity_solve.Solver.run = original
        start = time.perf_counter()
        ziverer.generate_td(m1, m2, spin1z=s1, spin2z=s2, eccentricity=w.params["e0"],
                            f_lower=w.params["f_start"])
        one = time.perf_counter() - start
        start = time.perf_counter()
        ziverer.generate_td(m1, m2, **request)
        repeat = time.perf_counter() - start
        generations.append(len(counted))
        times.append(solve_time)
        label = f"{m1} {m2} {s1:+.1f} {s2:+.1f} {e:.2f} {l:.1f} {f_ref} {f_lower}"
        print(f"{label:46s} {len(counted):4d} {solve_time:8.2f} {one:8.2f} {repeat:8.2f}  "
              f"{w.params['e0']:.5f}, {w.params['f_start']:.4f} Hz")
    print(f"median: {statistics.median(generations)} generations, "
          f"{statistics.median(times):.2f} s per solve "
          f"(range {min(generations)}-{max(generations)} generations)")


if __name__ == "__main__":
    main()
