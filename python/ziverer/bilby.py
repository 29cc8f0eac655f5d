"""bilby source model: frequency_domain_source_model for bilby.gw.WaveformGenerator.

    generator = bilby.gw.WaveformGenerator(
        duration=8, sampling_frequency=4096,
        frequency_domain_source_model=ziverer.bilby.frequency_domain_source_model,
        waveform_arguments=dict(minimum_frequency=20))

The merger (the peak) sits at t = 0; bilby applies the time shift to the detector itself. The
model starts its orbit at a periastron: a mean anomaly other than 0 is refused."""

import math

import numpy as np

from . import generate_td
from .waveform import to_frequency_domain


def _uniform_spacing(frequency_array):
    """delta_f when the array is i delta_f for i = 0 .. n-1, else None."""
    f = np.asarray(frequency_array, dtype=np.float64)
    if len(f) < 2 or f[0] != 0.0:
        return None
    delta_f = f[1] - f[0]
    if not delta_f > 0:
        return None
    if np.abs(f - np.arange(len(f)) * delta_f).max() > 1e-9 * delta_f * len(f):
        return None
    return delta_f


def _interpolated(f_from, h_from, f_to):
    """h on f_to, interpolating amplitude and unwrapped phase of the finer spectrum."""
    amplitude = np.interp(f_to, f_from, np.abs(h_from), left=0.0, right=0.0)
    phase = np.interp(f_to, f_from, np.unwrap(np.angle(h_from)))
    return amplitude * np.exp(1j * phase)


def frequency_domain_source_model(frequency_array, mass_1, mass_2, luminosity_distance,
                                  theta_jn, phase, eccentricity=0.0, chi_1=0.0, chi_2=0.0,
                                  **kwargs):
    """{"plus": h+(f), "cross": hx(f)} on exactly frequency_array (Hz), complex, zero below
    minimum_frequency and above maximum_frequency. Masses in solar masses (detector frame),
    luminosity_distance in Mpc, theta_jn (inclination) and phase (at the peak) in rad. Keyword
    settings: minimum_frequency (the start, default 20 Hz), maximum_frequency,
    sampling_frequency (default twice the largest frequency) and mean_per_ano (must be 0);
    with eccentricity_definition="gw", eccentricity and mean_per_ano are e_gw and the mean
    anomaly at reference_frequency (see generate_td)."""
    f = np.asarray(frequency_array, dtype=np.float64)
    definition = kwargs.get("eccentricity_definition", "model")
    if definition == "model" and kwargs.get("mean_per_ano", 0.0):
        raise ValueError(f"mean_per_ano = {kwargs['mean_per_ano']}: ziverer starts the orbit "
                         "at a periastron (mean anomaly 0); pass eccentricity_definition='gw' "
                         "for eccentricity and mean_per_ano at reference_frequency")
    # e_gw and the mean anomaly at reference_frequency (unset: minimum_frequency).
    gw = {}
    if definition != "model":
        gw = dict(eccentricity_definition=definition,
                  f_ref=float(kwargs.get("reference_frequency") or 0.0),
                  mean_anomaly=float(kwargs.get("mean_per_ano") or 0.0))
    f_min = float(kwargs.get("minimum_frequency", 20.0))
    f_max = float(kwargs.get("maximum_frequency", f[-1]))
    sampling = kwargs.get("sampling_frequency")
    sampling = float(sampling) if sampling is not None else 2.0 * float(f[-1])
    waveform = generate_td(mass_1, mass_2, spin1z=chi_1, spin2z=chi_2, eccentricity=eccentricity,
                           f_lower=f_min, delta_t=1.0 / sampling, distance=luminosity_distance,
                           inclination=theta_jn, coa_phase=phase, **gw)

    delta_f = _uniform_spacing(f)
    exact = (delta_f is not None and len(waveform) * waveform.delta_t * delta_f <= 1.0
             and math.isclose(1.0 / (delta_f * waveform.delta_t),
                              round(1.0 / (delta_f * waveform.delta_t)), rel_tol=1e-9))
    if exact:
        spectrum = to_frequency_domain(waveform, delta_f)
        hp = np.zeros(len(f), dtype=np.complex128)
        hc = np.zeros(len(f), dtype=np.complex128)
        n = min(len(f), len(spectrum))
        hp[:n], hc[:n] = spectrum.hp[:n], spectrum.hc[:n]
    else:
        # The given grid is not our transform's (not uniform from 0, or too coarse for the
        # waveform's length): transform on a finer grid, then interpolate.
        spectrum = to_frequency_domain(waveform)
        hp = _interpolated(spectrum.frequencies, spectrum.hp, f)
        hc = _interpolated(spectrum.frequencies, spectrum.hc, f)
    outside = (f < f_min) | (f > f_max)
    hp[outside] = 0.0
    hc[outside] = 0.0
    return {"plus": hp, "cross": hc}
