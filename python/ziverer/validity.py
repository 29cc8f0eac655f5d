"""Whether a request lies inside the region where the model's waveforms are measured to be sound.

The region is the one the validity map (tools/validity_map/validity_map.py, docs/validity_map.png)
measures: binaries whose waveforms are generated and pass the amplitude checks (no collapsing or
bursting inspiral, one merger maximum, no notch in the ringdown), narrowed to the spins whose
merger has a single maximum of the (2,2) amplitude however shallow the dip between two would be
(tools/validity_map/merger_maxima.py). `validity` looks at the inputs alone, before any
integration: a request inside may still, rarely, be refused by the model; one outside may still be
generated, but is not covered by the measurement.
"""

import math

__all__ = ["Validity", "validity", "SPIN_MIN", "SPIN_MAX", "MASS_RATIO_MAX", "ECCENTRICITY_MAX",
           "MASS_RATIO_SPINNING_MAX", "HEAVY_SPIN_MAX"]

from ._constants import SOLAR_MASS_S as _SOLAR_MASS_S
# The closest first periastron the program integrates from (M).
from ._parameters import PERIASTRON_MIN_M as _PERIASTRON_MIN_M

# The measured region: component spins along the orbital axis, mass ratio, eccentricity at the
# start.
SPIN_MIN, SPIN_MAX = -1.0, 0.6
MASS_RATIO_MAX = 197.99
ECCENTRICITY_MAX = 0.5
# Above this mass ratio, a heavier body spinning faster than HEAVY_SPIN_MAX is outside: there a
# third of the map's requests are refused (after the whole inspiral), the last slow orbits of a
# small mass ratio outlasting the model's bound on the integration of the plunge.
MASS_RATIO_SPINNING_MAX = 40.0
HEAVY_SPIN_MAX = 0.3
# The merger's bound on the reduced spin (m1^2 chi1 + m2^2 chi2)/(m1^2 + m2^2) = a/(1 - 2 eta), the
# spin the merger is calibrated in. Above it the ringdown, attached at the fitted matching time
# before the orbital-frequency peak when the amplitude has not peaked by then, meets an amplitude
# still rising or just levelled off: |h22| has a flat top with two maxima 2-29 M apart (dips of
# 1e-8 to 0.5 % of the peak, below the program's refusal threshold), and the peak time jumps by
# several M where the two swap. The bound is min(0.52 - 0.36 e0, 3.5 / q); quasi-circular binaries
# (e0 <= 0.05) of mass ratio up to 2.7 or from 5.2 to 18 keep one maximum up to the spin bound 0.6.
MERGER_SPIN_MAX = 0.52
MERGER_SPIN_PER_E0 = 0.36
MERGER_SPIN_TIMES_Q = 3.5
QUASI_CIRCULAR_E0_MAX = 0.05
QUASI_CIRCULAR_Q_RANGES = ((1.0, 2.7), (5.2, 18.0))


def _reduced_spin(m1, m2, chi1, chi2):
    return (m1 * m1 * chi1 + m2 * m2 * chi2) / (m1 * m1 + m2 * m2)


def _reduced_spin_max(mass_ratio, eccentricity):
    """The largest reduced spin at which the measured mergers have one maximum of |h22|."""
    if eccentricity <= QUASI_CIRCULAR_E0_MAX and any(
            lo <= mass_ratio <= hi for lo, hi in QUASI_CIRCULAR_Q_RANGES):
        return SPIN_MAX
    return min(MERGER_SPIN_MAX - MERGER_SPIN_PER_E0 * eccentricity,
               MERGER_SPIN_TIMES_Q / mass_ratio)


class Validity:
    """The verdict of `validity`: true when the request lies inside the sound region.

    Attributes
    ----------
    inside : bool
        Whether every input lies inside the measured sound region.
    reasons : list of str
        For a request outside, what lies outside, one entry per input, in the caller's terms.
    """

    __slots__ = ("inside", "reasons")

    def __init__(self, reasons):
        self.reasons = list(reasons)
        self.inside = not self.reasons

    def __bool__(self):
        return self.inside

    def __repr__(self):
        if self.inside:
            return "Validity(inside=True)"
        return "Validity(inside=False, reasons=%r)" % (self.reasons,)


