"""Banks that others can read and that nothing spoils: paths that cannot hold a bank refused up
front, one batch at a time on a bank whatever HDF5's locking, damaged rows found on resuming,
the series and the parameter table read as PyCBC reads them, compression, and tables written
with PyCBC's or bilby's column names."""

import os
import re
import subprocess
import sys

import h5py
import numpy as np
import pytest

import ziverer
from ziverer import batch

DT = 1 / 2048
ROWS = [dict(mass1=24.0 + 2 * i, mass2=20.0 + i, spin1z=0.05 * i, f_lower=25.0, delta_t=DT)
        for i in range(6)]
BATCH_COMMAND = [sys.executable, "-m", "ziverer", "batch"]


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_csv(path, header, rows):
    path.write_text(",".join(header) + "\n" +
                    "".join(",".join(repr(row[name]) for name in header) + "\n" for row in rows))
    return path


@pytest.fixture(scope="module")
def table_csv(tmp_path_factory):
    return write_csv(tmp_path_factory.mktemp("table") / "table.csv",
                     ["mass1", "mass2", "spin1z", "f_lower", "delta_t"], ROWS)


@pytest.fixture(scope="module")
def reference_bank(tmp_path_factory):
    path = tmp_path_factory.mktemp("reference") / "bank.hdf"
    assert batch.generate(ROWS, path, workers=2, progress=False).complete
    return path


# ---- paths that cannot hold a bank


def unusable_paths(tmp_path):
    folder = tmp_path / "folder"
    folder.mkdir()
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    dangling = tmp_path / "dangling.h5"
    dangling.symlink_to(tmp_path / "nowhere" / "x.h5")
    return [("/dev/null", "is a device, not a file"),
            ("/dev/full", "is a device, not a file"),
            ("", "the bank's path is empty"),
            (str(folder), "is a folder, not a file"),
            (str(fifo), "is a pipe (FIFO), not a file"),
            (str(dangling), "is a symbolic link to"),
            (str(tmp_path / "missing" / "bank.h5"), "does not exist"),
            ("/proc/bank.h5", "cannot")]  # a folder where not even root makes files


def test_paths_that_cannot_hold_a_bank_are_refused_in_one_line(tmp_path, table_csv):
    for out, reason in unusable_paths(tmp_path):
        result = subprocess.run(BATCH_COMMAND + [str(table_csv), "--out", out],
                                capture_output=True, text=True, timeout=60)
        assert result.returncode == 2, (out, result.returncode, result.stderr)
        lines = result.stderr.splitlines()
        assert len(lines) == 1 and lines[0].startswith("error: cannot "), (out, lines)
        assert reason in lines[0], (out, lines)
        assert "Traceback" not in result.stderr
    assert os.path.exists("/dev/null") and not os.path.isfile("/dev/null")


def test_paths_that_cannot_hold_a_bank_from_python(tmp_path):
    for out, reason in unusable_paths(tmp_path):
        with pytest.raises(batch.BatchError, match=re.escape(reason)):
            batch.generate(ROWS[:1], out, progress=False)


@pytest.mark.skipif(os.geteuid() == 0, reason="root writes into any folder")
def test_an_unwritable_folder_is_refused(tmp_path):
    folder = tmp_path / "read_only"
    folder.mkdir()
    folder.chmod(0o555)
    try:
        with pytest.raises(batch.BatchError, match="is not writable"):
            batch.generate(ROWS[:1], folder / "bank.h5", progress=False)
    finally:
        folder.chmod(0o755)


def test_a_symbolic_link_to_a_bank_is_followed(tmp_path, reference_bank):
    target = tmp_path / "bank.h5"
    target.write_bytes(file_bytes(reference_bank))
    link = tmp_path / "link.h5"
    link.symlink_to(target)
    summary = batch.generate(ROWS, link, progress=False)
    assert summary.present == len(ROWS) and summary.complete
    assert link.is_symlink() and file_bytes(target) == file_bytes(reference_bank)


# ---- one batch at a time


def test_a_bank_being_written_is_refused_whatever_hdf5_locking_says(tmp_path, monkeypatch):
    monkeypatch.setenv("HDF5_USE_FILE_LOCKING", "FALSE")
    out = tmp_path / "bank.h5"
    holder = batch.BankLock(str(out))
    try:
        with pytest.raises(batch.BatchError, match=f"another batch is writing {out} "
                                                   rf"\(process {os.getpid()} on "):
            batch.generate(ROWS, out, progress=False)
        assert not out.exists()
    finally:
        holder.release()
    assert batch.generate(ROWS[:1], out, progress=False).complete
    assert not os.path.exists(f"{out}.lock")  # the lock file goes with the run


