"""Batches of waveforms: a table of generate_td requests computed on every core, or on the
workers of a Dask cluster, into one HDF5 bank.

    >>> from ziverer import batch
    >>> batch.generate("injections.csv", "bank.h5")               # all local cores
    >>> batch.generate(rows, "bank.h5", client=Client("tcp://head:8786"))

The table: a list of dicts, a CSV file whose header names generate_td's keywords (mass1 and
mass2 at least; a missing column or an empty cell takes generate_td's default), or a numpy
structured array with those field names. Row i is one request.

The bank: group "i" for row i. A stored row holds the datasets hp and hc and, as attributes,
every parameter of the request (defaults included; for an eccentricity at f_ref also the
solved model inputs e0 and f_start), their names in `parameters`, delta_t, epoch, units and
ziverer_version, as Waveform.to_hdf5 writes them. How a row runs (generate_td's threads) is no
parameter of it: each row runs on its worker's thread alone. A refused row holds the
parameters, `parameters`, ziverer_version and the model's `message`, and no datasets. The root
carries `rows`, `requests_sha256` (which table the bank belongs to) and ziverer_version.
read_row gives a row back as a Waveform (or raises the WaveformError it was refused with).

Rows are written in row order by the calling process alone, each one complete before it gets
its name, and the file is flushed after each; with the library's format fixed and no time
stamps, the same table gives the same bytes whatever the pool, the worker count or the cluster.
A second run on the same file skips the rows already there (stored or refused), so a batch
that was stopped goes on where it stopped.
"""

import argparse
import concurrent.futures
import csv
import hashlib
import inspect
import math
import os
import queue
import signal
import sys
import time

import numpy as np

from . import WaveformError, __version__, generate_td
from .waveform import Waveform, read_group, write_group

# Oldest object formats up to those of HDF5 1.10: readable by every HDF5 1.8+ reader, and
# their object headers carry no time stamps, so nothing in the file depends on the clock.
LIBVER = ("earliest", "v110")

# A row being written lives under this name until it is complete, then takes its index; a run
# that died while writing leaves it behind and the next run removes it.
PARTIAL_ROW = "row_being_written"

# Rows computed ahead of the one the file waits for, per worker: enough to keep every worker
# busy while a longer request holds up the row order, few enough to bound memory.
ROWS_AHEAD_PER_WORKER = 4

# Rows in a row that fail for another reason than a refusal (workers that cannot import the
# package, run out of memory or die) after which the batch stops instead of going through the
# whole table in vain.
FAILURES_TO_STOP = 20

# A plain progress line every this fraction of the rows when stderr is not a terminal.
PROGRESS_LINE_FRACTION = 0.05

BANK_DESCRIPTION = ("ziverer waveform bank: group 'i' holds row i of the request table: hp, hc "
                    "and the request as attributes, or, for a request the model refused, the "
                    "request and its 'message'")


class BatchError(ValueError):
    """A table or an output file that cannot be used; the text says what to change."""


class Refusal:
    """A row the model (or generate_td's argument checks) refused, with the message why."""

    def __init__(self, message):
        self.message = message

    def __reduce__(self):
        return (type(self), (self.message,))


# generate_td's keywords that say how to run a request, not which waveform: not parameters of a
# row. Each row runs on its worker's thread alone (the pool already keeps every core busy).
from ._parameters import RUN_SETTINGS  # noqa: E402  (threads, max_memory)
ROW_THREADS = 1


def _keyword_defaults():
    """generate_td's keywords in order, each with its default (None for the masses), less the
    run settings."""
    defaults = {}
    for name, parameter in inspect.signature(generate_td).parameters.items():
        if name in RUN_SETTINGS:
            continue
        default = parameter.default
        defaults[name] = None if default is inspect.Parameter.empty else default
    return defaults


KEYWORDS = _keyword_defaults()
REQUIRED = tuple(name for name, default in KEYWORDS.items() if default is None)


# ---------------------------------------------------------------------------------------------
# The table


def _plain_value(value):
    """A cell as a Python float (bool for bool keywords is handled by the caller), or the value
    itself when it is not a number, for generate_td to refuse with its own message."""
    if isinstance(value, np.generic):
        value = value.item()
    if isinstance(value, bytes):
        value = value.decode(errors="replace")
    if isinstance(value, bool):
        return value
    if isinstance(value, (int, float)):
        return float(value)
    return value


