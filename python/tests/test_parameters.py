"""The one parameter table and what reads it: the functions' signatures and checks, the
command line, the batch rows; the messages of typical mistakes in Python's names and units;
types (flags take bools, numbers real numbers); astropy Quantities; the size of a request;
conditioning."""

import argparse
import inspect
import math
import subprocess
import sys
import warnings

import numpy as np
import pytest

import ziverer
from ziverer import _parameters

SIGNATURES = (ziverer.generate_td, ziverer.generate_fd)


@pytest.mark.parametrize("function", SIGNATURES)
def test_signatures_follow_the_table(function):
    parameters = inspect.signature(function).parameters
    names = list(parameters)
    assert names[:len(_parameters.PARAMETERS)] == [p.name for p in _parameters.PARAMETERS]
    for p in _parameters.PARAMETERS:
        default = parameters[p.name].default
        assert default == (inspect.Parameter.empty if p.required else p.default), p.name


def test_duration_takes_the_tables_names():
    for name in inspect.signature(ziverer.duration).parameters:
        assert name in _parameters.BY_NAME


def test_the_command_line_has_every_parameter():
    from ziverer.__main__ import parser

    options = {a.dest: a for a in parser()._subparsers._group_actions[0].choices["generate"]
               ._actions}
    for p in _parameters.PARAMETERS:
        assert p.name in options, p.name
    assert options["eccentricity_definition"].choices == ("model", "gw")
    help_text = subprocess.run([sys.executable, "-m", "ziverer", "generate", "--help"],
                               capture_output=True, text=True).stdout
    for option in ("--eccentricity-definition", "--f-ref", "--mean-anomaly", "--condition",
                   "--max-memory"):
        assert option in help_text


