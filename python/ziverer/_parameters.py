"""The parameters of a waveform request, in one table.

Every front end reads this table: the checks of generate_td, generate_fd and duration, the
command line (``python3 -m ziverer generate``), the PyCBC and bilby plug-ins (their names for
our parameters), the batch tables (`request_from_row`) and the documentation (`table_text`).
Each entry has the Python name, the unit, the default, the range, PyCBC's and bilby's names and
a line of documentation.

The checks here speak the caller's language: Python names and units (solar masses, Mpc, Hz, s,
rad), the value given, what to change; the model's own checks stay behind them as a second line.
"""

import difflib
import math
import numbers

import numpy as np

from ._constants import MEGAPARSEC_M, PARSEC_M, SOLAR_MASS_KG, SOLAR_MASS_M, SOLAR_MASS_S
from ._errors import WaveformError, WaveformTypeError, WaveformWarning

__all__ = [
    "Parameter",
    "PARAMETERS",
    "FREQUENCY_DOMAIN_PARAMETERS",
    "RUN_SETTINGS",
    "REQUIRED",
    "BY_NAME",
    "WAVEFORM_KEYWORDS",
    "MODEL_KEYWORDS",
    "host_names",
    "FLAG_TEXTS",
    "PERIASTRON_MIN_M",
    "BYTES_PER_TRANSFORM_SAMPLE",
    "waveform_defaults",
    "ECCENTRICITY_DEFINITIONS",
    "checked_value",
    "checked_request",
    "check_request_physics",
    "unknown_keyword",
    "request_from_row",
    "from_host_names",
    "size_estimate",
    "check_size",
    "memory_limit",
    "caller_terms",
    "in_host_terms",
    "in_option_terms",
    "add_arguments",
    "table_text",
]

# A required parameter's default.
REQUIRED_VALUE = object()

# Units as the table states them, and as astropy names them for the conversion of Quantities.
ASTROPY_UNITS = {"Msun": "solMass", "Mpc": "Mpc", "Hz": "Hz", "s": "s", "rad": "rad", "": "",
                 "bytes": "byte"}

ECCENTRICITY_DEFINITIONS = ("model", "gw")


class Parameter:
    """One parameter: name, kind ("real", "flag", "choice", "count"), unit, default, range
    [low, high] (open at an end where low_open / high_open), PyCBC's and bilby's names (None
    where the host has none), the choices of a "choice", whether None is a value (optional),
    whether it says how to run rather than which waveform (run_setting), whether the model
    itself takes it (model; the package acts on the others: a solve at f_ref, a conditioned
    start, the transform), and its doc line."""

    def __init__(self, name, kind, unit, default, doc, low=-math.inf, high=math.inf,
                 low_open=False, high_open=False, pycbc=None, bilby=None, choices=(),
                 optional=False, run_setting=False, model=True):
        self.name = name
        self.kind = kind
        self.unit = unit
        self.default = default
        self.doc = doc
        self.low, self.high = low, high
        self.low_open, self.high_open = low_open, high_open
        self.pycbc = pycbc
        self.bilby = bilby
        self.choices = choices
        self.optional = optional
        self.run_setting = run_setting
        self.model = model

    @property
    def required(self):
        return self.default is REQUIRED_VALUE

    def range_text(self):
        """The range in words, "" when every finite number is allowed."""
        if self.kind != "real" or (self.low == -math.inf and self.high == math.inf):
            return ""
        if self.high == math.inf:
            return f"{'>' if self.low_open else '>='} {self.low:g}"
        left = "(" if self.low_open else "["
        right = ")" if self.high_open else "]"
        return f"{left}{self.low:g}, {self.high:g}{right}"

    def unit_text(self):
        return f" {self.unit}" if self.unit else ""

    def __repr__(self):
        return f"Parameter({self.name!r})"


