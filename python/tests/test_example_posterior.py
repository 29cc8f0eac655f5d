# labels: example
"""The worked example (an eccentric injection in design-like noise and its posterior with
emcee, fast mode and generate_fd) runs at reduced size: it states its cost and writes the
posterior, its figure and the cost file."""

import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest


def test_example_runs_at_reduced_size(tmp_path):
    source = os.environ.get("ZIVERER_SOURCE_DIR")
    if not source:
        pytest.skip("the source folder is not known: run these tests through ctest")
    for module, package in (("emcee", "python3-emcee"), ("scipy", "python3-scipy"),
                            ("matplotlib", "python3-matplotlib")):
        try:
            __import__(module)
        except ImportError:
            pytest.skip(f"the example needs {module} (Debian: apt-get install {package})")
    script = Path(source) / "examples" / "eccentric_posterior.py"
    result = subprocess.run([sys.executable, str(script), "--walkers", "8", "--steps", "3",
                             "--scan-points", "5", "--cores", "2", "--out-dir", str(tmp_path)],
                            capture_output=True, text=True, cwd=tmp_path)
    assert result.returncode == 0, result.stderr[-4000:]
    out = result.stdout
    assert "likelihood evaluations of the scans" in out and "per second" in out, out
    assert "on 2 cores" in out
    for name in ("posterior.png", "posterior.npz", "cost.txt"):
        assert (tmp_path / name).stat().st_size > 0
    posterior = np.load(tmp_path / "posterior.npz")
    samples = posterior["samples"]
    assert samples.shape[1] == 4 and np.isfinite(samples).all()
    # Every walker's position has a finite likelihood: the injection is inside the prior and
    # the waveforms near it are not refused.
    assert np.isfinite(posterior["log_prob"]).all()
