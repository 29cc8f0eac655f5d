"""Sphinx configuration of the ziverer documentation.

Built by `cmake --build build --target docs` (warnings are errors), which imports the package
of the build tree (build/python) for the API reference generated from the docstrings."""

import importlib
import pkgutil
import re
from pathlib import Path

from docutils import nodes
from docutils.parsers.rst import Directive
from docutils.statemachine import StringList
from sphinx.util.nodes import nested_parse_with_titles

try:
    import ziverer
except ImportError as e:
    raise RuntimeError("the API reference is read from the package: build it and put it on the "
                       "path (cmake --build build --target docs does both)") from e

ROOT = Path(__file__).resolve().parent.parent

project = "ziverer"
author = "The ziverer developers"
copyright = "the ziverer developers; GPL-3.0-or-later"
# The one home of the version: the project() line of CMakeLists.txt, read by the package too.
release = ziverer.__version__
version = ".".join(release.split(".")[:2])
_cmake_version = re.search(r"^project\(\s*ziverer\s+VERSION\s+([0-9.]+)",
                           (ROOT / "CMakeLists.txt").read_text(), re.MULTILINE).group(1)
if _cmake_version != release:
    raise RuntimeError(f"the package imported is version {release}, the source tree "
                       f"{_cmake_version}: build the package of this tree first")

extensions = ["sphinx.ext.autodoc", "sphinx.ext.mathjax", "sphinx.ext.viewcode"]
try:
    import numpydoc  # noqa: F401

    extensions.append("numpydoc")
    numpydoc_show_class_members = False
    numpydoc_class_members_toctree = False
    numpydoc_xref_param_type = False
except ImportError:  # Debian's python3-numpydoc missing: napoleon reads the same sections
    extensions.append("sphinx.ext.napoleon")
    napoleon_google_docstring = False
    napoleon_numpy_docstring = True

autodoc_member_order = "bysource"
autodoc_default_options = {"members": True, "show-inheritance": True}
autodoc_typehints = "none"

try:
    import sphinx_rtd_theme  # noqa: F401

    html_theme = "sphinx_rtd_theme"
except ImportError:  # Debian's python3-sphinx-rtd-theme missing: Sphinx's own theme
    html_theme = "alabaster"
html_title = f"ziverer {release}"
html_static_path = []
exclude_patterns = ["_build"]
root_doc = "index"
nitpicky = False

# Submodules whose public names the package itself exports (documented there) and the command
# line's entry module.
NOT_DOCUMENTED_APART = {"waveform", "plotting", "validity", "__main__"}


def public_submodules():
    """The package's public submodules (and subpackages), in alphabetical order."""
    names = []
    for info in pkgutil.iter_modules(ziverer.__path__):
        if info.name.startswith("_") or info.name in NOT_DOCUMENTED_APART:
            continue
        names.append(info.name)
    return sorted(names)


class PublicSubmodules(Directive):
    """`.. ziverer-submodules::` : a section with the autodoc of each public submodule, so that
    a module added to the package appears in the reference without an edit here."""

    has_content = False

    def run(self):
        lines = []
        for name in public_submodules():
            module = importlib.import_module(f"ziverer.{name}")
            title = f"ziverer.{name}"
            lines += [title, "-" * len(title), "", f".. automodule:: ziverer.{name}", ""]
            if getattr(module, "__path__", None):  # a subpackage: its public modules too
                for info in pkgutil.iter_modules(module.__path__):
                    if not info.name.startswith("_"):
                        sub = f"ziverer.{name}.{info.name}"
                        lines += [sub, "~" * len(sub), "", f".. automodule:: {sub}", ""]
        holder = nodes.section()
        holder.document = self.state.document
        nested_parse_with_titles(self.state, StringList(lines, source="ziverer-submodules"), holder)
        return holder.children


class ParameterTable(Directive):
    """`.. ziverer-parameters::` : the package's one parameter table (name, unit, default,
    range, PyCBC's and bilby's names, meaning), as the package itself holds it."""

    has_content = False

    def run(self):
        from ziverer import _parameters

        holder = nodes.section()
        holder.document = self.state.document
        text = StringList(_parameters.table_text().splitlines(), source="ziverer-parameters")
        nested_parse_with_titles(self.state, text, holder)
        return holder.children


def setup(app):
    app.add_directive("ziverer-submodules", PublicSubmodules)
    app.add_directive("ziverer-parameters", ParameterTable)
