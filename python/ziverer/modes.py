"""The (2,2) mode and the orbit as data: the model's h22 (and h2,-2) with their times, and the
EOB orbit (t, r, phi, p_r, p_phi, omega) that the program's dynamics file holds, as numpy arrays.

    >>> import ziverer
    >>> m = ziverer.generate_td_modes(30, 25, eccentricity=0.1, f_lower=20)
    >>> m[2, 2], m[2, -2], m.times          # complex strain at 100 Mpc, t = 0 at the peak
    >>> m.orbit.r, m.orbit.omega            # the dynamics file's numbers
    >>> hp, hc = m.polarizations(inclination=1.0)

The strain is h+ - i hx = h22 Y22(inclination, 0) + h2,-2 Y2,-2(inclination, 0) with the
spin-weight -2 harmonics, then rotated by twice the polarization angle long_asc_nodes, as
generate_td computes it; h2,-2 = conj(h22) for spins along the orbital axis.
"""

import math
import warnings
from collections.abc import Mapping

import numpy as np

from . import WaveformError, WaveformWarning, _core, _parameters
from .waveform import Waveform

__all__ = ["Modes", "Orbit", "generate_td_modes", "harmonic_l2", "ORBIT_COLUMNS"]

# The rows of the orbit as the binding returns them: the dynamics file's columns, in its order.
ORBIT_COLUMNS = ("t", "omega", "r", "p_r", "phi", "p_phi")

# sqrt(5 / (64 pi)): the spin-weight -2, l = 2, |m| = 2 harmonics are this times (1 +- cos)^2.
_Y2_NORMALIZATION = math.sqrt(5.0 / (64.0 * math.pi))


def harmonic_l2(inclination, m):
    """The spin-weight -2 spherical harmonic Y_{2,m} at polar angle `inclination` and azimuth 0,
    as a complex number whose imaginary part is a signed zero.

    Parameters
    ----------
    inclination : float
        Polar angle of the line of sight from the orbital axis, rad.
    m : {2, -2}
        The mode's azimuthal number.

    Returns
    -------
    complex
        Y_{2,m}(inclination, 0), real up to the sign of its zero imaginary part.

    Raises
    ------
    ValueError
        For an m other than 2 or -2.
    """
    if m not in (2, -2):
        raise ValueError(f"m = {m}: the model has the modes (2, 2) and (2, -2)")
    c = math.cos(inclination)
    modulus = (_Y2_NORMALIZATION * (1.0 + c) * (1.0 + c) if m == 2 else
               _Y2_NORMALIZATION * (1.0 - c) * (1.0 - c))
    azimuth = m * 0.0
    return complex(modulus * math.cos(azimuth), modulus * math.sin(azimuth))


class Orbit:
    """The EOB orbit along the run, one entry per sample of the inspiral's output grid.

    Attributes
    ----------
    t : numpy.ndarray
        Time in s, t = 0 at the peak of the orbital frequency (epoch + j delta_t).
    r : numpy.ndarray
        Separation in units of the total mass M (G M / c^2).
    phi : numpy.ndarray
        Orbital phase in rad, shifted so that the waveform's phase at the peak is coa_phase.
    p_r : numpy.ndarray
        Radial momentum conjugate to r, per reduced mass.
    p_phi : numpy.ndarray
        Angular momentum, per reduced mass and total mass (units of mu M).
    omega : numpy.ndarray
        Orbital frequency in units of 1/M (the (2,2) frequency in Hz is omega / (pi M) with M in
        s).

    Notes
    -----
    These are the numbers of the program's dynamics file ("dynamic_v1_TAG.txt" with
    --jobtag TAG: columns t, omega, r, p_r, phi, p_phi), as doubles: the file's text reads back
    to the same values. The orbit covers the inspiral at the output rate; the last 50 M to the
    merger, computed at a finer step, are not part of it.
    """

    def __init__(self, rows):
        rows = np.asarray(rows, dtype=np.float64)
        for name, row in zip(ORBIT_COLUMNS, rows):
            setattr(self, name, row)

    def __len__(self):
        return len(self.t)

    def __repr__(self):
        return f"Orbit({len(self)} samples, t from {self.t[0]!r} s)" if len(self) else "Orbit()"

    def columns(self):
        """The orbit as an (N, 6) array with the dynamics file's columns t, omega, r, p_r, phi,
        p_phi."""
        return np.column_stack([getattr(self, name) for name in ORBIT_COLUMNS])


