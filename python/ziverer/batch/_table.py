"""The request table of a batch: its three forms (a list of dicts, a CSV file, a numpy structured
array), the column names it accepts (generate_td's keywords, and those of PyCBC injection files
and of bilby's parameters), and the full request of each row.

A row becomes a request of every generate_td keyword (the row's value or the default) and the
values that only pass through the batch to the bank (tc, ra, dec, polarization: where and when
the signal arrives, which a detector projection needs and the source's h+ and hx do not).
"""

import csv
import hashlib
import math
import os

import numpy as np

from .. import _parameters
from ._errors import BatchError

__all__ = ["KEYWORDS", "REQUIRED", "ALIASES", "PASSED_THROUGH", "Table", "read_table",
           "read_requests", "requests_digest"]

# generate_td's keywords in order, each with its default (None for the masses), less the run
# settings (threads, max_memory: how to run a request, not which waveform, no parameters of a
# row).
KEYWORDS = _parameters.waveform_defaults()
REQUIRED = _parameters.REQUIRED

# Values a row may carry that generate_td does not take: the arrival time at the geocentre (s),
# the sky position (rad) and the polarization angle (rad). They are stored with the row and in
# the bank's parameter table; the strain stays the source's h+ and hx.
PASSED_THROUGH = ("tc", "ra", "dec", "polarization")

# Other names of the columns, as PyCBC injection files and bilby's parameters write them, with
# the name they stand for: those of the keywords from the parameter table, and bilby's names of
# the passed-through arrival time and polarization angle.
_ROW_PARAMETERS = tuple(_parameters.BY_NAME[name] for name in KEYWORDS)
ALIASES = {**_parameters.host_names("bilby", _ROW_PARAMETERS),
           **_parameters.host_names("pycbc", _ROW_PARAMETERS),
           "geocent_time": "tc", "psi": "polarization"}

# Spin columns of precessing tables, accepted when they describe spins along the orbital axis:
# PyCBC's Cartesian components and bilby's spherical ones (magnitude, tilt from the orbital
# axis, and the azimuths phi_12, phi_jl, which have no meaning for aligned spins).
IN_PLANE = ("spin1x", "spin1y", "spin2x", "spin2y")
SPHERICAL = {"a_1": "tilt_1", "a_2": "tilt_2"}
TILTS = ("tilt_1", "tilt_2")
AZIMUTHS = ("phi_12", "phi_jl")
SPIN_PARTS = IN_PLANE + tuple(SPHERICAL) + TILTS + AZIMUTHS
# In-plane spin allowed as round-off of an aligned spin (a sin(tilt) at tilt = pi is 1.2e-16).
IN_PLANE_ROUND_OFF = 1e-12

# Accepted and left out: the approximant column of an injection file, when it names this model.
APPROXIMANT = "approximant"
MODEL_NAME = "ziverer"

COLUMNS = tuple(KEYWORDS) + PASSED_THROUGH + tuple(ALIASES) + SPIN_PARTS + (APPROXIMANT,)


def _names_text():
    return (f"generate_td's keywords ({', '.join(KEYWORDS)}), {', '.join(PASSED_THROUGH)}, or "
            "PyCBC's and bilby's names for them")


def canonical(name):
    """The keyword (or passed-through name) a column name stands for; the name itself when it is
    one already or a spin component."""
    return ALIASES.get(name, name)


class Table:
    """A request table read and checked.

    Attributes
    ----------
    requests : list of dict
        Row i's full request: every generate_td keyword (threads excepted) in signature order,
        with the row's value or the default.
    passed : list of dict
        Row i's passed-through values (tc, ra, dec, polarization; those the table gives).
    """

    def __init__(self, requests, passed):
        self.requests = requests
        self.passed = passed

    def __len__(self):
        return len(self.requests)

    @property
    def passed_names(self):
        """The passed-through names any row gives, in the order of PASSED_THROUGH."""
        given = set().union(*self.passed) if self.passed else set()
        return tuple(name for name in PASSED_THROUGH if name in given)