FLAG_TEXTS = {"true": True, "yes": True, "1": True, "false": False, "no": False, "0": False}


def _text_value(name, text):
    """A CSV cell: a number for the numeric keywords (text that is not one stays text, so that
    the row is refused with the reason), true/false (yes/no, 1/0) for the flags, the text itself
    for the text keywords (eccentricity_definition)."""
    if isinstance(KEYWORDS[name], bool):
        return FLAG_TEXTS.get(text.lower(), text)
    if isinstance(KEYWORDS[name], str):
        return text
    try:
        return float(text)
    except ValueError:
        return text


def _flag_value(name, value, where):
    """A flag's value as a bool; anything but a bool, 0 or 1 (or their texts) is refused here,
    since any other value would silently count as true."""
    if isinstance(value, str) and value.strip().lower() in FLAG_TEXTS:
        return FLAG_TEXTS[value.strip().lower()]
    if isinstance(value, (bool, float)) and value in (0, 1):
        return bool(value)
    raise BatchError(f"{where}: {name} is a flag: true or false (1 or 0), not {value!r}")


def _resolved(row, where):
    """The full request of one row: every generate_td keyword, the row's value or the default."""
    unknown = [name for name in row if name not in KEYWORDS]
    if unknown:
        raise BatchError(f"{where}: unknown parameter {unknown[0]!r}; the parameters are "
                         f"generate_td's keywords: {', '.join(KEYWORDS)}")
    missing = [name for name in REQUIRED if name not in row]
    if missing:
        raise BatchError(f"{where}: no {missing[0]}; every row needs {' and '.join(REQUIRED)}")
    request = {}
    for name, default in KEYWORDS.items():
        value = _plain_value(row[name]) if name in row else default
        if isinstance(default, bool):
            value = _flag_value(name, value, where)
        request[name] = value
    return request


def _rows_of_csv(path):
    """The rows of a CSV file as dicts of the cells given (empty cells left out)."""
    try:
        with open(path, newline="", encoding="utf-8-sig") as f:  # a leading BOM is no name
            lines = [line for line in csv.reader(f)
                     if any(cell.strip() for cell in line) and not line[0].lstrip().startswith("#")]
    except (OSError, UnicodeDecodeError, csv.Error) as e:
        raise BatchError(f"cannot read the table {path}: {e}") from None
    if not lines:
        raise BatchError(f"{path}: no header line; the first line names the parameters "
                         f"(generate_td's keywords: {', '.join(KEYWORDS)})")
    header = [cell.strip() for cell in lines[0]]
    unknown = [name for name in header if name not in KEYWORDS]
    if unknown:
        raise BatchError(f"{path}: unknown column {unknown[0]!r}; the header names "
                         f"generate_td's keywords: {', '.join(KEYWORDS)}")
    if len(set(header)) != len(header):
        raise BatchError(f"{path}: a column is named twice in the header")
    missing = [name for name in REQUIRED if name not in header]
    if missing:
        raise BatchError(f"{path}: no {missing[0]} column; the header needs "
                         f"{' and '.join(REQUIRED)}")
    rows = []
    for number, line in enumerate(lines[1:]):
        if len(line) != len(header):
            raise BatchError(f"{path}: request {number} has {len(line)} cells for "
                             f"{len(header)} columns")
        rows.append({name: _text_value(name, cell.strip()) for name, cell in zip(header, line)
                     if cell.strip()})
    return rows


def read_requests(params):
    """The table as a list of full requests (dicts of every generate_td keyword).

    params: a list (or tuple) of dicts, the path of a CSV file, or a numpy structured array.
    Raises BatchError for a table that cannot be used: an unknown parameter name, a row
    without mass1 or mass2, an unreadable file."""
    if isinstance(params, (str, os.PathLike)):
        where = os.fspath(params)
        rows = _rows_of_csv(where)
    elif isinstance(params, np.ndarray):
        if params.dtype.names is None or params.ndim != 1:
            raise BatchError("a numpy table must be a one-dimensional structured array whose "
                             "field names are generate_td's keywords")
        where = "table"
        rows = [{name: record[name] for name in params.dtype.names} for record in params]
    elif isinstance(params, (list, tuple)):
        where = "table"
        rows = list(params)
        for index, row in enumerate(rows):
            if not isinstance(row, dict):
                raise BatchError(f"table: request {index} is a {type(row).__name__}, not a dict "
                                 "of generate_td keywords")
    else:
        raise BatchError(f"the table must be a list of dicts, a CSV path or a numpy structured "
                         f"array (got {type(params).__name__})")
    return [_resolved(row, f"{where}: request {index}") for index, row in enumerate(rows)]


