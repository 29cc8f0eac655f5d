"""Whole files, written as the program writes its own: a file appears under its name only when
complete.

The writer's bytes go to a new temporary file beside the destination, renamed onto it once
written and closed, so that a failed or interrupted write never leaves a partial file that looks
like a finished one and never damages the file that was there. A symbolic link given as the
destination is followed to the file it names: the temporary file goes beside that file and is
renamed onto it, so the link stays a link. Devices (/dev/null), pipes and sockets are written in
place, as opening them would. An existing file that the user may not write is refused; a file
that is replaced keeps its permissions (and, for root, its owner). Temporary files left by
processes that died (killed before their rename) are removed by the next write of the same
file.
"""

import errno
import io
import os
import re
import stat

__all__ = ["write_file", "place_problem", "resolved_destination"]

# Links followed before the destination counts as a loop, as the kernel's own limit.
MAX_LINKS_FOLLOWED = 40
# Characters of the final file name kept in the temporary one (names are limited to 255 bytes).
TEMP_BASE_CHARS = 200
# Temporary names tried before giving up (they collide only with a concurrent writer).
MAX_TEMP_ATTEMPTS = 100


def resolved_destination(path):
    """The file a destination stands for: path itself, or the end of the chain of symbolic
    links that path is, each relative link read from the folder of the link. Raises OSError
    (ELOOP for a loop)."""
    current = os.fspath(path)
    for _ in range(MAX_LINKS_FOLLOWED + 1):
        try:
            if not stat.S_ISLNK(os.lstat(current).st_mode):
                return current
        except FileNotFoundError:
            return current
        target = os.readlink(current)
        current = target if target.startswith("/") else \
            os.path.join(os.path.dirname(current), target)
    raise OSError(errno.ELOOP, os.strerror(errno.ELOOP), os.fspath(path))


def _kind(resolved):
    """("absent" | "file" | "folder" | "special", stat result or None)."""
    try:
        info = os.stat(resolved)
    except OSError:
        return "absent", None
    if stat.S_ISREG(info.st_mode):
        return "file", info
    if stat.S_ISDIR(info.st_mode):
        return "folder", info
    return "special", info


def _may_write(resolved):
    return os.access(resolved, os.W_OK, effective_ids=os.access in os.supports_effective_ids)


def place_problem(path):
    """None when a file looks writable at path, otherwise the reason in words: a cheap look
    before a long computation (the write itself checks everything again)."""
    path = os.fspath(path)
    if not path:
        return "no file name given"
    try:
        resolved = resolved_destination(path)
    except OSError as e:
        return e.strerror
    kind, _ = _kind(resolved)
    if kind == "folder":
        return "it is a folder"
    if kind in ("special", "file") and not _may_write(resolved):
        return "permission denied"
    if kind == "special":
        return None
    if not os.path.basename(resolved):
        return "it is a folder"
    folder = os.path.dirname(resolved) or "."
    if not os.path.isdir(folder):
        return f"the folder {folder} does not exist"
    if not os.access(folder, os.W_OK | os.X_OK):
        return f"the folder {folder} is not writable"
    return None


def _pid_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def _remove_stale_temporaries(folder, base):
    """Removes the temporary files of this destination left by processes that no longer run."""
    pattern = re.compile(r"^\." + re.escape(base[:TEMP_BASE_CHARS]) + r"\.tmp-(\d+)-(\d+)$")
    try:
        names = os.listdir(folder or ".")
    except OSError:
        return
    for name in names:
        match = pattern.match(name)
        if match and int(match.group(1)) != os.getpid() and not _pid_alive(int(match.group(1))):
            try:
                os.unlink(os.path.join(folder, name))
            except OSError:
                pass


def write_file(path, write, seekable=False):
    """Calls write(stream) with a binary stream whose bytes become the file at path, by the
    rules above.

    Parameters
    ----------
    path : str or os.PathLike
        The destination.
    write : callable
        Called once with an open binary file object; writes the whole content.
    seekable : bool, optional
        The writer needs to seek (HDF5): for a device or pipe, the content is then made in
        memory and copied to it (default False).

    Raises
    ------
    OSError
        The file cannot be written (nothing is left behind, the destination is untouched);
        exceptions of `write` pass through the same way.
    """
    shown = os.fspath(path)
    if not shown:
        raise FileNotFoundError(errno.ENOENT, "no file name given", shown)
    resolved = resolved_destination(shown)
    kind, info = _kind(resolved)
    if kind == "folder":
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), shown)
    if kind == "special":
        _write_in_place(shown, write, seekable)
        return
    if kind == "file" and not _may_write(resolved):
        raise PermissionError(errno.EACCES, os.strerror(errno.EACCES), shown)
    folder, base = os.path.split(resolved)
    _remove_stale_temporaries(folder, base)
    stem = os.path.join(folder, f".{base[:TEMP_BASE_CHARS]}.tmp-{os.getpid()}-")
    for attempt in range(MAX_TEMP_ATTEMPTS):
        temporary = f"{stem}{attempt}"
        try:
            access = os.O_RDWR if seekable else os.O_WRONLY
            fd = os.open(temporary, access | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666)
            break
        except FileExistsError:
            continue
    else:
        raise FileExistsError(errno.EEXIST, "no free temporary name beside the file", shown)
    try:
        if info is not None:
            if os.geteuid() == 0:
                os.fchown(fd, info.st_uid, info.st_gid)
            os.fchmod(fd, stat.S_IMODE(info.st_mode))
        with os.fdopen(fd, "w+b" if seekable else "wb") as stream:
            fd = -1
            write(stream)
        os.rename(temporary, resolved)
    except BaseException:
        if fd >= 0:
            os.close(fd)
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def _write_in_place(path, write, seekable):
    """A device, pipe or socket: opened for writing as the shell's redirection would."""
    if not seekable:
        with open(path, "wb") as stream:
            write(stream)
        return
    content = io.BytesIO()
    write(content)
    with open(path, "wb") as stream:
        stream.write(content.getbuffer())