PARAMETERS = (
    Parameter("mass1", "real", "Msun", REQUIRED_VALUE,
              "mass of the first body in solar masses (detector frame)",
              low=0, low_open=True, pycbc="mass1", bilby="mass_1"),
    Parameter("mass2", "real", "Msun", REQUIRED_VALUE,
              "mass of the second body in solar masses (detector frame)",
              low=0, low_open=True, pycbc="mass2", bilby="mass_2"),
    Parameter("spin1z", "real", "", 0.0,
              "dimensionless spin of the first body along the orbital angular momentum",
              low=-1, high=1, pycbc="spin1z", bilby="chi_1"),
    Parameter("spin2z", "real", "", 0.0,
              "dimensionless spin of the second body along the orbital angular momentum",
              low=-1, high=1, pycbc="spin2z", bilby="chi_2"),
    Parameter("eccentricity", "real", "", 0.0,
              "e0 at f_lower, where the orbit starts at a periastron; with "
              "eccentricity_definition='gw', e_gw at f_ref",
              low=0, high=1, high_open=True, pycbc="eccentricity", bilby="eccentricity"),
    Parameter("f_lower", "real", "Hz", 20.0,
              "starting frequency: the orbit-averaged frequency of the (2,2) mode at the start",
              low=0, low_open=True, pycbc="f_lower", bilby="minimum_frequency"),
    Parameter("delta_t", "real", "s", 1.0 / 4096,
              "sampling interval (1/delta_t is the sample rate in Hz)",
              low=0, low_open=True, pycbc="delta_t"),
    Parameter("distance", "real", "Mpc", 100.0, "luminosity distance",
              low=0, low_open=True, pycbc="distance", bilby="luminosity_distance"),
    Parameter("inclination", "real", "rad", 0.0,
              "angle between the line of sight and the orbital angular momentum",
              pycbc="inclination", bilby="theta_jn"),
    Parameter("coa_phase", "real", "rad", 0.0, "orbital phase at the peak",
              pycbc="coa_phase", bilby="phase"),
    Parameter("long_asc_nodes", "real", "rad", 0.0,
              "longitude of the ascending nodes (rotates the polarizations by twice it)",
              pycbc="long_asc_nodes"),
    Parameter("fast", "flag", "", False,
              "the fast mode (the same model with fewer operations, mismatch below 1e-6)"),
    Parameter("f_ref", "real", "Hz", 0.0,
              "reference frequency of e_gw and the mean anomaly with "
              "eccentricity_definition='gw' (0: f_lower)",
              low=0, pycbc="f_ref", bilby="reference_frequency", model=False),
    Parameter("mean_anomaly", "real", "rad", 0.0,
              "mean anomaly at f_ref with eccentricity_definition='gw' (with 'model' the orbit "
              "starts at a periastron: 0)",
              pycbc="mean_per_ano", bilby="mean_per_ano", model=False),
    Parameter("eccentricity_definition", "choice", "", "model",
              "'model': eccentricity is e0 at f_lower; 'gw': e_gw and mean_anomaly measured on "
              "the waveform at f_ref", choices=ECCENTRICITY_DEFINITIONS, model=False),
    Parameter("condition", "flag", "", False,
              "start below f_lower and taper the start, so that the band from f_lower is clean "
              "of the taper (for transforms)", model=False),
    Parameter("threads", "count", "", None,
              "threads the model may use (None or 0: the processors up to 8; 1: the calling "
              "thread alone); the samples are the same for any count",
              optional=True, run_setting=True),
    Parameter("max_memory", "real", "bytes", None,
              "largest memory the request may hold (None: this machine's memory or the "
              "process's limit)", low=0, low_open=True, optional=True, run_setting=True),
)

FREQUENCY_DOMAIN_PARAMETERS = (
    Parameter("delta_f", "real", "Hz", None,
              "frequency step (None: the next power of two of the waveform's samples)",
              low=0, low_open=True, optional=True, pycbc="delta_f", model=False),
    Parameter("f_final", "real", "Hz", None, "highest frequency kept (None: Nyquist)",
              low=0, low_open=True, optional=True, pycbc="f_final",
              bilby="maximum_frequency", model=False),
)

