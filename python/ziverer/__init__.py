"""Gravitational-wave strain of eccentric, aligned-spin compact binaries.

The effective-one-body model ZIVERER from Python: h+ and hx as numpy arrays in time
(`generate_td`) and frequency (`generate_fd`), a duration estimate (`duration`), HDF5 files
(`Waveform.to_hdf5`, `read_hdf5`), plots (`Waveform.plot`) and the eccentricity measured from a
waveform (`measure_eccentricity`). Units are those of the usual parameter names: solar masses
(detector frame), Mpc, seconds, Hz, radians; astropy Quantities are converted.

    >>> import ziverer
    >>> w = ziverer.generate_td(10, 10, eccentricity=0.1, f_lower=20)
    >>> w.times[0], w.hp.max()
"""

import contextvars
import functools
import inspect
import math
import warnings

from . import _core
from . import _constants, _parameters
from ._errors import WaveformError, WaveformTypeError, WaveformWarning
from .waveform import FrequencySeries, Waveform, read_hdf5, tapered, to_frequency_domain

from ._version import __version__  # written by the build from the project() line of CMakeLists.txt

__all__ = [
    "WaveformError",
    "WaveformTypeError",
    "WaveformWarning",
    "Waveform",
    "FrequencySeries",
    "generate_td",
    "generate_fd",
    "duration",
    "read_hdf5",
    "measure_eccentricity",
    "fast_mode_available",
    "ECCENTRICITY_DEFINITIONS",
    "generate_td_modes",
    "Modes",
    "Orbit",
    "validity",
]

ECCENTRICITY_DEFINITIONS = _parameters.ECCENTRICITY_DEFINITIONS

# Cycles of the (2,2) mode between a conditioned waveform's start and f_lower: the taper acts
# on the first waveform.TAPER_CYCLES (2) of them, the rest keeps the band from f_lower clear of
# it.
_CONDITION_CYCLES = 5


# A threading.Event that ends the requests of the current context from another thread (a batch
# being interrupted sets it for its rows), or None.
_STOP = contextvars.ContextVar("ziverer_stop", default=None)


def fast_mode_available():
    """Whether this build offers the fast mode.

    Returns
    -------
    bool
        True when ``generate_td(..., fast=True)`` can run.
    """
    return bool(_core.fast_mode_available())


def _keywords_checked(function):
    """Refuses a keyword the function does not take with a WaveformTypeError that names the
    closest ones (or says what another program's name is called here)."""
    known = tuple(inspect.signature(function).parameters)

    @functools.wraps(function)
    def checked(*args, **keywords):
        for name in keywords:
            if name not in known:
                raise _parameters.unknown_keyword(function.__name__, name, known) from None
        return function(*args, **keywords)

    return checked


def _generated(params, threads=0):
    """(Waveform, the model's messages) for a request dict holding the model's keywords
    (_parameters.MODEL_KEYWORDS) on `threads`
    threads (the model's setting: 0 the default); WaveformError when the model refuses it,
    its text in the caller's terms, the model's own as the error's `messages`. The samples are
    the same for any thread count."""
    model = {name: params[name] for name in _parameters.MODEL_KEYWORDS}
    hp, hc, step, epoch, messages = _core.generate(**model, threads=threads,
                                                   stop=_STOP.get())
    if hp is None:
        raise WaveformError(_parameters.caller_terms(messages), params, messages)
    return Waveform(hp, hc, step, epoch, params), messages


