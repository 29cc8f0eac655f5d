"""Builds the documentation site with warnings as errors: build_docs.py DOCS_DIR OUT_DIR writes
OUT_DIR/html. Exits with 77 (a skip, with the reason) when Sphinx is not installed."""

import importlib.util
import shutil
import sys
from pathlib import Path


def main():
    source, out = Path(sys.argv[1]), Path(sys.argv[2])
    if importlib.util.find_spec("sphinx") is None:
        print(f"skipped: Sphinx is not installed for {sys.executable} "
              "(Debian: apt-get install python3-sphinx python3-numpydoc python3-sphinx-rtd-theme)")
        return 77
    from sphinx.cmd.build import build_main

    # A fresh build each time: Sphinx's cache would keep the warnings of unchanged pages quiet.
    shutil.rmtree(out / "doctrees", ignore_errors=True)
    return build_main(["-W", "--keep-going", "-q", "-b", "html", "-d", str(out / "doctrees"),
                       str(source), str(out / "html")])


if __name__ == "__main__":
    sys.exit(main())
