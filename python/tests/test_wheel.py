# labels: install
"""`python3 -m build --sdist --no-isolation` makes a source distribution, and
`python3 -m build --wheel --no-isolation` from it a wheel (the compiled module, the pure-Python
modules, the licence and the metadata in it) that installs into a second fresh virtual
environment (not the interpreter that built it) and works there as the build tree's package
does."""

import tarfile
import zipfile

from packaging_checks import (check_installed, clean_environment, copy_of_source, new_venv,
                              require_packaging_tools, run, source_and_build_dirs)

SYSTEM_PYTHON = "/usr/bin/python3"


def test_wheel_installs_into_a_second_venv(tmp_path):
    require_packaging_tools("ensurepip", "pip", "setuptools", "wheel", "build", "pybind11")
    source, build = source_and_build_dirs()
    src = copy_of_source(source, tmp_path / "src")
    dist = tmp_path / "dist"
    # The source distribution first: the wheel is built from it, so that it must carry
    # everything the build reads.
    run([SYSTEM_PYTHON, "-m", "build", "--sdist", "--no-isolation", "--outdir", dist, src],
        cwd=src, env=clean_environment())
    sdists = sorted(dist.glob("ziverer-*.tar.gz"))
    assert len(sdists) == 1, sdists
    with tarfile.open(sdists[0]) as t:
        t.extractall(tmp_path / "sdist")
    unpacked = next((tmp_path / "sdist").iterdir())
    for name in ("LICENSE", "CHANGELOG.md", "CITATION.cff", "python/metadata/entry_points.txt"):
        assert (unpacked / name).exists(), f"the source distribution lacks {name}"
    run([SYSTEM_PYTHON, "-m", "build", "--wheel", "--no-isolation", "--outdir", dist, unpacked],
        cwd=unpacked, env=clean_environment())
    wheels = sorted(dist.glob("ziverer-*.whl"))
    assert len(wheels) == 1, wheels
    with zipfile.ZipFile(wheels[0]) as z:
        names = z.namelist()
    assert any(n.startswith("ziverer/_core.") and n.endswith(".so") for n in names), names
    for name in ("ziverer/__init__.py", "ziverer/_version.py", "ziverer/pycbc.py"):
        assert name in names
    info = [n for n in names if n.split("/")[0].endswith(".dist-info")]
    assert any(n.endswith("/LICENSE") for n in info), info
    assert any(n.endswith("/entry_points.txt") for n in info), info

    # A fresh environment, other than the one the wheel was built with.
    python = new_venv(tmp_path / "env")
    run([python, "-m", "pip", "install", wheels[0]], cwd=tmp_path, env=clean_environment())
    work = tmp_path / "elsewhere"
    work.mkdir()
    check_installed(python, tmp_path / "env", source, build, work)