def _check_meaning(request):
    """Refuses the keywords that would be ignored: f_ref and a mean anomaly mean something only
    for an eccentricity measured at f_ref; a conditioned start below f_lower would change e0."""
    definition = request["eccentricity_definition"]
    if definition != "model":
        return
    f_ref = request["f_ref"]
    if f_ref not in (0.0, request["f_lower"]):
        raise WaveformError(
            f"f_ref = {f_ref} Hz: a reference frequency defines the binary only with "
            f"eccentricity_definition='gw', where eccentricity and mean_anomaly are e_gw and the "
            f"mean anomaly measured on the waveform where its orbit-averaged (2,2) frequency is "
            f"f_ref; with 'model' (the default) eccentricity is e0 at f_lower and f_ref would be "
            f"ignored: pass eccentricity_definition='gw' to define the binary at f_ref, or "
            f"leave f_ref out (0)")
    if request["mean_anomaly"] != 0:
        raise WaveformError(
            f"mean_anomaly = {request['mean_anomaly']}: with eccentricity_definition='model' "
            f"the orbit starts at a periastron (mean anomaly 0); ask for a mean anomaly at f_ref "
            f"with eccentricity_definition='gw'")
    if request["condition"] and request["eccentricity"] != 0:
        raise WaveformError(
            f"condition=True starts the waveform below f_lower, and with "
            f"eccentricity_definition='model' eccentricity = {request['eccentricity']} is e0 at "
            f"the start: another binary. Pass eccentricity_definition='gw' (e_gw at f_ref, "
            f"f_ref = 0 meaning f_lower) to condition an eccentric waveform")


def _waveform_values(arguments):
    """The waveform's parameters among a call's arguments (its locals() on entry)."""
    return {name: arguments[name] for name in _parameters.WAVEFORM_KEYWORDS}


def _settings(threads, max_memory):
    """The run settings, checked: the model's thread count (0: default) and the memory bound."""
    threads = _parameters.checked_value("threads", threads)
    return (0 if threads is None else threads), _parameters.checked_value("max_memory",
                                                                          max_memory)


def _conditioned_start(request):
    """The start _CONDITION_CYCLES cycles of the (2,2) mode below f_lower, from the Newtonian
    count of cycles to merger N(f) = (32 pi^(8/3) Mc^(5/3) f^(5/3))^-1 (Mc in s)."""
    m1, m2 = request["mass1"], request["mass2"]
    chirp_mass = (m1 * m2) ** 0.6 / (m1 + m2) ** 0.2 * _constants.SOLAR_MASS_S
    per_cycle = 32 * math.pi ** (8 / 3) * chirp_mass ** (5 / 3)
    return (request["f_lower"] ** (-5 / 3) + _CONDITION_CYCLES * per_cycle) ** (-3 / 5)


def _checked_td_request(values, max_memory, stacklevel=5):
    """The request of a time-domain call, every check done before the model runs: types and
    ranges, meaning, the model's entry rules, the size. A refusal carries the request as
    given in its params."""
    try:
        request = _parameters.checked_request(values)
        _check_meaning(request)
        _parameters.check_request_physics(request)
        if request["fast"] and not fast_mode_available():
            raise NotImplementedError("the fast mode is not available in this build of ziverer")
        start = _conditioned_start(request) if request["condition"] else None
        size, samples, seconds = _parameters.size_estimate(request, start)
        _parameters.check_size(
            size, f"this waveform ({samples:.3g} samples: about {seconds:.3g} s from "
                  f"{start or request['f_lower']:g} Hz at 1/delta_t = "
                  f"{1 / request['delta_t']:g} Hz)",
            max_memory, "give a higher f_lower or a larger delta_t", stacklevel=stacklevel)
    except WaveformError as error:
        error.params = dict(values)
        raise
    return request


def _td_waveform(request, threads):
    """(Waveform, messages) of a checked request."""
    params = {name: request[name] for name in _parameters.MODEL_KEYWORDS}
    gw_request = request["eccentricity_definition"] == "gw"
    if request["condition"]:
        f_start = _conditioned_start(request)
        if gw_request:
            f_ref = request["f_ref"] or request["f_lower"]
            waveform, messages = _generated_gw(dict(params, f_lower=f_start),
                                               request["eccentricity"], f_ref,
                                               request["mean_anomaly"], threads)
            waveform.params.update(f_lower=request["f_lower"])
        else:
            waveform, messages = _generated(dict(params, f_lower=f_start), threads)
            waveform.params = dict(params, f_start=f_start)
        hp, hc = tapered(waveform)
        record = dict(waveform.params, condition=True)
        return Waveform(hp, hc, waveform.delta_t, waveform.epoch, record), messages
    if gw_request:
        f_ref = request["f_ref"] or request["f_lower"]
        return _generated_gw(params, request["eccentricity"], f_ref, request["mean_anomaly"],
                             threads)
    return _generated(params, threads)


