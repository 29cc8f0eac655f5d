#!/usr/bin/python3
"""Time per waveform of ziverer.generate_td, serial and on several Python threads (the model
runs with the interpreter lock released), and the peak memory of the process.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_threads.py [--threads 8] [--requests 32]
"""

import argparse
import resource
import time
from concurrent.futures import ThreadPoolExecutor

import ziverer

# A mix of the requests a template bank or a population study makes.
REQUESTS = [
    dict(mass1=10, mass2=10, f_lower=20),
    dict(mass1=12, mass2=8, eccentricity=0.15, f_lower=20),
    dict(mass1=25, mass2=5, spin1z=0.4, f_lower=20),
    dict(mass1=15, mass2=15, spin1z=-0.3, spin2z=0.2, eccentricity=0.25, f_lower=20),
]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--threads", type=int, default=8)
    p.add_argument("--requests", type=int, default=32)
    args = p.parse_args()
    requests = [REQUESTS[i % len(REQUESTS)] for i in range(args.requests)]

    start = time.perf_counter()
    serial = [ziverer.generate_td(**r) for r in requests]
    serial_time = time.perf_counter() - start

    start = time.perf_counter()
    with ThreadPoolExecutor(args.threads) as pool:
        parallel = list(pool.map(lambda r: ziverer.generate_td(**r), requests))
    parallel_time = time.perf_counter() - start

    same = all((a.hp == b.hp).all() and (a.hc == b.hc).all() for a, b in zip(serial, parallel))
    peak_mb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"{len(requests)} waveforms ({sum(len(w) for w in serial)} samples in all)")
    print(f"serial:     {serial_time:.3f} s, {serial_time / len(requests) * 1e3:.1f} ms per waveform")
    print(f"{args.threads} threads: {parallel_time:.3f} s, "
          f"{parallel_time / len(requests) * 1e3:.1f} ms per waveform")
    print(f"speed-up:   {serial_time / parallel_time:.2f}; identical results: {same}")
    print(f"peak memory: {peak_mb:.0f} MB")


if __name__ == "__main__":
    main()
