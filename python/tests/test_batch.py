"""Batches: the same bank whatever runs the rows (one thread, several, a Dask cluster), refusals
recorded with their messages, rows equal to generate_td's, resuming after an interruption, the
table's forms and the files that cannot be used."""

import io
import os
import signal
import subprocess
import sys

import h5py
import numpy as np
import pytest

import ziverer
from ziverer import batch

# Small, fast requests: 20-40 Msun from 20-25 Hz at 2048 Hz, with spins and eccentricities.
ROWS = [dict(mass1=20.0 + 20.0 * (i % 8) / 7, mass2=20.0 + 1.5 * (i % 5), spin1z=0.1 * (i % 4 - 1),
             spin2z=-0.05 * (i % 3), eccentricity=0.05 * (i % 3), f_lower=20.0 + i % 6,
             delta_t=1 / 2048, distance=100.0 + 10 * i, inclination=0.1 * i, coa_phase=0.2 * i)
        for i in range(24)]
# Two requests the model refuses, with a piece of the message that says why.
REFUSED = {5: (dict(mass1=-3.0, mass2=25.0, delta_t=1 / 2048), "must be positive"),
           17: (dict(mass1=25.0, mass2=25.0, eccentricity=0.95, delta_t=1 / 2048),
                "innermost stable circular orbit")}
# An eccentricity asked at a reference frequency (the row is stored with the solved e0 and
# f_start), and one asked where the binary has no orbits left (refused by the solve).
GW_ROW = 8
ROWS[GW_ROW].update(eccentricity_definition="gw", eccentricity=0.1, f_ref=24.0, mean_anomaly=1.0)
REFUSED[20] = (dict(mass1=20.0, mass2=20.0, eccentricity=0.1, f_ref=120.0,
                    eccentricity_definition="gw", delta_t=1 / 2048),
               "f_ref = 120 Hz is not below")
for _index, (_request, _text) in REFUSED.items():
    ROWS[_index] = _request
STORED = len(ROWS) - len(REFUSED)

DATASETS = ("hp", "hc")


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def row_names(f):
    """The row groups of an open bank (its root also holds the parameter table's columns)."""
    return [name for name in f if name.isdigit()]


def bank_contents(path):
    """Every row group's datasets and attributes, the root's columns and attributes, as plain
    values."""
    def plain(attrs):
        return {name: (value.item() if isinstance(value, np.generic) else value)
                for name, value in attrs.items()}

    with h5py.File(path, "r") as f:
        groups = {name: (plain(f[name].attrs),
                         {d: (f[name][d][()].tobytes(), plain(f[name][d].attrs))
                          for d in f[name]})
                  for name in row_names(f)}
        columns = {name: f[name][()].tolist() for name in f if not name.isdigit()}
        return plain(f.attrs), groups, columns


@pytest.fixture(scope="module")
def reference_bank(tmp_path_factory):
    """The table computed on one local thread."""
    path = tmp_path_factory.mktemp("reference") / "bank.h5"
    summary = batch.generate(ROWS, path, workers=1, progress=False)
    assert (summary.stored, summary.refused, summary.present) == (STORED, len(REFUSED), 0)
    assert summary.complete and not summary.undone
    return path


def test_bank_layout(reference_bank):
    with h5py.File(reference_bank, "r") as f:
        assert sorted(row_names(f), key=int) == [str(i) for i in range(len(ROWS))]
        assert f.attrs["rows"] == len(ROWS)
        assert f.attrs["requests_sha256"] == batch.requests_digest(batch.read_requests(ROWS))
        assert f.attrs["ziverer_version"] == ziverer.__version__
        for index in range(len(ROWS)):
            group = f[str(index)]
            stored = index not in REFUSED
            assert sorted(group) == (sorted(DATASETS) if stored else [])
            # Every parameter of the request, the defaults included.
            for name in batch.KEYWORDS:
                expected = ROWS[index].get(name, batch.KEYWORDS[name])
                assert group.attrs[name] == expected, (index, name)
            assert group.attrs["ziverer_version"] == ziverer.__version__
            if stored:
                assert group.attrs["delta_t"] == 1 / 2048 and group.attrs["epoch"] < 0
                assert len(group["hp"]) == len(group["hc"]) > 1000
                assert "message" not in group.attrs
                assert ("e0" in group.attrs) == ("f_start" in group.attrs) == (index == GW_ROW)
            # How the row ran is no parameter of it.
            assert "threads" not in group.attrs and "threads" not in group.attrs["parameters"]
    assert "threads" not in batch.KEYWORDS


