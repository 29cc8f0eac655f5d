"""The bank: the HDF5 file a batch writes, one group per row and a parameter table at the root.

Layout (every name below is an HDF5 path in the file):

- group "i" for row i. A stored row holds the datasets hp and hc (float64 strain, each with the
  attributes delta_t and start_time in s, as PyCBC's load_timeseries reads a series, and units)
  and, as attributes, every parameter of the request (defaults included; for an eccentricity at
  f_ref also the solved model inputs e0 and f_start), their names in `parameters`, the
  passed-through values (tc, ra, dec, polarization) and their names in `passed_through`,
  delta_t, epoch, units and ziverer_version. A refused row holds the parameters, `parameters`,
  the passed-through values, ziverer_version and the model's `message`, and no datasets.
- at the root, one dataset per parameter with a value for every row in row order (the layout of
  PyCBC's injection files): generate_td's keywords, the passed-through names the table gives,
  `status` (0: not yet in the bank, 1: stored, 2: refused; the finished-rows index) and
  `message` (the refusal's text, empty otherwise).
- root attributes: `rows`, `requests_sha256` (which table the bank belongs to), `compression`,
  `description` and ziverer_version.

A row is written complete under a temporary name, then takes its index, then its status is set,
and the file is flushed: a row whose status is not 0 is complete on disk.
"""

import math
import os
import stat

import numpy as np

from .. import WaveformError, __version__
from ..waveform import Waveform, read_group, write_group
from ._errors import BatchError, Refusal
from ._lock import BankLock, read_consistently
from ._table import KEYWORDS, Table, requests_digest

__all__ = ["Bank", "bank_path_problem", "read_row", "finished_rows", "STATUS",
           "PARTIAL_ROW", "COMPRESSIONS"]

# Oldest object formats up to those of HDF5 1.10: readable by every HDF5 1.8+ reader, and
# their object headers carry no time stamps, so nothing in the file depends on the clock.
LIBVER = ("earliest", "v110")

# A row being written lives under this name until it is complete, then takes its index; a run
# that died while writing leaves it behind and the next run removes it.
PARTIAL_ROW = "row_being_written"

# A row found damaged on resuming (HDF5 cannot read it) is set aside under this name and the row
# number, and computed again.
DAMAGED_ROW = "damaged_row_"

# A bank rebuilt from its complete rows is written under its name with this ending, then renamed.
REBUILDING_SUFFIX = ".rebuilding"

# The root's status column: what each row is.
STATUS = {"missing": 0, "stored": 1, "refused": 2}
STATUS_LEGEND = ("0: not yet in the bank, 1: stored (group i holds hp and hc), 2: refused (see "
                 "message)")

# Filters for hp and hc, as h5py names them, after h5py's byte shuffle (lossless; gzip at h5py's
# default level 4 is readable everywhere, lzf is faster but needs h5py to read). The strain's
# doubles carry full mantissas: expect about 15 % less, mostly from the quiet ends.
COMPRESSIONS = ("gzip", "lzf")
NO_COMPRESSION = "none"

BANK_DESCRIPTION = ("ziverer waveform bank: group 'i' holds row i of the request table: hp, hc "
                    "and the request as attributes, or, for a request the model refused, the "
                    "request and its 'message'; the root holds the request table, one dataset "
                    "per parameter, with each row's status and message")


def _kind_of(mode):
    if stat.S_ISDIR(mode):
        return "a folder"
    if stat.S_ISCHR(mode) or stat.S_ISBLK(mode):
        return "a device"
    if stat.S_ISFIFO(mode):
        return "a pipe (FIFO)"
    if stat.S_ISSOCK(mode):
        return "a socket"
    return "not a regular file"