BY_NAME = {p.name: p for p in PARAMETERS + FREQUENCY_DOMAIN_PARAMETERS}
# Keywords that say how to run a request, not which waveform.
RUN_SETTINGS = tuple(p.name for p in PARAMETERS if p.run_setting)
REQUIRED = tuple(p.name for p in PARAMETERS if p.required)
# The keywords of a time-domain waveform, run settings excluded, in order.
WAVEFORM_KEYWORDS = tuple(p.name for p in PARAMETERS if not p.run_setting)
# The request's parameters as the model takes them (the binding's arguments), in order.
MODEL_KEYWORDS = tuple(p.name for p in PARAMETERS if p.model and not p.run_setting)



def waveform_defaults():
    """{name: default} of the waveform keywords in order, None for the required masses (what a
    table of requests fills an absent column with)."""
    return {name: (None if BY_NAME[name].required else BY_NAME[name].default)
            for name in WAVEFORM_KEYWORDS}


def host_names(host, parameters=PARAMETERS + FREQUENCY_DOMAIN_PARAMETERS):
    """{host's name: ours} of the parameters a host ("pycbc" or "bilby") names otherwise than we
    do (bilby: mass_1 -> mass1, minimum_frequency -> f_lower, ...), in the table's order."""
    return {getattr(p, host): p.name for p in parameters
            if getattr(p, host) and getattr(p, host) != p.name}


# Names users bring from elsewhere, with what to write instead: other programs' names, then
# PyCBC's and bilby's (from the table).
OTHER_NAMES = {
    "m1": "mass1", "m2": "mass2", "e0": "eccentricity", "ecc": "eccentricity",
    "f_min": "f_lower", "fmin": "f_lower", "f_start": "f_lower", "f22_start": "f_lower",
    "f22_ref": "f_ref", "phi_ref": "coa_phase", "phiRef": "coa_phase", "iota": "inclination",
    "deltaT": "delta_t", "dt": "delta_t",
}
for _host in ("pycbc", "bilby"):
    for _alias, _name in host_names(_host).items():
        OTHER_NAMES.setdefault(_alias, _name)
del _host, _alias, _name
RATE_NAMES = ("sample_rate", "sampling_rate", "sampling_frequency", "srate", "fs")
IN_PLANE_NAMES = ("spin1x", "spin1y", "spin2x", "spin2y", "a_1", "a_2", "tilt_1", "tilt_2")


# ---------------------------------------------------------------------------------------------
# One value


def _is_quantity(value):
    """An astropy Quantity (recognised without importing astropy)."""
    return hasattr(value, "unit") and hasattr(value, "to_value") and \
        type(value).__module__.startswith("astropy")


def _real(name, value, unit):
    """value as a float: a real number (numpy scalars and 0-d arrays included) or an astropy
    Quantity converted to unit; bools, texts, complex numbers and arrays are refused."""
    if _is_quantity(value):
        try:
            value = value.to_value(ASTROPY_UNITS[unit])
        except Exception as e:  # astropy's UnitConversionError, a TypeError for arrays
            wanted = unit or "a dimensionless number"
            raise WaveformError(f"{name} = {value}: cannot be converted to {wanted}: {e}") \
                from None
    if isinstance(value, np.ndarray) and value.ndim == 0:
        value = value[()]
    if isinstance(value, (bool, np.bool_)):
        raise WaveformTypeError(f"{name} = {value!r}: a number{_in(unit)} is needed, not a bool")
    if isinstance(value, (numbers.Real, np.integer, np.floating)):
        return float(value)
    if isinstance(value, (np.ndarray, list, tuple)):
        raise WaveformTypeError(f"{name} must be one number{_in(unit)}, not a sequence of "
                                f"{len(value)}; for many waveforms use ziverer.batch")
    raise WaveformTypeError(f"{name} must be a number{_in(unit)}, not {value!r}")


def _in(unit):
    return f" (in {unit})" if unit else ""


