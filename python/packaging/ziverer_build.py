"""The package's build backend: setuptools' own (setup.py runs the CMake build), which asks for
the `cmake` package of the index only when the machine has no cmake of 3.18 or later. Without
an index (pip --no-build-isolation, python3 -m build --no-isolation) nothing else is needed
than setuptools, wheel and pybind11 (Debian: python3-setuptools, python3-wheel,
python3-pybind11) and the cmake command."""

import re
import shutil
import subprocess

from setuptools import build_meta as _setuptools
from setuptools.build_meta import *  # noqa: F401,F403 (the hooks not changed here)

CMAKE_MINIMUM = (3, 18)


def _cmake_found():
    """Whether a cmake command of CMAKE_MINIMUM or later is on PATH."""
    cmake = shutil.which("cmake")
    if cmake is None:
        return False
    try:
        text = subprocess.run([cmake, "--version"], capture_output=True, text=True).stdout
    except OSError:
        return False
    match = re.search(r"version (\d+)\.(\d+)", text)
    return bool(match) and tuple(int(x) for x in match.groups()) >= CMAKE_MINIMUM


def _with_cmake(requirements):
    if _cmake_found():
        return list(requirements)
    return list(requirements) + ["cmake>=%d.%d" % CMAKE_MINIMUM]


def get_requires_for_build_wheel(config_settings=None):
    return _with_cmake(_setuptools.get_requires_for_build_wheel(config_settings))


def get_requires_for_build_sdist(config_settings=None):
    return _setuptools.get_requires_for_build_sdist(config_settings)


def get_requires_for_build_editable(config_settings=None):
    return _with_cmake(_setuptools.get_requires_for_build_editable(config_settings))
