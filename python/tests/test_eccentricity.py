"""measure_eccentricity: a Keplerian signal of known eccentricity and mean anomaly is recovered;
on the model's own waveforms circular runs give zero, e_gw falls as the binary chirps, grows
with e0 and does not depend on the direction of view."""

import math

import numpy as np
import pytest

import ziverer
from ziverer.eccentricity import e_gw_from_frequencies
from ziverer.waveform import Waveform


def keplerian_waveform(e, counter_rotating=0.0, f0=20.0, chirp_time=10.0, seconds=6.0,
                       delta_t=1 / 4096):
    """The Newtonian quadrupole (2,2) mode of a Keplerian orbit of eccentricity e (G = c = M = 1,
    time in s) whose mean motion n grows slowly, n = n0 (1 + t / chirp_time), n0 = pi f0 so that
    the orbit-averaged (2,2) frequency is 2 n. counter_rotating adds that fraction of the
    conjugate mode, as an inclined view does. Returns the waveform and the mean anomaly l(t)
    and n(t) that built it."""
    t = np.arange(int(seconds / delta_t)) * delta_t
    n0 = math.pi * f0
    n = n0 * (1 + t / chirp_time)
    l = n0 * (t + t * t / (2 * chirp_time))
    E = l.copy()  # eccentric anomaly from Kepler's equation E - e sin E = l
    for _ in range(60):
        E -= (E - e * np.sin(E) - l) / (1 - e * np.cos(E))
    a = n ** (-2.0 / 3.0)
    beta = e / (1 + math.sqrt(1 - e * e))
    phi = E + 2 * np.arctan2(beta * np.sin(E), 1 - beta * np.cos(E))  # true anomaly, unwrapped
    r = a * (1 - e * np.cos(E))
    r_dot = a * e * np.sin(E) * n / (1 - e * np.cos(E))
    phi_dot = n * math.sqrt(1 - e * e) / (1 - e * np.cos(E)) ** 2
    h22 = -np.exp(-2j * phi) * (1 / r + r * r * phi_dot ** 2 - r_dot ** 2 + 2j * r * r_dot * phi_dot)
    h = h22 + counter_rotating * np.conj(h22)
    return Waveform(h.real.copy(), -h.imag.copy(), delta_t, 0.0), l, n, t


def angle_distance(a, b):
    return abs((a - b + math.pi) % (2 * math.pi) - math.pi)


@pytest.mark.parametrize("e", [0.02, 0.1, 0.3, 0.5])
@pytest.mark.parametrize("counter_rotating", [0.0, 0.3])
@pytest.mark.parametrize("f_ref", [22.0, 27.0])
def test_keplerian_eccentricity_and_mean_anomaly_recovered(e, counter_rotating, f_ref):
    w, l, n, t = keplerian_waveform(e, counter_rotating)
    e_gw, mean_anomaly = ziverer.measure_eccentricity(w, f_ref)
    assert e_gw == pytest.approx(e, rel=0.02)
    t_ref = np.interp(math.pi * f_ref, n, t)
    expected = float(np.interp(t_ref, t, l)) % (2 * math.pi)
    assert 0 <= mean_anomaly < 2 * math.pi
    assert angle_distance(mean_anomaly, expected) < (0.05 if e < 0.05 else 0.01)


def test_e_gw_of_keplerian_frequencies():
    # omega22 of a Keplerian orbit: sqrt(omega_p / omega_a) = (1 + e) / (1 - e) at leading
    # order; the transformation keeps e = 0 at 0 and grows monotonically.
    assert e_gw_from_frequencies(1.0, 1.0) == 0.0
    values = [e_gw_from_frequencies(((1 + e) / (1 - e)) ** 2, 1.0) for e in (0.05, 0.1, 0.3)]
    assert values == sorted(values) and all(v > 0 for v in values)


CIRCULAR = [dict(mass1=10, mass2=10), dict(mass1=25, mass2=5, spin1z=0.5),
            dict(mass1=12, mass2=8, spin1z=-0.4, spin2z=0.3, inclination=1.2)]


@pytest.mark.parametrize("keywords", CIRCULAR)
def test_circular_runs_give_no_eccentricity(keywords):
    w = ziverer.generate_td(f_lower=20, **keywords)
    for f_ref in (21.0, 30.0, 50.0):
        e_gw, mean_anomaly = ziverer.measure_eccentricity(w, f_ref)
        assert e_gw < 0.01


@pytest.fixture(scope="module")
def eccentric_runs():
    runs = {}
    for e0 in (0.05, 0.1, 0.2):
        runs[e0] = ziverer.generate_td(10, 10, eccentricity=e0, f_lower=20)
    runs["inclined"] = ziverer.generate_td(10, 10, eccentricity=0.2, f_lower=20,
                                           inclination=1.0, coa_phase=0.4)
    return runs


# Up to 55 Hz: beyond it the smallest eccentricity here (about 0.007) leaves no extrema of the
# (2,2) frequency to measure before the plunge.
F_REFS = [22.0, 25.0, 30.0, 40.0, 55.0]


def test_e_gw_falls_as_the_binary_chirps(eccentric_runs):
    for e0 in (0.05, 0.1, 0.2):
        values = [ziverer.measure_eccentricity(eccentric_runs[e0], f)[0] for f in F_REFS]
        assert all(a > b for a, b in zip(values, values[1:])), (e0, values)
        # Near the start e_gw is a fixed share of the model's e0 (about 0.62 of it at 22 Hz for this
        # binary, where the orbit-averaged frequency has already risen from the start).
        assert 0.5 * e0 < values[0] < 1.5 * e0
        assert values[-1] < 0.5 * values[0]
        # Low-eccentricity decay e ~ f^(-19/18): between 25 and 40 Hz within a quarter of it.
        assert values[3] / values[1] == pytest.approx((40 / 25) ** (-19 / 18), rel=0.25)


def test_e_gw_grows_with_e0(eccentric_runs):
    for f in F_REFS:
        values = [ziverer.measure_eccentricity(eccentric_runs[e0], f)[0] for e0 in (0.05, 0.1, 0.2)]
        assert values == sorted(values)


def test_the_direction_of_view_does_not_change_the_eccentricity(eccentric_runs):
    for f in F_REFS:
        face_on = ziverer.measure_eccentricity(eccentric_runs[0.2], f)
        inclined = ziverer.measure_eccentricity(eccentric_runs["inclined"], f)
        assert inclined[0] == pytest.approx(face_on[0], abs=1e-3)
        assert angle_distance(inclined[1], face_on[1]) < 0.01


def test_reference_frequency_outside_the_waveform_is_refused(eccentric_runs):
    w = eccentric_runs[0.1]
    for f_ref in (5.0, 500.0, 0.0, -1.0, math.nan):
        with pytest.raises(ValueError, match="f_ref"):
            ziverer.measure_eccentricity(w, f_ref)
