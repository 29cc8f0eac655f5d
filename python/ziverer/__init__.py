"""Gravitational-wave strain of eccentric, aligned-spin compact binaries.

The effective-one-body model ZIVERER from Python: h+ and hx as numpy arrays in time
(`generate_td`) and frequency (`generate_fd`), a duration estimate (`duration`), HDF5 files
(`Waveform.to_hdf5`, `read_hdf5`), plots (`Waveform.plot`) and the eccentricity measured from a
waveform (`measure_eccentricity`). Units are those of the usual parameter names: solar masses
(detector frame), Mpc, seconds, Hz, radians.

    >>> import ziverer
    >>> w = ziverer.generate_td(10, 10, eccentricity=0.1, f_lower=20)
    >>> w.times[0], w.hp.max()
"""

import math
import warnings

from . import _core
from .waveform import FrequencySeries, Waveform, read_hdf5, to_frequency_domain

from ._version import __version__  # written by the build from the project() line of CMakeLists.txt

__all__ = [
    "WaveformError",
    "WaveformWarning",
    "Waveform",
    "FrequencySeries",
    "generate_td",
    "generate_fd",
    "duration",
    "read_hdf5",
    "measure_eccentricity",
    "fast_mode_available",
]


class WaveformError(ValueError):
    """The model refused a request; the text is the model's own message for it.

    `messages` holds everything the model wrote for the request, `params` the request."""

    def __init__(self, messages, params=None):
        self.messages = messages
        self.params = dict(params) if params is not None else {}
        text = messages.strip() or "the waveform request failed"
        super().__init__(text)

    def __reduce__(self):
        # Rebuilt with its arguments on the other side of a pickle (process pools, clusters).
        return (type(self), (self.messages, self.params))


class WaveformWarning(UserWarning):
    """A warning of the model (implausible but accepted parameters) for a request that ran."""


def fast_mode_available():
    """Whether this build offers the fast mode (generate_td(..., fast=True))."""
    return bool(_core.fast_mode_available())


def _request(mass1, mass2, spin1z, spin2z, eccentricity, f_lower, delta_t, distance, inclination,
             coa_phase, long_asc_nodes, fast):
    """The request as a dict of floats (fast as a bool); numbers only, else TypeError."""
    params = dict(mass1=mass1, mass2=mass2, spin1z=spin1z, spin2z=spin2z,
                  eccentricity=eccentricity, f_lower=f_lower, delta_t=delta_t, distance=distance,
                  inclination=inclination, coa_phase=coa_phase, long_asc_nodes=long_asc_nodes)
    for name, value in params.items():
        if isinstance(value, (str, bytes)) or value is None:
            raise TypeError(f"{name} must be a number, not {value!r}")
        try:
            params[name] = float(value)
        except (TypeError, ValueError):
            raise TypeError(f"{name} must be a number, not {value!r}") from None
    params["fast"] = bool(fast)
    return params


def _thread_count(threads):
    """The model's thread setting for the threads keyword: None (or 0) for the default, the
    machine's processors up to 8, else a positive whole number (1: the calling thread alone)."""
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, int):
        raise TypeError(f"threads must be a whole number or None, not {threads!r}")
    if threads < 0:
        raise ValueError(f"threads = {threads} must be positive (or None for the default)")
    return threads


def _generated(params, threads=0):
    """(Waveform, the model's messages) for a request dict of _request on `threads` threads (the
    model's setting: 0 the default); WaveformError when the model refuses it. The samples are
    the same for any thread count."""
    hp, hc, step, epoch, messages = _core.generate(**params, threads=threads)
    if hp is None:
        raise WaveformError(messages, params)
    return Waveform(hp, hc, step, epoch, params), messages


ECCENTRICITY_DEFINITIONS = ("model", "gw")


def _eccentricity_request(eccentricity, f_ref, mean_anomaly, eccentricity_definition, f_lower):
    """The definition, checked; for "gw" also (e_gw, f_ref, mean_anomaly) as floats, f_ref = 0
    standing for f_lower. With "model" the orbit starts at a periastron: a mean anomaly other
    than 0 has no meaning there and is refused."""
    if eccentricity_definition not in ECCENTRICITY_DEFINITIONS:
        raise ValueError(f"eccentricity_definition = {eccentricity_definition!r} must be "
                         "'model' (e0 at the start, a periastron) or 'gw' (e_gw and the mean "
                         "anomaly measured on the waveform at f_ref)")
    values = {}
    for name, value in (("f_ref", f_ref), ("mean_anomaly", mean_anomaly)):
        if isinstance(value, (str, bytes)) or value is None:
            raise TypeError(f"{name} must be a number, not {value!r}")
        try:
            values[name] = float(value)
        except (TypeError, ValueError):
            raise TypeError(f"{name} must be a number, not {value!r}") from None
    if eccentricity_definition == "model":
        if values["mean_anomaly"] != 0:
            raise ValueError(f"mean_anomaly = {values['mean_anomaly']}: with "
                             "eccentricity_definition='model' the orbit starts at a periastron "
                             "(mean anomaly 0); ask for a mean anomaly at f_ref with "
                             "eccentricity_definition='gw'")
        return None
    if not 0 <= eccentricity < 1:
        raise ValueError(f"eccentricity = {eccentricity} must lie in [0, 1) (e_gw at f_ref)")
    if not math.isfinite(values["mean_anomaly"]):
        raise ValueError(f"mean_anomaly = {values['mean_anomaly']} must be a finite angle")
    f = values["f_ref"] if values["f_ref"] != 0 else f_lower
    if not (f > 0 and math.isfinite(f)):
        raise ValueError(f"f_ref = {values['f_ref']} Hz must be a positive frequency (0: f_lower)")
    return eccentricity, f, values["mean_anomaly"]


