"""Waveforms in time and frequency: the containers, their HDF5 form and their plot."""

import numpy as np

# HDF5 layout: one group per waveform, datasets hp and hc (strain, float64 for a time series,
# complex128 for a frequency series), attributes: the request's parameters under their names,
# delta_t (or delta_f) and epoch in s (Hz), the units and the version of ziverer that wrote it.
HDF5_GROUP = "waveform"
PARAMETER_UNITS = ("mass1, mass2: Msun (detector frame); spin1z, spin2z: dimensionless; "
                   "distance: Mpc; f_lower: Hz; delta_t, epoch: s; inclination, coa_phase, "
                   "long_asc_nodes: rad; hp, hc: strain")


class Waveform:
    """h+ and hx sampled every delta_t seconds, sample i at epoch + i delta_t (t = 0 at the
    peak, so epoch < 0), with the request that produced them in params."""

    def __init__(self, hp, hc, delta_t, epoch, params=None):
        self.hp = hp
        self.hc = hc
        self.delta_t = float(delta_t)
        self.epoch = float(epoch)
        self.params = dict(params) if params is not None else {}

    def __len__(self):
        return len(self.hp)

    def __repr__(self):
        return (f"Waveform({len(self)} samples, delta_t={self.delta_t!r} s, "
                f"epoch={self.epoch!r} s, params={self.params!r})")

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
        """Writes the waveform to a new HDF5 file (replacing any file there)."""
        import h5py

        with h5py.File(path, "w") as f:
            write_group(f.create_group(HDF5_GROUP), self)

    def plot(self, path):
        """Writes a PNG: h+ and hx over the whole run, the merger zoomed in, and the frequency of
        the (2,2) mode below."""
        from .plotting import plot_waveform

        plot_waveform(self, path)


class FrequencySeries:
    """h+(f) and hx(f) at frequencies i delta_f, with h(f) = integral of h(t) exp(-2 pi i f t) dt
    and t = 0 at the peak. epoch is the time of the first sample of the series transformed, so
    that irfft(hp * exp(2 pi i f epoch)) / delta_t gives its samples back from epoch on."""

    def __init__(self, hp, hc, delta_f, epoch, params=None):
        self.hp = hp
        self.hc = hc
        self.delta_f = float(delta_f)
        self.epoch = float(epoch)
        self.params = dict(params) if params is not None else {}

    def __len__(self):
        return len(self.hp)

    def __repr__(self):
        return (f"FrequencySeries({len(self)} frequencies, delta_f={self.delta_f!r} Hz, "
                f"epoch={self.epoch!r} s, params={self.params!r})")

    @property
    def frequencies(self):
        """Frequency of each sample in Hz."""
        return np.arange(len(self.hp), dtype=np.float64) * self.delta_f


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


def write_group(group, waveform):
    """Writes a Waveform into an open h5py group (datasets hp, hc and the attributes)."""
    from . import __version__

    group.create_dataset("hp", data=np.asarray(waveform.hp, dtype=np.float64))
    group.create_dataset("hc", data=np.asarray(waveform.hc, dtype=np.float64))
    group["hp"].attrs["units"] = "strain"
    group["hc"].attrs["units"] = "strain"
    for name, value in waveform.params.items():
        group.attrs[name] = value
    group.attrs["delta_t"] = np.float64(waveform.delta_t)
    group.attrs["epoch"] = np.float64(waveform.epoch)
    group.attrs["units"] = PARAMETER_UNITS
    group.attrs["ziverer_version"] = __version__


def read_group(group):
    """The Waveform stored in an h5py group by write_group."""
    reserved = {"delta_t", "epoch", "units", "ziverer_version"}
    params = {name: _attribute_value(value) for name, value in group.attrs.items()
              if name not in reserved}
    return Waveform(group["hp"][()], group["hc"][()], float(group.attrs["delta_t"]),
                    float(group.attrs["epoch"]), params)


def read_hdf5(path):
    """The Waveform in a file written by Waveform.to_hdf5."""
    import h5py

    with h5py.File(path, "r") as f:
        if HDF5_GROUP not in f:
            raise ValueError(f"{path}: no '{HDF5_GROUP}' group; not a waveform file of ziverer")
        return read_group(f[HDF5_GROUP])
