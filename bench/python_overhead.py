#!/usr/bin/python3
"""Per-call overhead of ziverer.generate_td on a short request (30 + 30 from 20 Hz): the median
time of the whole call, of the binding's own call (ziverer._core.generate, the model and the
copy into numpy arrays), and of the interpreter's share (their difference), both modes, one
model thread and the default.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_overhead.py [--repeat 21]
"""

import argparse
import statistics
import time

import ziverer
from ziverer import _core

REQUEST = dict(mass1=30.0, mass2=30.0, f_lower=20.0, delta_t=1.0 / 4096)


def median_ms(call, repeat):
    call()
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return 1e3 * statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeat", type=int, default=21)
    args = parser.parse_args()
    print("%-8s %-8s %12s %14s %14s" % ("mode", "threads", "generate_td", "_core.generate",
                                        "Python share"))
    for fast in (False, True):
        for threads in (1, None):
            whole = median_ms(lambda: ziverer.generate_td(**REQUEST, fast=fast, threads=threads),
                              args.repeat)
            params = dict(REQUEST, spin1z=0.0, spin2z=0.0, eccentricity=0.0, distance=100.0,
                          inclination=0.0, coa_phase=0.0, long_asc_nodes=0.0, fast=fast)
            # The binding's thread setting: 0 is the model's default.
            core = median_ms(lambda: _core.generate(**params, threads=threads or 0), args.repeat)
            print("%-8s %-8s %9.2f ms %11.2f ms %11.2f ms" % ("fast" if fast else "faithful",
                                                            threads or "default", whole, core,
                                                            whole - core))


if __name__ == "__main__":
    main()