def checked_value(name, value):
    """The value of parameter `name` as the request holds it (float, bool, str, int or None),
    checked against the table's kind and range. Raises WaveformTypeError (a wrong type) or
    WaveformError (out of range), naming the parameter, its unit and what is allowed."""
    p = BY_NAME[name]
    if value is None and p.optional:
        return None
    if p.kind == "flag":
        if isinstance(value, (bool, np.bool_)):
            return bool(value)
        raise WaveformTypeError(f"{name} is a flag: True or False, not {value!r}")
    if p.kind == "choice":
        if isinstance(value, str) and value in p.choices:
            return value
        options = " or ".join(repr(c) for c in p.choices)
        raise WaveformError(f"{name} = {value!r} must be {options}: {p.doc}")
    if p.kind == "count":
        if isinstance(value, np.integer):
            value = int(value)
        if isinstance(value, bool) or not isinstance(value, int):
            raise WaveformTypeError(f"{name} must be a whole number or None, not {value!r}")
        if value < 0:
            raise WaveformError(f"{name} = {value} must be positive (or None for the default)")
        return value
    number = _real(name, value, p.unit)
    if not math.isfinite(number):
        what = "must be a finite angle" if p.unit == "rad" else "is not a finite number"
        raise WaveformError(f"{name} = {number}{p.unit_text()} {what}: {p.doc}")
    low_ok = number > p.low if p.low_open else number >= p.low
    high_ok = number < p.high if p.high_open else number <= p.high
    if name in ("spin1z", "spin2z"):
        # The model's Kerr bound keeps a tolerance of 1e-6 on the squared magnitude.
        low_ok = high_ok = number * number <= 1.000001
    if not (low_ok and high_ok):
        if p.low == 0 and p.high == math.inf:
            what = "must be positive" if p.low_open else "must be a positive number or 0"
            raise WaveformError(f"{name} = {number}{p.unit_text()} {what}: {p.doc}")
        raise WaveformError(f"{name} = {number}{p.unit_text()} must lie in "
                            f"{p.range_text()}: {p.doc}")
    return number


def checked_request(values):
    """The request dict of a call: every value checked (checked_value), in the order given."""
    return {name: checked_value(name, value) for name, value in values.items()}


# ---------------------------------------------------------------------------------------------
# Names


def unknown_keyword(function, name, known):
    """The WaveformTypeError for a keyword `name` that `function` does not take: what the name
    stands for when it is another program's, else the closest names."""
    where = f"{function}() has no keyword {name!r}"
    if name in OTHER_NAMES and OTHER_NAMES[name] in known:
        ours = OTHER_NAMES[name]
        return WaveformTypeError(f"{where}; its name here is {ours} ({BY_NAME[ours].doc}"
                                 f"{', ' + BY_NAME[ours].unit if BY_NAME[ours].unit else ''})")
    if name in RATE_NAMES and "delta_t" in known:
        return WaveformTypeError(f"{where}: give the sampling interval delta_t = 1/{name} in s "
                                 "(for 4096 Hz: delta_t=1/4096)")
    if name in IN_PLANE_NAMES:
        return WaveformTypeError(f"{where}: the model's spins are aligned with the orbital "
                                 "angular momentum; give spin1z and spin2z")
    close = difflib.get_close_matches(name, list(known) + list(OTHER_NAMES), n=3, cutoff=0.6)
    close = list(dict.fromkeys(OTHER_NAMES.get(c, c) for c in close))
    close = [c for c in close if c in known]
    hint = f"; did you mean {' or '.join(close)}?" if close else \
        f"; its keywords are {', '.join(known)}"
    return WaveformTypeError(where + hint)


def from_host_names(row):
    """A dict with PyCBC's and bilby's names of our parameters (mass_1, luminosity_distance,
    mean_per_ano, ...) renamed to ours; other names stay as they are. A name given twice (in
    two spellings) raises WaveformError."""
    renamed = {}
    for name, value in row.items():
        ours = OTHER_NAMES.get(name, name) if name not in BY_NAME else name
        if ours in renamed:
            raise WaveformError(f"{ours} is given twice (as {name} and as another name)")
        renamed[ours] = value
    return renamed


FLAG_TEXTS = {"true": True, "yes": True, "1": True, "false": False, "no": False, "0": False}