def test_two_concurrent_batches_with_hdf5_locking_off(tmp_path, reference_bank):
    rows = [dict(mass1=20.0 + 0.5 * i, mass2=20.0 + i % 7, f_lower=25.0, delta_t=DT)
            for i in range(40)]
    csv_path = write_csv(tmp_path / "table.csv", ["mass1", "mass2", "f_lower", "delta_t"], rows)
    out = tmp_path / "bank.h5"
    env = dict(os.environ, HDF5_USE_FILE_LOCKING="FALSE")
    command = BATCH_COMMAND + [str(csv_path), "--out", str(out), "--workers", "2"]
    first = subprocess.Popen(command, env=env, stderr=subprocess.PIPE, text=True)
    for line in first.stderr:  # the first batch holds the bank and has written rows
        if "/40 rows" in line:
            break
    second = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120)
    first.stderr.read()
    first.wait(timeout=300)
    first.stderr.close()
    assert first.returncode == 0
    assert second.returncode == 2
    assert second.stderr.splitlines() == [
        f"error: another batch is writing {out} (process {first.pid} on {os.uname().nodename}); "
        "wait for it to end, or give another file name"]
    with h5py.File(out, "r") as f:
        rows_in = [name for name in f if name.isdigit()]
        assert len(rows_in) == 40 and (f["status"][()] == 1).all()
        for name in rows_in:
            assert len(f[name]["hp"][()]) == len(f[name]["hc"][()]) > 0
    # Written alone, as one batch would: the bank of a single run.
    alone = tmp_path / "alone.h5"
    assert batch.generate(rows, alone, workers=3, progress=False).complete
    assert file_bytes(alone) == file_bytes(out)


# ---- rows verified on resuming


def spoil(path, obj):
    """Overwrites the start of an object's header in the file, as a second writer might."""
    with h5py.File(path, "r") as f:
        address = h5py.h5o.get_info(f[obj].id).addr
    with open(path, "r+b") as f:
        f.seek(address)
        f.write(b"\xff" * 16)


def test_resume_recomputes_rows_found_incomplete_or_damaged(tmp_path, reference_bank, capsys):
    out = tmp_path / "bank.h5"
    out.write_bytes(file_bytes(reference_bank))
    with h5py.File(out, "r+") as f:
        del f["1/hc"]                     # a series missing
        del f["2"].attrs["parameters"]    # an attribute missing
    spoil(out, "4/hp")                    # a series HDF5 cannot read
    with h5py.File(out, "r+") as f:
        f["status"][5] = 0                # a row written, its status not yet
    summary = batch.generate(ROWS, out, workers=2)
    err = capsys.readouterr().err
    assert "row 1 in" in err and "(no hc)" in err
    assert "row 2 in" in err and "(no parameters attribute)" in err
    assert "row 4 in" in err and "unreadable" in err and "set aside as damaged_row_4" in err
    assert (summary.present, summary.stored) == (3, 3) and summary.complete
    with h5py.File(out, "r") as f, h5py.File(reference_bank, "r") as g:
        assert (f["status"][()] == 1).all()
        for index in range(len(ROWS)):
            assert np.array_equal(f[f"{index}/hp"][()], g[f"{index}/hp"][()])
            assert np.array_equal(f[f"{index}/hc"][()], g[f"{index}/hc"][()])
    assert batch.read_row(out, 4).params == batch.read_row(reference_bank, 4).params


def test_a_bank_with_a_row_hdf5_cannot_remove_is_rebuilt(tmp_path, reference_bank, capsys):
    out = tmp_path / "bank.h5"
    out.write_bytes(file_bytes(reference_bank))
    spoil(out, "2")  # the row's group itself: its link can be neither removed nor renamed
    summary = batch.generate(ROWS, out, workers=2)
    err = capsys.readouterr().err
    assert "row 2 in" in err and "cannot be removed" in err
    assert f"{out} rebuilt with its {len(ROWS) - 1} complete rows" in err
    assert (summary.present, summary.stored) == (len(ROWS) - 1, 1) and summary.complete
    assert bank_rows(out) == bank_rows(reference_bank)
    assert not list(tmp_path.glob("*.rebuilding"))