class Modes(Mapping):
    """The model's modes on the output grid, as a mapping (l, m) -> complex strain.

    Attributes
    ----------
    times : numpy.ndarray
        Time of each sample in s, epoch + i delta_t (t = 0 at the peak), the times of
        generate_td's waveform.
    delta_t : float
        Sampling interval, s.
    epoch : float
        Time of the first sample, s (negative).
    params : dict
        The request, as generate_td records it.
    orbit : Orbit
        The EOB orbit of the same run.
    waveform : Waveform
        h+ and hx of the same run, generate_td's samples.

    Notes
    -----
    Keys are (2, 2) and (2, -2). The modes are in strain at the request's distance (h22 of the
    model times G M / (c^2 distance)); they do not depend on the inclination or the
    polarization angle, which enter only the polarizations.
    """

    def __init__(self, h22, delta_t, epoch, params, orbit, waveform):
        self._modes = {(2, 2): h22, (2, -2): np.conj(h22)}
        self.delta_t = float(delta_t)
        self.epoch = float(epoch)
        self.params = dict(params)
        self.orbit = orbit
        self.waveform = waveform

    def __getitem__(self, key):
        return self._modes[tuple(key)]

    def __iter__(self):
        return iter(self._modes)

    def __len__(self):
        return len(self._modes)

    def __repr__(self):
        return (f"Modes({list(self._modes)}, {len(self._modes[2, 2])} samples, "
                f"delta_t={self.delta_t!r} s, epoch={self.epoch!r} s)")

    @property
    def times(self):
        """Time of each sample in s: the grid of the run's waveform (generate_td's times)."""
        return self.waveform.times

    def polarizations(self, inclination=None, long_asc_nodes=None):
        """h+ and hx from the modes, as generate_td computes them.

        Parameters
        ----------
        inclination : float, optional
            Polar angle of the line of sight, rad (default: the request's).
        long_asc_nodes : float, optional
            Polarization angle, rad (default: the request's).

        Returns
        -------
        hp, hc : numpy.ndarray
            h+ - i hx = h22 Y22 + h2,-2 Y2,-2, rotated by 2 long_asc_nodes. For the request's
            own angles these are generate_td's samples, bit for bit.
        """
        iota = self.params["inclination"] if inclination is None else float(inclination)
        psi = self.params["long_asc_nodes"] if long_asc_nodes is None else float(long_asc_nodes)
        h22 = self._modes[2, 2]
        x, y = h22.real, h22.imag
        y22, y2m2 = harmonic_l2(iota, 2), harmonic_l2(iota, -2)
        # h+ - i hx = h22 Y22 + conj(h22) Y2-2 in real arithmetic, term by term as the model
        # projects (the signed zeros included), so that each bit is the model's.
        hp = (y2m2.imag - y22.imag) * y + (y2m2.real + y22.real) * x
        hc = (y2m2.real - y22.real) * y + (-y2m2.imag - y22.imag) * x
        if psi != 0.0:
            if abs(psi) > 2 * math.pi:
                psi = math.fmod(psi, 2 * math.pi)
            c, s = math.cos(2.0 * psi), math.sin(2.0 * psi)
            hp, hc = s * hc + c * hp, c * hc - s * hp
        return hp, hc


def generate_td_modes(mass1, mass2, *, spin1z=0.0, spin2z=0.0, eccentricity=0.0, f_lower=20.0,
                      delta_t=1.0 / 4096, distance=100.0, inclination=0.0, coa_phase=0.0,
                      long_asc_nodes=0.0, fast=False, f_ref=0.0, mean_anomaly=0.0,
                      eccentricity_definition="model", threads=None):
    """The (2,2) and (2,-2) modes in time, with the orbit, as `Modes`.

    Parameters
    ----------
    mass1, mass2 : float
        Component masses, solar masses (detector frame).
    spin1z, spin2z : float, optional
        Dimensionless spins along the orbital axis (default 0).
    eccentricity : float, optional
        e0 at the start, a periastron (default 0); e_gw at f_ref with
        eccentricity_definition="gw".
    f_lower : float, optional
        Starting frequency, Hz (default 20).
    delta_t : float, optional
        Sampling interval, s (default 1/4096).
    distance : float, optional
        Luminosity distance, Mpc (default 100).
    inclination, coa_phase, long_asc_nodes : float, optional
        Angles in rad (default 0): the inclination and the polarization angle only for
        `Modes.polarizations` and `Modes.waveform`; coa_phase is the phase at the peak and
        enters the modes.
    fast : bool, optional
        The fast mode (default False).
    f_ref, mean_anomaly, eccentricity_definition : optional
        As for generate_td: with eccentricity_definition="gw" the model's e0 and start are
        solved for (through generate_td, then the run is made once more with the modes kept).
    threads : int, optional
        Threads the model may use (default: the processors up to 8; 1: the calling thread).

    Returns
    -------
    Modes
        h22 and h2,-2 as complex arrays on generate_td's grid, the times, the orbit of the same
        run, and the run's Waveform (generate_td's samples, bit for bit).

    Raises
    ------
    WaveformError
        When the model refuses the request (its message).
    TypeError, ValueError
        For arguments generate_td refuses.
    NotImplementedError
        For fast=True in a build without the fast mode.

    Warns
    -----
    WaveformWarning
        The model's warnings for a request that runs.

    Notes
    -----
    The orbit's arrays are the numbers of the program's dynamics file for the same request, and
    the modes projected with `Modes.polarizations` give generate_td's h+ and hx bit for bit.

    Examples
    --------
    >>> import ziverer
    >>> m = ziverer.generate_td_modes(30, 25, f_lower=25, delta_t=1/2048)
    >>> abs(m[2, 2]).argmax() == abs(m.waveform.strain()).argmax()     # doctest: +SKIP
    True
    """
    from . import _checked_td_request, _settings, _td_waveform, _waveform_values

    values = _waveform_values(dict(locals(), condition=False))
    threads, max_memory = _settings(threads, None)
    request = _checked_td_request(values, max_memory, stacklevel=3)
    params = {name: request[name] for name in _parameters.MODEL_KEYWORDS}
    record = params
    if request["eccentricity_definition"] == "gw":
        # The model's e0 and start solved for as generate_td does (or taken from its cache);
        # the run is then made once more with the modes kept.
        solved, _ = _td_waveform(request, threads)
        record = solved.params
        params = dict(params, eccentricity=record["e0"], f_lower=record["f_start"])
    from . import _STOP

    hp, hc, step, epoch, messages, h22, orbit = _core.generate(**params, threads=threads,
                                                               stop=_STOP.get(),
                                                               mode_and_orbit=True)
    if hp is None:
        raise WaveformError(_parameters.caller_terms(messages), record, messages)
    if messages.strip():
        warnings.warn(WaveformWarning(messages.strip()), stacklevel=2)
    waveform = Waveform(hp, hc, step, epoch, record)
    return Modes(h22, step, epoch, record, Orbit(orbit), waveform)
