"""Waveforms in time and frequency: the containers, their HDF5 form, their plot and their
conversions to the series types of PyCBC and gwpy."""

import math

import numpy as np

from ._errors import WaveformError
from ._files import write_file

__all__ = [
    "Waveform",
    "FrequencySeries",
    "read_hdf5",
    "to_frequency_domain",
    "tapered",
    "planck_rise",
    "transform_length",
    "write_group",
    "read_group",
    "HDF5_GROUP",
    "TAPER_CYCLES",
    "series_pair",
]

# HDF5 layout: one group per waveform, datasets hp and hc (strain, float64 for a time series,
# complex128 for a frequency series), attributes: the request's parameters under their names,
# delta_t (or delta_f) and epoch in s (Hz), the units and the version of ziverer that wrote it.
HDF5_GROUP = "waveform"
_PARAMETER_UNITS = ("mass1, mass2: Msun (detector frame); spin1z, spin2z: dimensionless; "
                   "distance: Mpc; f_lower: Hz; delta_t, epoch: s; inclination, coa_phase, "
                   "long_asc_nodes: rad; hp, hc: strain")


def series_pair(series_type, hp, hc, **axis):
    """(hp, hc) as two series of a host's type (PyCBC's TimeSeries or FrequencySeries) on the
    same axis (the keywords delta_t or delta_f, and epoch)."""
    return tuple(series_type(np.asarray(h), **axis) for h in (hp, hc))


class _Polarizations:
    """What Waveform and FrequencySeries share: h+ and hx on a uniform grid whose step is the
    attribute named _STEP (in _UNIT), the epoch and the request that produced them."""

    _STEP, _UNIT, _COUNTED = "delta_t", "s", "samples"

    def __init__(self, hp, hc, step, epoch, params):
        self.hp = hp
        self.hc = hc
        setattr(self, self._STEP, float(step))
        self.epoch = float(epoch)
        self.params = dict(params) if params is not None else {}

    def __len__(self):
        return len(self.hp)

    def __repr__(self):
        return (f"{type(self).__name__}({len(self)} {self._COUNTED}, "
                f"{self._STEP}={getattr(self, self._STEP)!r} {self._UNIT}, "
                f"epoch={self.epoch!r} s, params={self.params!r})")

    def _host_pair(self, series_type):
        return series_pair(series_type, self.hp, self.hc,
                           **{self._STEP: getattr(self, self._STEP)}, epoch=self.epoch)


class Waveform(_Polarizations):
    """h+ and hx sampled every delta_t seconds, sample i at epoch + i delta_t (t = 0 at the
    peak, so epoch < 0), with the request that produced them in params."""

    def __init__(self, hp, hc, delta_t, epoch, params=None):
        super().__init__(hp, hc, delta_t, epoch, params)

    @property
    def times(self):
        """Time of each sample in s, computed as i delta_t + epoch (the program's times)."""
        return np.arange(len(self.hp), dtype=np.float64) * self.delta_t + self.epoch

    @property
    def duration(self):
        """Seconds from the first sample to the peak."""
        return -self.epoch

    def strain(self):
        """The complex strain h+ - i hx."""
        return self.hp - 1j * self.hc

    def to_hdf5(self, path):
        """Writes the waveform to an HDF5 file.

        Parameters
        ----------
        path : str or os.PathLike
            The file: group "waveform" with datasets hp and hc and the parameters as attributes
            (see `read_hdf5`).

        Raises
        ------
        OSError
            The file cannot be written; nothing is left behind and a file that was there is
            untouched.

        Notes
        -----
        The file appears only when complete (a temporary file beside it, renamed onto it); a
        symbolic link stays a link to the replaced file, a device or pipe is written in place,
        a replaced file keeps its permissions.

        Examples
        --------
        >>> w.to_hdf5("waveform.h5")
        >>> ziverer.read_hdf5("waveform.h5").params == w.params
        True
        """
        import h5py

        def write(stream):
            with h5py.File(stream, "w") as f:
                write_group(f.create_group(HDF5_GROUP), self)

        write_file(path, write, seekable=True)

    def plot(self, path=None, *, ax=None):
        """The picture of the waveform: h+ and hx over the whole run, the merger zoomed in, and
        the frequency of the (2,2) mode, the first and last sharing their time axis.

        Parameters
        ----------
        path : str or os.PathLike, optional
            Also write the figure there as a PNG (default None: no file).
        ax : matplotlib Axes or sequence of three Axes, optional
            Draw into these instead of a new figure: one Axes gets h+ and hx over the whole run,
            three get the three panels (default None: a new figure of three panels).

        Returns
        -------
        matplotlib.figure.Figure
            The figure drawn on; in a notebook it shows inline as the cell's value.

        Examples
        --------
        >>> figure = w.plot()            # shows in a notebook
        >>> w.plot("waveform.png")       # writes the PNG as well
        """
        from .plotting import plot_waveform

        return plot_waveform(self, path, ax=ax)

    def to_pycbc(self):
        """(hp, hc) as pycbc.types.TimeSeries, epoch at the first sample (t = 0 at the peak).

        Raises
        ------
        ImportError
            PyCBC is not installed.
        """
        from pycbc.types import TimeSeries

        return self._host_pair(TimeSeries)

    def to_gwpy(self):
        """(hp, hc) as gwpy.timeseries.TimeSeries (t0 the first sample's time, unit strain).

        Raises
        ------
        ImportError
            gwpy is not installed.
        """
        from gwpy.timeseries import TimeSeries

        return tuple(TimeSeries(np.asarray(h), t0=self.epoch, dt=self.delta_t, unit="strain",
                                name=name) for h, name in ((self.hp, "hplus"),
                                                           (self.hc, "hcross")))


