# labels: slow
"""The duration estimate's constants (python/ziverer/_duration_fit.py) are the ones its tool
writes from the model as it is: the tool reruns its fixed grid and its output must be the
committed file, byte for byte. A change of the model's durations shows here first; rerun
python/tools/duration_fit.py and commit its output."""

import os
import subprocess
import sys

import pytest


def test_fit_constants_regenerate_unchanged(tmp_path):
    source = os.environ.get("ZIVERER_SOURCE_DIR")
    if not source:
        pytest.skip("the source tree is not known: run these tests through ctest")
    tool = os.path.join(source, "python", "tools", "duration_fit.py")
    committed = os.path.join(source, "python", "ziverer", "_duration_fit.py")
    out = tmp_path / "_duration_fit.py"
    result = subprocess.run([sys.executable, tool, str(out), "--threads", "8"],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    with open(committed, "rb") as f:
        expected = f.read()
    assert out.read_bytes() == expected, (
        "python/tools/duration_fit.py now writes other constants: " + result.stdout)
