# labels: slow
"""duration: never below the model's duration, at most a quarter above it, over a table of
cases away from the calibration grid (low masses, eccentric, spinning, long and short, late
starts within a few orbits of the merger)."""

import concurrent.futures
import math
import warnings

import pytest

import ziverer
from ziverer import _chirp_time, _constants, _duration_fit

# (request, sampling interval fine enough for its ringdown)
CASES = [
    (dict(mass1=1.4, mass2=1.4, f_lower=40), 1 / 16384),
    (dict(mass1=6, mass2=1.4, spin1z=-0.5, f_lower=25, eccentricity=0.2), 1 / 8192),
    (dict(mass1=12, mass2=2, f_lower=10), 1 / 4096),
    (dict(mass1=10, mass2=10, f_lower=20), 1 / 4096),
    (dict(mass1=10, mass2=10, f_lower=20, eccentricity=0.1), 1 / 4096),
    (dict(mass1=10, mass2=10, f_lower=20, eccentricity=0.25), 1 / 4096),
    (dict(mass1=10, mass2=10, f_lower=20, eccentricity=0.4), 1 / 4096),
    (dict(mass1=7, mass2=5, spin1z=0.5, spin2z=0.5, f_lower=15, eccentricity=0.35), 1 / 4096),
    (dict(mass1=35, mass2=29, spin1z=0.3, spin2z=-0.2, f_lower=20, eccentricity=0.2), 1 / 4096),
    (dict(mass1=50, mass2=10, spin1z=-0.5, f_lower=25), 1 / 4096),
    (dict(mass1=25, mass2=3, spin1z=0.55, f_lower=18, eccentricity=0.05), 1 / 4096),
    (dict(mass1=40, mass2=4, spin1z=-0.9, f_lower=20), 1 / 4096),
    (dict(mass1=20, mass2=20, spin1z=-0.6, spin2z=-0.6, f_lower=30, eccentricity=0.45), 1 / 4096),
    (dict(mass1=2, mass2=1.2, spin1z=0.2, f_lower=30, eccentricity=0.3), 1 / 16384),
]
# Starts within a few orbits of the merger (v_e above the early-inspiral series, the start
# well outside the innermost stable orbit): the same bound.
LATE_CASES = [
    (dict(mass1=90, mass2=60, f_lower=20), 1 / 2048),
    (dict(mass1=100, mass2=25, spin1z=-0.3, spin2z=-0.3, f_lower=18, eccentricity=0.2), 1 / 2048),
    (dict(mass1=60, mass2=30, spin1z=0.2, spin2z=0.1, f_lower=30, eccentricity=0.1), 1 / 2048),
    (dict(mass1=110, mass2=55, spin1z=0.3, spin2z=0.3, f_lower=14), 1 / 2048),
]
# Eccentric binaries with large aligned spins, whose durations the fits do not follow: never
# below, at most a quarter above the lifted estimate.
SPINNING_ECCENTRIC_CASES = [
    (dict(mass1=70, mass2=35, spin1z=0.5, spin2z=0.5, f_lower=15, eccentricity=0.3), 1 / 2048),
    (dict(mass1=130, mass2=30, spin1z=0.5, f_lower=15, eccentricity=0.2), 1 / 2048),
]
# Starts whose first periastron lies within a few per cent of the innermost stable orbit
# (plunging within about an orbit): never below.
PLUNGE_CASES = [
    (dict(mass1=120, mass2=40, spin1z=-0.2, spin2z=-0.2, f_lower=20, eccentricity=0.1),
     1 / 2048),
    (dict(mass1=80, mass2=20, spin1z=-0.6, spin2z=-0.3, f_lower=30), 1 / 2048),
    (dict(mass1=45, mass2=15, spin1z=-0.7, spin2z=-0.7, f_lower=40, eccentricity=0.15),
     1 / 4096),
]
# Starts within a few orbits of the merger (v_e above the fit): never below only.
SHORT_CASES = [
    (dict(mass1=90, mass2=60, f_lower=20), 1 / 2048),
    (dict(mass1=70, mass2=35, spin1z=0.5, spin2z=0.5, f_lower=15, eccentricity=0.3), 1 / 2048),
]


def model_duration(case):
    request, delta_t = case
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ziverer.WaveformWarning)
        return ziverer.generate_td(delta_t=delta_t, **request).duration


@pytest.fixture(scope="module")
def durations():
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        return list(pool.map(model_duration, CASES + SHORT_CASES + LATE_CASES + PLUNGE_CASES
                             + SPINNING_ECCENTRIC_CASES))


def arguments(request):
    return (request["mass1"], request["mass2"], request.get("spin1z", 0),
            request.get("spin2z", 0), request.get("eccentricity", 0), request["f_lower"])


def test_never_below_and_at_most_a_quarter_above(durations):
    ratios = []
    for (request, _), T in zip(CASES, durations):
        v_e = _chirp_time.variables(request["mass1"], request["mass2"], request.get("spin1z", 0),
                                   request.get("spin2z", 0), request.get("eccentricity", 0),
                                   request["f_lower"])[0]
        assert v_e <= _chirp_time.V_FIT
        ratio = ziverer.duration(**request) / T
        ratios.append(ratio)
        # Eccentric with large aligned spins: the estimate is lifted (see _chirp_time).
        lift = 1.0
        if _chirp_time.spinning_eccentric(*arguments(request)):
            lift = 1 + (_duration_fit.SAFETY_SPINNING_ECCENTRIC - 1) * min(
                request["eccentricity"] / _chirp_time.E_LIFT, 1.0)
        assert 1.0 <= ratio <= 1.25 * lift, (request, T, ratio)
    print("duration / model duration:", min(ratios), max(ratios))