def bank_rows(path):
    """Each row's attributes and series, and the root's columns, as plain values."""
    with h5py.File(path, "r") as f:
        rows = {name: ({k: v.item() if isinstance(v, np.generic) else v
                        for k, v in f[name].attrs.items()},
                       {d: f[name][d][()].tobytes() for d in f[name]})
                for name in f if name.isdigit()}
        return rows, {name: f[name][()].tolist() for name in f if not name.isdigit()}


# ---- read as PyCBC reads


class TimeSeries:
    """Stand-in for pycbc.types.TimeSeries (PyCBC is not installable here): the data, delta_t
    and the epoch, as its constructor takes them."""

    def __init__(self, data, delta_t, epoch):
        self.data, self.delta_t, self.start_time = np.asarray(data), float(delta_t), float(epoch)

    def sample_times(self):
        return self.start_time + np.arange(len(self.data)) * self.delta_t


def load_timeseries(path, group=None):
    """pycbc.types.load_timeseries for .hdf files, as PyCBC's source reads them: the dataset at
    `group` (default "data") with its attributes delta_t and start_time."""
    if os.path.splitext(path)[1] != ".hdf":
        raise ValueError("Path must end with .npy, .hdf, or .txt")
    key = "data" if group is None else group
    with h5py.File(path, "r") as f:
        data = f[key][:]
        return TimeSeries(data, delta_t=f[key].attrs["delta_t"], epoch=f[key].attrs["start_time"])


def test_rows_load_as_pycbc_time_series(reference_bank):
    for index in (0, 3):
        w = ziverer.generate_td(**ROWS[index])
        for name, samples in (("hp", w.hp), ("hc", w.hc)):
            series = load_timeseries(str(reference_bank), f"{index}/{name}")
            assert np.array_equal(series.data, samples)
            assert series.delta_t == w.delta_t and series.start_time == w.epoch
            assert np.array_equal(series.sample_times(), w.times)


def test_the_parameter_table_at_the_root_is_columnar(tmp_path):
    rows = [dict(ROWS[0], tc=1187008882.4, ra=3.44, dec=-0.41, polarization=0.3),
            dict(mass1=-3.0, mass2=25.0, delta_t=DT, tc=1187008900.0, ra=1.0, dec=0.2,
                 polarization=1.1),
            dict(ROWS[1], tc=1187008950.0, ra=0.5, dec=0.1, polarization=2.0)]
    out = tmp_path / "bank.hdf"
    batch.generate(rows, out, progress=False)
    requests = batch.read_requests(rows)
    with h5py.File(out, "r") as f:
        for name in batch.KEYWORDS:
            assert f[name].shape == (3,), name
            assert f[name][()].tolist() == [r[name] if not isinstance(r[name], str) else
                                            r[name].encode() for r in requests], name
        for name in batch.PASSED_THROUGH:
            assert f[name][()].tolist() == [row[name] for row in rows]
            assert [f[str(i)].attrs[name] for i in range(3)] == [row[name] for row in rows]
        assert f["status"][()].tolist() == [1, 2, 1]
        messages = [m.decode() for m in f["message"][()]]
        assert messages[0] == messages[2] == "" and "must be positive" in messages[1]
        assert f["1"].attrs["message"] == messages[1]
        assert f["0"].attrs["passed_through"] == "tc,ra,dec,polarization"
    assert batch.finished_rows(out).tolist() == [0, 1, 2]
    # The strain is the source's: the passed-through values change nothing in it.
    w = batch.read_row(out, 0)
    assert np.array_equal(w.hp, ziverer.generate_td(**ROWS[0]).hp)
    assert "tc" not in w.params


def test_finished_rows_while_a_batch_writes(tmp_path, monkeypatch):
    out = tmp_path / "bank.h5"
    seen = []
    real_compute_row = batch.compute_row

    def compute_row(request):
        if request["mass1"] == ROWS[4]["mass1"]:  # readers look while the batch runs
            seen.append(batch.finished_rows(out).tolist())
            seen.append(batch.read_row(out, 0).hp[:4])
            # Another process, while this one holds the bank open with HDF5's own lock.
            reader = subprocess.run(
                [sys.executable, "-c", "import sys; from ziverer import batch; "
                 "print(batch.finished_rows(sys.argv[1]).tolist(), "
                 "batch.read_row(sys.argv[1], 1).hp[0].hex())", str(out)],
                capture_output=True, text=True, timeout=60)
            seen.append(reader.stdout + reader.stderr)
        return real_compute_row(request)

    monkeypatch.setattr(batch, "compute_row", compute_row)
    monkeypatch.delenv("HDF5_USE_FILE_LOCKING", raising=False)
    for _ in range(20):  # until rows 0 and 1 are written when row 4 starts (nearly always)
        seen.clear()
        if out.exists():
            out.unlink()
        assert batch.generate(ROWS, out, workers=1, progress=False).complete
        if len(seen[0]) >= 2:
            break
    done = seen[0]
    assert done == list(range(len(done))) and 2 <= len(done) <= 4  # rows in order, complete
    assert np.array_equal(seen[1], ziverer.generate_td(**ROWS[0]).hp[:4])
    listed, first_sample = seen[2].rsplit(" ", 1)  # later: the same rows, or more
    assert eval(listed) == list(range(len(eval(listed)))) and len(eval(listed)) >= len(done)
    assert first_sample == ziverer.generate_td(**ROWS[1]).hp[0].hex() + "\n"