def test_a_row_with_the_eccentricity_at_a_reference_frequency(reference_bank):
    w = ziverer.generate_td(**ROWS[GW_ROW])
    with h5py.File(reference_bank, "r") as f:
        group = f[str(GW_ROW)]
        assert group.attrs["eccentricity_definition"] == "gw"
        assert group.attrs["e0"] == w.params["e0"] and group.attrs["f_start"] == w.params["f_start"]
        assert group.attrs["f_start"] <= ROWS[GW_ROW]["f_lower"]
    stored = batch.read_row(reference_bank, GW_ROW)
    e, l = ziverer.measure_eccentricity(stored, 24.0)
    assert abs(e - 0.1) <= 1e-4 and abs(l - 1.0) <= 1e-3


def test_refused_rows_are_recorded_with_their_messages(reference_bank):
    with h5py.File(reference_bank, "r") as f:
        for index, (request, text) in REFUSED.items():
            group = f[str(index)]
            assert text in group.attrs["message"]
            # In the caller's terms (Python names and units), not the model's C names.
            assert "VARE" not in group.attrs["message"]
            with pytest.raises(ziverer.WaveformError) as info:
                ziverer.generate_td(**request)
            assert group.attrs["message"] == str(info.value)


def test_read_row(reference_bank):
    w = batch.read_row(reference_bank, 4)
    # Every parameter of the request, as generate_td gives its own.
    request = batch.read_requests(ROWS)[4]
    assert w.params == dict(request, **ziverer.generate_td(**ROWS[4]).params)
    assert ziverer.generate_td(**ROWS[4]).params.items() <= w.params.items()
    with pytest.raises(ziverer.WaveformError, match="innermost stable circular orbit") as info:
        batch.read_row(reference_bank, 17)
    assert info.value.params["eccentricity"] == 0.95
    with pytest.raises(KeyError):
        batch.read_row(reference_bank, 24)


@pytest.mark.parametrize("index", [0, GW_ROW, 11, 23])
def test_a_stored_row_is_generate_td_to_the_bit(reference_bank, index):
    w = ziverer.generate_td(**ROWS[index])
    with h5py.File(reference_bank, "r") as f:
        group = f[str(index)]
        assert group["hp"].dtype == np.float64
        assert np.array_equal(group["hp"][()], w.hp)
        assert np.array_equal(group["hc"][()], w.hc)
        assert group.attrs["epoch"] == w.epoch and group.attrs["delta_t"] == w.delta_t
        for name, value in w.params.items():
            assert group.attrs[name] == value


def test_same_bytes_whatever_the_worker_count(reference_bank, tmp_path):
    for workers in (3, 8):
        path = tmp_path / f"bank{workers}.h5"
        summary = batch.generate(ROWS, path, workers=workers, progress=False)
        assert (summary.stored, summary.refused) == (STORED, len(REFUSED))
        assert file_bytes(path) == file_bytes(reference_bank), workers


@pytest.mark.filterwarnings("ignore::DeprecationWarning")  # tornado's, inside distributed
def test_same_bytes_through_a_dask_cluster(reference_bank, tmp_path):
    distributed = pytest.importorskip("distributed", reason="Dask distributed is not installed")
    try:
        cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                           dashboard_address=None, silence_logs=40)
    except Exception as e:  # no sockets or processes allowed here
        pytest.skip(f"a Dask LocalCluster cannot start here: {e}")
    with cluster, distributed.Client(cluster) as client:
        path = tmp_path / "dask.h5"
        summary = batch.generate(ROWS, path, client=client, progress=False)
        assert (summary.stored, summary.refused) == (STORED, len(REFUSED)) and summary.complete
        assert file_bytes(path) == file_bytes(reference_bank)
        # The command, given the scheduler's address.
        csv_path = write_table(tmp_path / "table.csv")
        path = tmp_path / "command.h5"
        assert batch.main([str(csv_path), "--out", str(path),
                           "--scheduler", cluster.scheduler_address]) == 0
        assert file_bytes(path) == file_bytes(reference_bank)


