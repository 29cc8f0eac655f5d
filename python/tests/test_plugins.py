"""The PyCBC and bilby plug-ins: their numpy parts here, called as the hosts call them
(stand-ins in hosts.py that follow PyCBC's and bilby's calling code), and the packages
themselves when importable (skipped otherwise, with the reason)."""

import importlib.util
import math

import numpy as np
import pytest

import ziverer
import ziverer.bilby
import ziverer.pycbc
from hosts import (PYCBC_FD_REQUIRED, PYCBC_TD_REQUIRED, WaveformGenerator,
                   log_likelihood_ratio, no_conversion, pycbc_call)

HAVE_PYCBC = importlib.util.find_spec("pycbc") is not None
HAVE_BILBY = importlib.util.find_spec("bilby") is not None

# Parameters as PyCBC passes them: all of them, unset ones as None, others it knows.
PYCBC_PARAMS = dict(approximant="ziverer", mass1=14.0, mass2=9.0, spin1x=0.0, spin1y=0.0,
                    spin1z=0.3, spin2x=None, spin2y=None, spin2z=-0.1, eccentricity=0.1,
                    mean_per_ano=0.0, distance=400.0, inclination=0.5, coa_phase=0.2,
                    long_asc_nodes=None, delta_t=1 / 4096, f_lower=25.0, f_ref=0.0,
                    lambda1=None, lambda2=None, taper=None, mode_array=None)


def test_pycbc_arrays_are_the_generated_waveform():
    hp, hc, delta_t, epoch = ziverer.pycbc.td_waveform_arrays(**PYCBC_PARAMS)
    w = ziverer.generate_td(14, 9, spin1z=0.3, spin2z=-0.1, eccentricity=0.1, distance=400,
                            inclination=0.5, coa_phase=0.2, f_lower=25)
    assert np.array_equal(hp, w.hp) and np.array_equal(hc, w.hc)
    assert delta_t == w.delta_t and epoch == w.epoch < 0


def test_pycbc_length_bounds_the_duration():
    hp, _, delta_t, epoch = ziverer.pycbc.td_waveform_arrays(**PYCBC_PARAMS)
    assert -epoch <= ziverer.pycbc.length(**PYCBC_PARAMS) <= 1.25 * -epoch


@pytest.mark.parametrize("name, value", [("spin1x", 0.2), ("spin2y", -0.1),
                                         ("mean_per_ano", 1.0), ("mass1", None),
                                         ("delta_t", None)])
def test_pycbc_refusals(name, value):
    with pytest.raises(ValueError, match=name):
        ziverer.pycbc.td_waveform_arrays(**dict(PYCBC_PARAMS, **{name: value}))


def test_entry_points_in_the_build_tree_metadata():
    from importlib.metadata import entry_points

    td = [e for e in entry_points(group="pycbc.waveform.td") if e.name == "ziverer"]
    length = [e for e in entry_points(group="pycbc.waveform.length") if e.name == "ziverer"]
    assert len(td) == 1 and td[0].load() is ziverer.pycbc.td_waveform
    assert len(length) == 1 and length[0].load() is ziverer.pycbc.length
    for group, function in (("pycbc.waveform.fd", ziverer.pycbc.fd_waveform),
                            ("pycbc.waveform.end_freq", ziverer.pycbc.end_frequency)):
        found = [e for e in entry_points(group=group) if e.name == "ziverer"]
        assert len(found) == 1 and found[0].load() is function


@pytest.mark.skipif(not HAVE_PYCBC, reason="PyCBC is not installed (not packaged in Debian)")
def test_pycbc_get_td_waveform():
    from pycbc.waveform import get_td_waveform

    hp, hc = get_td_waveform(**PYCBC_PARAMS)
    w = ziverer.generate_td(14, 9, spin1z=0.3, spin2z=-0.1, eccentricity=0.1, distance=400,
                            inclination=0.5, coa_phase=0.2, f_lower=25)
    assert np.array_equal(np.asarray(hp), w.hp)
    assert float(hp.start_time) == pytest.approx(w.epoch)