def bank_path_problem(path):
    """Why a bank cannot be written at path, or None when it can.

    Parameters
    ----------
    path : str
        The bank's path: an existing bank to resume, or a new file.

    Returns
    -------
    str or None
        The reason in one phrase ("it is a device, not a file", "the folder /x is not
        writable", ...), or None.

    Notes
    -----
    A bank is a regular HDF5 file that the batch reads, writes and flushes row by row, with a
    lock file beside it: devices (/dev/null, /dev/full), pipes, folders and paths in folders
    that do not exist or cannot be written are refused before any row is computed. A symbolic
    link to a regular file (or to a new one in a writable folder) is followed.
    """
    if path == "":
        return "the bank's path is empty"
    if "\0" in path:
        return "it is not a path (it holds a NUL character)"
    try:
        if os.path.lexists(path) and not os.path.exists(path):
            return f"it is a symbolic link to {os.readlink(path)}, which does not exist"
        if os.path.exists(path):
            mode = os.stat(path).st_mode
            if not stat.S_ISREG(mode):
                return f"it is {_kind_of(mode)}, not a file"
            if not os.access(path, os.R_OK | os.W_OK):
                return "it cannot be read and written by this user"
        folder = os.path.dirname(os.path.abspath(os.path.realpath(path)))
        if not os.path.isdir(folder):
            return f"the folder {folder} does not exist"
        if not os.access(folder, os.W_OK | os.X_OK):
            return (f"the folder {folder} is not writable (the batch keeps a lock file beside "
                    "the bank)")
    except OSError as e:
        return f"it cannot be examined: {e.strerror or e}"
    return None


def _attribute_value(value):
    """A request value as an HDF5 attribute: numbers, flags and text as they are, anything else
    as its text."""
    if isinstance(value, (bool, float, str)):
        return value
    return repr(value)


def _stored_parameters(request, waveform):
    """The parameters a stored row records: every keyword of its request, as the waveform's
    params has them where it has them (f_ref = 0 resolved to f_lower), then what the waveform
    adds (the solved e0 and f_start of an eccentricity at f_ref)."""
    params = {name: waveform.params.get(name, value) for name, value in request.items()}
    params.update(waveform.params)
    return params


def _column(values):
    """A root column: a numpy array of the rows' values, float64 for numbers (NaN where a row
    has none), bool for flags, text otherwise."""
    if all(isinstance(v, bool) for v in values):
        return np.array(values, dtype=bool)
    if all(isinstance(v, float) or v is None for v in values):
        return np.array([math.nan if v is None else v for v in values], dtype=np.float64)
    import h5py

    return np.array([v if isinstance(v, str) else repr(v) for v in values],
                    dtype=h5py.string_dtype())


def _dataset_options(compression):
    if compression == NO_COMPRESSION:
        return {}
    return {"compression": compression, "shuffle": True}


def _row_problem(group, stored):
    """Why a row's group is not a complete row, or None: every attribute a row has, and for a
    stored row the two series, one-dimensional float64 of one length, read whole."""
    attrs = group.attrs
    for name in ("parameters", "ziverer_version") + (("delta_t", "epoch") if stored else
                                                      ("message",)):
        if name not in attrs:
            return f"no {name} attribute"
    for name in str(attrs["parameters"]).split(","):
        if name and name not in attrs:
            return f"no {name} attribute"
    if not stored:
        return "datasets in a refused row" if len(group) else None
    lengths = set()
    for name in ("hp", "hc"):
        if name not in group:
            return f"no {name}"
        data = group[name]
        if data.ndim != 1 or data.dtype != np.float64 or len(data) == 0:
            return f"{name} is not a series of float64"
        data[()]  # every chunk readable
        lengths.add(len(data))
    return "hp and hc of different lengths" if len(lengths) != 1 else None


