"""Shared helpers of the package's tests (run by ctest from the build tree)."""

import os
import subprocess

import numpy as np
import pytest


def program_path():
    """The ziverer program built next to the package (ctest passes its path)."""
    path = os.environ.get("ZIVERER_PROGRAM")
    if not path or not os.path.exists(path):
        pytest.skip("the ziverer program is not known: run these tests through ctest")
    return path


def run_program(tmp_path, *options):
    """Runs the program with the options; returns (t, hp, hc) parsed from its text output."""
    out = tmp_path / "program.dat"
    result = subprocess.run([program_path(), *options, "--outname", str(out)],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    with open(out) as f:
        assert f.readline() == "# t hplus hcross\n"
        # float() rounds the 17 significant digits correctly, so each double comes back exactly.
        rows = [[float(x) for x in line.split()] for line in f]
    data = np.array(rows, dtype=np.float64)
    return data[:, 0], data[:, 1], data[:, 2]