def _generated_gw(params, e_gw, f_ref, mean_anomaly, threads):
    """(Waveform, messages) whose e_gw and mean anomaly at f_ref are the asked ones: the model's
    e0 and start frequency solved for (or taken from the cache of solves)."""
    face_on = dict(params, distance=eccentricity_solve.SOLVE_DISTANCE_MPC, inclination=0.0,
                   coa_phase=0.0, long_asc_nodes=0.0)

    messages_of = {}

    def trial(e0, f_start):
        waveform, messages = _generated(dict(face_on, eccentricity=e0, f_lower=f_start), threads)
        messages_of[e0, f_start] = messages
        return waveform

    record = dict(params, eccentricity_definition="gw", f_ref=f_ref, mean_anomaly=mean_anomaly)
    if e_gw == 0:
        solution = eccentricity_solve.Solution(0.0, params["f_lower"], 0.0, 0.0, 0)
        last = None
    else:
        try:
            solution, last = eccentricity_solve.solve(
                trial, params["mass1"], params["mass2"], params["spin1z"], params["spin2z"],
                params["delta_t"], params["fast"], e_gw, mean_anomaly, f_ref, params["f_lower"])
        except eccentricity_solve.NoSolution as e:
            raise WaveformError(str(e), record) from None
    model = dict(params, eccentricity=solution.e0, f_lower=solution.f_start)
    if last is not None and model == dict(face_on, eccentricity=last.e0, f_lower=last.f_start):
        waveform, messages = last.waveform, messages_of[last.e0, last.f_start]
    else:
        waveform, messages = _generated(model, threads)
    record.update(e0=solution.e0, f_start=solution.f_start)
    waveform.params = record
    return waveform, messages


def _checked_request(mass1, mass2, spin1z, spin2z, eccentricity, f_lower, delta_t, distance,
                     inclination, coa_phase, long_asc_nodes, fast, f_ref, mean_anomaly,
                     eccentricity_definition, threads):
    """(params, gw, threads) of generate_td's arguments, checked: the request dict of _request,
    the (e_gw, f_ref, mean_anomaly) of an eccentricity at f_ref or None, the model's thread
    setting. TypeError, ValueError, or NotImplementedError for the fast mode in a build without
    it."""
    threads = _thread_count(threads)
    params = _request(mass1, mass2, spin1z, spin2z, eccentricity, f_lower, delta_t, distance,
                      inclination, coa_phase, long_asc_nodes, fast)
    gw = _eccentricity_request(params["eccentricity"], f_ref, mean_anomaly,
                               eccentricity_definition, params["f_lower"])
    if params["fast"] and not fast_mode_available():
        raise NotImplementedError("the fast mode is not available in this build of ziverer")
    return params, gw, threads


def generate_td(mass1, mass2, *, spin1z=0.0, spin2z=0.0, eccentricity=0.0, f_lower=20.0,
                delta_t=1.0 / 4096, distance=100.0, inclination=0.0, coa_phase=0.0,
                long_asc_nodes=0.0, fast=False, f_ref=0.0, mean_anomaly=0.0,
                eccentricity_definition="model", threads=None):
    """h+ and hx in time from f_lower through merger and ringdown, as a `Waveform`.

    mass1, mass2: solar masses (detector frame); spin1z, spin2z: dimensionless spins along the
    orbital axis; eccentricity: e0 at the start (a periastron); f_lower: starting frequency in
    Hz, the orbit-averaged (2,2) frequency; delta_t: sampling interval in s; distance: Mpc;
    inclination, coa_phase (phase at the peak), long_asc_nodes (polarization): radians.
    Sample i lies at epoch + i delta_t seconds, t = 0 at the peak of the orbital frequency.
    The samples are exactly those the program writes for the same request.

    With eccentricity_definition="gw", eccentricity and mean_anomaly (rad) are instead e_gw and
    the mean anomaly that measure_eccentricity finds on the (2,2) mode where its orbit-averaged
    frequency is f_ref (Hz; 0 means f_lower), to 1e-4 and 1e-3 rad: the model's e0 and start
    frequency are solved for (a handful of trial runs, kept in a cache of recent solves), the
    waveform starts at or below f_lower, and params records the solved inputs as e0 and
    f_start. eccentricity = 0 gives the circular waveform from f_lower. WaveformError says why
    when no inputs give the asked values (e_gw beyond what the binary reaches at f_ref, f_ref
    too close to the merger).

    threads: how many threads the model may use for this request (and each trial run of a
    solve): None for the default, the machine's processors up to 8; 1 for the calling thread
    alone, as a pool that runs requests side by side should ask. The samples are the same for
    any count, and it is not a parameter of the waveform (not in params).

    Raises WaveformError (a ValueError) with the model's message when it refuses the request,
    NotImplementedError for fast=True in a build without the fast mode; the model's warnings
    for a request that runs come as WaveformWarning. The interpreter lock is released while the
    model runs."""
    params, gw, threads = _checked_request(
        mass1, mass2, spin1z, spin2z, eccentricity, f_lower, delta_t, distance, inclination,
        coa_phase, long_asc_nodes, fast, f_ref, mean_anomaly, eccentricity_definition, threads)
    if gw is None:
        waveform, messages = _generated(params, threads)
    else:
        waveform, messages = _generated_gw(params, *gw, threads)
    if messages.strip():
        warnings.warn(WaveformWarning(messages.strip()), stacklevel=2)
    return waveform


