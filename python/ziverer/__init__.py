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

__version__ = "0.1"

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


def generate_td(mass1, mass2, *, spin1z=0.0, spin2z=0.0, eccentricity=0.0, f_lower=20.0,
                delta_t=1.0 / 4096, distance=100.0, inclination=0.0, coa_phase=0.0,
                long_asc_nodes=0.0, fast=False):
    """h+ and hx in time from f_lower through merger and ringdown, as a `Waveform`.

    mass1, mass2: solar masses (detector frame); spin1z, spin2z: dimensionless spins along the
    orbital axis; eccentricity: e0 at the start (a periastron); f_lower: starting frequency in
    Hz, the orbit-averaged (2,2) frequency; delta_t: sampling interval in s; distance: Mpc;
    inclination, coa_phase (phase at the peak), long_asc_nodes (polarization): radians.
    Sample i lies at epoch + i delta_t seconds, t = 0 at the peak of the orbital frequency.
    The samples are exactly those the program writes for the same request.

    Raises WaveformError (a ValueError) with the model's message when it refuses the request,
    NotImplementedError for fast=True in a build without the fast mode; the model's warnings
    for a request that runs come as WaveformWarning. The interpreter lock is released while the
    model runs."""
    params = _request(mass1, mass2, spin1z, spin2z, eccentricity, f_lower, delta_t, distance,
                      inclination, coa_phase, long_asc_nodes, fast)
    if params["fast"] and not fast_mode_available():
        raise NotImplementedError("the fast mode is not available in this build of ziverer")
    hp, hc, step, epoch, messages = _core.generate(**params)
    if hp is None:
        raise WaveformError(messages, params)
    if messages.strip():
        warnings.warn(WaveformWarning(messages.strip()), stacklevel=2)
    return Waveform(hp, hc, step, epoch, params)


def generate_fd(mass1, mass2, *, spin1z=0.0, spin2z=0.0, eccentricity=0.0, f_lower=20.0,
                delta_t=1.0 / 4096, distance=100.0, inclination=0.0, coa_phase=0.0,
                long_asc_nodes=0.0, fast=False, delta_f=None, f_final=None):
    """h+(f) and hx(f) as a `FrequencySeries`, h(f) = integral of h(t) exp(-2 pi i f t) dt with
    t = 0 at the peak: the waveform of generate_td (same arguments) tapered at its start over its
    first cycles, padded to 1/(delta_f delta_t) samples (the next power of two when delta_f is
    None) and transformed; frequencies up to f_final (Hz) or the Nyquist frequency."""
    waveform = generate_td(mass1, mass2, spin1z=spin1z, spin2z=spin2z, eccentricity=eccentricity,
                           f_lower=f_lower, delta_t=delta_t, distance=distance,
                           inclination=inclination, coa_phase=coa_phase,
                           long_asc_nodes=long_asc_nodes, fast=fast)
    return to_frequency_domain(waveform, delta_f, f_final)


def duration(mass1, mass2, *, spin1z=0.0, spin2z=0.0, eccentricity=0.0, f_lower):
    """Seconds from f_lower to the peak for these parameters, without generating the waveform:
    never below the model's duration and at most about a quarter above it (a chirp time
    corrected by a fit to the model's own durations). Same units and meaning of f_lower as
    generate_td."""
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
    return chirp_time.estimate(params["mass1"], params["mass2"], params["spin1z"],
                               params["spin2z"], e0, params["f_lower"])


from . import chirp_time  # noqa: E402
from .eccentricity import measure_eccentricity  # noqa: E402
