"""bilby source models: the frequency-domain strain for bilby.gw.WaveformGenerator::

    generator = bilby.gw.WaveformGenerator(
        duration=8, sampling_frequency=4096,
        frequency_domain_source_model=ziverer.bilby.frequency_domain_source_model,
        waveform_arguments=dict(minimum_frequency=20, reference_frequency=20,
                                eccentricity_definition="gw", catch_waveform_errors=True))

`frequency_domain_source_model` takes bilby's standard names of a binary black hole (mass_1,
mass_2, luminosity_distance, a_1, tilt_1, phi_12, a_2, tilt_2, phi_jl, theta_jn, phase) and
eccentricity and mean_per_ano; `aligned_spin_source_model` takes chi_1 and chi_2 instead of the
six spin angles. bilby gives a source model only the parameters it names (it reads them from
the function's arguments and drops the other sampled ones), so every named argument must be in
the prior: a DeltaFunction for the fixed ones (eccentricity 0, mean_per_ano 0 for a circular
or "model" run; phi_12 and phi_jl, which aligned spins do not use).

The merger (the peak) sits at t = 0; bilby applies the time shift to the detector itself.
"""

import logging
import math
import warnings

import numpy as np

from . import WaveformError, WaveformWarning, _parameters, generate_td
from .waveform import to_frequency_domain

__all__ = ["frequency_domain_source_model", "aligned_spin_source_model", "IN_PLANE_TOLERANCE"]

# In-plane spin magnitude a sin(tilt) taken as zero: tilts of 0 and pi carry a sin(pi) of
# 1.2e-16; anything beyond round-off is a precessing spin, outside the model.
IN_PLANE_TOLERANCE = 1e-10
# bilby's names of our parameters, with ours (mass_1 -> mass1, minimum_frequency -> f_lower).
_OURS = _parameters.host_names("bilby")

_logger = logging.getLogger("bilby")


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


def _aligned_spin(a_name, tilt_name, a, tilt):
    """a cos(tilt), the spin along the orbital angular momentum; WaveformError when a lies
    outside [0, 1] or the in-plane part a sin(tilt) is more than round-off."""
    a = _parameters._real(a_name, a, "")
    tilt = _parameters._real(tilt_name, tilt, "rad")
    if not 0 <= a <= 1:
        raise WaveformError(f"{a_name} = {a}: a spin magnitude lies in [0, 1]")
    if abs(a * math.sin(tilt)) > IN_PLANE_TOLERANCE:
        raise WaveformError(f"{a_name} = {a:g} with {tilt_name} = {tilt:g} rad has the in-plane "
                            f"spin a sin(tilt) = {a * math.sin(tilt):.3g}; ziverer is an "
                            f"aligned-spin model: give tilts of 0 or pi (an aligned-spin prior, "
                            f"or DeltaFunction tilts)")
    return a * math.cos(tilt)


