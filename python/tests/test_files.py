"""Every Python writer (text, npz, HDF5, PNG; the command line, Waveform.to_hdf5 and
Waveform.plot) follows the program's file rules: the file appears only when complete, a
symbolic link stays a link and the file it leads to is replaced, devices and pipes are written
in place, a replaced file keeps its permissions, nothing is left behind on failure, and the
temporary files of processes that died are cleared."""

import io
import os
import stat
import subprocess
import sys
import threading

import numpy as np
import pytest

import ziverer
from ziverer._files import place_problem, write_file

REQUEST = ["--mass1", "12", "--mass2", "8", "--f-lower", "30"]
FORMATS = ("txt", "npz", "hdf5", "png")


@pytest.fixture(scope="module")
def waveform():
    return ziverer.generate_td(12, 8, f_lower=30)




def run_cli(fmt, path, tmp_path):
    """The command line writing `path` in format fmt (png: the picture of a txt run)."""
    if fmt == "png":
        args = ["--format", "txt", "--out", str(tmp_path / "side.txt"), "--plot", str(path)]
    else:
        args = ["--format", fmt, "--out", str(path)]
    return subprocess.run([sys.executable, "-m", "ziverer", "generate", *REQUEST, *args],
                          capture_output=True, text=True)


def reference_bytes(fmt, tmp_path):
    path = tmp_path / f"reference.{fmt}"
    result = run_cli(fmt, path, tmp_path)
    assert result.returncode == 0, result.stderr
    return path.read_bytes()


def leftovers(folder):
    return [name for name in os.listdir(folder) if ".tmp-" in name]


@pytest.mark.parametrize("fmt", FORMATS)
def test_a_link_stays_a_link(tmp_path, fmt):
    target = tmp_path / "data" / f"w.{fmt}"
    target.parent.mkdir()
    target.write_bytes(b"old")
    link = tmp_path / "link"
    link.symlink_to(os.path.relpath(target, tmp_path))
    result = run_cli(fmt, link, tmp_path)
    assert result.returncode == 0, result.stderr
    assert link.is_symlink() and os.readlink(link) == os.path.relpath(target, tmp_path)
    assert target.read_bytes() != b"old" and len(target.read_bytes()) > 1000
    assert not leftovers(tmp_path) and not leftovers(target.parent)


@pytest.mark.parametrize("fmt", FORMATS)
def test_a_pipe_is_written_in_place(tmp_path, fmt):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    received = []
    reader = threading.Thread(target=lambda: received.append(open(fifo, "rb").read()),
                              daemon=True)
    reader.start()
    result = run_cli(fmt, fifo, tmp_path)
    reader.join(60)
    assert result.returncode == 0, result.stderr
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)
    data = received[0]
    if fmt in ("txt", "npz"):
        assert data == reference_bytes(fmt, tmp_path)
    elif fmt == "hdf5":
        import h5py

        with h5py.File(io.BytesIO(data), "r") as f:
            assert np.array_equal(f["waveform/hp"][()], ziverer.generate_td(12, 8,
                                                                            f_lower=30).hp)
    else:
        assert data[:8] == b"\x89PNG\r\n\x1a\n"
    assert not leftovers(tmp_path)


@pytest.mark.skipif(os.geteuid() != 0, reason="making a device node needs root")
@pytest.mark.parametrize("fmt", FORMATS)
def test_a_device_is_written_in_place(tmp_path, fmt):
    device = tmp_path / "null"
    os.mknod(device, 0o666 | stat.S_IFCHR, os.makedev(1, 3))  # the null device
    result = run_cli(fmt, device, tmp_path)
    assert result.returncode == 0, result.stderr
    assert stat.S_ISCHR(os.lstat(device).st_mode)
    assert os.lstat(device).st_rdev == os.makedev(1, 3)
    assert not leftovers(tmp_path)


@pytest.mark.parametrize("fmt", FORMATS)
def test_a_replaced_file_keeps_its_permissions(tmp_path, fmt):
    path = tmp_path / f"w.{fmt}"
    path.write_bytes(b"old")
    os.chmod(path, 0o640)
    result = run_cli(fmt, path, tmp_path)
    assert result.returncode == 0, result.stderr
    assert stat.S_IMODE(os.stat(path).st_mode) == 0o640 and path.read_bytes() != b"old"