def requests_digest(requests):
    """SHA-256 of the table's full requests: which table a bank belongs to."""
    digest = hashlib.sha256()
    for request in requests:
        line = ",".join(f"{name}={value!r}" for name, value in request.items())
        digest.update(line.encode() + b"\n")
    return digest.hexdigest()


# ---------------------------------------------------------------------------------------------
# One row


def compute_row(request):
    """One row's Waveform, or its Refusal with the message why. Runs on the workers, each row on
    its worker's thread alone."""
    try:
        return generate_td(**request, threads=ROW_THREADS)
    except WaveformError as e:
        return Refusal(str(e))
    except (TypeError, ValueError, NotImplementedError) as e:
        # Arguments that are not numbers, or the fast mode in a build without it.
        return Refusal(str(e))


# ---------------------------------------------------------------------------------------------
# The bank


def _stored_parameters(request, waveform):
    """The parameters a stored row records: every keyword of its request, as the waveform's
    params has them where it has them (f_ref = 0 resolved to f_lower), then what the waveform
    adds (the solved e0 and f_start of an eccentricity at f_ref)."""
    params = {name: waveform.params.get(name, value) for name, value in request.items()}
    params.update(waveform.params)
    return params


def _attribute_value(value):
    """A request value as an HDF5 attribute: numbers, flags and text as they are, anything else
    as its text."""
    if isinstance(value, (bool, float, str)):
        return value
    return repr(value)


class Bank:
    """The open output file: which rows it holds and how to add one."""

    def __init__(self, path, requests):
        import h5py

        self.path = os.fspath(path)
        self.digest = requests_digest(requests)
        exists = os.path.exists(self.path)
        try:
            self.file = h5py.File(self.path, "r+" if exists else "w-", libver=LIBVER)
        except OSError as e:
            if exists:
                raise BatchError(f"cannot open the bank {self.path}: {e}; a bank to resume is an "
                                 "HDF5 file written by ziverer.batch that no other program has "
                                 "open, otherwise give a new file name") from None
            raise BatchError(f"cannot create the bank {self.path}: {e}") from None
        try:
            if exists:
                self._check_belongs(len(requests))
            else:
                self._start(len(requests))
            self.rows_present = self._rows_present()
        except BaseException:
            self.file.close()
            raise

    def _start(self, rows):
        attrs = self.file.attrs
        attrs["description"] = BANK_DESCRIPTION
        attrs["rows"] = np.int64(rows)
        attrs["requests_sha256"] = self.digest
        attrs["ziverer_version"] = __version__
        self.file.flush()

    def _check_belongs(self, rows):
        attrs = self.file.attrs
        if "requests_sha256" not in attrs:
            raise BatchError(f"{self.path} is not a bank written by ziverer.batch; give a new "
                             "file name")
        if attrs["requests_sha256"] != self.digest:
            raise BatchError(f"{self.path} holds a batch of other requests ({int(attrs['rows'])} "
                             f"rows; this table has {rows}); give a new file name, or the "
                             "table that bank was started with to resume it")
        if PARTIAL_ROW in self.file:
            del self.file[PARTIAL_ROW]  # a row cut off by the end of the previous run
            self.file.flush()

    def _rows_present(self):
        return {int(name) for name in self.file if name.isdigit()}

    def _new_group(self, name):
        import h5py

        gcpl = h5py.h5p.create(h5py.h5p.GROUP_CREATE)
        gcpl.set_obj_track_times(False)
        return h5py.Group(h5py.h5g.create(self.file.id, name.encode(), gcpl=gcpl))

    def store(self, index, request, result):
        """Writes row index (a Waveform or a Refusal), complete before it takes its name, and
        flushes the file."""
        group = self._new_group(PARTIAL_ROW)
        if isinstance(result, Waveform):
            write_group(group, Waveform(result.hp, result.hc, result.delta_t, result.epoch,
                                        _stored_parameters(request, result)))
        else:
            for name, value in request.items():
                group.attrs[name] = _attribute_value(value)
            group.attrs["parameters"] = ",".join(request)
            group.attrs["message"] = result.message
            group.attrs["ziverer_version"] = __version__
        self.file.move(PARTIAL_ROW, str(index))
        self.file.flush()
        self.rows_present.add(index)

    def close(self):
        self.file.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def read_row(path, index):
    """Row index of a bank: its Waveform, or the WaveformError the model gave for it. Raises
    KeyError for a row the bank does not hold (yet)."""
    import h5py

    with h5py.File(path, "r") as f:
        if str(index) not in f:
            raise KeyError(f"{os.fspath(path)} holds no row {index}")
        group = f[str(index)]
        if "message" in group.attrs:
            names = group.attrs["parameters"].split(",")
            raise WaveformError(group.attrs["message"], {n: group.attrs[n] for n in names})
        return read_group(group)


