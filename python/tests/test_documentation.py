"""The release files agree with the build (one version everywhere, the licence), and the
examples in the docstrings of the eccentricity and duration modules run as written."""

import doctest
import os
import re
from pathlib import Path

import pytest

import ziverer
from ziverer import _chirp_time, _eccentricity_solve, eccentricity


def source_dir():
    source = os.environ.get("ZIVERER_SOURCE_DIR")
    if not source:
        pytest.skip("the source folder is not known: run these tests through ctest")
    return Path(source)


def test_one_version_in_the_release_files():
    source = source_dir()
    cmake = re.search(r"^project\(\s*ziverer\s+VERSION\s+([0-9.]+)",
                      (source / "CMakeLists.txt").read_text(), re.MULTILINE).group(1)
    assert ziverer.__version__ == cmake
    citation = re.search(r'^version:\s*"?([0-9.]+)"?\s*$',
                         (source / "CITATION.cff").read_text(), re.MULTILINE).group(1)
    assert citation == cmake, "CITATION.cff names another version than CMakeLists.txt"
    changelog = (source / "CHANGELOG.md").read_text()
    assert re.search(rf"^## {re.escape(cmake)}\b", changelog, re.MULTILINE), \
        f"CHANGELOG.md has no section for {cmake}"


def test_licence_is_the_gpl_3_or_later():
    source = source_dir()
    licence = (source / "LICENSE").read_text()
    assert "GNU GENERAL PUBLIC LICENSE" in licence and "Version 3, 29 June 2007" in licence
    assert 'license = {text = "GPL-3.0-or-later"}' in (source / "pyproject.toml").read_text()
    assert re.search(r"^license: GPL-3.0-or-later$", (source / "CITATION.cff").read_text(),
                     re.MULTILINE)


@pytest.mark.parametrize("module", [eccentricity, _eccentricity_solve, _chirp_time],
                         ids=lambda m: m.__name__)
def test_docstring_examples(module):
    result = doctest.testmod(module, optionflags=doctest.ELLIPSIS)
    assert result.failed == 0 and result.attempted > 0


def test_readme_names_this_version():
    source = source_dir()
    readme = (source / "README.md").read_text()
    quoted = set(re.findall(r'"ziverer (\d+(?:\.\d+)+)"', readme))
    library = set(re.findall(r"libziverer\.so\.(\d+(?:\.\d+)+)", readme))
    assert quoted | library <= {ziverer.__version__}, (quoted, library)