def _no_orbits_before(e_gw, mean_anomaly, f_ref):
    """The refusal of a search for e0 and the start that stepped to a start too close to f_ref
    for the measurement there."""
    return (f"e_gw = {e_gw:g} and mean anomaly {mean_anomaly:g} rad at f_ref = {f_ref:g} Hz: "
            f"the search for the model's e0 and start frequency stepped to a start too close to "
            f"f_ref to measure e_gw there and found no inputs that give them (a large e_gw "
            f"needs a large e0 from far below f_ref); ask for a smaller e_gw, or at another "
            f"f_ref")


def _generated_gw(params, e_gw, f_ref, mean_anomaly, threads):
    """(Waveform, messages) whose e_gw and mean anomaly at f_ref are the asked ones: the model's
    e0 and start frequency solved for (or taken from the cache of solves)."""
    face_on = dict(params, distance=_eccentricity_solve.SOLVE_DISTANCE_MPC, inclination=0.0,
                   coa_phase=0.0, long_asc_nodes=0.0)

    messages_of = {}

    def trial(e0, f_start):
        waveform, messages = _generated(dict(face_on, eccentricity=e0, f_lower=f_start), threads)
        messages_of[e0, f_start] = messages
        return waveform

    record = dict(params, eccentricity_definition="gw", f_ref=f_ref, mean_anomaly=mean_anomaly)
    if e_gw == 0:
        solution = _eccentricity_solve.Solution(0.0, params["f_lower"], 0.0, 0.0, 0)
        last = None
    else:
        try:
            solution, last = _eccentricity_solve.solve(
                trial, params["mass1"], params["mass2"], params["spin1z"], params["spin2z"],
                params["delta_t"], params["fast"], e_gw, mean_anomaly, f_ref, params["f_lower"])
        except _eccentricity_solve.NoSolution as e:
            raise WaveformError(str(e), record, "") from None
        except _eccentricity_solve.ReferenceBeforeOrbits:
            raise WaveformError(_no_orbits_before(e_gw, mean_anomaly, f_ref), record,
                                "") from None
    model = dict(params, eccentricity=solution.e0, f_lower=solution.f_start)
    if last is not None and model == dict(face_on, eccentricity=last.e0, f_lower=last.f_start):
        waveform, messages = last.waveform, messages_of[last.e0, last.f_start]
    else:
        waveform, messages = _generated(model, threads)
    record.update(e0=solution.e0, f_start=solution.f_start)
    waveform.params = record
    return waveform, messages


def _warn_model_messages(messages, stacklevel):
    if messages.strip():
        warnings.warn(WaveformWarning(messages.strip()), stacklevel=stacklevel + 1)