def _plain_value(value):
    """A cell as a Python float (bool for bool keywords is handled by the caller), or the value
    itself when it is not a number, for generate_td to refuse with its own message."""
    if isinstance(value, np.generic):
        value = value.item()
    if isinstance(value, bytes):
        value = value.decode(errors="replace")
    if isinstance(value, bool):
        return value
    if isinstance(value, (int, float)):
        return float(value)
    return value


def _text_value(name, text):
    """A CSV cell: a number for the numeric columns (text that is not one stays text, so that the
    row is refused with the reason), true/false (yes/no, 1/0) for the flags, the text itself for
    the text keywords (eccentricity_definition) and the approximant."""
    default = KEYWORDS.get(canonical(name))
    if isinstance(default, bool):
        return _parameters.FLAG_TEXTS.get(text.lower(), text)
    if isinstance(default, str) or name == APPROXIMANT:
        return text
    try:
        return float(text)
    except ValueError:
        return text


def _flag_value(name, value, where):
    """A flag's value as a bool; anything but a bool, 0 or 1 (or their texts) is refused here,
    since any other value would silently count as true."""
    if isinstance(value, str) and value.strip().lower() in _parameters.FLAG_TEXTS:
        return _parameters.FLAG_TEXTS[value.strip().lower()]
    if isinstance(value, (bool, float)) and value in (0, 1):
        return bool(value)
    raise BatchError(f"{where}: {name} is a flag: true or false (1 or 0), not {value!r}")


def _number(name, value, where):
    """A value that must be a number here (a spin component, a passed-through value)."""
    if isinstance(value, float) and not isinstance(value, bool):
        return value
    raise BatchError(f"{where}: {name} must be a number, not {value!r}")


def _check_names(names, where, what):
    """Refuses unknown names and two names for one parameter."""
    unknown = [name for name in names if name not in COLUMNS]
    if unknown:
        raise BatchError(f"{where}: unknown {what} {unknown[0]!r}; the {what}s are "
                         f"{_names_text()}")
    seen = {}
    for name in names:
        key = canonical(name)
        if key in seen:
            if seen[key] == name:
                raise BatchError(f"{where}: a {what} is named twice ({name})")
            raise BatchError(f"{where}: {key} is given twice, as {seen[key]} and as {name}")
        seen[key] = name
    spherical = [name for name in SPHERICAL if name in names]
    for magnitude in spherical:
        index = magnitude[-1]
        if f"spin{index}z" in seen:
            raise BatchError(f"{where}: spin{index}z is given twice, as {seen[f'spin{index}z']} "
                             f"and as {magnitude} with {SPHERICAL[magnitude]}")


def _aligned_spins(row, where):
    """spin1z and spin2z from the spin columns of a precessing table, which must describe spins
    along the orbital axis: in-plane components of 0, tilts of 0 or pi. Removes those columns
    from row."""
    for name in IN_PLANE:
        if name in row:
            value = _number(name, row.pop(name), where)
            if abs(value) > IN_PLANE_ROUND_OFF:
                raise BatchError(f"{where}: {name} = {value!r}: the model's spins are along the "
                                 "orbital axis; in-plane components must be 0")
    for magnitude, tilt_name in SPHERICAL.items():
        tilt = _number(tilt_name, row.pop(tilt_name), where) if tilt_name in row else 0.0
        if magnitude not in row:
            if tilt != 0.0:
                raise BatchError(f"{where}: {tilt_name} is given without {magnitude}")
            continue
        a = _number(magnitude, row.pop(magnitude), where)
        in_plane = a * math.sin(tilt)
        if abs(in_plane) > IN_PLANE_ROUND_OFF:
            raise BatchError(f"{where}: {magnitude} = {a!r} with {tilt_name} = {tilt!r} has an "
                             f"in-plane part {in_plane:.3g}: the model's spins are along the "
                             "orbital axis (tilt 0 or pi)")
        row[f"spin{magnitude[-1]}z"] = a * math.cos(tilt)
    for name in AZIMUTHS:  # angles between in-plane spins: nothing to do for aligned ones
        row.pop(name, None)