def test_readers_never_see_a_bank_half_written(tmp_path):
    """Another process reads finished rows over and over while a batch writes (plain h5py reads
    of a bank being written fail on about a third of their opens: torn metadata)."""
    rows = [dict(mass1=20.0 + 0.05 * i, mass2=20.0 + i % 7, f_lower=25.0, delta_t=DT)
            for i in range(150)]
    csv_path = write_csv(tmp_path / "table.csv", ["mass1", "mass2", "f_lower", "delta_t"], rows)
    out = tmp_path / "bank.h5"
    writer = subprocess.Popen(BATCH_COMMAND + [str(csv_path), "--out", str(out), "--workers",
                                               "3"], stderr=subprocess.PIPE, text=True)
    for line in writer.stderr:  # the bank exists and rows are being written
        if "/150 rows" in line:
            break
    reads = 0
    first = {}
    while writer.poll() is None or reads == 0:
        done = batch.finished_rows(out)
        assert done.tolist() == list(range(len(done)))
        for index in done[-3:]:
            w = batch.read_row(out, int(index))
            first.setdefault(int(index), w.hp[0])
            assert w.hp[0] == first[int(index)] and len(w.hp) == len(w.hc) > 0
            reads += 1
    writer.stderr.read()
    writer.stderr.close()
    assert writer.returncode == 0 and reads > 10
    assert batch.finished_rows(out).tolist() == list(range(150))


# ---- compression


def test_compressed_banks(tmp_path, reference_bank):
    gzip = tmp_path / "gzip.h5"
    assert batch.generate(ROWS, gzip, workers=1, progress=False, compression="gzip").complete
    again = tmp_path / "gzip3.h5"
    batch.generate(ROWS, again, workers=3, progress=False, compression="gzip")
    assert file_bytes(gzip) == file_bytes(again)
    with h5py.File(gzip, "r") as f, h5py.File(reference_bank, "r") as g:
        assert f.attrs["compression"] == "gzip" and g.attrs["compression"] == "none"
        assert f["0/hp"].compression == "gzip"
        for index in range(len(ROWS)):
            assert np.array_equal(f[f"{index}/hp"][()], g[f"{index}/hp"][()])
    lzf = tmp_path / "lzf.h5"
    batch.generate(ROWS[:2], lzf, progress=False, compression="lzf")
    with h5py.File(lzf, "r") as f:
        assert f["1/hc"].compression == "lzf"
    with pytest.raises(batch.BatchError, match="started with compression gzip"):
        batch.generate(ROWS, gzip, progress=False, compression="lzf")
    with pytest.raises(batch.BatchError, match="compression 'zip' must be one of gzip, lzf"):
        batch.generate(ROWS, tmp_path / "x.h5", progress=False, compression="zip")
    assert batch.main([str(write_csv(tmp_path / "t.csv", ["mass1", "mass2", "f_lower",
                                                          "delta_t"], ROWS[:2])),
                       "--out", str(tmp_path / "c.h5"), "--compression", "gzip"]) == 0
    with h5py.File(tmp_path / "c.h5", "r") as f:
        assert f["0/hp"].compression == "gzip"


# ---- PyCBC's and bilby's column names