@_keywords_checked
def generate_td(mass1, mass2, *, spin1z=0.0, spin2z=0.0, eccentricity=0.0, f_lower=20.0,
                delta_t=1.0 / 4096, distance=100.0, inclination=0.0, coa_phase=0.0,
                long_asc_nodes=0.0, fast=False, f_ref=0.0, mean_anomaly=0.0,
                eccentricity_definition="model", condition=False, threads=None,
                max_memory=None):
    """h+ and hx in time from f_lower through merger and ringdown.

    Parameters
    ----------
    mass1, mass2 : float or astropy Quantity
        Masses of the two bodies in solar masses (detector frame).
    spin1z, spin2z : float, optional
        Dimensionless spins along the orbital angular momentum, in [-1, 1] (default 0).
    eccentricity : float, optional
        e0 at the start, where the orbit is at a periastron, in [0, 1) (default 0); with
        ``eccentricity_definition="gw"``, e_gw at f_ref.
    f_lower : float or Quantity, optional
        Starting frequency in Hz: the orbit-averaged frequency of the (2,2) mode at the start
        (default 20).
    delta_t : float or Quantity, optional
        Sampling interval in s (default 1/4096).
    distance : float or Quantity, optional
        Luminosity distance in Mpc (default 100).
    inclination, coa_phase, long_asc_nodes : float or Quantity, optional
        Angles in rad (default 0): the line of sight against the orbital angular momentum, the
        orbital phase at the peak, the polarization angle.
    fast : bool, optional
        The fast mode: the same model with fewer operations (default False).
    f_ref : float or Quantity, optional
        Reference frequency in Hz of e_gw and the mean anomaly with
        ``eccentricity_definition="gw"`` (default 0: f_lower).
    mean_anomaly : float or Quantity, optional
        Mean anomaly at f_ref in rad with ``eccentricity_definition="gw"`` (default 0).
    eccentricity_definition : {"model", "gw"}, optional
        "model" (default): eccentricity is the model's e0 at f_lower. "gw": eccentricity and
        mean_anomaly are e_gw and the mean anomaly that `measure_eccentricity` finds on the
        (2,2) mode where its orbit-averaged frequency is f_ref.
    condition : bool, optional
        Start below f_lower (five cycles of the (2,2) mode) and taper the first two cycles
        with a Planck window, so that the band from f_lower is clean of the start for a
        Fourier transform (default False). The binary is the same (for an eccentric binary
        with ``eccentricity_definition="gw"`` only, where it is defined at f_ref).
    threads : int or None, optional
        Threads the model may use for this request (default None, or 0: the machine's
        processors up to 8; 1: the calling thread alone, as a pool running requests side by
        side should ask).
        The samples are the same for any count; not a parameter of the waveform.
    max_memory : float or None, optional
        The most bytes the request may hold (default None: this machine's memory, or the
        process's resource limit when lower).

    Returns
    -------
    Waveform
        h+ and hx (float64 arrays, strain), sample i at ``epoch + i * delta_t`` s with t = 0 at
        the peak of the orbital frequency; `params` records the request (with "gw": also the
        solved model inputs e0 and f_start; conditioned: condition and f_start).

    Raises
    ------
    WaveformError
        A request that cannot be computed, with what to change in these names and units: a
        value out of range, a start too close to the merger, a delta_t that does not resolve
        the ringdown (with the smallest power-of-two 1/delta_t that does), a keyword that would
        be ignored (f_ref without "gw"), a size beyond max_memory, or the model's refusal (its
        own text in the error's `messages`).
    WaveformTypeError
        A keyword this function does not take (with the closest names), a value of the wrong
        type (a text or a bool for a number, a number for a flag). Both a WaveformError and a
        TypeError.
    NotImplementedError
        fast=True in a build without the fast mode.

    Warns
    -----
    WaveformWarning
        The model's warnings for a request that runs; a request above a gigabyte.

    Notes
    -----
    The samples are exactly those the program writes for the same request. With "gw" the
    model's e0 and start frequency are solved for (a handful of trial runs, kept in a cache of
    recent solves) to 1e-4 in e_gw and 1e-3 rad in the mean anomaly; the waveform starts at or
    below f_lower, and eccentricity = 0 gives the circular waveform from f_lower. Astropy
    Quantities are converted to the units above (plain numbers are taken in them). The
    interpreter lock is released while the model runs.

    Examples
    --------
    >>> w = ziverer.generate_td(30, 25, eccentricity=0.1, f_lower=20, delta_t=1/4096)
    >>> w.epoch < 0, len(w) == len(w.times)
    (True, True)
    >>> import astropy.units as u
    >>> w = ziverer.generate_td(30 * u.solMass, 25 * u.solMass, distance=1 * u.Gpc)
    """
    values = _waveform_values(locals())
    threads, max_memory = _settings(threads, max_memory)
    request = _checked_td_request(values, max_memory)
    waveform, messages = _td_waveform(request, threads)
    _warn_model_messages(messages, stacklevel=3)
    return waveform


