"""The PyCBC and bilby plug-ins: their numpy parts here, the packages themselves when
importable (skipped otherwise, with the reason)."""

import importlib.util
import math

import numpy as np
import pytest

import ziverer
import ziverer.bilby
import ziverer.pycbc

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
