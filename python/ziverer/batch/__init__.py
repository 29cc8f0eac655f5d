"""Batches of waveforms: a table of generate_td requests computed on every core, or on the
workers of a Dask cluster, into one HDF5 bank.

    >>> from ziverer import batch
    >>> batch.generate("injections.csv", "bank.h5")               # all local cores
    >>> batch.generate(rows, "bank.h5", client=Client("tcp://head:8786"))

The table (`read_table`): a list of dicts, a CSV file whose header names the columns, or a numpy
structured array with those field names; row i is one request. The columns are generate_td's
keywords (mass1 and mass2 at least; a missing column or an empty cell takes generate_td's
default), or their names in PyCBC injection files and bilby (mass_1, chi_1, a_1 and tilt_1,
luminosity_distance, theta_jn, phase, mean_per_ano, ...), and tc, ra, dec and polarization
(geocent_time, psi), which pass through to the bank.

The bank (see `Bank`): group "i" for row i, with hp and hc (each carrying delta_t and
start_time, as PyCBC's load_timeseries reads a series) and the request as attributes, or, for
a refused row, the request and the model's `message`; at the root the request table, one
dataset per parameter in row order, with each row's `status` and `message`. How a row runs
(generate_td's threads) is no parameter of it: each row runs on its worker's thread alone.
read_row gives a row back as a Waveform (or raises the WaveformError it was refused with).

Rows are written in row order by the calling process alone, each one complete before it gets
its name, and the file is flushed after each; with the library's format fixed and no time
stamps, the same table gives the same bytes whatever the pool, the worker count or the cluster.
A run holds a lock on its bank (a lock file beside it) from start to end, whatever HDF5's own
file locking says; finished_rows and read_row read a bank that is being written only between
two of its rows. A second run on the same file verifies the rows already there and skips
them (stored or refused), so a batch that was stopped goes on where it stopped.
"""

import queue
import sys

from .. import WaveformError, generate_td
from ..waveform import Waveform
from ._bank import (COMPRESSIONS, PARTIAL_ROW, STATUS, Bank, bank_path_problem, finished_rows,
                    read_row)
from ._command import main
from ._errors import BatchError, Refusal
from ._lock import BankLock, read_consistently
from ._pools import DaskPool, ThreadPool, default_workers
from ._progress import Progress
from ._table import (ALIASES, KEYWORDS, PASSED_THROUGH, REQUIRED, Table, read_requests,
                     read_table, requests_digest)

__all__ = ["generate", "read_table", "read_requests", "read_row", "finished_rows",
           "requests_digest", "compute_row", "main", "Summary", "Table", "Bank", "BankLock",
           "Progress", "Refusal", "BatchError", "KEYWORDS", "REQUIRED", "ALIASES",
           "PASSED_THROUGH", "STATUS", "COMPRESSIONS", "PARTIAL_ROW", "FAILURES_TO_STOP",
           "ROWS_AHEAD_PER_WORKER", "ThreadPool", "DaskPool", "bank_path_problem",
           "read_consistently"]

# Rows computed ahead of the one the file waits for, per worker: enough to keep every worker
# busy while a longer request holds up the row order, few enough to bound memory.
ROWS_AHEAD_PER_WORKER = 4

# Rows in a row that fail for another reason than a refusal (workers that cannot import the
# package, run out of memory or die) after which the batch stops instead of going through the
# whole table in vain.
FAILURES_TO_STOP = 20

# Each row runs on its worker's thread alone (the pool already keeps every core busy).
_ROW_THREADS = 1


def compute_row(request):
    """One row's Waveform, or its Refusal with the message why.

    Parameters
    ----------
    request : dict
        A full request (every generate_td keyword but threads).

    Returns
    -------
    Waveform or Refusal
        The waveform, or why the model (or generate_td's argument checks) refused it.

    Notes
    -----
    Runs on the workers, each row on its worker's thread alone (threads=1).
    """
    try:
        return generate_td(**request, threads=_ROW_THREADS)
    except WaveformError as e:
        return Refusal(str(e))
    except (TypeError, ValueError, NotImplementedError) as e:
        # Arguments that are not numbers, or the fast mode in a build without it.
        return Refusal(str(e))


class Summary:
    """What a run did.

    Attributes
    ----------
    rows : int
        Rows of the table.
    present : int
        Rows already in the bank (verified complete) when the run began.
    stored, refused : int
        Rows this run stored, and recorded as refused.
    undone : dict
        Row index -> why it was left undone (a worker lost, an unexpected error); a new run on
        the same bank tries them again.
    """

    def __init__(self, rows, present):
        self.rows = rows
        self.present = present
        self.stored = 0
        self.refused = 0
        self.undone = {}

    @property
    def complete(self):
        """Whether every row of the table is now in the file, stored or refused."""
        return not self.undone and self.present + self.stored + self.refused == self.rows

    def __repr__(self):
        return (f"Summary(rows={self.rows}, present={self.present}, stored={self.stored}, "
                f"refused={self.refused}, undone={len(self.undone)})")