def generate_fd(mass1, mass2, *, spin1z=0.0, spin2z=0.0, eccentricity=0.0, f_lower=20.0,
                delta_t=1.0 / 4096, distance=100.0, inclination=0.0, coa_phase=0.0,
                long_asc_nodes=0.0, fast=False, f_ref=0.0, mean_anomaly=0.0,
                eccentricity_definition="model", threads=None, delta_f=None, f_final=None):
    """h+(f) and hx(f) as a `FrequencySeries`, h(f) = integral of h(t) exp(-2 pi i f t) dt with
    t = 0 at the peak: the waveform of generate_td (same arguments) tapered at its start over its
    first cycles, padded to 1/(delta_f delta_t) samples (the next power of two when delta_f is
    None) and transformed; frequencies up to f_final (Hz) or the Nyquist frequency (threads as
    for generate_td)."""
    waveform = generate_td(mass1, mass2, spin1z=spin1z, spin2z=spin2z, eccentricity=eccentricity,
                           f_lower=f_lower, delta_t=delta_t, distance=distance,
                           inclination=inclination, coa_phase=coa_phase,
                           long_asc_nodes=long_asc_nodes, fast=fast, f_ref=f_ref,
                           mean_anomaly=mean_anomaly,
                           eccentricity_definition=eccentricity_definition, threads=threads)
    return to_frequency_domain(waveform, delta_f, f_final)


def duration(mass1, mass2, *, spin1z=0.0, spin2z=0.0, eccentricity=0.0, f_lower, f_ref=0.0,
             mean_anomaly=0.0, eccentricity_definition="model", delta_t=1.0 / 4096):
    """Seconds from f_lower to the peak for these parameters, without generating the waveform:
    never below the model's duration and at most about a quarter above it (a chirp time
    corrected by a fit to the model's own durations). Same units and meaning of f_lower as
    generate_td. With eccentricity_definition="gw" the duration from the solved start (at or
    below f_lower) of generate_td's waveform with the same keywords (delta_t among them): the
    solve runs here once, and generate_td then takes it from the cache."""
    params = _request(mass1, mass2, spin1z, spin2z, eccentricity, f_lower, 1.0, 1.0, 0.0, 0.0,
                      0.0, False)
    for name in ("mass1", "mass2", "f_lower"):
        if not params[name] > 0 or not math.isfinite(params[name]):
            raise ValueError(f"{name} = {params[name]} must be a positive number")
    e0 = params["eccentricity"]
    if not 0 <= e0 < 1:
        raise ValueError(f"eccentricity = {e0} must lie in [0, 1)")
    for name in ("spin1z", "spin2z"):
        if not abs(params[name]) <= 1:
            raise ValueError(f"{name} = {params[name]} must lie in [-1, 1]")
    if eccentricity_definition != "model":
        gw_params = _request(mass1, mass2, spin1z, spin2z, eccentricity, f_lower, delta_t, 100.0,
                             0.0, 0.0, 0.0, False)
        gw = _eccentricity_request(e0, f_ref, mean_anomaly, eccentricity_definition, f_lower)
        e_gw, f_ref, mean_anomaly = gw
        if e_gw > 0:
            try:
                solution, _ = eccentricity_solve.solve(
                    lambda e, f: _generated(dict(gw_params, eccentricity=e, f_lower=f))[0],
                    *(gw_params[k] for k in ("mass1", "mass2", "spin1z", "spin2z", "delta_t",
                                             "fast")), e_gw, mean_anomaly, f_ref,
                    gw_params["f_lower"])
            except eccentricity_solve.NoSolution as e:
                raise WaveformError(str(e), gw_params) from None
            e0, params["f_lower"] = solution.e0, solution.f_start
    return chirp_time.estimate(params["mass1"], params["mass2"], params["spin1z"],
                               params["spin2z"], e0, params["f_lower"])


from . import chirp_time, eccentricity_solve  # noqa: E402
from .eccentricity import measure_eccentricity  # noqa: E402
from .modes import Modes, Orbit, generate_td_modes  # noqa: E402