def _strain(frequency_array, mass_1, mass_2, luminosity_distance, chi_1, chi_2, theta_jn,
            phase, eccentricity, mean_per_ano, settings):
    """{"plus", "cross"} on frequency_array (see frequency_domain_source_model)."""
    f = np.asarray(frequency_array, dtype=np.float64)
    definition = settings.get("eccentricity_definition", "model")
    f_min = float(settings.get("minimum_frequency", 20.0))
    f_max = float(settings.get("maximum_frequency", f[-1]))
    f_ref = settings.get("reference_frequency")
    f_ref = float(f_ref) if f_ref is not None else 0.0
    if definition == "model" and eccentricity == 0:
        f_ref = 0.0  # a circular binary is the same at any reference (the phase is the peak's)
    sampling = settings.get("sampling_frequency")
    sampling = float(sampling) if sampling is not None else 2.0 * float(f[-1])
    extra = {k: settings[k] for k in ("fast", "threads") if k in settings}
    if definition == "model" and mean_per_ano != 0:
        raise WaveformError(f"mean_per_ano = {mean_per_ano}: with eccentricity_definition="
                            f"'model' the orbit starts at a periastron (mean anomaly 0); put "
                            f"eccentricity_definition='gw' in waveform_arguments for "
                            f"eccentricity and mean_per_ano at reference_frequency, or fix "
                            f"mean_per_ano with a DeltaFunction at 0")
    if definition == "model" and f_ref not in (0.0, f_min):
        raise WaveformError(f"reference_frequency = {f_ref:g} Hz with eccentricity = "
                            f"{eccentricity}: with eccentricity_definition='model' the "
                            f"eccentricity is e0 at minimum_frequency = {f_min:g} Hz; put "
                            f"eccentricity_definition='gw' in waveform_arguments to define it at "
                            f"reference_frequency, or set reference_frequency = "
                            f"minimum_frequency")
    try:
        source = dict(mass_1=mass_1, mass_2=mass_2, chi_1=chi_1, chi_2=chi_2,
                      eccentricity=eccentricity, minimum_frequency=f_min,
                      luminosity_distance=luminosity_distance, theta_jn=theta_jn, phase=phase,
                      reference_frequency=f_ref, mean_per_ano=mean_per_ano)
        waveform = generate_td(**{_OURS.get(name, name): value for name, value in source.items()},
                               delta_t=1.0 / sampling, eccentricity_definition=definition,
                               **extra)
    except WaveformError as e:
        raise type(e)(_parameters.in_host_terms(e.message, "bilby"), e.params,
                      e.messages) from None
    delta_f = _uniform_spacing(f)
    segment = 1.0 / delta_f if delta_f is not None else 1.0 / float(f[1] - f[0])
    if len(waveform) * waveform.delta_t > segment:
        warnings.warn(WaveformWarning(
            f"the waveform from minimum_frequency = {f_min:g} Hz lasts "
            f"{len(waveform) * waveform.delta_t:.4g} s, longer than the segment of "
            f"1/delta_f = {segment:.4g} s: in the data it wraps around; choose a duration of at "
            f"least {len(waveform) * waveform.delta_t:.4g} s or a higher minimum_frequency"),
            stacklevel=5)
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


def _caught(settings, compute):
    """compute(), or None (with bilby's warning in its log) for a refused sample when
    catch_waveform_errors is set, as bilby's own sources do."""
    if not settings.get("catch_waveform_errors", False):
        return compute()
    try:
        return compute()
    except WaveformError as e:
        _logger.warning(f"Evaluating the waveform failed with error: {e}\n"
                       f"The parameters were {getattr(e, 'params', {})}\n"
                       "Likelihood will be set to -inf.")
        return None


