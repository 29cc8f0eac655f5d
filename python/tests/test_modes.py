"""The (2,2) mode and the orbit as data: the orbit equal to the program's dynamics file, the
modes projected equal to the program's h+ and hx bit for bit, and the symmetries of the modes."""

import math
import subprocess
import warnings

import numpy as np
import pytest

import ziverer
from conftest import program_path, run_program

# (keywords, the program's options for the same request)
REQUESTS = [
    (dict(mass1=30.0, mass2=25.0, f_lower=25.0, delta_t=1 / 2048),
     ["--m1", "30", "--m2", "25", "--f-min", "25", "--sample-rate", "2048"]),
    (dict(mass1=12.0, mass2=8.0, spin1z=0.4, spin2z=-0.3, eccentricity=0.15, f_lower=25.0,
          delta_t=1 / 8192, distance=410.0, inclination=0.7, coa_phase=1.1,
          long_asc_nodes=0.3),
     ["--m1", "12", "--m2", "8", "--spin1z", "0.4", "--spin2z", "-0.3", "--e0", "0.15",
      "--f-min", "25", "--sample-rate", "8192", "--distance", "410", "--inclination", "0.7",
      "--phiRef", "1.1", "--longAscNodes", "0.3"]),
]


def program_dynamics(tmp_path, options):
    """The program's dynamics file for the options, as an (N, 6) array of its numbers."""
    result = subprocess.run([program_path(), *options, "--jobtag", "modes",
                             "--outname", str(tmp_path / "w.dat")],
                            capture_output=True, text=True, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    with open(tmp_path / "dynamic_v1_modes.txt") as f:
        # float() rounds the 17 significant digits correctly: each double comes back exactly.
        return np.array([[float(x) for x in line.split()] for line in f], dtype=np.float64)


@pytest.mark.parametrize("keywords, options", REQUESTS)
def test_the_orbit_is_the_dynamics_file(tmp_path, keywords, options):
    modes = ziverer.generate_td_modes(**keywords)
    columns = program_dynamics(tmp_path, options)
    assert modes.orbit.columns().shape == columns.shape
    assert np.array_equal(modes.orbit.columns(), columns)
    orbit = modes.orbit
    for index, name in enumerate(("t", "omega", "r", "p_r", "phi", "p_phi")):
        assert np.array_equal(getattr(orbit, name), columns[:, index]), name
    # The orbit's times are the waveform's first samples.
    assert np.array_equal(orbit.t, modes.times[:len(orbit)])


@pytest.mark.parametrize("keywords, options", REQUESTS)
def test_the_modes_give_the_programs_polarizations(tmp_path, keywords, options):
    modes = ziverer.generate_td_modes(**keywords)
    t, hp, hc = run_program(tmp_path, *options)
    assert np.array_equal(modes.times, t)
    assert np.array_equal(modes.waveform.hp, hp) and np.array_equal(modes.waveform.hc, hc)
    projected_hp, projected_hc = modes.polarizations()
    assert np.array_equal(projected_hp.view(np.int64), hp.view(np.int64))
    assert np.array_equal(projected_hc.view(np.int64), hc.view(np.int64))


def test_the_modes_and_their_symmetries():
    keywords = dict(mass1=20.0, mass2=15.0, spin1z=0.2, eccentricity=0.1, f_lower=25.0,
                    delta_t=1 / 4096)
    modes = ziverer.generate_td_modes(**keywords, inclination=0.9, long_asc_nodes=0.5)
    w = ziverer.generate_td(**keywords)
    assert sorted(modes) == [(2, -2), (2, 2)] and len(modes) == 2
    h22 = modes[2, 2]
    assert h22.dtype == np.complex128 and len(h22) == len(w.hp)
    assert np.array_equal(modes[2, -2], np.conj(h22))
    # Neither the inclination nor the polarization angle changes the modes.
    assert np.array_equal(ziverer.generate_td_modes(**keywords)[2, 2], h22)
    # Face on, only h22 is seen: h+ - i hx = h22 Y22(0).
    hp, hc = modes.polarizations(inclination=0.0, long_asc_nodes=0.0)
    assert np.array_equal(hp, w.hp) and np.array_equal(hc, w.hc)
    y22 = ziverer.modes.harmonic_l2(0.0, 2).real
    assert y22 == pytest.approx(math.sqrt(5 / math.pi) / 2, rel=1e-15)
    np.testing.assert_allclose(w.hp - 1j * w.hc, y22 * h22, rtol=0, atol=1e-15 * abs(h22).max())
    # The mode scales as 1/distance, and its amplitude peaks at the merger (t = 0 is the peak
    # of the orbital frequency, within a few M of the amplitude's).
    far = ziverer.generate_td_modes(**dict(keywords, distance=400.0))[2, 2]
    np.testing.assert_allclose(far, h22 / 4, rtol=1e-12, atol=1e-12 * abs(h22).max())
    total_mass_s = 35 * 4.92549095e-6
    assert abs(modes.times[np.argmax(abs(h22))]) < 10 * total_mass_s
    # The orbit shrinks, speeds up and keeps its angular momentum decreasing.
    orbit = modes.orbit
    assert orbit.r[0] > orbit.r[-1] > 2 and np.all(np.diff(orbit.p_phi) < 0)
    assert orbit.omega[-1] > orbit.omega[0] > 0


def test_an_eccentricity_at_a_reference_frequency():
    keywords = dict(mass1=20.0, mass2=20.0, eccentricity=0.1, f_ref=24.0, mean_anomaly=1.0,
                    eccentricity_definition="gw", f_lower=22.0, delta_t=1 / 2048)
    modes = ziverer.generate_td_modes(**keywords)
    w = ziverer.generate_td(**keywords)
    assert modes.params == w.params and "e0" in modes.params
    assert np.array_equal(modes.waveform.hp, w.hp)


def test_refusals_and_warnings():
    with pytest.raises(ziverer.WaveformError, match="innermost stable circular orbit") as info:
        ziverer.generate_td_modes(25, 25, eccentricity=0.95, delta_t=1 / 2048)
    assert info.value.params["eccentricity"] == 0.95
    with pytest.raises(TypeError, match="mass2 must be a number"):
        ziverer.generate_td_modes(25, "heavy")
    with pytest.raises(ValueError, match="m = 1"):
        ziverer.modes.harmonic_l2(0.3, 1)
    # The model's warnings for a request that runs come as generate_td gives them.
    request = dict(mass1=30.0, mass2=25.0, spin1z=0.65, f_lower=25.0, delta_t=1 / 2048)
    texts = []
    for generate in (ziverer.generate_td_modes, ziverer.generate_td):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            generate(**request)
        texts.append([str(w.message) for w in caught
                      if issubclass(w.category, ziverer.WaveformWarning)])
    assert texts[0] == texts[1] and len(texts[0]) == 1


def test_exported_from_the_package():
    assert ziverer.generate_td_modes is ziverer.modes.generate_td_modes
    assert ziverer.Modes is ziverer.modes.Modes and ziverer.Orbit is ziverer.modes.Orbit
    assert set(ziverer.modes.__all__) <= set(dir(ziverer.modes))