def request_from_row(row, where="row", host_names=True, ignore=()):
    """One row of a table of requests as generate_td's keywords: every waveform keyword, the
    row's value or the table's default (run settings are not part of a row).

    Parameters
    ----------
    row : dict
        Parameter name to value: numbers, numpy scalars, bools, or text as read from a CSV file
        ("25", "0.1", "true"/"false"/"yes"/"no"/"1"/"0" for flags, "gw" for the definition).
        Empty text stands for the default.
    where : str, optional
        How the message names the row (default "row").
    host_names : bool, optional
        Also accept PyCBC's and bilby's names (mass_1, luminosity_distance, mean_per_ano, ...;
        default True).
    ignore : sequence of str, optional
        Names of the row that are no parameters of the waveform and are left out (an injection
        table's tc, ra, dec, polarization, approximant; default none: every name must be one
        of ours).

    Returns
    -------
    dict
        Every name of WAVEFORM_KEYWORDS with its checked value.

    Raises
    ------
    WaveformError
        A missing mass, an unknown or misspelt name (with "did you mean"), a value out of range
        or of the wrong type; the text starts with `where`.
    """
    row = {name: value for name, value in row.items() if name not in ignore}
    if host_names:
        try:
            row = from_host_names(row)
        except WaveformError as e:
            raise WaveformError(f"{where}: {e}") from None
    request = {}
    for name in row:
        if name not in WAVEFORM_KEYWORDS:
            error = unknown_keyword("generate_td", name, WAVEFORM_KEYWORDS)
            raise type(error)(f"{where}: {error}") from None
    for name in WAVEFORM_KEYWORDS:
        p = BY_NAME[name]
        value = row.get(name)
        if isinstance(value, bytes):
            value = value.decode(errors="replace")
        if isinstance(value, str):
            text = value.strip()
            if not text:
                value = None
            elif p.kind == "flag":
                value = FLAG_TEXTS.get(text.lower(), text)
            elif p.kind == "real":
                try:
                    value = float(text)
                except ValueError:
                    value = text
            else:
                value = text
        elif p.kind == "flag" and isinstance(value, (int, float, np.integer, np.floating)) \
                and not isinstance(value, (bool, np.bool_)) and value in (0, 1):
            value = bool(value)  # a numeric column of 0 and 1
        if value is None:
            if p.required:
                raise WaveformError(f"{where}: no {name}; every row needs "
                                    f"{' and '.join(REQUIRED)}")
            value = p.default
        try:
            request[name] = checked_value(name, value)
        except WaveformError as e:
            raise type(e)(f"{where}: {e}") from None
    return request


# ---------------------------------------------------------------------------------------------
# The request as a whole

# A periastron inside this separation (total masses) plunges at once: the model's entry rule.
PERIASTRON_MIN_M = 5.0
# Masses above this are no stars or black holes in solar masses: a mass given in kilograms.
MASS_IN_KILOGRAMS = 1e20
# Beyond this distance (Mpc, the size of the observable universe is about 1.4e4 Mpc) a distance
# was likely given in metres.
DISTANCE_IN_METRES = 1e15


def _mass_hint(request):
    big = max(request["mass1"], request["mass2"])
    if big > 1e4:
        return (" (masses are in solar masses; a mass in kilograms divided by 1.98892e30 gives "
                "solar masses)")
    return ""