def frequency_domain_source_model(frequency_array, mass_1, mass_2, luminosity_distance, a_1,
                                  tilt_1, phi_12, a_2, tilt_2, phi_jl, theta_jn, phase,
                                  eccentricity=0.0, mean_per_ano=0.0, **kwargs):
    """h+(f) and hx(f) of the binary, with bilby's standard parameter names.

    Parameters
    ----------
    frequency_array : numpy.ndarray
        Frequencies in Hz (bilby's i/duration grid, or any other, then interpolated).
    mass_1, mass_2 : float
        Masses in solar masses (detector frame).
    luminosity_distance : float
        Mpc.
    a_1, tilt_1 : float
        Spin magnitude of the first body, in [0, 1], and its tilt in rad: 0 or pi (aligned or
        anti-aligned); the spin along the orbital angular momentum is a_1 cos(tilt_1).
    phi_12 : float
        Azimuth between the in-plane spins in rad; aligned spins have none: not used.
    a_2, tilt_2 : float
        The same for the second body.
    phi_jl : float
        Azimuth of the orbital angular momentum about the total in rad: not used.
    theta_jn : float
        Inclination in rad.
    phase : float
        Orbital phase at the peak in rad.
    eccentricity : float, optional
        e0 at minimum_frequency, or e_gw at reference_frequency with
        eccentricity_definition="gw" (default 0).
    mean_per_ano : float, optional
        Mean anomaly in rad at reference_frequency with "gw" (default 0; 0 with "model").
    **kwargs
        bilby's waveform_arguments: minimum_frequency (Hz, default 20: the start),
        maximum_frequency (Hz, default the array's last), reference_frequency (Hz, the
        reference of e_gw and mean_per_ano with "gw"), sampling_frequency (Hz, default twice
        the array's last), eccentricity_definition ("model" or "gw", default "model"),
        catch_waveform_errors (default False), fast, threads. Other keys are ignored.

    Returns
    -------
    dict or None
        {"plus": h+(f), "cross": hx(f)}, complex arrays like frequency_array, zero below
        minimum_frequency and above maximum_frequency; None for a refused sample with
        catch_waveform_errors=True (bilby then counts its likelihood as -inf).

    Raises
    ------
    WaveformError
        A sample the model refuses (without catch_waveform_errors), in-plane spins beyond
        round-off, a reference_frequency or mean_per_ano that would be ignored.

    Warns
    -----
    WaveformWarning
        The waveform is longer than the segment 1/delta_f: it wraps around in the data.

    Notes
    -----
    bilby passes a source only the parameters it names as arguments: every one of them must be
    in the prior (DeltaFunction for fixed ones: eccentricity=0 and mean_per_ano=0 for a
    circular run, phi_12 and phi_jl at any value). The generator's default conversion to
    binary-black-hole parameters turns an aligned-spin prior's chi_1, chi_2 into a_1,
    tilt_1, ...; or use `aligned_spin_source_model`.

    Examples
    --------
    >>> f = np.arange(0, 2048.125, 0.125)
    >>> h = frequency_domain_source_model(f, 30, 25, 400, 0.3, 0, 0, 0.2, math.pi, 0, 0.4, 0,
    ...                                   0.1, 0, minimum_frequency=20)
    """
    settings = kwargs

    def compute():
        chi_1 = _aligned_spin("a_1", "tilt_1", a_1, tilt_1)
        chi_2 = _aligned_spin("a_2", "tilt_2", a_2, tilt_2)
        return _strain(frequency_array, mass_1, mass_2, luminosity_distance, chi_1, chi_2,
                       theta_jn, phase, eccentricity, mean_per_ano, settings)

    return _caught(settings, compute)


def aligned_spin_source_model(frequency_array, mass_1, mass_2, luminosity_distance, chi_1,
                              chi_2, theta_jn, phase, eccentricity=0.0, mean_per_ano=0.0,
                              **kwargs):
    """h+(f) and hx(f) with the aligned spins chi_1, chi_2 (dimensionless, along the orbital
    angular momentum) of bilby's aligned-spin priors.

    Parameters
    ----------
    frequency_array : numpy.ndarray
        Frequencies in Hz.
    mass_1, mass_2 : float
        Masses in solar masses (detector frame).
    luminosity_distance : float
        Mpc.
    chi_1, chi_2 : float
        Dimensionless spins along the orbital angular momentum, in [-1, 1].
    theta_jn, phase : float
        Inclination and orbital phase at the peak, rad.
    eccentricity, mean_per_ano : float, optional
        As for `frequency_domain_source_model` (default 0).
    **kwargs
        bilby's waveform_arguments, as for `frequency_domain_source_model`.

    Returns
    -------
    dict or None
        As for `frequency_domain_source_model`.

    Raises
    ------
    WaveformError
        As for `frequency_domain_source_model`.

    Notes
    -----
    Use it without bilby's parameter conversion to the standard spins (its default
    conversion keeps chi_1 and chi_2 when they are sampled), every named argument in the prior.

    Examples
    --------
    >>> h = aligned_spin_source_model(f, 30, 25, 400, 0.3, -0.2, 0.4, 0, 0.1, 0,
    ...                               minimum_frequency=20)
    """
    settings = kwargs
    return _caught(settings, lambda: _strain(frequency_array, mass_1, mass_2,
                                             luminosity_distance, chi_1, chi_2, theta_jn, phase,
                                             eccentricity, mean_per_ano, settings))
