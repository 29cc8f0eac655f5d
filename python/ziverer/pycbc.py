"""PyCBC plug-in: the approximant "ziverer" for pycbc.waveform.get_td_waveform and
get_fd_waveform.

PyCBC finds it through the entry points of the installed package: groups pycbc.waveform.td,
pycbc.waveform.fd, pycbc.waveform.length and pycbc.waveform.end_freq, name ziverer. It calls the
functions with keyword arguments only, passing every parameter it knows (unset ones as None,
about sixty): the ones this model does not use are ignored; in-plane spins, tides, and a mean
anomaly or a reference frequency that would change nothing (eccentricity_definition="model") are
refused with a message, since the waveform would not be the binary asked for. PyCBC's names map
to generate_td's through the package's parameter table (mean_per_ano is mean_anomaly).

With eccentricity_definition="gw" among the keywords (PyCBC passes unknown keywords through),
eccentricity and mean_per_ano are e_gw and the mean anomaly at f_ref (f_ref = 0: f_lower);
otherwise eccentricity is the model's e0 at f_lower. Both routes, time and frequency domain,
define the binary there: the frequency-domain waveform is generate_fd's at the user's f_lower,
delta_f and f_final, not a transform of a waveform started lower.

coa_phase is the orbital phase at the peak (t = 0), whatever f_ref.
"""

import inspect
import math

from . import WaveformError, _core, _parameters, duration, generate_fd, generate_td
from .waveform import series_pair

__all__ = ["td_waveform", "fd_waveform", "length", "end_frequency", "td_waveform_arrays",
           "fd_waveform_arrays", "DEFAULTS", "IN_PLANE_SPINS", "TIDES", "PASSED_THROUGH"]

# The parameters every call must give: the masses and f_lower (delta_t for the time domain and
# delta_f for the frequency domain are asked for by those generators).
_REQUIRED = _parameters.REQUIRED + ("f_lower",)
_SAMPLING = ("delta_t",)
# The values used when PyCBC passes None (its "unset"), by generate_td's names: the table's
# defaults, but PyCBC's own default distance of 1 Mpc.
DEFAULTS = {p.name: p.default for p in _parameters.PARAMETERS
            if p.pycbc and p.name not in _REQUIRED + _SAMPLING}
DEFAULTS["distance"] = 1.0
IN_PLANE_SPINS = ("spin1x", "spin1y", "spin2x", "spin2y")
# PyCBC parameters of physics the model does not have, refused when set to anything but 0.
TIDES = ("lambda1", "lambda2")
# Keywords of ours that PyCBC has no name for and passes through from the user.
PASSED_THROUGH = tuple(p.name for p in _parameters.PARAMETERS if p.pycbc is None)
# duration's keywords.
_DURATION_KEYWORDS = tuple(inspect.signature(duration).parameters)


def _value(params, name, default=None):
    value = params.get(name)
    return default if value is None else value


def _checked(params):
    """generate_td's keywords from PyCBC's parameters."""
    for name in IN_PLANE_SPINS:
        if _value(params, name, 0.0) != 0:
            raise WaveformError(f"{name} = {params[name]}: ziverer is an aligned-spin model (a "
                                "binary whose spins precess is outside it); in-plane spin "
                                "components must be 0, give spin1z and spin2z only")
    for name in TIDES:
        if _value(params, name, 0.0) != 0:
            raise WaveformError(f"{name} = {params[name]}: ziverer models black holes without "
                                "tides; the tidal deformabilities must be 0 or unset")
    for name in _REQUIRED:
        if params.get(_parameters.BY_NAME[name].pycbc) is None:
            raise WaveformError(f"{name} is required")
    keywords = {}
    for name in _parameters.WAVEFORM_KEYWORDS:
        host = _parameters.BY_NAME[name].pycbc
        if host is not None and params.get(host) is not None:
            keywords[name] = params[host]
        elif name in DEFAULTS:
            keywords[name] = DEFAULTS[name]
    for name in PASSED_THROUGH:
        if params.get(name) is not None:
            keywords[name] = params[name]
    definition = keywords.get("eccentricity_definition", "model")
    if definition == "model":
        if keywords["mean_anomaly"] != 0:
            raise WaveformError(
                f"mean_per_ano = {params['mean_per_ano']}: ziverer starts the orbit at a "
                f"periastron (mean anomaly 0); pass eccentricity_definition='gw' for "
                f"eccentricity and mean_per_ano at f_ref")
        # A circular binary is the same binary whatever the reference frequency (the phase is
        # the peak's); an eccentric one is e0 at f_lower, and an f_ref elsewhere is refused.
        if keywords["eccentricity"] == 0:
            keywords["f_ref"] = 0.0
    return keywords


