"""One batch at a time on a bank: an exclusive lock held for the whole of a run, whatever HDF5's
own file locking (HDF5_USE_FILE_LOCKING) says."""

import errno
import fcntl
import os
import socket

from ._errors import BatchError

__all__ = ["BankLock", "LOCK_SUFFIX"]

# The lock held beside the bank for the whole run: its name is the bank's with this ending.
LOCK_SUFFIX = ".lock"

# Attempts to take the lock when its file keeps being replaced (only a run ending at that very
# moment replaces it).
LOCK_ATTEMPTS = 10


class BankLock:
    """An exclusive lock on a bank for the whole of a run, whatever HDF5's own file locking
    (HDF5_USE_FILE_LOCKING) says.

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
    been removed by the previous holder is given up and taken again on the new file.
    """

    def __init__(self, bank):
        self.bank = bank
        self.path = os.path.realpath(bank) + LOCK_SUFFIX
        self.fd = None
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
        try:
            os.ftruncate(fd, 0)
            os.write(fd, f"{os.getpid()} {socket.gethostname()}\n".encode())
        except OSError:
            pass  # the name of the holder is a courtesy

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
            pid, host = os.pread(fd, 256, 0).decode().split()
            return f" (process {int(pid)} on {host})"
        except (OSError, ValueError, UnicodeDecodeError):
            return ""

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