def check_request_physics(request, ringdown=True):
    """Refuses, with Python names and units, the requests the model would refuse at its entry
    for their physics (the checks are the model's, in the same arithmetic): masses that look
    like kilograms, a distance outside what the samples can hold, a start too close to the
    merger, a sampling interval that misses the ringdown (unless ringdown is False: a request
    that samples nothing). Raises WaveformError."""
    from . import _core

    m1, m2 = request["mass1"], request["mass2"]
    for name in ("mass1", "mass2"):
        if request[name] > MASS_IN_KILOGRAMS:
            raise WaveformError(f"{name} = {request[name]:g}: masses are in solar masses "
                                f"(detector frame); {request[name]:g} kg would be "
                                f"{request[name] / SOLAR_MASS_KG:g} Msun")
    m1_si, m2_si = SOLAR_MASS_KG * m1, SOLAR_MASS_KG * m2
    total = (m1_si + m2_si) / SOLAR_MASS_KG
    eta = min(0.25, (m1_si / SOLAR_MASS_KG) * (m2_si / SOLAR_MASS_KG) / (total * total))
    length_m = SOLAR_MASS_M * total
    distance_m = (request["distance"] * 1e6) * PARSEC_M
    # The strain scale M / distance must leave the single-precision samples their range: at most
    # 2^104, and eta times it at least 2^-102.
    scale_max, eta_scale_min = 2.0 ** 104, 2.0 ** -102
    d_min, d_max = length_m / scale_max, eta * length_m / eta_scale_min
    if not (d_min <= distance_m <= d_max):
        # Masses far below any star's (a unit slip) are what to change, not the distance.
        if distance_m > d_max and eta * total < 1e-6:
            raise WaveformError(
                f"mass1 = {m1:g} and mass2 = {m2:g} Msun are too small for a strain that the "
                f"model's single-precision samples can hold at {request['distance']:g} Mpc: "
                f"masses are in solar masses (detector frame); give eta (mass1 + mass2) above "
                f"{distance_m * eta_scale_min / SOLAR_MASS_M:.3g} Msun at this distance")
        hint = ""
        if request["distance"] > DISTANCE_IN_METRES:
            hint = (f"; the distance is in Mpc: {request['distance']:g} m would be "
                    f"{request['distance'] / MEGAPARSEC_M:g} Mpc")
        raise WaveformError(f"distance = {request['distance']:g} Mpc is outside the range whose "
                            f"strain the model's samples hold for a total mass of {total:g} Msun "
                            f"({d_min / MEGAPARSEC_M:.3g} to {d_max / MEGAPARSEC_M:.3g} Mpc)"
                            f"{hint}{_mass_hint(request)}")
    if request.get("eccentricity_definition", "model") == "model":
        e0, f_lower = request["eccentricity"], request["f_lower"]
        m_sec = total * SOLAR_MASS_S
        f_innermost = 1.0 / (6.0 ** 1.5 * math.pi * m_sec)
        f_periastron_max = f_innermost * (6.0 / PERIASTRON_MIN_M) ** 1.5
        f_effective = f_lower / (1.0 - e0 * e0) ** 1.5
        f_periastron = f_lower / (1.0 - e0) ** 1.5
        if not (f_effective < f_innermost and f_periastron < f_periastron_max):
            f_max = min(f_innermost * (1.0 - e0 * e0) ** 1.5,
                        f_periastron_max * (1.0 - e0) ** 1.5)
            e_max = min(math.sqrt(max(0.0, 1.0 - (f_lower / f_innermost) ** (2.0 / 3.0))),
                        1.0 - (f_lower / f_periastron_max) ** (2.0 / 3.0))
            other = f", or eccentricity below {e_max:.4f} at this f_lower" if e_max > 0 else ""
            raise WaveformError(
                f"f_lower = {f_lower:g} Hz with eccentricity = {e0:g} starts {m1:g} + {m2:g} Msun "
                f"too close to the merger (the innermost stable circular orbit of {total:g} Msun "
                f"lies at {f_innermost:.4g} Hz, and the first periastron must lie outside "
                f"{PERIASTRON_MIN_M:g} M): give f_lower below {f_max:.6g} Hz{other}"
                f"{_mass_hint(request)}")
    if not ringdown:
        return
    omega = _core.ringdown_angular_frequency(m1, m2, request["spin1z"], request["spin2z"])
    delta_t = request["delta_t"]
    if math.isfinite(omega) and delta_t > math.pi / omega:
        rate = 1.0
        while 1.0 / rate > math.pi / omega and rate < 2.0 ** 60:
            rate *= 2.0
        swapped = ""
        if delta_t >= 1:
            swapped = (f"; delta_t is the sampling interval in s, not the rate (for a rate of "
                       f"{delta_t:g} Hz give delta_t=1/{delta_t:g})")
        raise WaveformError(
            f"delta_t = {delta_t:g} s: the ringdown of this binary at "
            f"{omega / (2 * math.pi):.1f} Hz lies above the Nyquist frequency 1/(2 delta_t) = "
            f"{0.5 / delta_t:g} Hz; delta_t must be at most {math.pi / omega:.6g} s, and the "
            f"smallest power-of-two sample rate that resolves it is 1/delta_t = {rate:.0f} Hz "
            f"(delta_t=1/{rate:.0f}){swapped}")


# ---------------------------------------------------------------------------------------------
# Size

