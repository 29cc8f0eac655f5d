"""python3 -m ziverer generate: the three formats, the plot, refusals."""

import json
import subprocess
import sys

import numpy as np
import pytest

import ziverer
from conftest import program_path


def run(*args):
    return subprocess.run([sys.executable, "-m", "ziverer", *args], capture_output=True,
                          text=True)


REQUEST = ["--mass1", "12", "--mass2", "8", "--eccentricity", "0.1", "--f-lower", "25",
           "--inclination", "0.4"]


def expected():
    return ziverer.generate_td(12, 8, eccentricity=0.1, f_lower=25, inclination=0.4)


def test_txt_is_byte_for_byte_the_program_file(tmp_path):
    out = tmp_path / "w.txt"
    result = run("generate", *REQUEST, "--format", "txt", "--out", str(out))
    assert result.returncode == 0, result.stderr
    program_out = tmp_path / "program.dat"
    subprocess.run([program_path(), "--m1", "12", "--m2", "8", "--e0", "0.1", "--f-min", "25",
                    "--inclination", "0.4", "--outname", str(program_out)],
                   capture_output=True, check=True)
    assert out.read_bytes() == program_out.read_bytes()


def test_npz(tmp_path):
    out = tmp_path / "w.npz"
    result = run("generate", *REQUEST, "--format", "npz", "--out", str(out))
    assert result.returncode == 0, result.stderr
    w = expected()
    with np.load(out) as data:
        assert np.array_equal(data["hp"], w.hp) and np.array_equal(data["hc"], w.hc)
        assert float(data["delta_t"]) == w.delta_t and float(data["epoch"]) == w.epoch
        assert json.loads(str(data["params"])) == w.params


def test_hdf5_and_plot(tmp_path):
    out, png = tmp_path / "w.h5", tmp_path / "w.png"
    result = run("generate", *REQUEST, "--sample-rate", "4096", "--format", "hdf5", "--out",
                 str(out), "--plot", str(png))
    assert result.returncode == 0, result.stderr
    back = ziverer.read_hdf5(out)
    assert np.array_equal(back.hp, expected().hp)
    assert png.read_bytes()[:4] == b"\x89PNG"


def test_a_refused_request_writes_nothing(tmp_path):
    out = tmp_path / "w.h5"
    result = run("generate", "--mass1", "1.4", "--mass2", "1.4", "--format", "hdf5", "--out",
                 str(out))
    assert result.returncode == 1
    assert "Nyquist" in result.stderr
    assert list(tmp_path.iterdir()) == []


def test_an_unwritable_place_is_refused_before_the_computation(tmp_path):
    result = run("generate", *REQUEST, "--format", "txt", "--out",
                 str(tmp_path / "missing" / "w.txt"))
    assert result.returncode == 1 and "does not exist" in result.stderr


def test_warnings_reach_standard_error(tmp_path):
    out = tmp_path / "w.npz"
    result = run("generate", "--mass1", "10", "--mass2", "10", "--spin1z", "0.7", "--format",
                 "npz", "--out", str(out))
    assert result.returncode == 0 and "Component spin larger than 0.6" in result.stderr


@pytest.mark.parametrize("args", [[], ["generate", "--mass1", "10"],
                                  ["generate", *REQUEST, "--format", "csv", "--out", "x"]])
def test_bad_command_lines(args):
    result = run(*args)
    assert result.returncode == 2 and "usage" in result.stderr


def test_a_misspelt_option_names_the_closest():
    result = run("generate", *REQUEST, "--eccentricty", "0.1", "--format", "txt", "--out", "x")
    assert result.returncode == 2
    assert "--eccentricty: did you mean --eccentricity?" in result.stderr, result.stderr


@pytest.mark.parametrize("args, text", [
    (["--mass1", "1.4", "--mass2", "1.4"], "(--sample-rate 16384)"),
    (["--mass1", "30", "--mass2", "25", "--eccentricity", "0.1", "--f-ref", "30"],
     "pass --eccentricity-definition gw to define the binary at --f-ref"),
    (["--mass1", "30", "--mass2", "25", "--f-lower", "300"], "give --f-lower below 79.9"),
    (["--mass1", "30", "--mass2", "25", "--max-memory", "1e3"], "give --max-memory (bytes)"),
])
def test_refusals_name_the_options(tmp_path, args, text):
    result = run("generate", *args, "--format", "txt", "--out", str(tmp_path / "w.txt"))
    assert result.returncode == 1 and text in result.stderr, result.stderr
    assert list(tmp_path.iterdir()) == []