def test_the_command_line_asks_for_e_gw(tmp_path):
    out = tmp_path / "w.npz"
    result = subprocess.run([sys.executable, "-m", "ziverer", "generate", "--mass1", "22",
                             "--mass2", "18", "--eccentricity", "0.1", "--f-lower", "20",
                             "--f-ref", "22", "--mean-anomaly", "3", "--eccentricity-definition",
                             "gw", "--format", "npz", "--out", str(out)],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    w = ziverer.generate_td(22, 18, eccentricity=0.1, f_lower=20, f_ref=22, mean_anomaly=3,
                            eccentricity_definition="gw")
    with np.load(out) as data:
        assert np.array_equal(data["hp"], w.hp)


def test_batch_rows_through_the_table():
    row = _parameters.request_from_row({"mass_1": "20", "mass2": 25, "luminosity_distance": "",
                                        "fast": "no", "mean_per_ano": 0.0,
                                        "eccentricity_definition": "model"})
    assert row == dict(_parameters.request_from_row(dict(mass1=20, mass2=25)))
    assert row["mass1"] == 20.0 and row["distance"] == 100.0 and row["fast"] is False
    assert list(row) == list(_parameters.WAVEFORM_KEYWORDS)
    assert "threads" not in row and "max_memory" not in row
    injection = dict(mass1=20, mass2=25, tc=1e9, ra=1.0, dec=0.5, polarization=0.3)
    assert _parameters.request_from_row(
        injection, ignore=("tc", "ra", "dec", "polarization")) == row
    with pytest.raises(ziverer.WaveformError, match="no keyword 'polarization'"):
        _parameters.request_from_row(dict(mass1=20, mass2=25, polarization=0.3))
    for bad, text in [({"mass1": 20}, "row 3: no mass2"),
                      ({"mass1": 20, "mass2": 5, "eccentricty": 0.1},
                       "did you mean eccentricity"),
                      ({"mass1": 20, "mass2": 5, "fast": "maybe"}, "fast is a flag"),
                      ({"mass1": "twenty", "mass2": 5}, "mass1 must be a number")]:
        with pytest.raises(ziverer.WaveformError, match=text):
            _parameters.request_from_row(bad, where="row 3")


def test_a_tables_defaults_are_generate_tds():
    signature = inspect.signature(ziverer.generate_td).parameters
    defaults = _parameters.waveform_defaults()
    assert list(defaults) == [n for n in signature if n not in _parameters.RUN_SETTINGS]
    for name, default in defaults.items():
        expected = signature[name].default
        assert default == (None if expected is inspect.Parameter.empty else expected)


def test_the_documentation_table():
    text = _parameters.table_text()
    for p in _parameters.PARAMETERS:
        assert p.name in text
    assert "mass_1" in text and "mean_per_ano" in text


# Ten typical mistakes, and what the message must say (in Python's names and units).
MISTAKES = [
    (dict(mass1=30, mass2=25, eccentricty=0.1), "did you mean eccentricity"),
    (dict(mass_1=30, mass2=25), "its name here is mass1"),
    (dict(mass1=30, mass2=25, sample_rate=4096), "delta_t = 1/sample_rate in s"),
    (dict(mass1=30, mass2=25, delta_t=4096), "delta_t is the sampling interval in s, not the "
                                             "rate"),
    (dict(mass1=30 * 1.98892e30, mass2=25 * 1.98892e30), "masses are in solar masses"),
    (dict(mass1=30, mass2=25, distance=100 * 3.0856775807e22), "the distance is in Mpc"),
    (dict(mass1=1.4, mass2=1.4), "smallest power-of-two sample rate that resolves it is "
                                 "1/delta_t = 16384 Hz"),
    (dict(mass1=30, mass2=25, eccentricity=0.1, f_ref=30), "f_ref = 30.0 Hz: a reference "
                                                           "frequency defines the binary only"),
    (dict(mass1=30, mass2=25, f_lower=200), "give f_lower below 79.9"),
    (dict(mass1=30, mass2=25, fast="no"), "fast is a flag: True or False, not 'no'"),
    (dict(mass1=True, mass2=25), "mass1 = True: a number (in Msun) is needed, not a bool"),
    (dict(mass1=30, mass2=25, spin1x=0.3), "aligned with the orbital angular momentum"),
    (dict(mass1=30, mass2=25, e0=0.1), "its name here is eccentricity"),
    (dict(mass1=30, mass2=25, eccentricity=1.0), "eccentricity = 1.0 must lie in [0, 1)"),
    (dict(mass1=30, mass2=25, spin1z=1.5), "spin1z = 1.5 must lie in [-1, 1]"),
    (dict(mass1=1e-20, mass2=1e-20), "mass1 = 1e-20 and mass2 = 1e-20 Msun are too small"),
    (dict(mass1=30, mass2=25, inclination="edge-on"), "inclination must be a number (in rad)"),
    (dict(mass1=30, mass2=25, threads=2.0), "threads must be a whole number"),
]


@pytest.mark.parametrize("keywords, text", MISTAKES)
def test_typical_mistakes_get_a_message_in_pythons_terms(keywords, text):
    with pytest.raises(ziverer.WaveformError) as info:
        ziverer.generate_td(**keywords)
    message = str(info.value)
    assert text in message, message
    assert "VARE" not in message and "fMin" not in message and "--" not in message
    assert info.value.messages == ""  # refused before the model ran


def test_the_model_refusal_keeps_its_own_text():
    with pytest.raises(ziverer.WaveformError) as info:
        ziverer.generate_td(1000, 1, f_lower=2)
    assert "mass1/mass2" in str(info.value) and "m1/m2" in info.value.messages


def test_a_start_at_the_innermost_orbit_names_the_largest_f_lower_once():
    # The model names the frequency for the command line and for Python at once.
    with pytest.raises(ziverer.WaveformError) as info:
        ziverer.generate_td(25, 25, spin1z=-0.6, spin2z=-0.6, f_lower=86.18463)
    message = str(info.value)
    assert "largest starting frequency (f_lower) that gives" in message, message
    assert "--f-min" not in message and "VARE" not in message


def test_a_search_that_finds_no_orbits_is_a_waveform_error():
    # The start the search needs leaves too few orbits before f_ref: a WaveformError, not the
    # search's own exception.
    with pytest.raises(ziverer.WaveformError, match="f_ref = 20 Hz: the search .* ask for a "
                                                    "smaller e_gw"):
        ziverer.generate_td(20, 20, eccentricity=0.43434542278545873, f_lower=14, f_ref=20,
                            mean_anomaly=2.9970604984190277, eccentricity_definition="gw",
                            delta_t=1 / 4096)


@pytest.mark.parametrize("value", ["no", "False", 2, 1, 0, 1.0, None])
def test_flags_take_bools_only(value):
    with pytest.raises(TypeError, match="fast is a flag"):
        ziverer.generate_td(10, 10, f_lower=30, fast=value)


@pytest.mark.parametrize("value", [True, False, np.bool_(True), "10", b"10", 10j, [10], None,
                                   np.array([10.0])])
def test_numbers_take_real_numbers_only(value):
    with pytest.raises(TypeError, match="mass1"):
        ziverer.generate_td(value, 10, f_lower=30)


def test_numpy_scalars_and_zero_dimensional_arrays_are_numbers():
    w = ziverer.generate_td(10, 10, f_lower=30)
    for mass in (np.float64(10), np.float32(10), np.int64(10), np.array(10.0), np.array(10)):
        other = ziverer.generate_td(mass, 10, f_lower=30, fast=np.False_, threads=np.int64(2))
        assert np.array_equal(other.hp, w.hp) and type(other.params["mass1"]) is float


def test_astropy_quantities():
    u = pytest.importorskip("astropy.units")
    plain = ziverer.generate_td(20, 15, f_lower=25, distance=1000, delta_t=1 / 4096,
                                inclination=math.radians(30), coa_phase=0.5, spin1z=0.2)
    quantity = ziverer.generate_td(20 * u.solMass, 15 * u.solMass, f_lower=25 * u.Hz,
                                   distance=1 * u.Gpc, delta_t=(1 / 4096) * u.s,
                                   inclination=30 * u.deg, coa_phase=0.5 * u.rad,
                                   spin1z=0.2 * u.dimensionless_unscaled)
    assert np.array_equal(quantity.hp, plain.hp) and quantity.params == plain.params
    milliseconds = ziverer.generate_td(20, 15, f_lower=25, delta_t=(1000 / 4096) * u.ms)
    assert milliseconds.delta_t == pytest.approx(1 / 4096, rel=1e-15)
    with pytest.raises(ziverer.WaveformError, match="distance = 3.0 s: cannot be converted"):
        ziverer.generate_td(20, 15, distance=3 * u.s)
    fs = ziverer.generate_fd(20, 15, f_lower=25 * u.Hz, delta_f=0.125 * u.Hz)
    assert fs.delta_f == 0.125


def test_size_is_said_and_bounded():
    # 1 + 1 Msun from 3 Hz at 32768 Hz: about 1.5e9 samples.
    with pytest.raises(ziverer.WaveformError, match=r"would hold about \d.* GB.*max_memory"):
        ziverer.generate_td(1, 1, f_lower=3, delta_t=1 / 32768, max_memory=4e9)
    # Refused before any array is made (numpy would need 14.9 TiB).
    with pytest.raises(ziverer.WaveformError, match="delta_f = 1e-09 Hz"):
        ziverer.generate_fd(30, 30, delta_f=1e-9)
    with pytest.warns(ziverer.WaveformWarning, match="will hold about 2 GB"):
        _parameters.check_size(2e9, "this waveform", 1e12, "give a higher f_lower")
    with warnings.catch_warnings():
        warnings.simplefilter("error", ziverer.WaveformWarning)
        ziverer.generate_td(10, 10, f_lower=30)  # small: no word
    with pytest.raises(ziverer.WaveformError, match="max_memory"):
        ziverer.generate_td(10, 10, f_lower=30, max_memory=1e3)


@pytest.mark.parametrize("f_final, text", [
    (4096, "above the Nyquist frequency"),
    (10, "is not above f_lower = 25"),  # a band of the start's leakage alone
])
def test_an_f_final_without_a_band_is_refused(f_final, text):
    with pytest.raises(ziverer.WaveformError, match=text):
        ziverer.generate_fd(20, 15, f_lower=25, f_final=f_final)


def test_measurement_outside_its_range_is_a_waveform_error():
    w = ziverer.generate_td(10, 10, eccentricity=0.1, f_lower=20)
    with pytest.raises(ziverer.WaveformError, match="f_ref = 200.0 Hz lies outside"):
        ziverer.measure_eccentricity(w, 200.0)


def test_conditioning_starts_below_f_lower_and_leaves_the_band_clean():
    plain = ziverer.generate_td(20, 15, f_lower=25)
    w = ziverer.generate_td(20, 15, f_lower=25, condition=True)
    assert w.params["condition"] is True and w.params["f_start"] < 25
    assert w.params["f_lower"] == 25.0 and len(w) > len(plain)
    assert w.hp[0] == 0.0 and w.hc[0] == 0.0
    # From f_lower on the waveform is the binary's own, untapered: the same waveform (the
    # model's start differs, so agreement is to a small phase and time offset, not bits).
    later = w.times >= plain.times[0]
    ratio = np.abs(w.hp[later] - 1j * w.hc[later]).max() / np.abs(plain.strain()).max()
    assert ratio == pytest.approx(1.0, rel=1e-3)
    tail_a = w.strain()[-len(plain) // 2:]
    tail_b = plain.strain()[-len(plain) // 2:]
    overlap = abs(np.vdot(tail_a, tail_b)) / np.linalg.norm(tail_a) / np.linalg.norm(tail_b)
    assert overlap > 0.99
    with pytest.raises(ziverer.WaveformError, match="condition=True"):
        ziverer.generate_td(20, 15, f_lower=25, eccentricity=0.1, condition=True)
    gw = ziverer.generate_td(20, 15, f_lower=25, eccentricity=0.1, condition=True,
                             eccentricity_definition="gw")
    e, _ = ziverer.measure_eccentricity(gw, 25.0)
    assert abs(e - 0.1) < 2e-4 and gw.params["f_start"] < 25


def test_duration_refuses_the_starts_the_model_refuses():
    with pytest.raises(ziverer.WaveformError, match="give f_lower below"):
        ziverer.duration(10, 10, f_lower=5000)
    with pytest.raises(ziverer.WaveformTypeError, match="did you mean f_lower"):
        ziverer.duration(10, 10, f_lowr=20)


def test_warnings_point_at_the_callers_line():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        ziverer.generate_td(10, 10, spin1z=0.7, f_lower=30)
        ziverer.generate_fd(10, 10, spin1z=0.7, f_lower=30)
    assert [w.filename for w in caught] == [__file__] * 2