class Interrupt(KeyboardInterrupt):
    """Ctrl-C arriving while a given row runs."""


def test_resume_after_an_interruption_stores_each_row_once(reference_bank, tmp_path,
                                                           monkeypatch):
    path = tmp_path / "bank.h5"
    requests = batch.read_requests(ROWS)
    run = {"number": 1}
    computed = []  # (run, row) of every row computed
    real_compute_row = batch.compute_row

    def compute_row(request):
        number, index = run["number"], requests.index(request)
        if number == 1 and index == 13:
            raise Interrupt
        computed.append((number, index))
        return real_compute_row(request)

    monkeypatch.setattr(batch, "compute_row", compute_row)
    with pytest.raises(KeyboardInterrupt):
        batch.generate(ROWS, path, workers=2, progress=False)
    with h5py.File(path, "r") as f:  # readable, with the rows before the interruption
        first = {int(name) for name in row_names(f)}
        for name in row_names(f):
            if int(name) not in REFUSED:
                assert len(f[name]["hp"][()]) > 0
    # Rows are written in order: what the first run left is rows 0, 1, ... up to row 12.
    assert first == set(range(len(first))) and 0 < len(first) <= 13

    # A row cut off while being written by a killed run is dropped and computed again.
    with h5py.File(path, "r+") as f:
        f.create_group(batch.PARTIAL_ROW).create_dataset("hp", data=np.zeros(3))

    run["number"] = 2
    summary = batch.generate(ROWS, path, workers=2, progress=False)
    assert summary.present == len(first) and summary.complete
    assert summary.stored + summary.refused == len(ROWS) - len(first)
    second = [index for number, index in computed if number == 2]
    assert sorted(second) == sorted(set(range(len(ROWS))) - first)  # each missing row once
    assert bank_contents(path) == bank_contents(reference_bank)

    # A third run has nothing left to do.
    run["number"] = 3
    summary = batch.generate(ROWS, path, workers=2, progress=False)
    assert summary.present == len(ROWS) and summary.complete
    assert not [index for number, index in computed if number == 3]


def test_the_three_forms_of_the_table_give_the_same_requests(tmp_path):
    rows = [dict(mass1=20, mass2=25, f_lower=22), dict(mass1=30.5, mass2=21, spin1z=0.3)]
    csv_path = tmp_path / "table.csv"
    csv_path.write_text("# injections\nmass1,mass2,spin1z,f_lower,fast\n20,25,,22,false\n"
                        "30.5,21,0.3,,0\n\n")
    table = np.array([(20, 25, 0.0, 22.0), (30.5, 21, 0.3, 20.0)],
                     dtype=[("mass1", "f8"), ("mass2", "i4"), ("spin1z", "f8"),
                            ("f_lower", "f8")])
    requests = batch.read_requests(rows)
    assert batch.read_requests(csv_path) == requests
    assert batch.read_requests(str(csv_path)) == requests
    assert batch.read_requests(table) == requests
    assert requests[0] == dict(batch.KEYWORDS, **ziverer.generate_td(20, 25, f_lower=22).params)


