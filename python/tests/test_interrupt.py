"""Ctrl-C stops a running request: generate_td (and the trial runs of an eccentricity solve)
raise KeyboardInterrupt within a second of SIGINT, not when the model would have finished, and
the interpreter can go on with the next request as before."""

import os
import signal
import subprocess
import sys
import time

import pytest

# A request of some ten seconds on one thread (a light binary from a low frequency), long
# enough that an interrupt after a second falls inside its inspiral.
LONG_REQUEST = "mass1=3, mass2=3, f_lower=8, delta_t=1 / 8192, threads=1"

CHILD = """
import sys, time, warnings
import ziverer
warnings.simplefilter("ignore")
print("ready", flush=True)
start = time.monotonic()
try:
    ziverer.generate_td({request})
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), flush=True)
# Nothing of the interrupted request is left in the way of the next one.
w = ziverer.generate_td(30, 30, f_lower=20)
print("next", len(w.hp), flush=True)
"""


def interrupted_run(request, after=1.5):
    """(seconds from SIGINT to the child's KeyboardInterrupt, its output lines) for a child that
    runs the request and receives SIGINT `after` seconds into it (both clocks are the system's
    monotonic clock)."""
    child = subprocess.Popen([sys.executable, "-c", CHILD.format(request=request)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             env=dict(os.environ))
    try:
        assert child.stdout.readline().strip() == "ready"
        time.sleep(after)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=60)
        lines = out.split("\n")
        words = lines[0].split()
        caught = float(words[1]) if len(words) == 2 and words[0] == "interrupted" else None
        return (None if caught is None else caught - sent), lines, err
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()


@pytest.mark.parametrize("request_text, after", [
    (LONG_REQUEST, 1.5),  # in the inspiral's integration
    (LONG_REQUEST, 4.0),  # in the per-sample stages of the output on the calling thread
    # An eccentricity solve: its first trial run is the long one.
    (LONG_REQUEST + ", eccentricity=0.1, f_ref=10, eccentricity_definition='gw'", 1.5),
])
def test_sigint_interrupts_the_request_within_a_second(request_text, after):
    elapsed, lines, err = interrupted_run(request_text, after)
    assert elapsed is not None, (lines, err)
    # The next request runs as before (the 30 + 30 from 20 Hz).
    assert lines[1].startswith("next ") and int(lines[1].split()[1]) > 1000, (lines, err)
    # The model polls every 50 ms; a second and a half leaves room for a loaded machine.
    assert elapsed < 1.5, (elapsed, lines, err)


def test_requests_on_other_threads_finish_untouched():
    # Signals are handled on the main thread: a request on another thread is not polled and
    # gives the same samples as on the main thread.
    import concurrent.futures

    import numpy as np

    import ziverer
    with concurrent.futures.ThreadPoolExecutor(1) as pool:
        other = pool.submit(ziverer.generate_td, 20, 10, f_lower=20).result()
    here = ziverer.generate_td(20, 10, f_lower=20)
    assert np.array_equal(other.hp, here.hp) and np.array_equal(other.hc, here.hc)


def test_sigint_stops_a_batch_and_its_running_rows(tmp_path):
    # Rows of some ten seconds each on the pool's threads: the batch ends at once with the
    # status of an interruption, not when its running rows would have finished.
    table = tmp_path / "rows.csv"
    table.write_text("mass1,mass2,f_lower,delta_t\n" +
                     "".join(f"3,3,{8 + 0.01 * i},{1 / 8192}\n" for i in range(2)))
    code = ("import signal, sys, runpy; signal.signal(signal.SIGINT, signal.default_int_handler); "
            f"sys.argv = ['ziverer', 'batch', {str(table)!r}, '--out', "
            f"{str(tmp_path / 'bank.h5')!r}]; runpy.run_module('ziverer', run_name='__main__')")
    child = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        time.sleep(2.0)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=60)
        elapsed = time.monotonic() - sent
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 130, err
    assert "interrupted" in err, err
    # The model's polls every 50 ms, the bank closed and the interpreter's exit.
    assert elapsed < 3.0, (elapsed, err)
