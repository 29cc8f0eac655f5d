"""Eccentricity at a reference frequency: the same (e_gw, l, f_ref) from different f_lower is
the same binary, e_gw = 0 is the circular waveform, the view does not change the solved binary,
the default keeps the model's own meaning, impossible requests say why, the cache, and the
keywords through generate_fd, duration and the plug-ins."""

import concurrent.futures
import math

import numpy as np
import pytest
from scipy.interpolate import CubicSpline

import ziverer
import ziverer.bilby
import ziverer.pycbc
from ziverer import _eccentricity_solve
from ziverer._eccentricity_solve import E_GW_TOLERANCE, MEAN_ANOMALY_TOLERANCE

SOLAR_MASS_S = 4.92549095e-6
GW = dict(eccentricity_definition="gw")


def angle_distance(a, b):
    return abs((a - b + math.pi) % (2 * math.pi) - math.pi)


def overlap(a, b, t_end):
    """|<a, b>| / (|a| |b|) of the strains h+ - i hx over the times both cover up to t_end
    (white noise), b interpolated onto a's samples."""
    t0 = max(a.times[0], b.times[0])
    keep = (a.times >= t0) & (a.times <= min(t_end, b.times[-1]))
    t = a.times[keep]
    ha = a.strain()[keep]
    hb = CubicSpline(b.times, b.hp)(t) - 1j * CubicSpline(b.times, b.hc)(t)
    return abs(np.vdot(ha, hb)) / math.sqrt(np.vdot(ha, ha).real * np.vdot(hb, hb).real)


# (mass1, mass2, spin1z, spin2z, e_gw, mean_anomaly, f_ref, the two f_lower)
SAME_BINARY = [
    (20, 20, 0.0, 0.0, 0.1, 1.0, 20, (20, 14)),
    (30, 10, 0.3, -0.2, 0.2, 2.5, 15, (15, 11)),
    (35, 5, -0.5, 0.5, 0.3, 5.5, 20, (20, 15)),
]


@pytest.mark.parametrize("m1, m2, s1, s2, e, l, f_ref, starts", SAME_BINARY)
def test_the_same_request_from_two_starts_is_the_same_binary(m1, m2, s1, s2, e, l, f_ref,
                                                             starts):
    a, b = (ziverer.generate_td(m1, m2, spin1z=s1, spin2z=s2, eccentricity=e, mean_anomaly=l,
                                f_ref=f_ref, f_lower=f, **GW) for f in starts)
    assert a.params["f_start"] != b.params["f_start"] and a.params["e0"] != b.params["e0"]
    # Up to 100 M before the peak: the model's last stretch (integrated again at a finer step
    # from a sample of the coarse grid) and its ringdown differ at some 2e-4 in mismatch
    # between runs of the same circular binary from different starts, whatever the inputs.
    t_end = -100 * (m1 + m2) * SOLAR_MASS_S
    assert overlap(a, b, t_end) >= 0.9999
    # The eccentricity and anomaly agree away from f_ref too, the binary's own evolution.
    for f in (1.2 * f_ref, 1.5 * f_ref):
        ea, la = ziverer.measure_eccentricity(a, f)
        eb, lb = ziverer.measure_eccentricity(b, f)
        assert abs(ea - eb) <= 2 * E_GW_TOLERANCE
        assert angle_distance(la, lb) <= 2 * MEAN_ANOMALY_TOLERANCE


def test_same_e0_from_two_starts_is_not_the_same_binary():
    # Why the definition at f_ref exists: the model's own e0 from another start is another
    # binary.
    a = ziverer.generate_td(30, 10, spin1z=0.3, spin2z=-0.2, eccentricity=0.2, f_lower=13.3)
    b = ziverer.generate_td(30, 10, spin1z=0.3, spin2z=-0.2, eccentricity=0.2, f_lower=11.9)
    assert overlap(a, b, -100 * 40 * SOLAR_MASS_S) < 0.9


def test_zero_eccentricity_is_the_circular_waveform():
    circular = ziverer.generate_td(20, 15, spin1z=0.2, f_lower=25, inclination=0.4)
    for l in (0.0, 2.0):
        w = ziverer.generate_td(20, 15, spin1z=0.2, f_lower=25, inclination=0.4,
                                eccentricity=0.0, mean_anomaly=l, f_ref=30, **GW)
        assert np.array_equal(w.hp, circular.hp) and np.array_equal(w.hc, circular.hc)
        assert w.epoch == circular.epoch
        assert w.params["e0"] == 0.0 and w.params["f_start"] == 25.0


