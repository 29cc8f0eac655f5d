"""One batch at a time on a bank, and readers that never see it half-written.

The batch holds an exclusive lock on the file BANK.lock beside the bank for the whole of a run,
whatever HDF5's own file locking (HDF5_USE_FILE_LOCKING) says. The lock file also carries a
record that readers consult: the writing process, its host and a write count that is odd while
the batch changes the bank (from the first byte of a row to the flush after it) and even while
the bank on disk is complete and still. HDF5 writes nothing between its flushes when the batch
is idle, so a read that begins and ends with the same even count has seen a consistent file.
"""

import errno
import fcntl
import os
import socket
import time
from contextlib import contextmanager

from ._errors import BatchError

__all__ = ["BankLock", "read_consistently", "LOCK_SUFFIX"]

# The lock held beside the bank for the whole run: its name is the bank's with this ending.
LOCK_SUFFIX = ".lock"

# Attempts to take the lock when its file keeps being replaced (only a run ending at that very
# moment replaces it).
LOCK_ATTEMPTS = 10

# The record's size in bytes: one write of it is one write of one block.
RECORD_BYTES = 128

# How long a reader waits for the batch to finish a write before it gives up, s, and how long
# it sleeps between looks, s.
READ_WAIT_S = 60.0
READ_PAUSE_S = 0.002


def lock_path(bank):
    """The lock file of a bank (beside the file a symbolic link names)."""
    return os.path.realpath(bank) + LOCK_SUFFIX


def _record_text(count):
    text = f"{os.getpid()} {socket.gethostname()} {count} {count}"
    return text.ljust(RECORD_BYTES - 1).encode()[:RECORD_BYTES - 1] + b"\n"


def _parse_record(data):
    """(pid, host, count) of a record, or None for a record that is empty, torn or foreign."""
    try:
        pid, host, count, again = data.decode().split()
        if count != again:
            return None
        return int(pid), host, int(count)
    except (ValueError, UnicodeDecodeError):
        return None


class BankLock:
    """An exclusive lock on a bank for the whole of a run.

    Parameters
    ----------
    bank : str
        The bank's path; the lock is the file `bank + ".lock"` beside it, which names the
        process that holds it.

    Raises
    ------
    BatchError
        "another batch is writing BANK" when another process (or another batch in this one)
        holds it; or when the lock file cannot be made.

    Notes
    -----
    The lock is an flock on the lock file (released by the system when the process ends, even
    when killed). The file is removed when the run ends; a lock taken on a file that has just
    been removed by the previous holder is given up and taken again on the new file. While it
    is held, `writing` marks the stretches in which the bank changes, for `read_consistently`.
    """

    def __init__(self, bank):
        self.bank = bank
        self.path = lock_path(bank)
        self.fd = None
        self.count = 0
        for _ in range(LOCK_ATTEMPTS):
            fd = self._open()
            try:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError as e:
                holder = self._holder(fd)
                os.close(fd)
                if e.errno in (errno.EWOULDBLOCK, errno.EACCES, errno.EAGAIN):
                    raise BatchError(f"another batch is writing {bank}{holder}; wait for it to "
                                     "end, or give another file name") from None
                raise BatchError(f"cannot lock the bank {bank}: {e.strerror}") from None
            if self._same_file(fd):
                self.fd = fd
                break
            os.close(fd)
        else:
            raise BatchError(f"cannot lock the bank {bank}: its lock file {self.path} keeps "
                             "changing")
        # Writing from the start: the bank is opened, checked or made next.
        self.count = 1
        try:
            os.ftruncate(fd, 0)
            self._write_record()
        except OSError as e:
            self.release()
            raise BatchError(f"cannot lock the bank {bank}: its lock file {self.path} cannot "
                             f"be written ({e.strerror})") from None

    def _open(self):
        try:
            return os.open(self.path, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o644)
        except OSError as e:
            raise BatchError(f"cannot lock the bank {self.bank}: its lock file {self.path} "
                             f"cannot be made ({e.strerror})") from None

    def _same_file(self, fd):
        """Whether fd is still the file at the lock's path (not one its last holder removed)."""
        try:
            here = os.stat(self.path)
        except FileNotFoundError:
            return False
        held = os.fstat(fd)
        return (here.st_dev, here.st_ino) == (held.st_dev, held.st_ino)

    @staticmethod
    def _holder(fd):
        try:
            pid, host, _ = _parse_record(os.pread(fd, RECORD_BYTES, 0))
            return f" (process {pid} on {host})"
        except (OSError, TypeError):
            return ""

    def _write_record(self):
        os.pwrite(self.fd, _record_text(self.count), 0)

    def idle(self):
        """Marks the bank complete and still (after a flush)."""
        if self.count % 2:
            self.count += 1
            self._write_record()

    @contextmanager
    def writing(self):
        """Marks the bank as changing for the block; complete again after it (the block ends
        with a flush), unless the block lies within a longer change. A block that raises
        leaves the bank marked as changing."""
        outermost = self.count % 2 == 0
        if outermost:
            self.count += 1
            self._write_record()
        yield
        if outermost:
            self.idle()

    def release(self):
        """Removes the lock file and releases the lock (in that order, so that nobody takes a
        lock on a file about to disappear)."""
        if self.fd is None:
            return
        try:
            if self._same_file(self.fd):
                os.unlink(self.path)
        except OSError:
            pass
        os.close(self.fd)
        self.fd = None


def _writer_record(path):
    """The record of the batch writing the bank now, or None when none is (no lock file, or one
    left by a process of this host that has ended)."""
    try:
        with open(path, "rb") as f:
            data = f.read(RECORD_BYTES)
    except FileNotFoundError:
        return None
    record = _parse_record(data)
    if record is None:
        return "torn"  # being written this very moment: look again
    pid, host, _ = record
    if host == socket.gethostname():
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return None  # a batch killed without removing its lock file
        except PermissionError:
            pass
    return record


def read_consistently(bank, read, wait=READ_WAIT_S):
    """read() of a bank that a batch may be writing, done while the bank is complete and still.

    Parameters
    ----------
    bank : str
        The bank's path.
    read : callable
        Opens the bank, reads and closes it; its result (or its exception) is taken only from a
        read during which the batch did not write.
    wait : float, optional
        Seconds to wait for the batch to finish a write (default 60).

    Returns
    -------
    object
        What read() returned.

    Raises
    ------
    BatchError
        When the batch kept writing for `wait` seconds.
    Exception
        What read() raised, from a read the batch did not disturb.
    """
    path = lock_path(bank)
    deadline = time.monotonic() + wait
    while True:
        before = _writer_record(path)
        if before is None or (before != "torn" and before[2] % 2 == 0):
            try:
                outcome, failure = read(), None
            except Exception as e:  # judged below: a disturbed read is done again
                outcome, failure = None, e
            if _writer_record(path) == before:
                if failure is not None:
                    raise failure
                return outcome
        if time.monotonic() > deadline:
            raise BatchError(f"the batch writing {bank} has not let it rest for {wait:g} s; "
                             "try again")
        time.sleep(READ_PAUSE_S)