def test_short_waveforms_are_not_underestimated(durations):
    for (request, _), T in zip(SHORT_CASES, durations[len(CASES):]):
        assert ziverer.duration(**request) >= T, request


def test_late_starts_never_below_and_at_most_a_quarter_above(durations):
    start = len(CASES) + len(SHORT_CASES)
    for (request, _), T in zip(LATE_CASES, durations[start:]):
        assert _chirp_time.variables(*arguments(request))[0] > _chirp_time.V_FIT
        assert not _chirp_time.plunges(*arguments(request))
        assert not _chirp_time.spinning_eccentric(*arguments(request))
        ratio = ziverer.duration(**request) / T
        assert 1.0 <= ratio <= 1.25, (request, T, ratio)


def test_plunging_starts_are_not_underestimated(durations):
    start = len(CASES) + len(SHORT_CASES) + len(LATE_CASES)
    for (request, _), T in zip(PLUNGE_CASES, durations[start:]):
        x, _ = _chirp_time.closeness(*arguments(request))
        assert _chirp_time.plunges(*arguments(request)) and x < 1
        assert ziverer.duration(**request) >= T, (request, T)


def test_spinning_eccentric_binaries_are_not_underestimated(durations):
    start = len(CASES) + len(SHORT_CASES) + len(LATE_CASES) + len(PLUNGE_CASES)
    for (request, _), T in zip(SPINNING_ECCENTRIC_CASES, durations[start:]):
        assert _chirp_time.spinning_eccentric(*arguments(request))
        ratio = ziverer.duration(**request) / T
        assert 1.0 <= ratio <= 1.25 * _duration_fit.SAFETY_SPINNING_ECCENTRIC, (request, T, ratio)


def test_closeness_to_the_innermost_stable_orbit():
    # Test-mass limits: Schwarzschild r = 6 M (v = 6^(-1/2)), extremal prograde r = M
    # (v = 2^(-1/3) from M Omega = 1 / (r^(3/2) + a)), extremal retrograde r = 9 M.
    assert _chirp_time.isco_speed(0.0) == pytest.approx(6 ** -0.5, rel=1e-12)
    assert _chirp_time.isco_speed(1.0) == pytest.approx(2 ** (-1 / 3), rel=1e-9)
    assert _chirp_time.isco_speed(-1.0) == pytest.approx((1 / 26) ** (1 / 3), rel=1e-12)
    speeds = [_chirp_time.isco_speed(a) for a in (-0.9, -0.5, 0.0, 0.5, 0.9)]
    assert speeds == sorted(speeds)
    # The background's spin: equal masses give a quarter of each spin's weight.
    assert _chirp_time.kerr_spin(10, 10, 0.8, 0.4) == pytest.approx(0.3)
    # The first periastron of an eccentric start lies closer than its circular orbit.
    x, x_p = _chirp_time.closeness(20, 20, 0, 0, 0.3, 30)
    assert x_p == pytest.approx(x * math.sqrt(1.3)) and x < x_p < 1
    x, x_p = _chirp_time.closeness(20, 20, 0, 0, 0.0, 30)
    assert x == x_p


def test_duration_falls_with_frequency_mass_and_eccentricity():
    d = ziverer.duration
    assert d(10, 10, f_lower=20) > d(10, 10, f_lower=25) > d(10, 10, f_lower=40)
    assert d(5, 5, f_lower=20) > d(10, 10, f_lower=20) > d(30, 30, f_lower=20)
    assert (d(10, 10, f_lower=20) > d(10, 10, f_lower=20, eccentricity=0.2)
            > d(10, 10, f_lower=20, eccentricity=0.4))
    # Aligned spins hold the binary up (more orbits), anti-aligned ones shorten it.
    assert (d(10, 10, spin1z=0.5, spin2z=0.5, f_lower=20) > d(10, 10, f_lower=20)
            > d(10, 10, spin1z=-0.5, spin2z=-0.5, f_lower=20))
    # The Newtonian chirp time at low frequency: 1.4 + 1.4 from 10 Hz, about 17 minutes.
    M_s = 2.8 * _constants.SOLAR_MASS_S
    tau_newton = 5 * M_s / (256 * 0.25) * (math.pi * M_s * 10) ** (-8 / 3)
    assert d(1.4, 1.4, f_lower=10) == pytest.approx(tau_newton, rel=0.1)


def test_peters_ratio():
    assert _chirp_time.peters_ratio(0.0) == 1.0
    # Eccentric orbits of the same semi-major axis merge sooner, the more eccentric the
    # sooner; for small e the shortening is quadratic in e.
    values = [_chirp_time.peters_ratio(e) for e in (0.01, 0.1, 0.3, 0.5, 0.7)]
    assert values == sorted(values, reverse=True) and values[-1] > 0
    assert (1 - _chirp_time.peters_ratio(0.01)) / 1e-4 == pytest.approx(
        (1 - _chirp_time.peters_ratio(0.02)) / 4e-4, rel=0.01)


@pytest.mark.parametrize("keywords", [dict(mass1=-1, mass2=1, f_lower=20),
                                      dict(mass1=1, mass2=1, f_lower=0),
                                      dict(mass1=1, mass2=1, f_lower=20, eccentricity=1.0),
                                      dict(mass1=1, mass2=1, f_lower=20, spin1z=1.5),
                                      dict(mass1=math.nan, mass2=1, f_lower=20)])
def test_bad_parameters_are_refused(keywords):
    with pytest.raises(ValueError):
        ziverer.duration(**keywords)