def test_default_definition_keeps_the_model_meaning():
    keywords = dict(spin1z=0.1, eccentricity=0.15, f_lower=25, inclination=0.3)
    plain = ziverer.generate_td(20, 15, **keywords)
    # f_ref = f_lower (or 0) is where the model's e0 lies: the same binary.
    model = ziverer.generate_td(20, 15, **keywords, f_ref=25, eccentricity_definition="model")
    assert np.array_equal(plain.hp, model.hp) and np.array_equal(plain.hc, model.hc)
    assert model.params == plain.params
    # Another f_ref would be ignored: refused, saying how to ask for e_gw there.
    with pytest.raises(ziverer.WaveformError, match="f_ref = 40.0 Hz: .*eccentricity_definition"
                                                    "='gw'"):
        ziverer.generate_td(20, 15, **keywords, f_ref=40, eccentricity_definition="model")
    with pytest.raises(ValueError, match="mean_anomaly = 1.0: with eccentricity_definition="):
        ziverer.generate_td(20, 15, **keywords, mean_anomaly=1.0)


def test_the_view_does_not_change_the_solved_binary():
    request = dict(spin1z=0.2, eccentricity=0.12, mean_anomaly=4.0, f_ref=22, f_lower=22, **GW)
    face_on = ziverer.generate_td(22, 18, **request)
    seen = ziverer.generate_td(22, 18, **request, inclination=2.2, coa_phase=0.7,
                               long_asc_nodes=0.4, distance=350)
    assert seen.params["e0"] == face_on.params["e0"]
    assert seen.params["f_start"] == face_on.params["f_start"]
    e, l = ziverer.measure_eccentricity(seen, 22)
    assert abs(e - 0.12) <= E_GW_TOLERANCE and angle_distance(l, 4.0) <= MEAN_ANOMALY_TOLERANCE
    # The same binary as the model sees it from that view.
    direct = ziverer.generate_td(22, 18, spin1z=0.2, eccentricity=seen.params["e0"],
                                 f_lower=seen.params["f_start"], inclination=2.2, coa_phase=0.7,
                                 long_asc_nodes=0.4, distance=350)
    assert np.array_equal(direct.hp, seen.hp) and np.array_equal(direct.hc, seen.hc)


def test_f_ref_zero_means_f_lower():
    a = ziverer.generate_td(22, 18, eccentricity=0.1, mean_anomaly=0.5, f_lower=24, **GW)
    e, l = ziverer.measure_eccentricity(a, 24)
    assert abs(e - 0.1) <= E_GW_TOLERANCE and angle_distance(l, 0.5) <= MEAN_ANOMALY_TOLERANCE
    assert a.params["f_ref"] == 24.0 and a.params["f_start"] < 24


# Requests without a solution and a piece of the message that says why.
IMPOSSIBLE = [
    (dict(mass1=20, mass2=20, eccentricity=0.1, f_ref=120),
     "f_ref = 120 Hz is not below 109.9.* Hz, the \\(2,2\\) frequency of the innermost"),
    (dict(mass1=20, mass2=20, eccentricity=0.8, f_ref=40),
     "e_gw = 0.8 at f_ref = 40 Hz: the model refuses the start it needs"),
    (dict(mass1=25, mass2=25, spin1z=-0.3, spin2z=-0.3, eccentricity=0.01, f_ref=30),
     "no eccentricity can be measured at f_ref = 30 Hz"),
]


@pytest.mark.parametrize("keywords, text", IMPOSSIBLE)
def test_impossible_requests_say_why(keywords, text):
    with pytest.raises(ziverer.WaveformError, match=text) as caught:
        ziverer.generate_td(**keywords, f_lower=20, **GW)
    assert caught.value.params["eccentricity_definition"] == "gw"


# Arguments refused before any waveform is generated.
REFUSED = [
    (dict(eccentricity=1.0), ValueError, "must lie in \\[0, 1\\)"),
    (dict(eccentricity=-0.1), ValueError, "must lie in \\[0, 1\\)"),
    (dict(eccentricity=0.1, f_ref=-5), ValueError, "f_ref = -5.0 Hz must be a positive"),
    (dict(eccentricity=0.1, mean_anomaly=math.inf), ValueError, "must be a finite angle"),
    (dict(eccentricity=0.1, mean_anomaly="north"), TypeError, "mean_anomaly must be a number"),
]