@_keywords_checked
def generate_fd(mass1, mass2, *, spin1z=0.0, spin2z=0.0, eccentricity=0.0, f_lower=20.0,
                delta_t=1.0 / 4096, distance=100.0, inclination=0.0, coa_phase=0.0,
                long_asc_nodes=0.0, fast=False, f_ref=0.0, mean_anomaly=0.0,
                eccentricity_definition="model", condition=False, threads=None,
                max_memory=None, delta_f=None, f_final=None):
    """h+(f) and hx(f): the transform of generate_td's waveform.

    Parameters
    ----------
    mass1, mass2 : float or astropy Quantity
        Solar masses (detector frame), as for `generate_td`.
    spin1z, spin2z, eccentricity : float, optional
        As for `generate_td` (default 0).
    f_lower, delta_t, distance, inclination, coa_phase, long_asc_nodes : float or Quantity, \
optional
        Hz, s, Mpc, rad, as for `generate_td` (defaults 20 Hz, 1/4096 s, 100 Mpc, 0 rad).
    fast : bool, optional
        As for `generate_td` (default False).
    f_ref, mean_anomaly : float or Quantity, optional
        Hz and rad, as for `generate_td` (default 0).
    eccentricity_definition : {"model", "gw"}, optional
        As for `generate_td` (default "model").
    condition : bool, optional
        As for `generate_td` (default False).
    threads : int or None, optional
        As for `generate_td` (default None).
    max_memory : float or None, optional
        Bytes, for the waveform and its transform together (default None: the machine's).
    delta_f : float or Quantity, optional
        Frequency step in Hz (default None: the next power of two of the waveform's samples);
        1/(delta_f delta_t) must be a whole number of samples at least the waveform's length.
    f_final : float or Quantity, optional
        Highest frequency kept, in Hz, at most the Nyquist frequency 1/(2 delta_t) (default
        None: Nyquist).

    Returns
    -------
    FrequencySeries
        Complex h+(f) and hx(f) at frequencies i delta_f, with h(f) = integral of
        h(t) exp(-2 pi i f t) dt and t = 0 at the peak.

    Raises
    ------
    WaveformError
        As for `generate_td`; also a delta_f too coarse for the waveform or whose transform
        would not fit in memory (refused before any array is made), an f_final above Nyquist
        or not above f_lower.
    WaveformTypeError
        As for `generate_td`.

    Notes
    -----
    The waveform is tapered at its start over its first cycles (a Planck window), padded with
    zeros to 1/(delta_f delta_t) samples and transformed (numpy's rfft, times delta_t).

    Examples
    --------
    >>> fs = ziverer.generate_fd(30, 25, f_lower=20, delta_f=1/16)
    >>> fs.frequencies[1] == 1/16
    True
    """
    values = _waveform_values(locals())
    threads, max_memory = _settings(threads, max_memory)
    request = _checked_td_request(values, max_memory)
    delta_f = _parameters.checked_value("delta_f", delta_f)
    f_final = _parameters.checked_value("f_final", f_final)
    dt = request["delta_t"]
    if f_final is not None and f_final > 0.5 / dt:
        raise WaveformError(f"f_final = {f_final} Hz lies above the Nyquist frequency "
                            f"1/(2 delta_t) = {0.5 / dt:g} Hz, where there are no samples: give "
                            f"delta_t at most 1/(2 f_final) = {0.5 / f_final:.6g} s, or a lower "
                            f"f_final")
    if f_final is not None and f_final <= request["f_lower"]:
        raise WaveformError(f"f_final = {f_final} Hz is not above f_lower = "
                            f"{request['f_lower']} Hz: the band up to it would hold only the "
                            f"leakage of the waveform's start; give f_final above f_lower, or "
                            f"leave it out (None: the Nyquist frequency)")
    td_bytes, samples, seconds = _parameters.size_estimate(request)
    if delta_f is not None:
        padded = 1.0 / (delta_f * dt)
        what = (f"the transform at delta_f = {delta_f:g} Hz ({padded:.3g} samples of "
                f"{dt:g} s)")
        change = "give a larger delta_f or a larger delta_t"
    else:
        padded = 2.0 ** math.ceil(math.log2(max(samples, 2.0)))
        what = f"the transform ({padded:.3g} samples)"
        change = "give a higher f_lower or a larger delta_t"
    _parameters.check_size(td_bytes + padded * _parameters.BYTES_PER_TRANSFORM_SAMPLE, what,
                           max_memory, change, stacklevel=4)
    waveform, messages = _td_waveform(request, threads)
    _warn_model_messages(messages, stacklevel=3)
    return to_frequency_domain(waveform, delta_f, f_final)


