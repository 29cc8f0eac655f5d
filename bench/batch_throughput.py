#!/usr/bin/python3
"""Throughput of ziverer.batch: waveforms per second for a fixed table of 48 requests on 1, 2,
4, 8 and all workers, on the local thread pool and through a Dask LocalCluster of process
workers (one thread each), with the speed-up over one worker of the same kind.

    /usr/bin/python3 bench/batch_throughput.py [--build build] [--workers 1,2,4,8,15]
                                               [--no-dask]

The requests: 12-40 Msun binaries from 20 Hz at 4096 Hz, with spins and eccentricities up to
0.12 (0.06-0.22 s each on one core of the development machine). The cluster is started before
its clock starts: its start-up (a second or two) is not in the figures. The load average is
printed before and after, since other work on the machine takes cores from the pool.
"""

import argparse
import importlib
import os
import sys
import tempfile
import time

ROWS = 48


def requests():
    return [dict(mass1=12.0 + 28.0 * (i % 8) / 7, mass2=10.0 + 2.0 * (i % 6),
                 spin1z=0.1 * (i % 5 - 2), spin2z=0.05 * (i % 3), eccentricity=0.04 * (i % 4),
                 f_lower=20.0, delta_t=1 / 4096)
            for i in range(ROWS)]


def seconds_for(batch, folder, tag, **pool):
    """Wall time of one batch of the table into a new bank."""
    path = os.path.join(folder, f"{tag}.h5")
    start = time.perf_counter()
    summary = batch.generate(requests(), path, progress=False, **pool)
    elapsed = time.perf_counter() - start
    assert summary.complete and summary.stored == ROWS, summary
    os.remove(path)
    return elapsed


def report(kind, workers, elapsed, serial):
    rate = ROWS / elapsed
    speedup = serial / elapsed
    print(f"{kind:<14} {workers:>7} {elapsed:>8.2f} {rate:>12.1f} {speedup:>8.2f} "
          f"{speedup / workers:>10.2f}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--build", default=os.path.join(here, "..", "build"),
                        help="build tree holding python/ziverer (default: ../build)")
    cores = len(os.sched_getaffinity(0))
    parser.add_argument("--workers", default=",".join(str(n) for n in
                                                      sorted({1, 2, 4, 8, cores}) if n <= cores),
                        help="worker counts to measure (default: 1,2,4,8,all cores)")
    parser.add_argument("--no-dask", action="store_true", help="only the local thread pool")
    args = parser.parse_args()
    package_dir = os.path.abspath(os.path.join(args.build, "python"))
    sys.path.insert(0, package_dir)
    # The cluster's worker processes import the package too.
    os.environ["PYTHONPATH"] = os.pathsep.join(
        p for p in (package_dir, os.environ.get("PYTHONPATH")) if p)
    from ziverer import batch

    counts = [int(n) for n in args.workers.split(",")]
    print(f"{ROWS} requests, {cores} cores; load average before: "
          f"{' '.join(f'{x:.1f}' for x in os.getloadavg())}")
    print(f"{'pool':<14} {'workers':>7} {'wall s':>8} {'waveforms/s':>12} {'speed-up':>8} "
          f"{'/workers':>10}")
    with tempfile.TemporaryDirectory() as folder:
        serial = None
        for workers in counts:
            elapsed = seconds_for(batch, folder, f"threads{workers}", workers=workers)
            serial = serial if serial is not None else elapsed * workers
            report("local threads", workers, elapsed, serial)
        if not args.no_dask:
            from distributed import Client, LocalCluster

            serial = None
            for workers in counts:
                with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                  dashboard_address=None, silence_logs=40) as cluster, \
                        Client(cluster) as client:
                    client.wait_for_workers(workers)
                    client.run(importlib.import_module, "ziverer.batch")  # not in the clock
                    elapsed = seconds_for(batch, folder, f"dask{workers}", client=client)
                serial = serial if serial is not None else elapsed * workers
                report("dask processes", workers, elapsed, serial)
    print(f"load average after: {' '.join(f'{x:.1f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    main()