def validity(mass1, mass2, spin1z=0.0, spin2z=0.0, eccentricity=0.0, f_lower=20.0):
    """Whether a request lies inside the measured sound region of the model, without generating.

    Parameters
    ----------
    mass1, mass2 : float
        Component masses in solar masses (detector frame), either order.
    spin1z, spin2z : float, optional
        Dimensionless spins along the orbital axis (default 0).
    eccentricity : float, optional
        The model's e0 at the start (a periastron), default 0.
    f_lower : float, optional
        Starting frequency in Hz (default 20), as for `generate_td`.

    Returns
    -------
    Validity
        True (inside) or false with the reasons: spins outside [-1, 0.6], a mass ratio above
        197.99 (or above 40 with the heavier body's spin above 0.3), e0 outside [0, 0.5], a
        reduced spin (m1^2 spin1z + m2^2 spin2z)/(m1^2 + m2^2) above the merger's bound (below),
        or a start too close to the merger for the total mass.

    Raises
    ------
    TypeError
        For an input that is not a number.

    Notes
    -----
    The region is the one measured by tools/validity_map/validity_map.py over binaries of
    60 Msun from 20 Hz: in it every request of the map was generated and sound. Its merger bound,
    measured by tools/validity_map/merger_maxima.py, keeps out the spins at which the merger's
    (2,2) amplitude has two maxima, however shallow the dip: with q the mass ratio (>= 1) the
    reduced spin must not exceed min(0.52 - 0.36 e0, 3.5 / q), or 0.6 for a quasi-circular
    binary (e0 <= 0.05) of q up to 2.7 or from 5.2 to 18. The start is judged as the program
    judges it: the circular orbit of f_lower / (1 - e0^2)^(3/2) must lie outside the innermost
    stable circular orbit of a test mass around the total mass, and the first periastron outside
    5 M.

    Examples
    --------
    >>> import ziverer
    >>> bool(ziverer.validity(30, 10, spin1z=0.3, eccentricity=0.2))
    True
    >>> ziverer.validity(30, 10, spin1z=0.9).reasons
    ['spin1z = 0.9 lies outside [-1, 0.6]']
    >>> ziverer.validity(48, 12, spin1z=0.58, spin2z=0.58).reasons  # doctest: +NORMALIZE_WHITESPACE
    ["the reduced spin (m1^2 spin1z + m2^2 spin2z)/(m1^2 + m2^2) = 0.58 lies above 0.52 at mass
    ratio 4 and eccentricity 0: there the merger's |h22| may have two maxima"]
    """
    values = dict(locals())
    for name, value in values.items():
        if isinstance(value, (str, bytes, bool)) or value is None:
            raise TypeError(f"{name} must be a number, not {value!r}")
        try:
            values[name] = float(value)
        except (TypeError, ValueError):
            raise TypeError(f"{name} must be a number, not {value!r}") from None
    m1, m2 = values["mass1"], values["mass2"]
    e0, f = values["eccentricity"], values["f_lower"]
    reasons = []
    if not (m1 > 0 and m2 > 0 and math.isfinite(m1) and math.isfinite(m2)):
        reasons.append("mass1 and mass2 must be positive and finite")
    elif max(m1, m2) / min(m1, m2) > MASS_RATIO_MAX:
        reasons.append("the mass ratio %.6g lies above %g" % (max(m1, m2) / min(m1, m2),
                                                            MASS_RATIO_MAX))
    for name in ("spin1z", "spin2z"):
        if not (SPIN_MIN <= values[name] <= SPIN_MAX):
            reasons.append("%s = %g lies outside [%g, %g]" % (name, values[name], SPIN_MIN,
                                                              SPIN_MAX))
    if not (0.0 <= e0 <= ECCENTRICITY_MAX):
        reasons.append("eccentricity = %g lies outside [0, %g]" % (e0, ECCENTRICITY_MAX))
    # The bounds that join the inputs apply once each lies in its range.
    in_range = not reasons
    if in_range:
        q = max(m1, m2) / min(m1, m2)
        heavy = "spin1z" if m1 >= m2 else "spin2z"
        if q > MASS_RATIO_SPINNING_MAX and values[heavy] > HEAVY_SPIN_MAX:
            reasons.append("the mass ratio %.6g lies above %g with %s = %g above %g" % (
                q, MASS_RATIO_SPINNING_MAX, heavy, values[heavy], HEAVY_SPIN_MAX))
        chi = _reduced_spin(m1, m2, values["spin1z"], values["spin2z"])
        chi_max = _reduced_spin_max(q, e0)
        if chi > chi_max:
            reasons.append(
                "the reduced spin (m1^2 spin1z + m2^2 spin2z)/(m1^2 + m2^2) = %.4g lies above "
                "%.4g at mass ratio %.6g and eccentricity %g: there the merger's |h22| may have "
                "two maxima" % (chi, chi_max, q, e0))
    if not (f > 0 and math.isfinite(f)):
        reasons.append("f_lower must be positive and finite")
    elif in_range:
        total_s = (m1 + m2) * _SOLAR_MASS_S
        f_innermost = 1.0 / (6.0 ** 1.5 * math.pi * total_s)
        f_periastron_max = f_innermost * (6.0 / _PERIASTRON_MIN_M) ** 1.5
        if not (f / (1.0 - e0 * e0) ** 1.5 < f_innermost and
                f / (1.0 - e0) ** 1.5 < f_periastron_max):
            reasons.append("f_lower = %g Hz starts the binary too close to its merger for its "
                           "total mass of %g Msun" % (f, m1 + m2))
    return Validity(reasons)