@_keywords_checked
def duration(mass1, mass2, *, spin1z=0.0, spin2z=0.0, eccentricity=0.0, f_lower, f_ref=0.0,
             mean_anomaly=0.0, eccentricity_definition="model", delta_t=1.0 / 4096):
    """Seconds from f_lower to the peak, without generating the waveform.

    Parameters
    ----------
    mass1, mass2 : float or astropy Quantity
        Solar masses (detector frame).
    spin1z, spin2z, eccentricity : float, optional
        As for `generate_td` (default 0).
    f_lower : float or Quantity
        Starting frequency in Hz (required).
    f_ref, mean_anomaly : float or Quantity, optional
        Hz and rad, as for `generate_td` (default 0).
    eccentricity_definition : {"model", "gw"}, optional
        As for `generate_td` (default "model").
    delta_t : float or Quantity, optional
        Sampling interval in s of the trial runs of a "gw" solve (default 1/4096).

    Returns
    -------
    float
        Never below the model's duration and at most about a quarter above it (a chirp time
        corrected by a fit to the model's own durations).

    Raises
    ------
    WaveformError
        A value out of range, a start too close to the merger, f_ref without "gw", no solution
        for "gw".
    WaveformTypeError
        A misspelt keyword or a value of the wrong type.

    Notes
    -----
    With ``eccentricity_definition="gw"`` the duration from the solved start (at or below
    f_lower) of generate_td's waveform with the same keywords (delta_t among them): the solve
    runs here once, and generate_td then takes it from the cache.

    Examples
    --------
    >>> ziverer.duration(30, 25, f_lower=20) > 1
    True
    """
    request = _parameters.checked_request(dict(locals()))
    # The keywords that do not change the duration, at their defaults.
    request.update({name: _parameters.BY_NAME[name].default
                    for name in _parameters.WAVEFORM_KEYWORDS if name not in request})
    _check_meaning(request)
    # The starts the model refuses have no duration (the sampling is no matter here).
    _parameters.check_request_physics(request, ringdown=False)
    # and those the model's entry refuses beyond them (mass ratios beyond its merger
    # calibration, starts at or inside the spin-dependent innermost stable orbit).
    if request["eccentricity_definition"] == "model":
        refusal = _core.entry_refusal(request["mass1"], request["mass2"], request["spin1z"],
                                      request["spin2z"], request["eccentricity"],
                                      request["f_lower"])
        if refusal:
            raise WaveformError(_parameters.caller_terms(refusal), request, refusal)
    e0, f_start = request["eccentricity"], request["f_lower"]
    if request["eccentricity_definition"] == "gw" and request["eccentricity"] > 0:
        f = request["f_ref"] or request["f_lower"]
        try:
            solution, _ = _eccentricity_solve.solve(
                lambda e, fs: _generated(dict(request, eccentricity=e, f_lower=fs))[0],
                *(request[k] for k in ("mass1", "mass2", "spin1z", "spin2z", "delta_t", "fast")),
                request["eccentricity"], request["mean_anomaly"], f, request["f_lower"])
        except _eccentricity_solve.NoSolution as e:
            raise WaveformError(str(e), request, "") from None
        except _eccentricity_solve.ReferenceBeforeOrbits:
            raise WaveformError(_no_orbits_before(request["eccentricity"],
                                                  request["mean_anomaly"], f), request,
                                "") from None
        e0, f_start = solution.e0, solution.f_start
    elif request["eccentricity_definition"] == "gw":
        e0 = 0.0
    return _chirp_time.estimate(request["mass1"], request["mass2"], request["spin1z"],
                               request["spin2z"], e0, f_start)


from . import _chirp_time, _eccentricity_solve  # noqa: E402
from .eccentricity import measure_eccentricity  # noqa: E402
from .modes import Modes, Orbit, generate_td_modes  # noqa: E402
from .validity import validity  # noqa: E402