class FrequencySeries(_Polarizations):
    """h+(f) and hx(f) at frequencies i delta_f, with h(f) = integral of h(t) exp(-2 pi i f t) dt
    and t = 0 at the peak. epoch is the time of the first sample of the series transformed, so
    that irfft(hp * exp(2 pi i f epoch)) / delta_t gives its samples back from epoch on."""

    _STEP, _UNIT, _COUNTED = "delta_f", "Hz", "frequencies"

    def __init__(self, hp, hc, delta_f, epoch, params=None):
        super().__init__(hp, hc, delta_f, epoch, params)

    @property
    def frequencies(self):
        """Frequency of each sample in Hz."""
        return np.arange(len(self.hp), dtype=np.float64) * self.delta_f

    def to_pycbc(self):
        """(hp, hc) as pycbc.types.FrequencySeries (delta_f, epoch as here).

        Raises
        ------
        ImportError
            PyCBC is not installed.
        """
        from pycbc.types import FrequencySeries as PycbcFrequencySeries

        return self._host_pair(PycbcFrequencySeries)


# Cycles of the (2,2) mode over which the start of a series is tapered before a transform: the
# model's waveform starts at full amplitude, and a sudden start rings across the spectrum.
TAPER_CYCLES = 2


def planck_rise(n):
    """A Planck window of n samples rising smoothly from 0 (sample 0) to 1 (sample n - 1)."""
    if n < 2:
        return np.ones(n)
    w = np.zeros(n)
    x = np.arange(1, n - 1) / (n - 1)
    with np.errstate(over="ignore"):
        w[1:n - 1] = 1.0 / (1.0 + np.exp(1.0 / x - 1.0 / (1.0 - x)))
    w[n - 1] = 1.0
    return w


def tapered(waveform, cycles=TAPER_CYCLES):
    """(hp, hc) with the start tapered by a Planck window over the first `cycles` cycles of the
    phase of h+ - i hx."""
    hp = np.asarray(waveform.hp, dtype=np.float64)
    hc = np.asarray(waveform.hc, dtype=np.float64)
    phase = np.unwrap(np.angle(hp - 1j * hc))
    n = int(np.searchsorted(np.abs(phase - phase[0]), 2 * math.pi * cycles)) + 1
    n = min(n, len(hp))
    window = np.ones(len(hp))
    window[:n] = planck_rise(n)
    return hp * window, hc * window


def transform_length(n, delta_t, delta_f):
    """Samples of the padded series: 1/(delta_f delta_t), or the next power of two >= n when
    delta_f is None. ValueError if delta_f leaves no whole number of samples or too few."""
    if delta_f is None:
        return 1 << max(int(math.ceil(math.log2(n))), 1)
    delta_f = float(delta_f)
    if not delta_f > 0 or not math.isfinite(delta_f):
        raise WaveformError(f"delta_f = {delta_f} Hz must be a positive frequency")
    exact = 1.0 / (delta_f * delta_t)
    size = int(round(exact))
    if abs(size - exact) > 1e-6 * exact:
        raise WaveformError(f"delta_f = {delta_f} Hz and delta_t = {delta_t} s give "
                         f"1/(delta_f delta_t) = {exact} samples, not a whole number")
    if size < n:
        raise WaveformError(f"delta_f = {delta_f} Hz is too coarse for a waveform of {n} samples "
                         f"({n * delta_t} s): it must be at most {1.0 / (n * delta_t)} Hz")
    return size


