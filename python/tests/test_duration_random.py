# labels: slow
"""duration is never below the model's duration over a fresh random set of requests (not the
fitting grid nor its check grid): masses from 2 to 300 Msun with mass ratios up to 100,
aligned spins from -0.95 to 0.6, e0 up to 0.5, wherever the README says it holds (the first
periastron at least 5 % inside the innermost stable circular orbit of the Kerr background,
v_e sqrt(1 + e0) <= 0.95 v_ISCO(a)). duration also refuses the mass ratios and starting
frequencies that the model refuses."""

import concurrent.futures
import math
import os
import random
import runpy
import types

import pytest

import ziverer
from ziverer import _chirp_time

SEED = 20261231
COUNT = 300
# Requests whose inspiral would take the model long to run are drawn again (seconds of signal).
LONGEST_SIGNAL_S = 60.0


def random_requests():
    rng = random.Random(SEED)
    requests = []
    while len(requests) < COUNT:
        M = math.exp(rng.uniform(math.log(2.0), math.log(300.0)))
        q = math.exp(rng.uniform(0.0, math.log(100.0)))
        r = dict(mass1=M * q / (1 + q), mass2=M / (1 + q), spin1z=rng.uniform(-0.95, 0.6),
                 spin2z=rng.uniform(-0.95, 0.6),
                 eccentricity=rng.choice([0.0, rng.uniform(0.0, 0.5)]),
                 f_lower=math.exp(rng.uniform(math.log(5.0), math.log(150.0))))
        args = (r["mass1"], r["mass2"], r["spin1z"], r["spin2z"], r["eccentricity"],
                r["f_lower"])
        if _chirp_time.closeness(*args)[1] > _chirp_time.X_PERIASTRON_MAX:
            continue
        try:
            T = ziverer.duration(**r)
        except ValueError:
            continue  # a request the model refuses (see test_refused_like_the_model)
        if T > LONGEST_SIGNAL_S:
            continue
        requests.append(r)
    return requests


@pytest.fixture(scope="module")
def fit_tool():
    """python/tools/duration_fit.py, whose model_duration runs a request at the coarsest
    sampling its ringdown allows."""
    source = os.environ.get("ZIVERER_SOURCE_DIR")
    if not source:
        pytest.skip("the source tree is not known: run these tests through ctest")
    # The tool's functions, run as a module of its own (not as the command).
    path = os.path.join(source, "python", "tools", "duration_fit.py")
    return types.SimpleNamespace(**runpy.run_path(path, run_name="duration_fit"))


def test_never_below_the_model_on_a_fresh_random_set(fit_tool):
    requests = random_requests()
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        durations = list(pool.map(fit_tool.model_duration, requests))
    ratios = [(ziverer.duration(**r) / T, r) for r, T in zip(requests, durations)
              if T is not None]
    assert len(ratios) > 0.8 * COUNT
    below = sorted((ratio, r) for ratio, r in ratios if ratio < 1.0)
    print(f"{len(ratios)} generated; estimate / duration from {min(ratios)[0]:.4f} to "
          f"{max(ratios)[0]:.4f}; {len(below)} below")
    assert not below, below[:5]


@pytest.mark.parametrize("keywords, what", [
    (dict(mass1=100.0, mass2=0.1, f_lower=3), "mass ratio"),
    (dict(mass1=10.0, mass2=10.0, f_lower=5000), "too close to the merger"),
    (dict(mass1=10.0, mass2=10.0, f_lower=200, eccentricity=0.6), "too close to the merger"),
])
def test_refused_like_the_model(keywords, what):
    with pytest.raises(ziverer.WaveformError, match=what):
        ziverer.generate_td(**keywords)
    with pytest.raises(ValueError, match=what):
        ziverer.duration(**keywords)