def _in_pycbc_terms(function, **keywords):
    """function(**keywords), its refusals naming PyCBC's parameters (mean_per_ano)."""
    try:
        return function(**keywords)
    except WaveformError as e:
        raise type(e)(_parameters.in_host_terms(e.message, "pycbc"), e.params,
                      e.messages) from None


def td_waveform_arrays(**params):
    """The time-domain waveform as numpy arrays, for PyCBC's keyword arguments.

    Parameters
    ----------
    **params
        PyCBC's parameters (mass1, mass2 in solar masses, spin1z, spin2z, eccentricity,
        mean_per_ano in rad, distance in Mpc, inclination, coa_phase, long_asc_nodes in rad,
        delta_t in s, f_lower and f_ref in Hz; unset ones as None), and optionally ours
        (eccentricity_definition, fast, condition, threads, max_memory). Others are ignored.

    Returns
    -------
    hp, hc : numpy.ndarray
        The polarizations (strain).
    delta_t : float
        Sampling interval in s.
    epoch : float
        Time of the first sample in s, t = 0 at the peak.

    Raises
    ------
    WaveformError
        Missing mass1, mass2, f_lower or delta_t; in-plane spins or tides; a mean_per_ano or
        an f_ref that would be ignored (an eccentric binary without
        eccentricity_definition="gw"); any refusal of generate_td.

    Examples
    --------
    >>> hp, hc, dt, t0 = td_waveform_arrays(mass1=30, mass2=25, f_lower=20, delta_t=1/4096,
    ...                                     spin1x=None, lambda1=None, approximant="ziverer")
    """
    if params.get("delta_t") is None:
        raise WaveformError("delta_t is required")
    w = _in_pycbc_terms(generate_td, **_checked(params))
    return w.hp, w.hc, w.delta_t, w.epoch


def td_waveform(**params):
    """PyCBC's time-domain generator (entry point pycbc.waveform.td).

    Parameters
    ----------
    **params
        As for `td_waveform_arrays`.

    Returns
    -------
    hp, hc : pycbc.types.TimeSeries
        Epoch at the first sample, t = 0 at the peak.

    Raises
    ------
    WaveformError
        As for `td_waveform_arrays`.
    ImportError
        PyCBC is not installed.
    """
    from pycbc.types import TimeSeries

    hp, hc, delta_t, epoch = td_waveform_arrays(**params)
    return series_pair(TimeSeries, hp, hc, delta_t=delta_t, epoch=epoch)


def _smallest_rate(keywords):
    """The smallest power-of-two sample rate (Hz) whose interval resolves the binary's
    ringdown; 0 when the model has no ringdown frequency for it."""
    values = {k: _parameters.checked_value(k, keywords.get(k, 0.0))
              for k in ("mass1", "mass2", "spin1z", "spin2z")}
    omega = _core.ringdown_angular_frequency(values["mass1"], values["mass2"],
                                             values["spin1z"], values["spin2z"])
    if not math.isfinite(omega):
        return 0.0
    rate = 1.0
    while 1.0 / rate > math.pi / omega and rate < 2.0 ** 60:
        rate *= 2.0
    return rate


