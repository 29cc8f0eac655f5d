"""generate_td: the program's own samples, numpy arrays over the model's buffers, refusals as
WaveformError with the model's message, warnings, the lock released across threads."""

import concurrent.futures
import math
import sys
import threading

import numpy as np
import pytest

import ziverer
from conftest import run_program

# Requests compared with the program: (generate_td keywords, the same request as options).
PROGRAM_CASES = [
    (dict(mass1=10, mass2=1.4, f_lower=40),
     ["--m1", "10", "--m2", "1.4", "--f-min", "40"]),
    (dict(mass1=12, mass2=8, spin1z=0.4, spin2z=-0.3, eccentricity=0.15, f_lower=25,
          delta_t=1 / 8192, distance=410, inclination=0.7, coa_phase=1.1, long_asc_nodes=0.3),
     ["--m1", "12", "--m2", "8", "--spin1z", "0.4", "--spin2z", "-0.3", "--e0", "0.15",
      "--f-min", "25", "--sample-rate", "8192", "--distance", "410", "--inclination", "0.7",
      "--phiRef", "1.1", "--longAscNodes", "0.3"]),
]


@pytest.mark.parametrize("keywords, options", PROGRAM_CASES)
def test_same_doubles_as_the_program(tmp_path, keywords, options):
    w = ziverer.generate_td(**keywords)
    t, hp, hc = run_program(tmp_path, *options)
    assert len(w) == len(t)
    assert np.array_equal(w.times, t)
    assert np.array_equal(w.hp, hp)
    assert np.array_equal(w.hc, hc)


def test_arrays_are_float64_views_of_the_model_series():
    w = ziverer.generate_td(10, 10, f_lower=30)
    for h in (w.hp, w.hc):
        assert h.dtype == np.float64 and h.ndim == 1 and h.flags["C_CONTIGUOUS"]
        assert not h.flags["OWNDATA"]  # no copy: the array's base owns the model's buffer
        assert h.base is not None
    assert len(w.hp) == len(w.hc) == len(w.times)
    assert w.delta_t == 1 / 4096
    assert w.epoch < 0 and w.times[0] == w.epoch
    # t = 0 at the peak: the strain amplitude peaks within a few ms of it.
    t_peak = w.times[np.argmax(np.abs(w.strain()))]
    assert abs(t_peak) < 0.01
    # The buffers outlive the Waveform and its other array.
    hp = w.hp
    del w
    assert np.isfinite(hp).all() and np.abs(hp).max() > 0


def test_params_record_the_request():
    w = ziverer.generate_td(20, 15, spin1z=0.2, eccentricity=0.1, f_lower=25, distance=200)
    assert w.params == dict(mass1=20.0, mass2=15.0, spin1z=0.2, spin2z=0.0, eccentricity=0.1,
                            f_lower=25.0, delta_t=1 / 4096, distance=200.0, inclination=0.0,
                            coa_phase=0.0, long_asc_nodes=0.0, fast=False)


def test_distance_scales_the_strain():
    near = ziverer.generate_td(20, 15, f_lower=30, distance=100)
    far = ziverer.generate_td(20, 15, f_lower=30, distance=400)
    np.testing.assert_allclose(far.hp, near.hp / 4, rtol=1e-12, atol=0)


# Refused requests and a piece of the message that says what to change, in Python's names and
# units; the first ones are refused before the model runs (their `messages` is empty), the last
# ones by the model, whose own text stays in `messages`.
REFUSALS = [
    (dict(mass1=-1, mass2=1), "mass1 = -1.0 Msun must be positive", False),
    (dict(mass1=math.nan, mass2=10), "not a finite number", False),
    (dict(mass1=10, mass2=10, delta_t=0), "delta_t = 0.0 s must be positive", False),
    (dict(mass1=1.4, mass2=1.4), "Nyquist", False),
    (dict(mass1=10, mass2=10, eccentricity=0.95), "innermost stable circular orbit", False),
    (dict(mass1=10, mass2=10, f_lower=0), "f_lower = 0.0 Hz must be positive", False),
    (dict(mass1=1000, mass2=1, f_lower=2), "the mass ratio mass1/mass2 = 1.000000e+03", True),
    (dict(mass1=10, mass2=10, spin1z=1, spin2z=1), "outside the range [-1, 0.7] the merger", True),
]


@pytest.mark.parametrize("keywords, text, by_the_model", REFUSALS)
def test_refusals_raise_waveform_error_with_the_model_message(capfd, keywords, text,
                                                              by_the_model):
    with pytest.raises(ziverer.WaveformError) as info:
        ziverer.generate_td(**keywords)
    assert isinstance(info.value, ValueError)
    assert text in str(info.value)
    assert "VARE" not in str(info.value) and " kg" not in str(info.value)
    if by_the_model:
        assert "VARE Error" in info.value.messages
    else:
        assert info.value.messages == ""
    assert info.value.params["mass1"] == keywords["mass1"] or math.isnan(keywords["mass1"])
    # Captured for the request, not written to the process's standard error.
    out, err = capfd.readouterr()
    assert out == "" and err == ""