def test_text_keywords_in_the_three_forms_of_the_table(tmp_path):
    csv_path = tmp_path / "table.csv"
    csv_path.write_text("mass1,mass2,eccentricity,f_ref,eccentricity_definition\n"
                        "20,25,0.1,22,gw\n30,21,0.1,,\n30,21,0,,model\n")
    table = np.array([(20, 25, 0.1, 22.0, "gw"), (30, 21, 0.1, 0.0, "model"),
                      (30, 21, 0.0, 0.0, "model")],
                     dtype=[("mass1", "f8"), ("mass2", "f8"), ("eccentricity", "f8"),
                            ("f_ref", "f8"), ("eccentricity_definition", "U5")])
    requests = batch.read_requests(csv_path)
    assert [r["eccentricity_definition"] for r in requests] == ["gw", "model", "model"]
    assert requests[0]["f_ref"] == 22.0 and requests[1]["f_ref"] == 0.0
    assert batch.read_requests(table) == requests
    bytes_table = table.astype([(n, "S5" if n == "eccentricity_definition" else "f8")
                                for n in table.dtype.names])
    assert batch.read_requests(bytes_table) == requests


def test_a_row_runs_on_its_worker_thread_alone(monkeypatch):
    seen = []

    def generate_td(**keywords):
        seen.append(keywords.pop("threads"))
        return keywords

    monkeypatch.setattr(batch, "generate_td", generate_td)
    request = batch.read_requests([dict(mass1=20, mass2=20)])[0]
    assert batch.compute_row(request) == request and seen == [1]


def test_a_cell_that_is_not_a_number_refuses_its_row(tmp_path):
    csv_path = tmp_path / "table.csv"
    csv_path.write_text("mass1,mass2,f_lower,delta_t\n30,25,25,0.00048828125\n"
                        "30,twenty,25,0.00048828125\n")
    summary = batch.generate(csv_path, tmp_path / "bank.h5", workers=2, progress=False)
    assert (summary.stored, summary.refused) == (1, 1) and summary.complete
    with h5py.File(tmp_path / "bank.h5", "r") as f:
        assert "mass2 must be a number" in f["1"].attrs["message"]
        assert f["1"].attrs["mass2"] == "twenty"


TABLES_THAT_CANNOT_BE_USED = [
    ("mass1,mass2,spin\n10,10,0.1\n", "unknown column 'spin'"),
    ("mass1,spin1z\n10,0.1\n", "no mass2 column"),
    ("mass1,mass2\n10,10,3\n", "request 0 has 3 cells for 2 columns"),
    ("mass1,mass1,mass2\n10,10,10\n", "named twice"),
    ("", "no header line"),
    ("mass1,mass2,fast\n10,10,maybe\n", "fast is a flag: true or false"),
    ("mass1,mass2,threads\n10,10,4\n", "unknown column 'threads'"),
]


@pytest.mark.parametrize("text, reason", TABLES_THAT_CANNOT_BE_USED)
def test_tables_that_cannot_be_used(tmp_path, text, reason):
    csv_path = tmp_path / "table.csv"
    csv_path.write_text(text)
    with pytest.raises(batch.BatchError, match=reason):
        batch.generate(csv_path, tmp_path / "bank.h5", progress=False)
    assert not (tmp_path / "bank.h5").exists()  # refused before the file is made


@pytest.mark.parametrize("rows, reason", [
    ([dict(mass1=10, mass2=10, eccentricty=0.1)], "unknown parameter 'eccentricty'"),
    ([dict(mass1=10)], "no mass2"),
    ([(10, 10)], "not a dict"),
    ([dict(mass1=10, mass2=10, fast="off")], "fast is a flag"),
    ([dict(mass1=10, mass2=10, fast=2)], "fast is a flag"),
    (np.zeros(3), "structured array"),
    (42, r"\(got int\)"),
])
def test_rows_that_cannot_be_used(tmp_path, rows, reason):
    with pytest.raises(batch.BatchError, match=reason):
        batch.generate(rows, tmp_path / "bank.h5", progress=False)