# ---------------------------------------------------------------------------------------------
# Pools: submit(index, request) runs compute_row somewhere and puts (index, future) on the
# queue when it is done.


class ThreadPool:
    """Worker threads in this process: the model releases the interpreter lock while it runs."""

    def __init__(self, workers, finished):
        self.workers = workers
        self.finished = finished
        self.executor = concurrent.futures.ThreadPoolExecutor(max_workers=workers,
                                                              thread_name_prefix="ziverer-row")

    def where(self):
        return f"{self.workers} local thread{'s' if self.workers != 1 else ''}"

    def capacity(self):
        return self.workers

    def submit(self, index, request):
        future = self.executor.submit(compute_row, request)
        future.add_done_callback(lambda done: self.finished.put((index, done)))
        return future

    def close(self):
        # Rows still running finish in their threads; their results are not waited for.
        self.executor.shutdown(wait=False, cancel_futures=True)


class DaskPool:
    """Rows as tasks on the workers of a Dask cluster; the results come back to this process."""

    def __init__(self, client, finished):
        self.client = client
        self.finished = finished
        self._threads, self._asked = 0, -math.inf

    def where(self):
        return f"the Dask cluster at {self.client.scheduler.address}"

    def capacity(self):
        # Workers may join or leave during the batch: ask the scheduler now and then.
        now = time.monotonic()
        if now - self._asked > 2.0:
            self._threads = sum(self.client.nthreads().values())
            self._asked = now
        return max(self._threads, 1)

    def submit(self, index, request):
        future = self.client.submit(compute_row, request, pure=False)
        future.add_done_callback(lambda done: self.finished.put((index, done)))
        return future

    def close(self):
        pass


# ---------------------------------------------------------------------------------------------
# Progress


def _clock(seconds):
    if not math.isfinite(seconds):
        return "?"
    seconds = int(round(seconds))
    return f"{seconds // 3600}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"


class Progress:
    """Rows done, refusals and the time left: a tqdm bar on a terminal, otherwise a plain line
    every few per cent; nothing when show is False."""

    def __init__(self, total, show, stream=None):
        self.total, self.done, self.refused = total, 0, 0
        self.stream = stream if stream is not None else sys.stderr
        self.start = time.monotonic()
        self.bar = None
        self.mode = "off"
        if show is not False and total > 0:
            self.mode = "lines"
            if self.stream.isatty():
                try:
                    from tqdm import tqdm

                    self.bar = tqdm(total=total, unit="row", file=self.stream,
                                    dynamic_ncols=True, desc="ziverer batch")
                    self.mode = "bar"
                except ImportError:
                    pass
        self.every = max(1, math.ceil(total * PROGRESS_LINE_FRACTION))

    def say(self, text):
        """A line of its own, above the bar if there is one."""
        if self.mode == "bar":
            self.bar.write(text, file=self.stream)
        elif self.mode == "lines":
            print(text, file=self.stream, flush=True)

    def row_done(self, refused):
        self.done += 1
        self.refused += refused
        if self.mode == "bar":
            self.bar.set_postfix(refused=self.refused, refresh=False)
            self.bar.update(1)
        elif self.mode == "lines" and (self.done % self.every == 0 or self.done == self.total):
            elapsed = time.monotonic() - self.start
            rate = self.done / elapsed if elapsed > 0 else math.inf
            left = (self.total - self.done) / rate if rate > 0 else math.inf
            self.say(f"ziverer batch: {self.done}/{self.total} rows "
                     f"({100 * self.done // self.total}%), {self.refused} refused, "
                     f"{rate:.3g} rows/s, {_clock(left)} left")

    def close(self):
        if self.bar is not None:
            self.bar.close()