# Bytes the model holds per output sample at its peak: h+ and hx (8 bytes each) and the
# model's own series as it assembles them (measured: 18 to 24 bytes a sample).
BYTES_PER_SAMPLE = 24
# A request above this size is announced (WaveformWarning).
LARGE_REQUEST_BYTES = 1e9
# Bytes per sample of the padded length of a transform: the padded real series (8 bytes) and
# the complex spectrum of half as many frequencies (8 bytes a sample), for h+ and hx, and the
# copies of the transform.
BYTES_PER_TRANSFORM_SAMPLE = 48


def memory_limit():
    """Bytes a request may hold by default: the machine's memory, or the process's limit of
    its address space or data if lower (the model's own bound, which its entry applies)."""
    from . import _core

    return float(_core.memory_available_bytes())


def size_estimate(request, f_start=None):
    """(bytes, samples, seconds): what the time-domain request will hold at its peak, from the
    duration estimate (which never falls below the model's duration) from f_start (default
    f_lower) at 1/delta_t."""
    from . import _chirp_time

    f = request["f_lower"] if f_start is None else f_start
    e0 = request["eccentricity"] if request.get("eccentricity_definition") == "model" else 0.0
    try:
        seconds = _chirp_time.estimate(request["mass1"], request["mass2"], request["spin1z"],
                                      request["spin2z"], e0, f)
    except (ValueError, ZeroDivisionError, OverflowError):
        return 0.0, 0.0, 0.0
    samples = seconds / request["delta_t"]
    return samples * BYTES_PER_SAMPLE, samples, seconds


def check_size(bytes_needed, what, max_memory, change, stacklevel=3):
    """Refuses (WaveformError) a request that needs more than max_memory bytes (None: the
    memory_limit), saying how much and what to change; announces one above a gigabyte with a
    WaveformWarning."""
    import warnings

    limit = memory_limit() if max_memory is None else max_memory
    if bytes_needed > limit:
        whose = "max_memory" if max_memory is not None else \
            "this machine's memory (or this process's limit)"
        raise WaveformError(f"{what} would hold about {_gigabytes(bytes_needed)}, more than the "
                            f"{_gigabytes(limit)} of {whose}: {change}, or give max_memory "
                            f"(bytes) above {bytes_needed:.3g} if it fits")
    if bytes_needed > LARGE_REQUEST_BYTES:
        warnings.warn(WaveformWarning(f"{what} will hold about {_gigabytes(bytes_needed)}"),
                      stacklevel=stacklevel)


def _gigabytes(n):
    return f"{n / 1e9:.3g} GB"


# ---------------------------------------------------------------------------------------------
# The model's own texts in the caller's terms

# The model's C names and the Python ones.
_C_NAMES = (("fMin", "f_lower"), ("deltaT", "delta_t"), ("e0", "eccentricity"),
            ("phiRef", "coa_phase"), ("longAscNodes", "long_asc_nodes"),
            ("--sample-rate", "1/delta_t"), ("--f-min", "f_lower"), ("--e0", "eccentricity"),
            ("--m1", "mass1"), ("--m2", "mass2"), ("m1", "mass1"), ("m2", "mass2"))
_PREFIXES = ("VARE Error - VARESimInspiralChooseTDWaveform: ", "VARE Error - : ",
             "VARE Error -: ", "VARE Error - ", "VARE Error: ")


def caller_terms(model_text):
    """The model's refusal text with the warnings left out, its prefixes removed and its C names
    replaced by the Python ones (fMin -> f_lower, deltaT -> delta_t, e0 -> eccentricity, ...)."""
    import re

    lines = [line for line in model_text.strip().splitlines() if line.strip()]
    # The refusal starts at the model's first error; the warnings before it (each with its
    # continuation line) reach the caller with the error's `messages`.
    first_error = next((i for i, line in enumerate(lines) if line.startswith("VARE Error")), None)
    if first_error is not None:
        lines = lines[first_error:]
    lines = [line for line in lines if not line.startswith("VARE Warning")]
    text = " ".join(lines)
    for prefix in _PREFIXES:
        text = text.replace(prefix, "")
    for c_name, name in _C_NAMES:
        text = re.sub(r"(?<![\w-])" + re.escape(c_name) + r"(?![\w-])", name, text)
    # A name the model gives for both audiences, "(--f-min, f_lower)", is then said twice.
    text = re.sub(r"\((\w+), \1\)", r"(\1)", text)
    return text.strip() or model_text.strip()