def test_outputs_that_cannot_be_used(tmp_path, reference_bank):
    rows = ROWS[:2]
    with pytest.raises(batch.BatchError, match="cannot create"):
        batch.generate(rows, tmp_path / "missing" / "bank.h5", progress=False)
    not_hdf5 = tmp_path / "notes.h5"
    not_hdf5.write_text("not a bank")
    with pytest.raises(batch.BatchError, match="cannot open"):
        batch.generate(rows, not_hdf5, progress=False)
    assert not_hdf5.read_text() == "not a bank"
    other = tmp_path / "other.h5"
    with h5py.File(other, "w") as f:
        f["x"] = 1
    with pytest.raises(batch.BatchError, match="not a bank written by ziverer.batch"):
        batch.generate(rows, other, progress=False)
    # Resuming a bank with another table would mix two batches: refused, the bank untouched.
    before = file_bytes(reference_bank)
    with pytest.raises(batch.BatchError, match="holds a batch of other requests"):
        batch.generate(rows, reference_bank, progress=False)
    assert file_bytes(reference_bank) == before
    for workers in (0, -2, 1.5, True):
        with pytest.raises(batch.BatchError, match="workers"):
            batch.generate(rows, tmp_path / "w.h5", workers=workers, progress=False)


def test_plain_progress_lines_when_not_on_a_terminal(tmp_path, capsys):
    batch.generate(ROWS, tmp_path / "bank.h5", workers=8)
    lines = capsys.readouterr().err.splitlines()
    assert lines[0] == (f"ziverer batch: 24 rows, 0 already in {tmp_path / 'bank.h5'}, "
                        "24 to compute on 8 local threads")
    assert lines[-1].startswith(f"ziverer batch: 24/24 rows (100%), {len(REFUSED)} refused, ")
    assert lines[-1].endswith(" left")
    assert 10 <= len(lines) <= 25  # every few per cent, not every row of a large batch


def test_a_bar_on_a_terminal():
    class Terminal(io.StringIO):
        def isatty(self):
            return True

    stream = Terminal()
    meter = batch.Progress(4, None, stream=stream)
    for refused in (False, True, False, False):
        meter.row_done(refused)
    meter.close()
    assert meter.mode == "bar"
    assert "4/4" in stream.getvalue() and "refused=1" in stream.getvalue()
    silent = Terminal()
    meter = batch.Progress(4, False, stream=silent)
    meter.row_done(False)
    meter.close()
    assert silent.getvalue() == ""


def write_table(path):
    """ROWS as a CSV table, every value written so that it reads back exactly."""
    names = list(batch.KEYWORDS)
    lines = [",".join(names)]
    for request in batch.read_requests(ROWS):
        lines.append(",".join(request[name] if isinstance(request[name], str)
                              else repr(request[name]) for name in names))
    path.write_text("\n".join(lines) + "\n")
    return path


BATCH_COMMAND = [sys.executable, "-m", "ziverer", "batch"]


@pytest.mark.parametrize("stop", [signal.SIGKILL, signal.SIGTERM])
def test_a_killed_batch_leaves_a_readable_bank_and_resumes(tmp_path, reference_bank, stop):
    csv_path = write_table(tmp_path / "table.csv")
    out = tmp_path / "bank.h5"
    child = subprocess.Popen(BATCH_COMMAND + [str(csv_path), "--out", str(out), "--workers", "2"],
                             stderr=subprocess.PIPE, text=True)
    written = 0
    for line in child.stderr:  # a progress line comes after its rows are written and flushed
        if "/24 rows" in line:
            written = int(line.split()[2].split("/")[0])
            if written >= 6:
                child.send_signal(stop)  # SIGKILL: no chance to close the file
                break
    rest = child.stderr.read()
    child.wait()
    child.stderr.close()
    assert written >= 6
    if stop == signal.SIGTERM:  # a batch system's stop: the file closed, a word on what to do
        assert child.returncode == 130
        assert "interrupted; the rows finished are in" in rest
    else:
        assert child.returncode == -signal.SIGKILL
    with h5py.File(out, "r") as f:
        rows = {int(name) for name in f if name.isdigit()}
        assert len(rows) >= written and rows == set(range(len(rows)))
        for index in rows:
            if index not in REFUSED:
                assert np.isfinite(f[str(index)]["hp"][()]).all()
    summary = batch.generate(ROWS, out, workers=2, progress=False)
    assert summary.present == len(rows) and summary.complete
    assert bank_contents(out) == bank_contents(reference_bank)


