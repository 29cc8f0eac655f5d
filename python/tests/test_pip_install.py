# labels: install
"""`pip install --no-build-isolation .` into a fresh virtual environment of /usr/bin/python3
(with the system's site packages, as a user without a package index has them) builds the
package with the project's CMake and installs a working package: imported from outside the
source tree with no PYTHONPATH or LD_LIBRARY_PATH, it reports the version of the build, carries
the metadata and the entry points of python/metadata, and generates the build tree's samples."""

from packaging_checks import (check_installed, clean_environment, copy_of_source, new_venv,
                              require_packaging_tools, run, source_and_build_dirs)


def test_pip_install_into_a_venv(tmp_path):
    require_packaging_tools("ensurepip", "pip", "setuptools", "wheel", "pybind11")
    source, build = source_and_build_dirs()
    src = copy_of_source(source, tmp_path / "src")
    python = new_venv(tmp_path / "env")
    run([python, "-m", "pip", "install", "--no-build-isolation", "."], cwd=src,
        env=clean_environment())
    work = tmp_path / "elsewhere"
    work.mkdir()
    check_installed(python, tmp_path / "env", source, build, work)