@pytest.mark.parametrize("keywords, error, text", REFUSED)
def test_bad_arguments_are_refused(keywords, error, text):
    with pytest.raises(error, match=text):
        ziverer.generate_td(20, 20, f_lower=20, **keywords, **GW)
    with pytest.raises(ValueError, match="eccentricity_definition = 'mean'"):
        ziverer.generate_td(20, 20, eccentricity_definition="mean")


def test_the_cache_answers_repeated_requests_on_any_thread():
    _eccentricity_solve.clear_cache()
    calls = []
    request = (24, 16, 0.1, 0.0, 1 / 4096, False, 0.08, 2.0, 25.0, 25.0)

    def generate(e0, f_start):
        calls.append((e0, f_start))
        return ziverer.generate_td(24, 16, spin1z=0.1, eccentricity=e0, f_lower=f_start)

    first, last = _eccentricity_solve.solve(generate, *request)
    assert 2 <= first.generations == len(calls) <= 8 and last is not None
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        again = list(pool.map(lambda _: _eccentricity_solve.solve(generate, *request), range(8)))
    assert len(calls) == first.generations  # no generation for the repeats
    for solution, trial in again:
        assert trial is None and solution.generations == 0
        assert solution._replace(generations=first.generations) == first
    # A waveform from the cache is the one the solve gives.
    w = ziverer.generate_td(24, 16, spin1z=0.1, eccentricity=0.08, mean_anomaly=2.0, f_ref=25,
                            f_lower=25, **GW)
    assert w.params["e0"] == first.e0 and w.params["f_start"] == first.f_start
    assert np.array_equal(w.hp, last.waveform.hp)
    # Bounded.
    assert len(_eccentricity_solve._solves) <= _eccentricity_solve.CACHE_SIZE


def test_generate_fd_and_duration_take_the_keywords():
    request = dict(eccentricity=0.1, mean_anomaly=3.0, f_ref=22, f_lower=22, **GW)
    td = ziverer.generate_td(22, 18, **request)
    fd = ziverer.generate_fd(22, 18, **request)
    assert {k: fd.params[k] for k in td.params} == td.params
    assert td.duration <= ziverer.duration(22, 18, **request) <= 1.25 * td.duration


def test_plugins_pass_f_ref_and_mean_per_ano():
    params = dict(approximant="ziverer", mass1=22.0, mass2=18.0, spin1z=0.0, spin2z=None,
                  eccentricity=0.1, mean_per_ano=3.0, distance=400.0, inclination=0.5,
                  coa_phase=0.2, long_asc_nodes=None, delta_t=1 / 4096, f_lower=20.0,
                  f_ref=22.0, eccentricity_definition="gw")
    hp, hc, delta_t, epoch = ziverer.pycbc.td_waveform_arrays(**params)
    w = ziverer.generate_td(22, 18, eccentricity=0.1, mean_anomaly=3.0, f_ref=22, f_lower=20,
                            distance=400, inclination=0.5, coa_phase=0.2, **GW)
    assert np.array_equal(hp, w.hp) and epoch == w.epoch
    assert -epoch <= ziverer.pycbc.length(**params) <= 1.25 * -epoch
    # bilby: reference_frequency and mean_per_ano.
    f = np.arange(0, 1024.0 + 0.125, 0.125)
    h = ziverer.bilby.aligned_spin_source_model(
        f, 22.0, 18.0, 400.0, chi_1=0.0, chi_2=0.0, theta_jn=0.5, phase=0.2, eccentricity=0.1,
        mean_per_ano=3.0,
        minimum_frequency=20.0, reference_frequency=22.0, sampling_frequency=4096.0,
        eccentricity_definition="gw")
    expected = ziverer.generate_fd(22, 18, eccentricity=0.1, mean_anomaly=3.0, f_ref=22,
                                   f_lower=20, distance=400, inclination=0.5, coa_phase=0.2,
                                   delta_f=0.125, **GW)
    band = (f >= 20) & (f < 1024)
    np.testing.assert_array_equal(h["plus"][band], expected.hp[:len(f)][band])


def test_a_solve_gives_the_same_bits_on_any_thread():
    def solved(_):
        solver = _eccentricity_solve.Solver(
            lambda e0, f: ziverer.generate_td(24, 16, spin2z=-0.2, eccentricity=e0, f_lower=f),
            24, 16, 0.15, 5.0, 22.0, 22.0)
        return solver.solve()

    serial = solved(None)
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        assert list(pool.map(solved, range(3))) == [serial] * 3