def end_frequency(**params):
    """PyCBC's end frequency of the waveform (entry point pycbc.waveform.end_freq).

    Parameters
    ----------
    **params
        As for `td_waveform_arrays` (the masses and spins are used).

    Returns
    -------
    float
        Hz: the Nyquist frequency of the smallest power-of-two sample rate that resolves the
        ringdown of the final black hole, between its (2,2) frequency and twice it (0 where the
        model has no ringdown frequency).

    Raises
    ------
    WaveformError
        As for `td_waveform_arrays`.
    """
    return 0.5 * _smallest_rate(_checked(params))


def _sampling_for(keywords, delta_f, f_final):
    """delta_t for a frequency-domain request: the smallest power-of-two rate that covers
    f_final and the ringdown, raised to a whole multiple of delta_f so that 1/(delta_f delta_t)
    is a whole number of samples."""
    rate = max(_smallest_rate(keywords), 2.0)
    while f_final and rate < 2.0 * f_final:
        rate *= 2.0
    multiple = rate / delta_f
    if multiple != math.floor(multiple):
        rate = math.ceil(multiple) * delta_f
    return 1.0 / rate


def fd_waveform_arrays(**params):
    """The frequency-domain waveform as numpy arrays, for PyCBC's keyword arguments.

    Parameters
    ----------
    **params
        As for `td_waveform_arrays`, with delta_f (Hz, required) and f_final (Hz; 0 or None:
        the end frequency) instead of delta_t.

    Returns
    -------
    hp, hc : numpy.ndarray
        Complex h+(f), hx(f) at frequencies i delta_f up to f_final, t = 0 at the peak.
    delta_f : float
        Hz.
    epoch : float
        Time in s of the first sample of the series transformed.

    Raises
    ------
    WaveformError
        As for `td_waveform_arrays`; a delta_f too coarse for the waveform's length.

    Notes
    -----
    generate_fd at the user's f_lower, delta_f and f_final: the binary is defined at f_lower
    (or at f_ref with eccentricity_definition="gw"), sampled at the smallest power-of-two rate
    that covers 2 f_final and resolves the ringdown (raised to a whole multiple of delta_f
    where needed), tapered at its start, padded to 1/delta_f seconds and transformed.
    """
    delta_f = params.get("delta_f")
    if delta_f is None:
        raise WaveformError("delta_f is required")
    keywords = _checked(params)
    delta_f = _parameters.checked_value("delta_f", delta_f)
    f_final = _value(params, "f_final", 0.0)
    f_final = _parameters.checked_value("f_final", f_final) if f_final else None
    keywords["delta_t"] = _sampling_for(keywords, delta_f, f_final)
    fs = _in_pycbc_terms(generate_fd, **keywords, delta_f=delta_f, f_final=f_final)
    return fs.hp, fs.hc, fs.delta_f, fs.epoch


def fd_waveform(**params):
    """PyCBC's frequency-domain generator (entry point pycbc.waveform.fd).

    Parameters
    ----------
    **params
        As for `fd_waveform_arrays`.

    Returns
    -------
    hp, hc : pycbc.types.FrequencySeries
        At delta_f, h(f) with t = 0 at the peak.

    Raises
    ------
    WaveformError
        As for `fd_waveform_arrays`.
    ImportError
        PyCBC is not installed.
    """
    from pycbc.types import FrequencySeries

    hp, hc, delta_f, epoch = fd_waveform_arrays(**params)
    return series_pair(FrequencySeries, hp, hc, delta_f=delta_f, epoch=epoch)


def length(**params):
    """PyCBC's length estimate (entry point pycbc.waveform.length).

    Parameters
    ----------
    **params
        As for `td_waveform_arrays` (delta_t is not needed).

    Returns
    -------
    float
        Seconds from f_lower to the merger, never below the waveform's duration (see
        ziverer.duration).

    Raises
    ------
    WaveformError
        As for `td_waveform_arrays`.
    """
    k = _checked(params)
    # The sampling interval matters to the duration only through the trial runs of a "gw" solve.
    keywords = {name: k[name] for name in _DURATION_KEYWORDS if name in k and name != "delta_t"}
    if k.get("eccentricity_definition", "model") != "model" and params.get("delta_t"):
        keywords["delta_t"] = params["delta_t"]
    return duration(**keywords)