def to_frequency_domain(waveform, delta_f=None, f_final=None):
    """The FrequencySeries of a Waveform.

    Parameters
    ----------
    waveform : Waveform
        The time series.
    delta_f : float, optional
        Frequency step in Hz (default None: the next power of two of the samples).
    f_final : float, optional
        Highest frequency kept in Hz (default None: Nyquist).

    Returns
    -------
    FrequencySeries
        Tapered at its start, padded with zeros to 1/(delta_f delta_t) samples, transformed,
        times delta_t and exp(-2 pi i f epoch) so that t = 0 at the peak.

    Raises
    ------
    WaveformError
        delta_f leaves no whole number of samples, or fewer than the waveform's; f_final not
        positive.
    """
    delta_t = waveform.delta_t
    size = transform_length(len(waveform.hp), delta_t, delta_f)
    hp, hc = tapered(waveform)
    count = size // 2 + 1
    if f_final is not None:
        f_final = float(f_final)
        if not f_final > 0:
            raise WaveformError(f"f_final = {f_final} Hz must be a positive frequency")
        count = min(count, int(math.floor(f_final * size * delta_t)) + 1)
    df = 1.0 / (size * delta_t)
    f = np.arange(count, dtype=np.float64) * df
    to_peak = np.exp(-2j * math.pi * f * waveform.epoch)
    hp_f = np.fft.rfft(hp, size)[:count] * delta_t * to_peak
    hc_f = np.fft.rfft(hc, size)[:count] * delta_t * to_peak
    params = dict(waveform.params, delta_f=df, f_final=f_final)
    return FrequencySeries(hp_f, hc_f, df, waveform.epoch, params)


def _attribute_value(value):
    """A parameter as read back: a Python float, int, bool or str."""
    if isinstance(value, bytes):
        return value.decode()
    if isinstance(value, np.bool_):
        return bool(value)
    if isinstance(value, np.integer):
        return int(value)
    if isinstance(value, np.floating):
        return float(value)
    return value


def write_group(group, waveform, **dataset_options):
    """Writes a Waveform into an open h5py group (datasets hp, hc and the attributes); the
    dataset_options (compression=..., shuffle=...) go to h5py's create_dataset."""
    from . import __version__

    for name, samples in (("hp", waveform.hp), ("hc", waveform.hc)):
        data = group.create_dataset(name, data=np.asarray(samples, dtype=np.float64),
                                    **dataset_options)
        data.attrs["units"] = "strain"
        # Each series read alone, as PyCBC's load_timeseries reads one: sample i at
        # start_time + i delta_t (s).
        data.attrs["delta_t"] = np.float64(waveform.delta_t)
        data.attrs["start_time"] = np.float64(waveform.epoch)
    for name, value in waveform.params.items():
        if value is not None:
            group.attrs[name] = value
    # The names of the request's parameters, in order (delta_t is one of them and also the
    # series' own attribute).
    group.attrs["parameters"] = ",".join(k for k, v in waveform.params.items() if v is not None)
    group.attrs["delta_t"] = np.float64(waveform.delta_t)
    group.attrs["epoch"] = np.float64(waveform.epoch)
    group.attrs["units"] = _PARAMETER_UNITS
    group.attrs["ziverer_version"] = __version__


def read_group(group):
    """The Waveform stored in an h5py group by write_group."""
    names = _attribute_value(group.attrs.get("parameters", ""))
    params = {name: _attribute_value(group.attrs[name]) for name in names.split(",") if name}
    return Waveform(group["hp"][()], group["hc"][()], float(group.attrs["delta_t"]),
                    float(group.attrs["epoch"]), params)


def read_hdf5(path):
    """The Waveform in a file written by Waveform.to_hdf5.

    Parameters
    ----------
    path : str or os.PathLike
        The HDF5 file.

    Returns
    -------
    Waveform
        The samples, delta_t, epoch and params exactly as written.

    Raises
    ------
    ValueError
        The file holds no "waveform" group.
    OSError
        The file cannot be read.

    Examples
    --------
    >>> w = ziverer.read_hdf5("waveform.h5")
    """
    import h5py

    with h5py.File(path, "r") as f:
        if HDF5_GROUP not in f:
            raise ValueError(f"{path}: no '{HDF5_GROUP}' group; not a waveform file of ziverer")
        return read_group(f[HDF5_GROUP])