def in_host_terms(text, host):
    """A message with our parameter names replaced by a host's ("pycbc" or "bilby"), where the
    host has its own name for them (bilby: mass1 -> mass_1, f_lower -> minimum_frequency; its
    sampling interval delta_t is 1/sampling_frequency)."""
    import re

    names = {ours: theirs for theirs, ours in host_names(host).items()}
    if host == "bilby":
        names.update({"1/delta_t": "sampling_frequency", "delta_t": "1/sampling_frequency"})
    alternatives = sorted(names, key=len, reverse=True)  # 1/delta_t before delta_t
    pattern = re.compile(r"(?<![\w'/])(" + "|".join(map(re.escape, alternatives)) +
                         r")(?![\w'])")
    return pattern.sub(lambda m: names[m.group(1)], text)


def in_option_terms(text):
    """A message with our parameter names replaced by the command line's options (f_lower ->
    --f-lower, eccentricity_definition='gw' -> --eccentricity-definition gw, 1/delta_t ->
    --sample-rate)."""
    import re

    text = re.sub(r"\(delta_t=1/(\d+)\)", r"(--sample-rate \1)", text)
    text = text.replace("1/delta_t", "--sample-rate")
    text = re.sub(r"eccentricity_definition='(\w+)'", r"--eccentricity-definition \1", text)
    text = re.sub(r"\b(condition|fast)=True\b", r"--\1", text)
    # (The flags' names are also plain words: only their "=True" is an option.)
    names = sorted((n for n in BY_NAME if BY_NAME[n].kind != "flag"), key=len, reverse=True)
    pattern = re.compile(r"(?<![\w'/-])(" + "|".join(map(re.escape, names)) + r")(?![\w'])")
    return pattern.sub(lambda m: _option_names(m.group(1))[0], text)


# ---------------------------------------------------------------------------------------------
# The command line and the documentation


def _option_names(name):
    dashed = "--" + name.replace("_", "-")
    return [dashed] if "_" not in name else [dashed, "--" + name]


def add_arguments(parser, names=None):
    """Adds an option for each parameter of `names` (default: every time-domain parameter) to
    an argparse parser: --name-with-dashes (and --name_with_underscores), the table's default,
    unit and doc in the help; flags as switches; mass1 and mass2 required."""
    for p in PARAMETERS:
        if names is not None and p.name not in names:
            continue
        help_text = p.doc + (f", {p.unit}" if p.unit else "")
        if p.kind == "flag":
            parser.add_argument(*_option_names(p.name), dest=p.name, action="store_true",
                                help=help_text)
            continue
        if p.required:
            parser.add_argument(*_option_names(p.name), dest=p.name, type=float, required=True,
                                help=help_text)
            continue
        kind = {"real": float, "count": int, "choice": str}[p.kind]
        extra = dict(choices=p.choices) if p.kind == "choice" else {}
        default = p.default
        shown = "1/4096" if p.name == "delta_t" else default
        parser.add_argument(*_option_names(p.name), dest=p.name, type=kind, default=default,
                            help=f"{help_text} (default {shown})", **extra)


def table_text():
    """The table as reStructuredText (the documentation's parameter table)."""
    rows = [("name", "unit", "default", "range", "PyCBC", "bilby", "meaning")]
    for p in PARAMETERS + FREQUENCY_DOMAIN_PARAMETERS:
        default = "required" if p.required else repr(p.default)
        rows.append((p.name, p.unit or "-", default, p.range_text() or "-", p.pycbc or "-",
                     p.bilby or "-", p.doc))
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    rule = "  ".join("=" * w for w in widths)
    lines = [rule, "  ".join(c.ljust(w) for c, w in zip(rows[0], widths)).rstrip(), rule]
    lines += ["  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip() for r in rows[1:]]
    lines.append(rule)
    return "\n".join(lines) + "\n"
