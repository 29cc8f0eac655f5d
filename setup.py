"""The build step of the Python package: the project's CMake build makes the compiled module
ziverer._core (the whole library linked into it, GSL found as for the program) and the version
file; setuptools packs them with the pure-Python modules of python/ziverer.

Settings, from the environment:
  CMAKE_ARGS                  extra arguments for the CMake configuration, e.g.
                              "-DGSL_ROOT_DIR=$CONDA_PREFIX" (conda's build sets it itself)
  CMAKE_BUILD_PARALLEL_LEVEL  compile jobs (default: the processors, up to 8)
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, find_packages, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
PYTHON_DIR = ROOT / "python"


def project_version():
    """The version of CMakeLists.txt's project() line, the one home of the version."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"^project\(\s*ziverer\s+VERSION\s+([0-9][0-9.]*)", text, re.MULTILINE)
    if not match:
        sys.exit("setup.py: no 'project(ziverer VERSION ...)' line in CMakeLists.txt")
    return match.group(1)


class CMakeExtension(Extension):
    """A module that the CMake target `target` builds (no sources of its own for setuptools)."""

    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class CMakeBuild(build_ext):
    """Configures the project with CMake (library, module and package, without the tests and
    the benchmarks), builds the module's target and copies the module and the version file
    into the package being built."""

    def build_extension(self, ext):
        if not isinstance(ext, CMakeExtension):
            return super().build_extension(ext)
        cmake = shutil.which("cmake")
        if cmake is None:
            sys.exit("setup.py: cmake (3.18 or later) is needed to build ziverer: "
                     "apt-get install cmake, or pip install cmake")
        build_dir = Path(self.build_temp).resolve() / "cmake"
        build_dir.mkdir(parents=True, exist_ok=True)
        configure = [cmake, "-S", str(ROOT), "-B", str(build_dir),
                     "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                     "-DZIVERER_TESTS=OFF", "-DZIVERER_BENCH=OFF", "-DZIVERER_PYTHON=ON",
                     f"-DPython3_EXECUTABLE={sys.executable}"]
        try:
            import pybind11

            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass  # CMake looks for pybind11's package itself (Debian: pybind11-dev)
        configure += shlex.split(os.environ.get("CMAKE_ARGS", ""))
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(os.cpu_count() or 1, 8))
        subprocess.run(configure, check=True)
        subprocess.run([cmake, "--build", str(build_dir), "--target", ext.target,
                        "--parallel", jobs], check=True)

        built_package = build_dir / "python" / "ziverer"
        modules = sorted(built_package.glob("_core*.so"))
        if len(modules) != 1:
            sys.exit(f"setup.py: expected one compiled module in {built_package}, found "
                     f"{[m.name for m in modules]}")
        destination = Path(self.get_ext_fullpath(ext.name))
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(modules[0], destination)
        shutil.copymode(modules[0], destination)
        shutil.copyfile(built_package / "_version.py", destination.parent / "_version.py")


setup(
    version=project_version(),
    package_dir={"": "python"},
    packages=find_packages(where=str(PYTHON_DIR), include=["ziverer", "ziverer.*"]),
    ext_modules=[CMakeExtension("ziverer._core", target="ziverer_python_core")],
    cmdclass={"build_ext": CMakeBuild},
    # One file lists the PyCBC plug-in's entry points, for this build and for CMake's.
    entry_points=(PYTHON_DIR / "metadata" / "entry_points.txt").read_text(encoding="utf-8"),
    zip_safe=False,
)