BILBY_SETTINGS = dict(minimum_frequency=20.0, maximum_frequency=1024.0,
                      sampling_frequency=4096.0, reference_frequency=20.0)


def bilby_grid(duration, sampling=4096.0):
    return np.arange(int(duration * sampling) // 2 + 1) / duration


# The first arguments of both bilby sources by name (the aligned-spin one with chi_1, chi_2).
BINARY = dict(mass_1=12.0, mass_2=8.0, luminosity_distance=300.0, theta_jn=0.4, phase=0.3)


def test_bilby_on_an_exact_grid():
    f = bilby_grid(8.0)
    h = ziverer.bilby.aligned_spin_source_model(f, **BINARY, chi_1=0.2, chi_2=0.0,
                                                eccentricity=0.1, mean_per_ano=0.0,
                                                **BILBY_SETTINGS)
    fs = ziverer.generate_fd(12, 8, spin1z=0.2, eccentricity=0.1, distance=300,
                             inclination=0.4, coa_phase=0.3, f_lower=20, delta_f=1 / 8.0)
    assert h["plus"].shape == f.shape and h["plus"].dtype == np.complex128
    band = (f >= 20) & (f <= 1024)
    assert np.array_equal(h["plus"][band], fs.hp[band])
    assert np.array_equal(h["cross"][band], fs.hc[band])
    assert not h["plus"][~band].any() and not h["cross"][~band].any()
    # The standard spins a, tilt of the same binary give the same strain.
    standard = ziverer.bilby.frequency_domain_source_model(
        f, **BINARY, a_1=0.2, tilt_1=0.0, phi_12=0.0, a_2=0.0, tilt_2=0.0, phi_jl=0.0,
        eccentricity=0.1, mean_per_ano=0.0, **BILBY_SETTINGS)
    assert np.array_equal(standard["plus"], h["plus"])


def test_bilby_on_another_grid_is_interpolated():
    exact_f = bilby_grid(8.0)
    exact = ziverer.bilby.aligned_spin_source_model(exact_f, **BINARY, chi_1=0.0, chi_2=0.0,
                                                    **BILBY_SETTINGS)
    # Every other bin of a finer grid, shifted: not a transform grid of ours.
    f = exact_f[40:4000:2] + 0.01
    h = ziverer.bilby.aligned_spin_source_model(f, **BINARY, chi_1=0.0, chi_2=0.0,
                                                **BILBY_SETTINGS)
    assert h["plus"].shape == f.shape
    reference = np.interp(f, exact_f, np.abs(exact["plus"]))
    band = (f > 25) & (f < 200)
    np.testing.assert_allclose(np.abs(h["plus"][band]), reference[band], rtol=0.02)
    assert not h["plus"][f < 20].any()


def test_bilby_refuses_a_mean_anomaly():
    with pytest.raises(ValueError, match="mean_per_ano"):
        ziverer.bilby.aligned_spin_source_model(bilby_grid(8.0), **BINARY, chi_1=0.0,
                                                chi_2=0.0, eccentricity=0.1, mean_per_ano=1.0,
                                                **BILBY_SETTINGS)


@pytest.mark.skipif(not HAVE_BILBY, reason="bilby is not installed (not packaged in Debian)")
def test_bilby_waveform_generator():
    import bilby

    generator = bilby.gw.WaveformGenerator(
        duration=8.0, sampling_frequency=4096.0,
        frequency_domain_source_model=ziverer.bilby.frequency_domain_source_model,
        waveform_arguments=dict(minimum_frequency=20.0))
    h = generator.frequency_domain_strain(dict(mass_1=12.0, mass_2=8.0,
                                               luminosity_distance=300.0, theta_jn=0.4,
                                               phase=0.3, eccentricity=0.0, mean_per_ano=0.0,
                                               a_1=0.0, tilt_1=0.0, phi_12=0.0, a_2=0.0,
                                               tilt_2=0.0, phi_jl=0.0))
    assert np.abs(h["plus"]).max() > 0 and len(h["plus"]) == len(generator.frequency_array)


# ---- PyCBC's calls, through the entry points, with its sixty default arguments -----------

def arrays_of(function):
    """A plug-in function whose pycbc.types results are replaced by their numpy parts."""
    return {ziverer.pycbc.td_waveform: ziverer.pycbc.td_waveform_arrays,
            ziverer.pycbc.fd_waveform: ziverer.pycbc.fd_waveform_arrays}.get(function, function)


@pytest.fixture
def pycbc_numpy(monkeypatch):
    """The stand-in's plug-in lookup, giving numpy results (pycbc.types is not importable)."""
    import hosts

    original = hosts.pycbc_plugin
    monkeypatch.setattr(hosts, "pycbc_plugin", lambda group, name="ziverer":
                        arrays_of(original(group, name)))
    return hosts.pycbc_call


USER = dict(approximant="ziverer", mass1=14.0, mass2=9.0, spin1z=0.3, spin2z=-0.1,
            eccentricity=0.1, distance=400.0, inclination=0.5, coa_phase=0.2, f_lower=25.0)


def test_pycbc_td_call_with_every_default_argument(pycbc_numpy):
    hp, hc, delta_t, epoch = pycbc_numpy("pycbc.waveform.td", PYCBC_TD_REQUIRED,
                                         **USER, delta_t=1 / 4096)
    w = ziverer.generate_td(14, 9, spin1z=0.3, spin2z=-0.1, eccentricity=0.1, distance=400,
                            inclination=0.5, coa_phase=0.2, f_lower=25)
    assert np.array_equal(hp, w.hp) and np.array_equal(hc, w.hc) and epoch == w.epoch
    length = pycbc_numpy("pycbc.waveform.length", ("mass1", "mass2", "f_lower"), **USER)
    assert -epoch <= length <= 1.25 * -epoch


def test_pycbc_fd_is_the_binary_at_the_users_f_lower(pycbc_numpy):
    # PyCBC's own route from a time-domain plug-in would lower f_lower with e0 unchanged (another
    # binary) and sample at 2048 Hz; the fd entry keeps f_lower, delta_f and f_final.
    hp, hc, delta_f, epoch = pycbc_numpy("pycbc.waveform.fd", PYCBC_FD_REQUIRED, **USER,
                                         delta_f=1 / 16, f_final=1024.0)
    assert delta_f == 1 / 16 and len(hp) == int(1024 * 16) + 1
    # The end frequency lies above the ringdown's (2,2) frequency, and the spectrum is sampled
    # at twice it (here also twice f_final).
    end = pycbc_numpy("pycbc.waveform.end_freq", ("mass1", "mass2"), **USER)
    ringdown = ziverer._core.ringdown_angular_frequency(14.0, 9.0, 0.3, -0.1) / (2 * math.pi)
    assert ringdown < end <= 2 * ringdown and end == 1024.0
    td = ziverer.generate_td(14, 9, spin1z=0.3, spin2z=-0.1, eccentricity=0.1, distance=400,
                             inclination=0.5, coa_phase=0.2, f_lower=25, delta_t=0.5 / end)
    assert epoch == td.epoch  # the same start: the same binary from f_lower
    fs = ziverer.waveform.to_frequency_domain(td, 1 / 16, 1024.0)
    assert np.array_equal(hp, fs.hp) and np.array_equal(hc, fs.hc)
    # Low masses are sampled as fast as their ringdown needs (no 2048 Hz fallback).
    low = dict(USER, mass1=1.5, mass2=1.3, eccentricity=0.0, f_lower=40.0)
    hp, _, _, _ = pycbc_numpy("pycbc.waveform.fd", PYCBC_FD_REQUIRED, **low, delta_f=1 / 64)
    assert len(hp) == 16384 * 64 // 2 + 1 and np.abs(hp).max() > 0


def test_pycbc_fd_defines_e_gw_at_f_ref(pycbc_numpy):
    gw = dict(USER, eccentricity=0.1, mean_per_ano=1.0, f_ref=30.0, eccentricity_definition="gw")
    hp, hc, delta_f, epoch = pycbc_numpy("pycbc.waveform.fd", PYCBC_FD_REQUIRED, **gw,
                                         delta_f=1 / 16)
    td_hp, td_hc, delta_t, td_epoch = pycbc_numpy("pycbc.waveform.td", PYCBC_TD_REQUIRED, **gw,
                                                  delta_t=1 / 4096)
    # Both routes give the same binary: e_gw at 30 Hz from the spectrum's inverse transform.
    size = 2 * (len(hp) - 1)
    fd_delta_t = 1 / (size * delta_f)
    shift = np.exp(2j * math.pi * np.arange(len(hp)) * delta_f * epoch) / fd_delta_t
    back, back_c = np.fft.irfft(hp * shift, size), np.fft.irfft(hc * shift, size)
    n = int(np.flatnonzero(np.abs(back) > 1e-6 * np.abs(back).max())[-1]) + 1
    w = ziverer.Waveform(back[:n], back_c[:n], fd_delta_t, epoch,
                         dict(mass1=14.0, mass2=9.0, inclination=0.5))
    e_fd, _ = ziverer.measure_eccentricity(w, 30.0)
    e_td, _ = ziverer.measure_eccentricity(
        ziverer.Waveform(td_hp, td_hc, delta_t, td_epoch, w.params), 30.0)
    assert abs(e_fd - 0.1) < 2e-3 and abs(e_td - 0.1) < 2e-3


@pytest.mark.parametrize("extra, text", [
    (dict(spin1x=0.2), "spin1x = 0.2: ziverer is an aligned-spin model"),
    (dict(spin2y=-0.1), "spin2y = -0.1"),
    (dict(lambda1=400.0), "without tides"),
    (dict(mean_per_ano=1.0), "mean_per_ano = 1.0"),
    (dict(f_ref=40.0), "f_ref = 40.0 Hz: a reference frequency defines the binary only"),
])
def test_pycbc_refuses_what_it_would_ignore(pycbc_numpy, extra, text):
    for group, required, step in (("pycbc.waveform.td", PYCBC_TD_REQUIRED, "delta_t"),
                                  ("pycbc.waveform.fd", PYCBC_FD_REQUIRED, "delta_f")):
        with pytest.raises(ziverer.WaveformError, match=text):
            pycbc_numpy(group, required, **USER, **extra, **{step: 1 / 4096 if step == "delta_t"
                                                               else 1 / 16})


def test_pycbc_circular_binary_ignores_nothing_at_f_ref(pycbc_numpy):
    # A circular binary is the same at any reference frequency (coa_phase is the peak's).
    circular = dict(USER, eccentricity=0.0)
    a = pycbc_numpy("pycbc.waveform.td", PYCBC_TD_REQUIRED, **circular, delta_t=1 / 4096)
    b = pycbc_numpy("pycbc.waveform.td", PYCBC_TD_REQUIRED, **circular, f_ref=40.0,
                    delta_t=1 / 4096)
    assert np.array_equal(a[0], b[0])


@pytest.mark.skipif(not HAVE_PYCBC, reason="PyCBC is not installed (not packaged in Debian)")
def test_pycbc_get_fd_waveform():
    from pycbc.waveform import get_fd_waveform

    hp, hc = get_fd_waveform(**dict(USER, delta_f=1 / 16, f_final=1024.0))
    fs = ziverer.generate_fd(14, 9, spin1z=0.3, spin2z=-0.1, eccentricity=0.1, distance=400,
                             inclination=0.5, coa_phase=0.2, f_lower=25, delta_f=1 / 16,
                             f_final=1024.0)
    assert np.array_equal(np.asarray(hp)[:len(fs)], fs.hp)


@pytest.mark.skipif(not HAVE_PYCBC, reason="PyCBC is not installed (not packaged in Debian)")
def test_to_pycbc():
    w = ziverer.generate_td(14, 9, f_lower=25)
    hp, hc = w.to_pycbc()
    assert np.array_equal(np.asarray(hp), w.hp) and float(hp.start_time) == pytest.approx(w.epoch)
    fs = ziverer.waveform.to_frequency_domain(w)
    fp, _ = fs.to_pycbc()
    assert fp.delta_f == fs.delta_f


@pytest.mark.skipif(importlib.util.find_spec("gwpy") is None,
                    reason="gwpy is not installed (not packaged in Debian)")
def test_to_gwpy():
    w = ziverer.generate_td(14, 9, f_lower=25)
    hp, hc = w.to_gwpy()
    assert np.array_equal(hp.value, w.hp) and hp.t0.value == pytest.approx(w.epoch)


# ---- bilby's WaveformGenerator ---------------------------------------------------------------

# What a standard BBH prior samples (a_i, tilt_i, phi_12, phi_jl) for an aligned binary.
STANDARD = dict(mass_1=12.0, mass_2=8.0, luminosity_distance=300.0, a_1=0.3, tilt_1=0.0,
                phi_12=1.0, a_2=0.2, tilt_2=math.pi, phi_jl=2.0, theta_jn=0.4, phase=0.3,
                eccentricity=0.1, mean_per_ano=0.0)
SETTINGS = dict(minimum_frequency=20.0, maximum_frequency=1024.0)


def expected_fd(**keywords):
    return ziverer.generate_fd(12, 8, spin1z=0.3, spin2z=-0.2, eccentricity=0.1, distance=300,
                               inclination=0.4, coa_phase=0.3, f_lower=20, delta_f=1 / 8,
                               **keywords)


def test_bilby_standard_parameters():
    generator = WaveformGenerator(8.0, 4096.0, ziverer.bilby.frequency_domain_source_model,
                                  waveform_arguments=SETTINGS)
    assert generator.source_parameter_keys >= {"a_1", "tilt_1", "phi_12", "a_2", "tilt_2",
                                               "phi_jl", "mean_per_ano", "eccentricity"}
    h = generator.frequency_domain_strain(dict(STANDARD, geocent_time=1e9, ra=1.0, dec=0.2,
                                               psi=0.5))
    band = (generator.frequency_array >= 20) & (generator.frequency_array <= 1024)
    assert np.array_equal(h["plus"][band], expected_fd().hp[band])


def test_bilby_aligned_spin_prior_through_the_conversion():
    # An aligned-spin prior samples chi_1, chi_2; bilby's conversion makes a_i, tilt_i of them.
    generator = WaveformGenerator(8.0, 4096.0, ziverer.bilby.frequency_domain_source_model,
                                  waveform_arguments=SETTINGS)
    sample = {k: v for k, v in STANDARD.items()
              if k not in ("a_1", "tilt_1", "a_2", "tilt_2", "phi_12", "phi_jl")}
    h = generator.frequency_domain_strain(dict(sample, chi_1=0.3, chi_2=-0.2))
    band = (generator.frequency_array >= 20) & (generator.frequency_array <= 1024)
    assert np.array_equal(h["plus"][band], expected_fd().hp[band])
    # The chi variant without a conversion gives the same strain.
    aligned = WaveformGenerator(8.0, 4096.0, ziverer.bilby.aligned_spin_source_model,
                                parameter_conversion=no_conversion, waveform_arguments=SETTINGS)
    h2 = aligned.frequency_domain_strain(dict(sample, chi_1=0.3, chi_2=-0.2))
    assert np.array_equal(h2["plus"], h["plus"])


def test_bilby_mean_anomaly_is_sampled_not_dropped():
    generator = WaveformGenerator(8.0, 4096.0, ziverer.bilby.frequency_domain_source_model,
                                  waveform_arguments=dict(SETTINGS, reference_frequency=25.0,
                                                          eccentricity_definition="gw"))
    a = generator.frequency_domain_strain(dict(STANDARD, mean_per_ano=0.0))
    b = generator.frequency_domain_strain(dict(STANDARD, mean_per_ano=2.0))
    band = (generator.frequency_array >= 25) & (generator.frequency_array <= 200)
    assert np.abs(a["plus"][band] - b["plus"][band]).max() > 0.1 * np.abs(a["plus"][band]).max()
    assert np.array_equal(b["plus"][band], expected_fd(
        eccentricity_definition="gw", f_ref=25.0, mean_anomaly=2.0).hp[band])


def test_bilby_needs_every_named_argument_in_the_prior():
    generator = WaveformGenerator(8.0, 4096.0, ziverer.bilby.frequency_domain_source_model,
                                  waveform_arguments=SETTINGS)
    with pytest.raises(KeyError):
        generator.frequency_domain_strain({k: v for k, v in STANDARD.items()
                                           if k != "eccentricity"})
    assert "DeltaFunction" in ziverer.bilby.frequency_domain_source_model.__doc__


def test_bilby_catch_waveform_errors():
    refused = dict(STANDARD, eccentricity=0.95)  # a periastron inside the innermost orbit
    strict = WaveformGenerator(8.0, 4096.0, ziverer.bilby.frequency_domain_source_model,
                               waveform_arguments=SETTINGS)
    # The message in bilby's names.
    with pytest.raises(ziverer.WaveformError, match="give minimum_frequency below 3.23"):
        strict.frequency_domain_strain(refused)
    caught = WaveformGenerator(8.0, 4096.0, ziverer.bilby.frequency_domain_source_model,
                               waveform_arguments=dict(SETTINGS, catch_waveform_errors=True))
    assert caught.frequency_domain_strain(refused) is None
    data = caught.frequency_domain_strain(STANDARD)["plus"]
    psd = np.ones_like(caught.frequency_array)
    assert log_likelihood_ratio(caught, refused, data, psd) == np.nan_to_num(-np.inf)
    assert np.isfinite(log_likelihood_ratio(caught, STANDARD, data, psd))


def test_bilby_refuses_in_plane_spins_and_ignored_references():
    generator = WaveformGenerator(8.0, 4096.0, ziverer.bilby.frequency_domain_source_model,
                                  waveform_arguments=SETTINGS)
    with pytest.raises(ziverer.WaveformError, match="a_1 = 0.3 with tilt_1 = 0.5 rad"):
        generator.frequency_domain_strain(dict(STANDARD, tilt_1=0.5))
    other_reference = WaveformGenerator(8.0, 4096.0, ziverer.bilby.frequency_domain_source_model,
                                        waveform_arguments=dict(SETTINGS,
                                                                reference_frequency=50.0))
    with pytest.raises(ziverer.WaveformError, match="reference_frequency = 50 Hz"):
        other_reference.frequency_domain_strain(STANDARD)
    # A circular binary is the same at any reference frequency.
    h = other_reference.frequency_domain_strain(dict(STANDARD, eccentricity=0.0))
    assert np.abs(h["plus"]).max() > 0


def test_bilby_warns_when_the_waveform_wraps():
    generator = WaveformGenerator(2.0, 4096.0, ziverer.bilby.frequency_domain_source_model,
                                  waveform_arguments=SETTINGS)
    with pytest.warns(ziverer.WaveformWarning, match="longer than the segment of 1/delta_f = 2 s"):
        generator.frequency_domain_strain(STANDARD)