# ---------------------------------------------------------------------------------------------
# The batch


class Summary:
    """What a run did: rows stored and refused by this run, rows already in the file, and rows
    left undone with the reason (a worker lost, an unexpected error)."""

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


def _default_workers():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def generate(params, out, *, workers=None, client=None, progress=None):
    """Computes every row of the table params into the HDF5 bank out; returns a Summary.

    params: a list of dicts, a CSV path or a numpy structured array of generate_td keywords.
    out: the bank's path; rows already there (stored or refused) are skipped, so a stopped
    batch resumes where it stopped. workers: threads of the local pool (default: every core
    this process may use). client: a dask.distributed.Client whose cluster runs the rows
    instead; only this process writes the file. progress: None or True for a bar on a terminal
    and a plain line every few per cent otherwise, False for nothing.

    Raises BatchError before any computation for a table or file that cannot be used. Rows the
    model refuses are recorded with their message and the batch goes on. On an interruption
    the rows finished so far are in the file, which stays readable."""
    if client is not None and workers is not None:
        raise BatchError("workers sets the local pool; with a Dask client the cluster's "
                         "workers run the rows")
    if workers is None:
        workers = _default_workers()
    elif isinstance(workers, bool) or not isinstance(workers, int) or workers < 1:
        raise BatchError(f"workers must be a positive whole number, not {workers!r}")
    requests = read_requests(params)

    with Bank(out, requests) as bank:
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
            running[index] = pool.submit(index, requests[index])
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


# ---------------------------------------------------------------------------------------------
# Command line: python3 -m ziverer batch PARAMS.csv --out BANK.h5


def main(argv=None):
    """The batch subcommand; returns the exit status: 0 when every row is in the bank (stored
    or refused), 1 when rows were left undone, 2 for a table, output or workers that cannot be
    used, 130 when interrupted."""
    parser = argparse.ArgumentParser(
        prog="python3 -m ziverer batch",
        description="Computes a table of waveform requests into one HDF5 bank; a second run on "
                    "the same bank computes only the rows it lacks.")
    parser.add_argument("params", metavar="PARAMS.csv",
                        help="CSV table: a header of generate_td keywords (mass1, mass2, "
                             "spin1z, ...), one request a line")
    parser.add_argument("--out", required=True, metavar="BANK.h5", help="HDF5 bank to write")
    parser.add_argument("--workers", type=int, metavar="N",
                        help="threads of the local pool (default: every core)")
    parser.add_argument("--scheduler", metavar="tcp://HOST:8786",
                        help="run the rows on the workers of this Dask scheduler instead")
    args = parser.parse_args(argv)
    if args.workers is not None and args.scheduler is not None:
        parser.error("--workers sets the local pool; with --scheduler the cluster's workers "
                     "run the rows")

    def stop(signum, frame):
        raise KeyboardInterrupt

    previous_handler = signal.signal(signal.SIGTERM, stop)  # a batch system's stop: as Ctrl-C
    client = None
    try:
        requests = read_requests(args.params)  # a table that cannot be used: before connecting
        if args.scheduler is not None:
            try:
                from distributed import Client
            except ImportError:
                print("error: --scheduler needs Dask distributed (python3-distributed)",
                      file=sys.stderr)
                return 2
            try:
                client = Client(args.scheduler, timeout=30)
            except (OSError, TimeoutError) as e:
                print(f"error: cannot reach the Dask scheduler at {args.scheduler}: {e}",
                      file=sys.stderr)
                return 2
        summary = generate(requests, args.out, workers=args.workers, client=client)
    except BatchError as e:
        print(f"error: {e}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        print(f"interrupted; the rows finished are in {args.out}: run the same command again "
              "to compute the others", file=sys.stderr)
        return 130
    finally:
        if client is not None:
            client.close()
        signal.signal(signal.SIGTERM, previous_handler)

    print(f"{args.out}: {summary.rows} rows: {summary.stored} stored and {summary.refused} "
          f"refused by this run, {summary.present} there before, {len(summary.undone)} undone",
          file=sys.stderr)
    return 0 if summary.complete else 1