def _resolved(row, where):
    """(request, passed) of one row: every generate_td keyword, the row's value or the default;
    and the passed-through values it gives."""
    _check_names(list(row), where, "parameter")
    row = {canonical(name): _plain_value(value) for name, value in row.items()}
    approximant = row.pop(APPROXIMANT, MODEL_NAME)
    if str(approximant).strip().lower() != MODEL_NAME:
        raise BatchError(f"{where}: approximant {approximant!r}: this batch generates "
                         f"{MODEL_NAME} waveforms only")
    _aligned_spins(row, where)
    missing = [name for name in REQUIRED if name not in row]
    if missing:
        raise BatchError(f"{where}: no {missing[0]}; every row needs {' and '.join(REQUIRED)}")
    request = {}
    for name, default in KEYWORDS.items():
        value = row[name] if name in row else default
        if isinstance(default, bool):
            value = _flag_value(name, value, where)
        request[name] = value
    passed = {name: _number(name, row[name], where) for name in PASSED_THROUGH if name in row}
    return request, passed


def _rows_of_csv(path):
    """The rows of a CSV file as dicts of the cells given (empty cells left out)."""
    try:
        with open(path, newline="", encoding="utf-8-sig") as f:  # a leading BOM is no name
            lines = [line for line in csv.reader(f)
                     if any(cell.strip() for cell in line) and not line[0].lstrip().startswith("#")]
    except (OSError, UnicodeDecodeError, csv.Error) as e:
        raise BatchError(f"cannot read the table {path}: {e}") from None
    if not lines:
        raise BatchError(f"{path}: no header line; the first line names the parameters "
                         f"({_names_text()})")
    header = [cell.strip() for cell in lines[0]]
    _check_names(header, path, "column")
    names = {canonical(name) for name in header}
    spins = {f"spin{magnitude[-1]}z" for magnitude in SPHERICAL if magnitude in header}
    missing = [name for name in REQUIRED if name not in names | spins]
    if missing:
        raise BatchError(f"{path}: no {missing[0]} column; the header needs "
                         f"{' and '.join(REQUIRED)}")
    rows = []
    for number, line in enumerate(lines[1:]):
        if len(line) != len(header):
            raise BatchError(f"{path}: request {number} has {len(line)} cells for "
                             f"{len(header)} columns")
        rows.append({name: _text_value(name, cell.strip()) for name, cell in zip(header, line)
                     if cell.strip()})
    return rows


# Extensions of HDF5 tables (PyCBC's injection files), read as one root dataset per column.
HDF5_EXTENSIONS = (".hdf", ".h5", ".hdf5")


def _rows_of_hdf5(path):
    """The rows of an HDF5 table laid out as PyCBC's injection files: one root dataset per
    column, and the names in the root attribute static_args as columns of one value for every
    row (root attributes of those names)."""
    import h5py

    try:
        with h5py.File(path, "r") as f:
            columns = {}
            for name, item in f.items():
                if not isinstance(item, h5py.Dataset) or item.ndim != 1:
                    raise BatchError(f"{path}: {name} is not a column (a one-dimensional "
                                     "dataset); an HDF5 table holds one dataset per parameter")
                columns[name] = item[()]
            static = [n.decode() if isinstance(n, bytes) else str(n)
                      for n in np.atleast_1d(f.attrs.get("static_args", []))]
            constants = {name: f.attrs[name] for name in static if name in f.attrs}
    except OSError as e:
        raise BatchError(f"cannot read the table {path}: {e}") from None
    lengths = {len(values) for values in columns.values()}
    if len(lengths) > 1:
        raise BatchError(f"{path}: the columns have different lengths ({sorted(lengths)})")
    count = lengths.pop() if lengths else 0
    _check_names(list(columns) + list(constants), path, "column")
    return [dict({name: values[i] for name, values in columns.items()}, **constants)
            for i in range(count)]


