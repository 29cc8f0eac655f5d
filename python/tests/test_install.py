"""cmake --install puts the package and its metadata where the system interpreter finds them
(with PYTHONPATH for a prefix of one's own), and PyCBC's entry points are listed there."""

import os
import subprocess
import sys

import pytest

CHECK = """
import importlib.metadata as m, ziverer, ziverer.pycbc
assert ziverer.__file__.startswith({prefix!r}), ziverer.__file__
td = [e for e in m.entry_points(group="pycbc.waveform.td") if e.name == "ziverer"]
length = [e for e in m.entry_points(group="pycbc.waveform.length") if e.name == "ziverer"]
assert td[0].value == "ziverer.pycbc:td_waveform" and td[0].load() is ziverer.pycbc.td_waveform
assert length[0].value == "ziverer.pycbc:length"
assert m.version("ziverer") == ziverer.__version__
assert any(str(f) == "ziverer/__init__.py" for f in m.files("ziverer"))
w = ziverer.generate_td(10, 10, f_lower=30)
assert len(w) > 1000
print("ok")
"""


def test_install_into_a_prefix(tmp_path):
    build = os.environ.get("ZIVERER_BINARY_DIR")
    if not build:
        pytest.skip("the build folder is not known: run these tests through ctest")
    prefix = tmp_path / "prefix"
    result = subprocess.run(["cmake", "--install", build, "--prefix", str(prefix)],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    version = f"{sys.version_info.major}.{sys.version_info.minor}"
    site = prefix / "lib" / f"python{version}" / "site-packages"
    assert (site / "ziverer" / "__init__.py").exists()
    assert f"PYTHONPATH={site}" in result.stdout
    env = dict(os.environ, PYTHONPATH=str(site))
    run = subprocess.run(["/usr/bin/python3", "-c", CHECK.format(prefix=str(prefix))],
                         capture_output=True, text=True, env=env, cwd=tmp_path)
    assert run.returncode == 0 and run.stdout.strip() == "ok", run.stderr
