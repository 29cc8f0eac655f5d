# labels: docs
"""The README's commands run as written: its shell blocks, in order, in one shell, and its Python
blocks, in order, in one interpreter, from a copy of the source tree whose `build` is this build
tree and whose HOME is a scratch folder. The blocks named in NOT_RUN are left out, each for its
reason; the two first commands are checked against what CI runs instead."""

import os
import re
import shlex
import subprocess
from pathlib import Path

import pytest

from packaging_checks import copy_of_source, source_and_build_dirs

# A distinctive piece of each block that is not run, and why.
NOT_RUN = {
    "apt-get update && apt-get install": "installs packages as root; .ci/run installs the same "
                                         "packages and runs the same build",
    "ctest --test-dir build": "runs this suite itself (.ci/run runs the same command)",
    "ENV/bin/pip install --no-build-isolation .": "builds the package again; "
                                                  "python.test_pip_install runs the same command",
    "dask scheduler": "starts servers that run until stopped",
}
# Commands whose documented exit status is not 0: the status they must end with.
EXIT_STATUS = {"./build/ziverer --help": 1}
# Compile jobs the README's -j"$(nproc)" takes here (the suite runs beside other tests).
JOBS = 2
FENCE = re.compile(r"^```(\S*)\s*$")


def blocks(text):
    """[(language, first line number, code)] of the fenced blocks."""
    found, language, start, body = [], None, 0, []
    for number, line in enumerate(text.split("\n"), 1):
        m = FENCE.match(line)
        if m and language is None:
            language, start, body = m.group(1), number, []
        elif line.startswith("```") and language is not None:
            found.append((language, start, "\n".join(body) + "\n"))
            language = None
        elif language is not None:
            body.append(line)
    assert language is None, f"README.md: the block from line {start} is not closed"
    return found


def reason_not_run(code):
    for piece, reason in NOT_RUN.items():
        if piece in code:
            return reason
    return None


@pytest.fixture(scope="module")
def readme():
    source, build = source_and_build_dirs()
    return source, build, (source / "README.md").read_text(encoding="utf-8")


def test_code_is_in_fenced_blocks_with_a_language(readme):
    _, _, text = readme
    in_fence, previous = False, ""
    for number, line in enumerate(text.split("\n"), 1):
        if line.startswith("```"):
            in_fence = not in_fence
        elif not in_fence and line.startswith("    ") and not previous.strip():
            pytest.fail(f"README.md:{number}: an indented code block; write it as a fenced block "
                        f"(```sh, ```python, ```cmake) so that the README test runs it")
        previous = line
    for language, start, _ in blocks(text):
        assert language in ("sh", "python", "cmake", "text", "c"), \
            f"README.md:{start}: block language {language!r}"


def test_every_skip_names_a_block_and_no_bare_python3(readme):
    _, _, text = readme
    shell = [code for language, _, code in blocks(text) if language == "sh"]
    for piece in NOT_RUN:
        assert any(piece in code for code in shell), f"no README block holds {piece!r} any more"
    # The interpreter rule: commands name /usr/bin/python3 (or an environment's own python).
    for code in shell:
        for line in code.splitlines():
            for word in shlex.split(line, comments=True):
                assert word != "python3", f"README: a bare python3 in {line!r}"


def test_first_commands_are_what_ci_runs(readme):
    source, _, text = readme
    shell = [code.strip() for language, _, code in blocks(text) if language == "sh"]
    install, test_command = shell[0], shell[1]
    ci = (source / ".ci" / "run").read_text(encoding="utf-8")
    assert test_command in ci, "the README's test command is not the one .ci/run runs"
    m = re.search(r"apt-get install -y (.*?) && (cmake .*)$", install)
    assert m and m.group(2).startswith("cmake -S . -B build && cmake --build build")
    readme_packages = set(m.group(1).split())
    ci_list = re.search(r"for pkg in (.*?); do", ci, re.DOTALL).group(1)
    ci_packages = set(ci_list.replace("\\\n", " ").split())
    assert readme_packages == ci_packages, (readme_packages ^ ci_packages)


def scratch_tree(tmp_path, source, build):
    """A copy of the source tree with `build` leading to this build tree, and a HOME."""
    tree = copy_of_source(source, tmp_path / "tree")
    (tree / "build").symlink_to(build.resolve(), target_is_directory=True)
    home = tmp_path / "home"
    home.mkdir()
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    env.update(HOME=str(home), MPLBACKEND="Agg", PYTHONDONTWRITEBYTECODE="1",
               CMAKE_BUILD_PARALLEL_LEVEL=str(JOBS))
    return tree, env


def test_blocks_run_as_written(readme, tmp_path):
    """The shell blocks first (they write the files the Python blocks read, as a reader who
    follows the README does), then the Python blocks."""
    source, build, text = readme
    tree, env = scratch_tree(tmp_path, source, build)
    script = ["set -euo pipefail", f"nproc() {{ echo {JOBS}; }}"]
    for language, start, code in blocks(text):
        if language != "sh" or reason_not_run(code):
            continue
        script += [f"echo '--- README.md line {start}' >&2"]
        for line in code.splitlines():
            status = [s for prefix, s in EXIT_STATUS.items() if line.startswith(prefix)]
            script.append(f"{{ {line}\n}} || [ $? -eq {status[0]} ]" if status else line)
    result = subprocess.run(["bash", "-c", "\n".join(script)], cwd=tree, env=env,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True)
    assert result.returncode == 0, result.stderr[-6000:]
    for made in ("ecc.dat", "caller", "build-lean/ziverer", "injections.csv", "bank.h5"):
        assert (tree / made).exists(), f"the README's commands did not make {made}"

    # The Python blocks share one namespace, in order, as in one session; a failure names its
    # block.
    python_blocks = [(start, code) for language, start, code in blocks(text)
                     if language == "python" and not reason_not_run(code)]
    assert python_blocks
    runner = ("import sys\nnamespace = {}\n"
              "for start, code in BLOCKS:\n"
              "    print(f'--- README.md line {start}', file=sys.stderr)\n"
              "    exec(compile(code, f'README.md:{start}', 'exec'), namespace)\n")
    env["PYTHONPATH"] = str(build / "python")
    result = subprocess.run(["/usr/bin/python3", "-c", f"BLOCKS = {python_blocks!r}\n" + runner],
                            cwd=tree, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True)
    assert result.returncode == 0, result.stderr[-6000:]