def test_pycbc_and_bilby_column_names(tmp_path):
    ours = [dict(mass1=30.0, mass2=25.0, spin1z=0.3, spin2z=-0.2, distance=400.0,
                 inclination=0.4, coa_phase=0.7, eccentricity=0.1, f_lower=20.0, delta_t=DT)]
    pycbc = write_csv(tmp_path / "pycbc.csv",
                      ["mass1", "mass2", "spin1x", "spin1y", "spin1z", "spin2x", "spin2y",
                       "spin2z", "distance", "inclination", "coa_phase", "eccentricity",
                       "f_lower", "delta_t", "tc", "ra", "dec", "polarization"],
                      [dict(ours[0], spin1x=0.0, spin1y=0.0, spin2x=0.0, spin2y=0.0, tc=10.0,
                            ra=1.0, dec=0.5, polarization=0.2)])
    bilby = [dict(mass_1=30.0, mass_2=25.0, a_1=0.3, tilt_1=0.0, a_2=0.2, tilt_2=np.pi,
                  phi_12=1.0, phi_jl=2.0, luminosity_distance=400.0, theta_jn=0.4, phase=0.7,
                  eccentricity=0.1, minimum_frequency=20.0, delta_t=DT, geocent_time=10.0,
                  ra=1.0, dec=0.5, psi=0.2)]
    chi = [dict(mass_1=30.0, mass_2=25.0, chi_1=0.3, chi_2=-0.2, luminosity_distance=400.0,
                theta_jn=0.4, phase=0.7, eccentricity=0.1, minimum_frequency=20.0,
                delta_t=DT, approximant="ziverer")]
    expected = batch.read_requests(ours)
    for table in (pycbc, bilby, chi):
        assert batch.read_requests(table) == expected, table
    passed = batch.read_table(bilby).passed
    assert passed == [dict(tc=10.0, ra=1.0, dec=0.5, polarization=0.2)]
    assert batch.read_table(pycbc).passed == passed
    mean_anomaly = batch.read_requests([dict(mass1=20, mass2=20, eccentricity=0.1, f_ref=25,
                                             eccentricity_definition="gw", mean_per_ano=1.5)])
    assert mean_anomaly[0]["mean_anomaly"] == 1.5


def test_an_injection_file_as_the_table(tmp_path):
    """An HDF5 table laid out as PyCBC's injection files: one root dataset per column, the
    static_args as root attributes."""
    path = tmp_path / "injections.hdf"
    with h5py.File(path, "w") as f:
        f["mass1"] = np.array([30.0, 20.0])
        f["mass2"] = np.array([25.0, 18.0])
        f["spin1z"] = np.array([0.1, -0.2])
        f["tc"] = np.array([100.0, 200.0])
        f["ra"] = np.array([1.0, 2.0])
        f["dec"] = np.array([0.1, -0.3])
        f["polarization"] = np.array([0.5, 0.7])
        f["approximant"] = np.array([b"ziverer", b"ziverer"])
        f.attrs["static_args"] = np.array([b"f_lower", b"delta_t"])
        f.attrs["f_lower"] = 25.0
        f.attrs["delta_t"] = DT
        f.attrs["injtype"] = "cbc"
    table = batch.read_table(path)
    assert table.requests == batch.read_requests(
        [dict(mass1=30, mass2=25, spin1z=0.1, f_lower=25, delta_t=DT),
         dict(mass1=20, mass2=18, spin1z=-0.2, f_lower=25, delta_t=DT)])
    assert table.passed[1] == dict(tc=200.0, ra=2.0, dec=-0.3, polarization=0.7)
    out = tmp_path / "bank.hdf"
    assert batch.main([str(path), "--out", str(out)]) == 0
    with h5py.File(out, "r") as f:
        assert f["tc"][()].tolist() == [100.0, 200.0] and f["f_lower"][()].tolist() == [25, 25]
    with h5py.File(path, "a") as f:
        f["taper"] = np.array([b"start", b"start"])
    with pytest.raises(batch.BatchError, match="unknown column 'taper'"):
        batch.read_table(path)


@pytest.mark.parametrize("row, reason", [
    (dict(mass1=30, mass2=25, spin1x=0.1), "spin1x = 0.1: the model's spins are along the "
                                           "orbital axis"),
    (dict(mass_1=30, mass_2=25, a_1=0.5, tilt_1=0.3), "has an in-plane part 0.148"),
    (dict(mass1=30, mass_1=30, mass2=25), "mass1 is given twice, as mass1 and as mass_1"),
    (dict(mass1=30, mass2=25, spin1z=0.1, a_1=0.1), "spin1z is given twice"),
    (dict(mass1=30, mass2=25, tilt_2=1.0), "tilt_2 is given without a_2"),
    (dict(mass1=30, mass2=25, approximant="SomethingElse"), "ziverer waveforms only"),
    (dict(mass1=30, mass2=25, ra="north"), "ra must be a number"),
])
def test_columns_that_cannot_be_used(tmp_path, row, reason):
    with pytest.raises(batch.BatchError, match=reason):
        batch.generate([row], tmp_path / "bank.h5", progress=False)
    assert not (tmp_path / "bank.h5").exists()