class Bank:
    """The open bank of a run: which rows it holds and how to add one.

    Parameters
    ----------
    path : str or os.PathLike
        The bank: a new file, or a bank of the same table to resume.
    table : Table
        The request table (`read_table`).
    compression : {None, "gzip", "lzf"}, optional
        Filter for hp and hc of the rows written. None (the default): none for a new bank, the
        bank's own for a bank resumed.
    say : callable, optional
        Receives a line for each row of a resumed bank found incomplete (dropped, to be
        computed again).

    Raises
    ------
    BatchError
        For a path where no bank can be written, a bank another batch is writing, a file that
        is not a bank of this table, or a compression other than the one the bank was started
        with.

    Notes
    -----
    The bank holds its lock from opening to `close`. On opening a bank to resume, every row in
    it is verified (its attributes, and for a stored row its series read whole); a row that
    fails is removed and computed again, so rows cut off by a crash or spoilt by a writer that
    ignored the lock are not counted as done.
    """

    def __init__(self, path, table, compression=None, say=None):
        import h5py

        if isinstance(table, list):  # a list of full requests, as read_requests gives them
            table = Table(table, [{} for _ in table])
        self.path = os.fspath(path)
        self.table = table
        self.digest = requests_digest(table.requests, table.passed)
        if compression is not None and compression not in COMPRESSIONS:
            raise BatchError(f"compression {compression!r} must be one of "
                             f"{', '.join(COMPRESSIONS)} (or None for none)")
        problem = bank_path_problem(self.path)
        if problem:
            verb = "write" if os.path.lexists(self.path) else "create"
            raise BatchError(f"cannot {verb} the bank {self.path or repr('')}: {problem}; give "
                             "the path of a new file or of a bank to resume, in a writable "
                             "folder")
        self.lock = BankLock(self.path)
        try:
            exists = os.path.exists(self.path)
            try:
                self.file = h5py.File(self.path, "r+" if exists else "w-", libver=LIBVER)
            except OSError as e:
                if exists:
                    raise BatchError(f"cannot open the bank {self.path}: {e}; a bank to resume "
                                     "is an HDF5 file written by ziverer.batch that no other "
                                     "program has open, otherwise give a new file name") from None
                raise BatchError(f"cannot create the bank {self.path}: {e}") from None
            try:
                if exists:
                    self.compression = self._check_belongs(compression)
                    self.rows_present = self._verified_rows(say)
                else:
                    self.compression = compression or NO_COMPRESSION
                    self._start()
                    self.rows_present = set()
            except BaseException:
                self.file.close()
                raise
        except BaseException:
            self.lock.release()
            raise
        self.lock.idle()  # flushed: readers may look

    # -- a new bank, a bank resumed

    def _start(self):
        attrs = self.file.attrs
        attrs["description"] = BANK_DESCRIPTION
        attrs["rows"] = np.int64(len(self.table))
        attrs["requests_sha256"] = self.digest
        attrs["compression"] = self.compression
        attrs["ziverer_version"] = __version__
        self._write_columns()
        self._flush()

    def _write_columns(self):
        """The request table at the root, one dataset per parameter; status and message."""
        import h5py

        requests, passed = self.table.requests, self.table.passed
        for name in KEYWORDS:
            self.file.create_dataset(name, data=_column([r[name] for r in requests]))
        for name in self.table.passed_names:
            self.file.create_dataset(name, data=_column([p.get(name) for p in passed]))
        status = self.file.create_dataset("status", data=np.zeros(len(requests), dtype=np.int8))
        status.attrs["legend"] = STATUS_LEGEND
        self.file.create_dataset("message", shape=(len(requests),),
                                 dtype=h5py.string_dtype(), fillvalue="")

    def _check_belongs(self, compression):
        attrs = self.file.attrs
        if "requests_sha256" not in attrs:
            raise BatchError(f"{self.path} is not a bank written by ziverer.batch; give a new "
                             "file name")
        if attrs["requests_sha256"] != self.digest:
            raise BatchError(f"{self.path} holds a batch of other requests ({int(attrs['rows'])} "
                             f"rows; this table has {len(self.table)}); give a new file name, or "
                             "the table that bank was started with to resume it")
        started = str(attrs.get("compression", NO_COMPRESSION))
        if compression is not None and compression != started:
            raise BatchError(f"{self.path} was started with compression {started}: resume it "
                             "with the same (or without asking for one)")
        if "status" not in self.file:  # a bank of a version without the parameter table
            self._write_columns()
        return started

    def _verified_rows(self, say):
        """The rows in the bank that are complete; incomplete ones are removed and their status
        cleared, so that they are computed again."""
        status = self.file["status"][()]
        present = set()
        unremovable = 0
        if PARTIAL_ROW in self.file:  # a row cut off by the end of the previous run
            try:
                del self.file[PARTIAL_ROW]
            except Exception:
                unremovable += not self._drop_row(PARTIAL_ROW, True, "cut off while written",
                                                  say)
        for name in list(self.file):
            if not name.isdigit():
                continue
            index = int(name)
            damaged = False
            try:
                group = self.file[name]
                stored = "message" not in group.attrs
                problem = ("not a row of this table" if index >= len(self.table) else
                           _row_problem(group, stored))
            except Exception as e:  # a damaged object header or link: HDF5 says why
                problem, damaged = f"unreadable: {e}", True
            group = None
            if problem is None:
                present.add(index)
                code = STATUS["stored" if stored else "refused"]
                if status[index] != code:  # written, then cut off before its status
                    self._set_status(index, code,
                                     "" if stored else self.file[name].attrs["message"])
                continue
            unremovable += not self._drop_row(name, damaged, problem, say)
        for index in np.flatnonzero(status):
            if int(index) not in present:
                self._set_status(int(index), STATUS["missing"], "")
        self._flush()
        if unremovable:
            self._rebuild(present, say)
        return present

    def _drop_row(self, name, damaged, problem, say):
        """Removes an incomplete row; True when done. A damaged one (an object HDF5 cannot
        read, whose link cannot be removed without reading it) is set aside under another name
        instead; False when even that fails."""
        aside = None
        try:
            if damaged:
                aside = next(candidate for candidate in
                             (f"{DAMAGED_ROW}{name}" + (f"_{n}" if n else "")
                              for n in range(len(self.file) + 1))
                             if candidate not in self.file)
                self.file.move(name, aside)
            else:
                del self.file[name]
        except Exception as e:
            if say is not None:
                say(f"ziverer batch: row {name} in {self.path} is incomplete ({problem}) and "
                    f"cannot be removed ({e}); the bank is rebuilt from its complete rows")
            return False
        if say is not None:
            kept = f"; set aside as {aside}" if aside else ""
            say(f"ziverer batch: row {name} in {self.path} is incomplete ({problem}){kept}; it "
                "is computed again")
        return True

    def _rebuild(self, present, say):
        """Writes the complete rows into a new file that then replaces the bank: for a bank
        holding a damaged row that HDF5 can neither remove nor rename."""
        import h5py

        target = os.path.realpath(self.path)
        temporary = target + REBUILDING_SUFFIX
        damaged, self.rows_present = self.file, set()
        try:
            self.file = h5py.File(temporary, "w", libver=LIBVER)
            self._start()
            for index in sorted(present):
                group = damaged[str(index)]
                result = (Refusal(str(group.attrs["message"])) if "message" in group.attrs else
                          read_group(group))
                self.store(index, self.table.requests[index], result)
            self.file.close()
        except BaseException:
            self.file.close()
            os.unlink(temporary)
            self.file = damaged
            raise
        try:
            damaged.close()
        except Exception:  # HDF5 may fail to release the damaged objects it tried to read
            pass
        os.replace(temporary, target)
        self.file = h5py.File(target, "r+", libver=LIBVER)
        if say is not None:
            say(f"ziverer batch: {self.path} rebuilt with its {len(present)} complete rows")

    # -- writing rows

    def _new_group(self, name):
        import h5py

        gcpl = h5py.h5p.create(h5py.h5p.GROUP_CREATE)
        gcpl.set_obj_track_times(False)
        return h5py.Group(h5py.h5g.create(self.file.id, name.encode(), gcpl=gcpl))

    def _set_status(self, index, code, message):
        self.file["status"][index] = code
        self.file["message"][index] = message

    def _flush(self):
        try:
            self.file.flush()
        except (OSError, RuntimeError) as e:
            raise BatchError(f"cannot write the bank {self.path}: {e}") from None

    def store(self, index, request, result):
        """Writes a row, complete before it takes its name, then its status, and flushes.

        Parameters
        ----------
        index : int
            The row.
        request : dict
            Its full request.
        result : Waveform or Refusal
            What the model gave.

        Raises
        ------
        BatchError
            When the file cannot be written (a full disk, a lost file system).
        """
        with self.lock.writing():
            self._write_row(index, request, result)
            self._flush()
        self.rows_present.add(index)

    def _write_row(self, index, request, result):
        passed = self.table.passed[index]
        try:
            group = self._new_group(PARTIAL_ROW)
            if isinstance(result, Waveform):
                write_group(group, Waveform(result.hp, result.hc, result.delta_t, result.epoch,
                                            _stored_parameters(request, result)),
                            **_dataset_options(self.compression))
                message = ""
            else:
                for name, value in request.items():
                    group.attrs[name] = _attribute_value(value)
                group.attrs["parameters"] = ",".join(request)
                group.attrs["message"] = result.message
                group.attrs["ziverer_version"] = __version__
                message = result.message
            for name, value in passed.items():
                group.attrs[name] = value
            if passed:
                group.attrs["passed_through"] = ",".join(passed)
            self.file.move(PARTIAL_ROW, str(index))
            self._set_status(index, STATUS["refused" if isinstance(result, Refusal) else
                                           "stored"], message)
        except (OSError, RuntimeError, ValueError) as e:
            raise BatchError(f"cannot write row {index} to the bank {self.path}: {e}") from None

    def close(self):
        """Closes the file and releases the lock."""
        try:
            with self.lock.writing():  # closing flushes
                self.file.close()
        finally:
            self.lock.release()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def _open_for_reading(path):
    """The bank opened read-only without HDF5's file lock, so that it can be read while a batch
    holds it open (to be read within read_consistently)."""
    import h5py

    try:
        return h5py.File(path, "r", locking=False)
    except TypeError:  # an h5py without the locking setting
        return h5py.File(path, "r")
    except OSError as e:
        if "locking flag" not in str(e):
            raise
        # In the process that writes it, HDF5 shares the open file, with its locking setting.
        return h5py.File(path, "r")