def test_waveform_error_survives_a_pickle():
    import pickle

    with pytest.raises(ziverer.WaveformError) as info:
        ziverer.generate_td(1.4, 1.4)
    again = pickle.loads(pickle.dumps(info.value))
    assert type(again) is ziverer.WaveformError
    assert str(again) == str(info.value) and again.params == info.value.params


def test_model_warnings_become_python_warnings(capfd):
    with pytest.warns(ziverer.WaveformWarning, match="Component spin larger than 0.6"):
        ziverer.generate_td(10, 10, spin1z=0.7, f_lower=30)
    out, err = capfd.readouterr()
    assert err == ""


def test_arguments_must_be_numbers():
    with pytest.raises(TypeError, match="mass2"):
        ziverer.generate_td(10, "ten")
    with pytest.raises(TypeError):
        ziverer.generate_td(10, 10, 0.1)  # keywords only after the masses


def test_fast_mode():
    if ziverer.fast_mode_available():
        w = ziverer.generate_td(10, 10, f_lower=30, fast=True)
        assert w.params["fast"] is True and len(w) > 0
    else:
        with pytest.raises(NotImplementedError):
            ziverer.generate_td(10, 10, f_lower=30, fast=True)


THREAD_CASES = [dict(mass1=10, mass2=10, f_lower=25), dict(mass1=20, mass2=5, f_lower=25),
                dict(mass1=15, mass2=15, eccentricity=0.2, f_lower=25),
                dict(mass1=30, mass2=12, spin1z=0.5, f_lower=20)]


def test_threads_give_the_serial_results():
    serial = [ziverer.generate_td(**k) for k in THREAD_CASES]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        parallel = list(pool.map(lambda k: ziverer.generate_td(**k), THREAD_CASES * 2))
    for i, w in enumerate(parallel):
        s = serial[i % len(serial)]
        assert w.epoch == s.epoch
        assert np.array_equal(w.hp, s.hp) and np.array_equal(w.hc, s.hc)


@pytest.mark.parametrize("keywords", THREAD_CASES + [
    dict(mass1=15, mass2=15, eccentricity=0.1, f_ref=28, mean_anomaly=2.0, f_lower=25,
         eccentricity_definition="gw")])
def test_the_model_threads_give_the_same_doubles(keywords):
    # The request's samples spread over the model's threads: the same doubles for any count,
    # the default's included; how it ran is no parameter of the waveform.
    alone = ziverer.generate_td(**keywords, threads=1)
    for threads in (4, None, 0):
        w = ziverer.generate_td(**keywords, threads=threads)
        assert w.epoch == alone.epoch and w.params == alone.params
        assert np.array_equal(w.hp, alone.hp) and np.array_equal(w.hc, alone.hc)
    assert "threads" not in alone.params
    fd_alone = ziverer.generate_fd(**keywords, threads=1)
    fd = ziverer.generate_fd(**keywords, threads=4)
    assert np.array_equal(fd.hp, fd_alone.hp) and np.array_equal(fd.hc, fd_alone.hc)


@pytest.mark.parametrize("threads, error, text", [
    (-2, ValueError, "threads = -2 must be positive"),
    (2.5, TypeError, "threads must be a whole number or None"),
    (True, TypeError, "threads must be a whole number or None"),
    ("4", TypeError, "threads must be a whole number or None"),
])
def test_thread_counts_that_cannot_be_used(threads, error, text):
    with pytest.raises(error, match=text):
        ziverer.generate_td(20, 20, threads=threads)


def test_each_thread_gets_its_own_messages():
    # Refusals and warnings on several threads at once: each carries its request's message.
    # (Mass ratios beyond the merger calibration: refused by the model itself.)
    def request(i):
        try:
            ziverer.generate_td(1000.0 + i, 1.0, f_lower=2)
        except ziverer.WaveformError as e:
            return str(e), e.messages

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        texts = list(pool.map(request, range(8)))
    for i, (text, messages) in enumerate(texts):
        assert f"the mass ratio mass1/mass2 = {1000.0 + i:e}" in text
        assert text.count("lies outside") == 1
        assert f"m1/m2 = {1000.0 + i:e}" in messages and messages.count("VARE Error") == 1


def test_the_lock_is_released_while_the_model_runs():
    # A Python thread keeps counting while another thread's request runs in the model.
    ticks = []
    done = threading.Event()

    def count():
        while not done.is_set():
            ticks.append(1)

    counter = threading.Thread(target=count)
    old = sys.getswitchinterval()
    sys.setswitchinterval(1.0)  # without the release, the counter would wait for the request
    try:
        counter.start()
        before = len(ticks)
        ziverer.generate_td(12, 8, f_lower=20)
        during = len(ticks) - before
    finally:
        done.set()
        counter.join()
        sys.setswitchinterval(old)
    assert during > 1000


def test_waveforms_survive_a_pickle():
    # Process pools and clusters send results back pickled.
    import pickle

    w = ziverer.generate_td(10, 10, f_lower=30, eccentricity=0.1)
    back = pickle.loads(pickle.dumps(w))
    assert np.array_equal(back.hp, w.hp) and np.array_equal(back.hc, w.hc)
    assert (back.delta_t, back.epoch, back.params) == (w.delta_t, w.epoch, w.params)
