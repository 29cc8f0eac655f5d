"""The batch subcommand: python3 -m ziverer batch PARAMS.csv --out BANK.h5 [...]."""

import argparse
import signal
import sys

from ._bank import COMPRESSIONS
from ._errors import BatchError
from ._table import read_table

__all__ = ["main", "parser"]

# Exit statuses of the command.
EXIT_COMPLETE = 0
EXIT_ROWS_UNDONE = 1
EXIT_UNUSABLE = 2
EXIT_INTERRUPTED = 130


def parser():
    """The command's argument parser."""
    p = argparse.ArgumentParser(
        prog="python3 -m ziverer batch",
        description="Computes a table of waveform requests into one HDF5 bank; a second run on "
                    "the same bank computes only the rows it lacks.")
    p.add_argument("params", metavar="PARAMS.csv",
                   help="CSV table: a header of generate_td keywords (mass1, mass2, spin1z, ...) "
                        "or their PyCBC or bilby names, and tc, ra, dec, polarization to pass "
                        "through; one request a line. Or an HDF5 table (.hdf, .h5, .hdf5) laid "
                        "out as PyCBC's injection files: one root dataset per column")
    p.add_argument("--out", required=True, metavar="BANK.h5", help="HDF5 bank to write")
    p.add_argument("--workers", type=int, metavar="N",
                   help="threads of the local pool (default: every core)")
    p.add_argument("--scheduler", metavar="tcp://HOST:8786",
                   help="run the rows on the workers of this Dask scheduler instead")
    p.add_argument("--compression", choices=COMPRESSIONS,
                   help="lossless filter for hp and hc (default: none; a resumed bank keeps "
                        "its own)")
    return p


def main(argv=None):
    """The batch subcommand.

    Parameters
    ----------
    argv : list of str, optional
        The arguments after "batch" (default: the process's).

    Returns
    -------
    int
        0 when every row is in the bank (stored or refused), 1 when rows were left undone, 2
        for a table, bank, setting or workers that cannot be used (one line on standard error
        says why), 130 when interrupted (Ctrl-C or SIGTERM).
    """
    from . import generate

    p = parser()
    args = p.parse_args(argv)
    if args.workers is not None and args.scheduler is not None:
        p.error("--workers sets the local pool; with --scheduler the cluster's workers run the "
                "rows")

    def stop(signum, frame):
        raise KeyboardInterrupt

    previous_handler = signal.signal(signal.SIGTERM, stop)  # a batch system's stop: as Ctrl-C
    client = None
    try:
        table = read_table(args.params)  # a table that cannot be used: before connecting
        if args.scheduler is not None:
            try:
                from distributed import Client
            except ImportError:
                print("error: --scheduler needs Dask distributed (python3-distributed)",
                      file=sys.stderr)
                return EXIT_UNUSABLE
            try:
                client = Client(args.scheduler, timeout=30)
            except (OSError, TimeoutError) as e:
                print(f"error: cannot reach the Dask scheduler at {args.scheduler}: {e}",
                      file=sys.stderr)
                return EXIT_UNUSABLE
        summary = generate(table, args.out, workers=args.workers, client=client,
                           compression=args.compression)
    except BatchError as e:
        print(f"error: {e}", file=sys.stderr)
        return EXIT_UNUSABLE
    except KeyboardInterrupt:
        print(f"interrupted; the rows finished are in {args.out}: run the same command again "
              "to compute the others", file=sys.stderr)
        return EXIT_INTERRUPTED
    finally:
        if client is not None:
            client.close()
        signal.signal(signal.SIGTERM, previous_handler)

    print(f"{args.out}: {summary.rows} rows: {summary.stored} stored and {summary.refused} "
          f"refused by this run, {summary.present} there before, {len(summary.undone)} undone",
          file=sys.stderr)
    return EXIT_COMPLETE if summary.complete else EXIT_ROWS_UNDONE