def _workers_setting(workers, client):
    if client is not None and workers is not None:
        raise BatchError("workers sets the local pool; with a Dask client the cluster's "
                         "workers run the rows")
    if workers is None:
        return default_workers()
    if isinstance(workers, bool) or not isinstance(workers, int) or workers < 1:
        raise BatchError(f"workers must be a positive whole number, not {workers!r}")
    return workers


def generate(params, out, *, workers=None, client=None, progress=None, compression=None):
    """Computes every row of a table into an HDF5 bank.

    Parameters
    ----------
    params : list of dict, str, os.PathLike, numpy.ndarray or Table
        The table: a list of dicts, a CSV path or a numpy structured array whose names are
        generate_td's keywords (or PyCBC's and bilby's names for them, see `read_table`).
    out : str or os.PathLike
        The bank's path. Rows already there (stored or refused, and verified complete) are
        skipped, so a stopped batch resumes where it stopped.
    workers : int, optional
        Threads of the local pool (default: every core this process may use).
    client : distributed.Client, optional
        A Dask client whose cluster runs the rows instead; only this process writes the file.
    progress : bool, optional
        None (default) or True: a bar on a terminal and a plain line every few per cent
        otherwise, on standard error; False: nothing.
    compression : {None, "gzip", "lzf"}, optional
        Lossless filter for hp and hc. None (default): none for a new bank, the bank's own for
        a bank resumed.

    Returns
    -------
    Summary
        Rows stored, refused, already present and left undone.

    Raises
    ------
    BatchError
        Before any computation, for a table, a bank path or a setting that cannot be used
        (including a bank another batch is writing); during the run, when the bank cannot be
        written or twenty rows in a row fail other than by a refusal.

    Notes
    -----
    Rows the model refuses are recorded with their message and the batch goes on. On an
    interruption the rows finished so far are in the file, which stays readable. The bank's
    bytes are the same for any pool, worker count or cluster.

    Examples
    --------
    >>> from ziverer import batch
    >>> rows = [dict(mass1=30, mass2=25, f_lower=25), dict(mass_1=20, mass_2=18, chi_1=0.3)]
    >>> summary = batch.generate(rows, "bank.h5", workers=2)   # doctest: +SKIP
    >>> summary.complete                                        # doctest: +SKIP
    True
    """
    workers = _workers_setting(workers, client)
    table = params if isinstance(params, Table) else read_table(params)
    requests = table.requests

    def say(text):
        if progress is not False:
            print(text, file=sys.stderr, flush=True)

    with Bank(out, table, compression=compression, say=say) as bank:
        todo = [index for index in range(len(requests)) if index not in bank.rows_present]
        summary = Summary(len(requests), len(requests) - len(todo))
        finished = queue.Queue()
        pool = DaskPool(client, finished) if client is not None else ThreadPool(workers, finished)
        meter = Progress(len(todo), progress)
        if meter.mode == "lines":
            meter.say(f"ziverer batch: {len(requests)} rows, {summary.present} already in "
                      f"{bank.path}, {len(todo)} to compute on {pool.where()}")
        try:
            _run(todo, requests, bank, pool, finished, summary, meter)
        finally:
            pool.close()
            meter.close()
    return summary


def _run(todo, requests, bank, pool, finished, summary, meter):
    """Keeps the pool busy with the rows of todo and writes them to the bank in row order."""
    running = {}  # index -> future of rows submitted and not yet finished
    results = {}  # index -> result of rows finished, waiting for the rows before them
    submitted = written = failures_in_a_row = 0
    while written < len(todo):
        ahead = ROWS_AHEAD_PER_WORKER * pool.capacity()
        while submitted < len(todo) and len(running) + len(results) < ahead:
            index = todo[submitted]
            # compute_row looked up here, at the call, so that it can be replaced (tests).
            running[index] = pool.submit(index, compute_row, requests[index])
            submitted += 1
        index, future = finished.get()
        del running[index]
        try:
            results[index] = future.result()
        except (KeyboardInterrupt, SystemExit):
            raise
        except BaseException as e:  # a lost worker, a cancelled task, an unexpected fault
            results[index] = e
        while written < len(todo) and todo[written] in results:
            index = todo[written]
            result = results.pop(index)
            if isinstance(result, (Waveform, Refusal)):
                bank.store(index, requests[index], result)
                refused = isinstance(result, Refusal)
                summary.refused += refused
                summary.stored += not refused
                failures_in_a_row = 0
            else:
                summary.undone[index] = f"{type(result).__name__}: {result}"
                meter.say(f"ziverer batch: row {index} not computed ({summary.undone[index]}); "
                          "a new run on the same file tries it again")
                refused = False
                failures_in_a_row += 1
                if failures_in_a_row == FAILURES_TO_STOP:
                    raise BatchError(f"{FAILURES_TO_STOP} rows in a row could not be computed "
                                     f"(the last: {summary.undone[index]}); stopped. Can the "
                                     "workers import ziverer (PYTHONPATH), and do they have "
                                     "memory to spare?")
            meter.row_done(refused)
            written += 1