def finished_rows(path):
    """The rows a bank holds so far, safe to read while a batch is writing it.

    Parameters
    ----------
    path : str or os.PathLike
        The bank.

    Returns
    -------
    numpy.ndarray
        The indices of the rows whose status is stored or refused, in row order.

    Notes
    -----
    The bank is opened read-only without HDF5's file lock and read only while the batch writing
    it (if any) is between two rows, so the file read is complete (see `read_consistently`). A
    row's status is set only after the row is complete, and complete rows do not change.

    Examples
    --------
    >>> from ziverer import batch
    >>> done = batch.finished_rows("bank.h5")               # doctest: +SKIP
    >>> waveforms = [batch.read_row("bank.h5", i) for i in done]  # doctest: +SKIP
    """
    def read():
        with _open_for_reading(path) as f:
            return np.flatnonzero(f["status"][()])

    return read_consistently(os.fspath(path), read)


def read_row(path, index):
    """Row index of a bank, as a Waveform.

    Parameters
    ----------
    path : str or os.PathLike
        The bank.
    index : int
        The row.

    Returns
    -------
    Waveform
        The stored row, with its request in params.

    Raises
    ------
    WaveformError
        For a refused row: the model's message, with the request in its params.
    KeyError
        For a row the bank does not hold (yet).

    Notes
    -----
    The bank is opened read-only without HDF5's file lock, read only while the batch writing
    it (if any) is between two rows, and only a row whose status says it is complete is given:
    this is safe while a batch is writing the bank.
    """
    def read():
        with _open_for_reading(path) as f:
            if str(index) not in f or ("status" in f and not f["status"][int(index)]):
                raise KeyError(f"{os.fspath(path)} holds no row {index}")
            group = f[str(index)]
            if "message" in group.attrs:
                names = group.attrs["parameters"].split(",")
                return WaveformError(group.attrs["message"], {n: group.attrs[n] for n in names})
            return read_group(group)

    result = read_consistently(os.fspath(path), read)
    if isinstance(result, WaveformError):
        raise result
    return result