def read_table(params):
    """The request table, read and checked.

    Parameters
    ----------
    params : list of dict, str, os.PathLike or numpy.ndarray
        A list (or tuple) of dicts, the path of a CSV file whose header names the columns, the
        path of an HDF5 file laid out as PyCBC's injection files (.hdf, .h5, .hdf5: one root
        dataset per column, and the columns named in its static_args attribute as root
        attributes), or a one-dimensional numpy structured array whose field names are the
        columns. The columns
        are generate_td's keywords (mass1 and mass2 at least), tc, ra, dec, polarization, or
        their names in PyCBC injection files and bilby (mass_1, chi_1, luminosity_distance,
        theta_jn, phase, psi, geocent_time, mean_per_ano, ..., a_1 and tilt_1 for aligned
        spins, see ALIASES). A missing column or an empty cell takes generate_td's default.

    Returns
    -------
    Table
        The full requests and the passed-through values of every row.

    Raises
    ------
    BatchError
        For a table that cannot be used: an unknown column, a parameter given twice (under two
        names), a row without mass1 or mass2, spins with in-plane parts, a flag that is not
        true or false, an unreadable file.
    """
    if isinstance(params, (str, os.PathLike)):
        where = os.fspath(params)
        if os.path.splitext(where)[1].lower() in HDF5_EXTENSIONS:
            rows = _rows_of_hdf5(where)
        else:
            rows = _rows_of_csv(where)
    elif isinstance(params, np.ndarray):
        if params.dtype.names is None or params.ndim != 1:
            raise BatchError("a numpy table must be a one-dimensional structured array whose "
                             "field names are generate_td's keywords")
        where = "table"
        rows = [{name: record[name] for name in params.dtype.names} for record in params]
    elif isinstance(params, (list, tuple)):
        where = "table"
        rows = list(params)
        for index, row in enumerate(rows):
            if not isinstance(row, dict):
                raise BatchError(f"table: request {index} is a {type(row).__name__}, not a dict "
                                 "of generate_td keywords")
    else:
        raise BatchError(f"the table must be a list of dicts, a CSV path or a numpy structured "
                         f"array (got {type(params).__name__})")
    resolved = [_resolved(row, f"{where}: request {index}") for index, row in enumerate(rows)]
    return Table([request for request, _ in resolved], [passed for _, passed in resolved])


def read_requests(params):
    """The table as a list of full requests (dicts of every generate_td keyword).

    Parameters
    ----------
    params : list of dict, str, os.PathLike or numpy.ndarray
        The table, in any of the forms `read_table` takes.

    Returns
    -------
    list of dict
        Row i's request: every generate_td keyword (threads excepted), the row's value or the
        default. Passed-through values (tc, ra, ...) are left out; `read_table` has them.

    Raises
    ------
    BatchError
        For a table that cannot be used (see `read_table`).

    Examples
    --------
    >>> from ziverer import batch
    >>> batch.read_requests([dict(mass_1=30, mass_2=25, chi_1=0.2)])[0]["spin1z"]
    0.2
    """
    return read_table(params).requests


def requests_digest(requests, passed=None):
    """SHA-256 of the table's full requests: which table a bank belongs to.

    Parameters
    ----------
    requests : list of dict
        The full requests, as `read_requests` gives them.
    passed : list of dict, optional
        The passed-through values of each row; rows without any add nothing, so a table
        without them has the digest of its requests alone.

    Returns
    -------
    str
        The hexadecimal digest.
    """
    digest = hashlib.sha256()
    for index, request in enumerate(requests):
        items = list(request.items())
        if passed is not None:
            items += list(passed[index].items())
        line = ",".join(f"{name}={value!r}" for name, value in items)
        digest.update(line.encode() + b"\n")
    return digest.hexdigest()