def test_command_line(tmp_path, reference_bank):
    csv_path = write_table(tmp_path / "table.csv")
    out = tmp_path / "bank.h5"
    out.write_bytes(file_bytes(reference_bank))
    assert batch.main([str(csv_path), "--out", str(out), "--workers", "3"]) == 0  # all there
    assert file_bytes(out) == file_bytes(reference_bank)
    assert batch.main([str(csv_path), "--out", str(tmp_path / "no" / "bank.h5")]) == 2
    (tmp_path / "bad.csv").write_text("mass1,mass\n1,2\n")
    assert batch.main([str(tmp_path / "bad.csv"), "--out", str(tmp_path / "b.h5")]) == 2
    with pytest.raises(SystemExit) as info:
        batch.main([str(csv_path), "--out", str(out), "--workers", "2",
                    "--scheduler", "tcp://127.0.0.1:8786"])
    assert info.value.code == 2


def test_a_row_that_fails_unexpectedly_is_left_for_the_next_run(tmp_path, monkeypatch, capsys):
    csv_path = tmp_path / "table.csv"
    csv_path.write_text("mass1,mass2,f_lower,delta_t\n" +
                        "".join(f"{30 + i},25,25,0.00048828125\n" for i in range(3)))
    out = tmp_path / "bank.h5"
    real_compute_row = batch.compute_row

    def compute_row(request):
        if request["mass1"] == 31:
            raise RuntimeError("worker lost")
        return real_compute_row(request)

    monkeypatch.setattr(batch, "compute_row", compute_row)
    assert batch.main([str(csv_path), "--out", str(out), "--workers", "2"]) == 1
    assert "row 1 not computed (RuntimeError: worker lost)" in capsys.readouterr().err
    with h5py.File(out, "r") as f:
        assert sorted(row_names(f)) == ["0", "2"]
    monkeypatch.setattr(batch, "compute_row", real_compute_row)
    assert batch.main([str(csv_path), "--out", str(out), "--workers", "2"]) == 0
    with h5py.File(out, "r") as f:
        assert sorted(row_names(f)) == ["0", "1", "2"] and f["1"].attrs["mass1"] == 31


def test_python_m_ziverer_batch(tmp_path, reference_bank):
    csv_path = write_table(tmp_path / "table.csv")
    out = tmp_path / "bank.h5"
    result = subprocess.run(BATCH_COMMAND + [str(csv_path), "--out", str(out)],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert file_bytes(out) == file_bytes(reference_bank)
    assert result.stderr.splitlines()[-1] == (f"{out}: 24 rows: {STORED} stored and "
                                              f"{len(REFUSED)} refused by this run, 0 there "
                                              "before, 0 undone")
    result = subprocess.run(BATCH_COMMAND + [str(csv_path), "--out", str(tmp_path / "x" / "b.h5")],
                            capture_output=True, text=True)
    assert result.returncode == 2 and "cannot create the bank" in result.stderr
    result = subprocess.run(BATCH_COMMAND + ["--help"], capture_output=True, text=True)
    assert result.returncode == 0 and "--scheduler" in result.stdout
    result = subprocess.run([sys.executable, "-m", "ziverer", "--help"], capture_output=True,
                            text=True)
    assert result.returncode == 0 and "batch" in result.stdout


def test_workers_that_cannot_run_any_row_stop_the_batch(tmp_path, monkeypatch):
    def compute_row(request):
        raise ModuleNotFoundError("No module named 'ziverer'")

    monkeypatch.setattr(batch, "compute_row", compute_row)
    rows = [dict(mass1=30.0 + i, mass2=25.0) for i in range(3 * batch.FAILURES_TO_STOP)]
    with pytest.raises(batch.BatchError, match="20 rows in a row could not be computed"):
        batch.generate(rows, tmp_path / "bank.h5", workers=2, progress=False)
    with h5py.File(tmp_path / "bank.h5", "r") as f:
        assert row_names(f) == [] and not f["status"][()].any()