def test_the_methods_follow_the_same_rules(tmp_path, waveform):
    for method, name in ((waveform.to_hdf5, "w.h5"), (waveform.plot, "w.png")):
        target = tmp_path / name
        target.write_bytes(b"old")
        os.chmod(target, 0o600)
        link = tmp_path / ("link-" + name)
        link.symlink_to(target)
        method(link)
        assert link.is_symlink() and target.read_bytes() != b"old"
        assert stat.S_IMODE(os.stat(target).st_mode) == 0o600
        fifo = tmp_path / ("pipe-" + name)
        os.mkfifo(fifo)
        received = []
        reader = threading.Thread(target=lambda: received.append(open(fifo, "rb").read()),
                              daemon=True)
        reader.start()
        method(fifo)
        reader.join(60)
        assert received[0] == target.read_bytes() or name.endswith(".h5")
        assert stat.S_ISFIFO(os.lstat(fifo).st_mode)
    assert ziverer.read_hdf5(tmp_path / "link-w.h5").params == waveform.params
    assert not leftovers(tmp_path)


def test_a_failed_write_leaves_nothing_and_keeps_the_old_file(tmp_path):
    path = tmp_path / "w.txt"
    path.write_bytes(b"old")

    def failing(stream):
        stream.write(b"partial")
        raise RuntimeError("disk gone")

    with pytest.raises(RuntimeError):
        write_file(path, failing)
    assert path.read_bytes() == b"old" and not leftovers(tmp_path)
    with pytest.raises(KeyboardInterrupt):
        write_file(path, lambda stream: (_ for _ in ()).throw(KeyboardInterrupt))
    assert path.read_bytes() == b"old" and not leftovers(tmp_path)
    with pytest.raises(IsADirectoryError):
        write_file(tmp_path, lambda stream: stream.write(b"x"))
    with pytest.raises(FileNotFoundError):
        write_file(tmp_path / "missing" / "w.txt", lambda stream: stream.write(b"x"))


def test_temporaries_of_dead_processes_are_cleared(tmp_path):
    dead = subprocess.Popen(["true"])
    dead.wait()
    stale = tmp_path / f".w.txt.tmp-{dead.pid}-0"
    stale.write_bytes(b"cut off")
    mine = tmp_path / f".w.txt.tmp-{os.getpid()}-7"  # a live process's: kept
    mine.write_bytes(b"in progress")
    write_file(tmp_path / "w.txt", lambda stream: stream.write(b"new"))
    assert not stale.exists() and mine.exists()
    assert (tmp_path / "w.txt").read_bytes() == b"new"


def test_unusable_places_are_named_before_the_computation(tmp_path):
    assert place_problem(tmp_path / "missing" / "w.txt").startswith("the folder")
    assert place_problem(tmp_path) == "it is a folder"
    assert place_problem("") == "no file name given"
    loop = tmp_path / "loop"
    loop.symlink_to(loop)
    assert place_problem(loop) is not None
    assert place_problem(tmp_path / "w.txt") is None
    result = subprocess.run([sys.executable, "-m", "ziverer", "generate", *REQUEST,
                             "--format", "txt", "--out", str(loop)],
                            capture_output=True, text=True)
    assert result.returncode == 1 and "no waveform computed" in result.stderr


@pytest.mark.skipif(os.geteuid() != 0, reason="making a device node needs root")
@pytest.mark.parametrize("fmt", ("txt", "hdf5"))
def test_a_full_device_is_a_write_error(tmp_path, fmt):
    full = tmp_path / "full"
    os.mknod(full, 0o666 | stat.S_IFCHR, os.makedev(1, 7))  # the full device
    result = run_cli(fmt, full, tmp_path)
    assert result.returncode == 1
    assert result.stderr.strip().endswith(f"could not write {full}: No space left on device")
    assert stat.S_ISCHR(os.lstat(full).st_mode) and not leftovers(tmp_path)
