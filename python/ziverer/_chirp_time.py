"""The duration of a waveform from its parameters, without generating it.

The model starts an eccentric binary from the circular orbit of the same angular momentum, of
speed v_e = (pi M f_lower)^(1/3) / sqrt(1 - e0^2). The estimate is the post-Newtonian chirp
time of the circular inspiral from v_e (Newtonian order times the 2PN bracket with the
spin-orbit term) and a correction fitted to the model's own durations (see _duration_fit.py
and the tool that writes it, python/tools/duration_fit.py), eccentric terms included: at the
same v_e the model's eccentric inspirals are shorter than the circular one (about 0.6 to 0.9
of it at e0 = 0.5 and v_e = 0.23, down to 0.4 near v_e = 0.3 with anti-aligned spins), and
with large aligned spins irregularly longer or shorter. The correction has two parts: a series
in v_e for starts many orbits before the merger, and, for the last orbits, a series in the
closeness of the start and of its first periastron to the innermost stable circular orbit of
the Kerr background, blended between V_BLEND and V_FIT. peters_ratio, the Newtonian
shortening of an eccentric inspiral of the same semi-major axis, is the textbook comparison
and not part of the estimate."""

import math

from ._constants import SOLAR_MASS_S
from ._duration_fit import (COEFFICIENTS_HIGH, COEFFICIENTS_LOW, SAFETY, SAFETY_HIGH, SAFETY_LOW,
                           SAFETY_PLUNGE, SAFETY_SPINNING_ECCENTRIC, SAFETY_UNEQUAL_MASSES)

__all__ = ["estimate", "fitted_estimate", "pn_estimate", "peters_ratio", "variables",
           "kerr_spin", "isco_speed", "closeness", "unequal_mass_weight", "plunges",
           "spinning_eccentric", "features", "late_features", "V_FIT", "V_BLEND",
           "X_PERIASTRON_MAX", "CHI_ECCENTRIC_MAX", "E_LIFT", "Q_LIFT"]

# Largest speed parameter v_e of the early-inspiral series; beyond it that series is frozen at
# V_FIT and faded out, from V_BLEND on, in favour of the late-inspiral one.
V_FIT = 0.3
V_BLEND = 0.28
# Largest closeness of the first periastron to the innermost stable circular orbit,
# v_e sqrt(1 + e0) / v_ISCO, of the fitted starts; closer starts plunge within about an orbit
# (their estimate is the one at this closeness, lifted by SAFETY_PLUNGE).
X_PERIASTRON_MAX = 0.95
# Eccentric binaries with aligned spins from this mass-weighted spin on: their durations change
# with e0 irregularly (up to half as long again as the circular one at e0 ~ 0.35 for q >= 4,
# shorter again at e0 = 0.5), which the fits do not follow; their estimate is lifted by
# SAFETY_SPINNING_ECCENTRIC, the lift growing in proportion to e0 up to E_LIFT (the change of
# the duration starts at second order in e0, so the straight ramp stays above it).
CHI_ECCENTRIC_MAX = 0.35
E_LIFT = 0.2
# The fits follow mass ratios up to Q_FIT_MAX (the fit grid's largest); beyond, the model's
# durations drift from them (eccentric and anti-aligned binaries of mass ratio 10 to 100 up to
# 7 % longer than the fit), and the estimate is lifted by SAFETY_UNEQUAL_MASSES, the lift
# growing with log q from Q_FIT_MAX to Q_LIFT.
Q_FIT_MAX = 8.0
Q_LIFT = 12.0


def peters_ratio(e0):
    """The Newtonian shortening of an eccentric inspiral (a comparison, not the estimate).

    Parameters
    ----------
    e0 : float
        The orbit's eccentricity, in [0, 1).

    Returns
    -------
    float
        The time to coalescence of an orbit of eccentricity e0 over that of a circular orbit
        with the same semi-major axis, under Newtonian radiation reaction (the semi-major axis
        following Peters' a(e)); 1 for e0 = 0. Needs scipy.

    Examples
    --------
    >>> from ziverer._chirp_time import peters_ratio
    >>> peters_ratio(0.0)
    1.0
    """
    if not e0 > 0:
        return 1.0
    from scipy.integrate import quad

    def integrand(e):
        return e ** (29 / 19) * (1 + 121 / 304 * e * e) ** (1181 / 2299) / (1 - e * e) ** 1.5

    # c0 / a0 of Peters' a(e) = c0 e^(12/19) (1 + 121/304 e^2)^(870/2299) / (1 - e^2).
    c0_over_a0 = (1 - e0 * e0) * e0 ** (-12 / 19) * (1 + 121 / 304 * e0 * e0) ** (-870 / 2299)
    integral, _ = quad(integrand, 0.0, e0)
    return 48 / 19 * c0_over_a0 ** 4 * integral


def variables(mass1, mass2, spin1z, spin2z, eccentricity, f_lower):
    """The variables of the estimate's fits.

    Parameters
    ----------
    mass1, mass2 : float
        Solar masses (detector frame).
    spin1z, spin2z : float
        Dimensionless spins along the orbital axis.
    eccentricity : float
        e0 at the start.
    f_lower : float
        The starting frequency, Hz (the orbit-averaged (2,2) frequency).

    Returns
    -------
    tuple of float
        (v_e, eta, chi, e0): the speed (pi M f_lower)^(1/3) / sqrt(1 - e0^2) on the circular
        orbit of the starting angular momentum, the symmetric mass ratio, the mass-weighted
        spin (m1 chi1 + m2 chi2) / M and the eccentricity.
    """
    M = mass1 + mass2
    eta = mass1 * mass2 / (M * M)
    v = (math.pi * M * SOLAR_MASS_S * f_lower) ** (1 / 3)
    v_e = v / math.sqrt(1 - eccentricity * eccentricity)
    chi = (mass1 * spin1z + mass2 * spin2z) / M
    return v_e, eta, chi, eccentricity


def kerr_spin(mass1, mass2, spin1z, spin2z):
    """The spin of the binary's Kerr background.

    Parameters
    ----------
    mass1, mass2 : float
        Solar masses.
    spin1z, spin2z : float
        Dimensionless spins along the orbital axis.

    Returns
    -------
    float
        a = (m1^2 chi1 + m2^2 chi2) / M^2.
    """
    M = mass1 + mass2
    return (mass1 * mass1 * spin1z + mass2 * mass2 * spin2z) / (M * M)


def isco_speed(a):
    """The orbital speed on the innermost stable circular orbit of a Kerr black hole.

    Parameters
    ----------
    a : float
        Dimensionless spin in [-1, 1] (negative: a retrograde orbit).

    Returns
    -------
    float
        v = (M Omega)^(1/3) on the innermost stable circular equatorial orbit, from Bardeen,
        Press and Teukolsky's radius.

    Examples
    --------
    >>> from ziverer._chirp_time import isco_speed
    >>> round(isco_speed(0.0) ** 2 * 6, 12)    # v^2 = 1/6 at r = 6 M
    1.0
    """
    z1 = 1 + (1 - a * a) ** (1 / 3) * ((1 + a) ** (1 / 3) + (1 - a) ** (1 / 3))
    z2 = math.sqrt(3 * a * a + z1 * z1)
    r = 3 + z2 - math.copysign(math.sqrt((3 - z1) * (3 + z1 + 2 * z2)), a)
    return (1 / (r ** 1.5 + a)) ** (1 / 3)


def closeness(mass1, mass2, spin1z, spin2z, eccentricity, f_lower):
    """How close the start lies to the innermost stable circular orbit.

    Parameters
    ----------
    mass1, mass2, spin1z, spin2z, eccentricity, f_lower : float
        As for `variables`.

    Returns
    -------
    x : float
        v_e / v_ISCO, the start's circular orbit against the innermost stable one of the Kerr
        background (`kerr_spin`, `isco_speed`).
    x_p : float
        v_e sqrt(1 + e0) / v_ISCO, the same for the first periastron (at r / (1 + e0)).
    """
    v_e = variables(mass1, mass2, spin1z, spin2z, eccentricity, f_lower)[0]
    v_isco = isco_speed(kerr_spin(mass1, mass2, spin1z, spin2z))
    return v_e / v_isco, v_e * math.sqrt(1 + eccentricity) / v_isco


def chirp_bracket(v, eta, beta):
    """The 2PN bracket of the chirp time, tau = tau_N (1 + ...), with the spin-orbit term beta."""
    return (1 + (743 / 252 + 11 / 3 * eta) * v ** 2 - 8 / 5 * (4 * math.pi - beta) * v ** 3
            + (3058673 / 508032 + 5429 / 504 * eta + 617 / 72 * eta ** 2) * v ** 4)


def pn_estimate(mass1, mass2, spin1z, spin2z, eccentricity, f_lower):
    """The post-Newtonian chirp time of the circular inspiral from the start's speed.

    Parameters
    ----------
    mass1, mass2, spin1z, spin2z, eccentricity, f_lower : float
        The binary and its start, as for `variables`.

    Returns
    -------
    float
        tau_N(v_e) B(min(v_e, V_FIT)), s: the Newtonian chirp time from v_e times the 2PN
        bracket with the spin-orbit term, the bracket frozen at V_FIT.
    """
    M = mass1 + mass2
    eta = mass1 * mass2 / (M * M)
    M_s = M * SOLAR_MASS_S
    v_e, _, _, _ = variables(mass1, mass2, spin1z, spin2z, eccentricity, f_lower)
    beta = sum(chi * (113 * (m / M) ** 2 + 75 * eta) / 12
               for chi, m in ((spin1z, mass1), (spin2z, mass2)))
    tau_newton = 5 * M_s / (256 * eta) * v_e ** -8
    return tau_newton * chirp_bracket(min(v_e, V_FIT), eta, beta)


def eccentric_features(v_e, eta, chi, e):
    """The terms of the eccentric lengthening or shortening of the early inspiral: e^2 and e^4
    times 1, eta, chi, eta chi and chi^2, each also times v_e^2."""
    terms = []
    for k in (2, 4):
        for m in (0, 2):
            p = e ** k * v_e ** m
            terms += [p, p * eta, p * chi, p * eta * chi, p * chi * chi]
    return terms


def features(v_e, eta, chi, e):
    """The terms of the early-inspiral correction: v_e^k times 1, eta, chi, chi^2 and chi eta,
    and the eccentric terms."""
    terms = []
    for k in (2, 3, 4, 5, 6):
        p = v_e ** k
        terms += [p, p * eta, p * chi, p * chi * chi, p * chi * eta]
    return terms + eccentric_features(v_e, eta, chi, e)


def late_features(x, x_p, eta, chi, chi_a, e):
    """The terms of the late-inspiral correction: a constant and x^k (k = 1, 2, 3), each with
    its dependence on eta (to second order), chi, the spin difference chi_a and e^2, x_p^k
    with its dependence on eta and chi, and e^4 with its dependence on eta and chi."""
    terms = [1, eta, eta * eta, chi, chi * chi, chi_a, e * e, eta * chi]
    for k in (1, 2, 3):
        terms += [x ** k, x ** k * eta, x ** k * eta * eta, x ** k * chi, x ** k * chi_a,
                  x ** k * e * e, x ** k * chi * chi, x_p ** k, x_p ** k * chi, x_p ** k * eta]
    return terms + [e ** 4, e ** 4 * eta, e ** 4 * chi]


def blend_weight(v_e):
    """Weight of the early-inspiral series: 1 up to V_BLEND, 0 from V_FIT on, a smooth step
    between."""
    s = min(max((v_e - V_BLEND) / (V_FIT - V_BLEND), 0.0), 1.0)
    return 1 - s * s * (3 - 2 * s)


def log_correction(coefficients_low, coefficients_high, mass1, mass2, spin1z, spin2z,
                   eccentricity, f_lower):
    """log(T / pn_estimate) of the fits (each lifted by its own safety factor, the first
    element of its coefficients), the first periastron held at X_PERIASTRON_MAX at most."""
    v_e, eta, chi, e = variables(mass1, mass2, spin1z, spin2z, eccentricity, f_lower)
    w = blend_weight(v_e)
    low = high = 0.0
    if w > 0:
        terms = features(min(v_e, V_FIT), eta, chi, e)
        low = math.log(coefficients_low[0]) + sum(
            c * t for c, t in zip(coefficients_low[1:], terms))
    if w < 1:
        x, x_p = closeness(mass1, mass2, spin1z, spin2z, eccentricity, f_lower)
        if x_p > X_PERIASTRON_MAX:
            x, x_p = x * X_PERIASTRON_MAX / x_p, X_PERIASTRON_MAX
        chi_a = (spin1z - spin2z) / 2
        terms = late_features(x, x_p, eta, chi, chi_a, e)
        high = math.log(coefficients_high[0]) + sum(
            c * t for c, t in zip(coefficients_high[1:], terms))
    return w * low + (1 - w) * high


def plunges(mass1, mass2, spin1z, spin2z, eccentricity, f_lower):
    """Whether the first periastron lies closer to the innermost stable orbit than the fits
    reach (X_PERIASTRON_MAX)."""
    return closeness(mass1, mass2, spin1z, spin2z, eccentricity, f_lower)[1] > X_PERIASTRON_MAX


def spinning_eccentric(mass1, mass2, spin1z, spin2z, eccentricity, f_lower):
    """Whether the binary is eccentric with a mass-weighted spin of CHI_ECCENTRIC_MAX or more."""
    chi = variables(mass1, mass2, spin1z, spin2z, eccentricity, f_lower)[2]
    return eccentricity > 0 and chi >= CHI_ECCENTRIC_MAX


def unequal_mass_weight(mass1, mass2):
    """The share of the unequal-mass lift for a binary of these masses.

    Parameters
    ----------
    mass1, mass2 : float
        The masses, solar masses (only their ratio counts).

    Returns
    -------
    float
        The share of SAFETY_UNEQUAL_MASSES - 1 that lifts the estimate: 0 for mass ratios up to
        Q_FIT_MAX (the fit grid's largest), growing with log q to 1 at Q_LIFT and beyond.

    Examples
    --------
    >>> unequal_mass_weight(10, 10), unequal_mass_weight(96, 1)
    (0.0, 1.0)
    """
    q = max(mass1, mass2) / min(mass1, mass2)
    return min(max(math.log(q / Q_FIT_MAX) / math.log(Q_LIFT / Q_FIT_MAX), 0.0), 1.0)


def fitted_estimate(coefficients_low, coefficients_high, safety, safety_plunge,
                    safety_spinning_eccentric, safety_unequal, mass1, mass2, spin1z, spin2z,
                    eccentricity, f_lower):
    """The chirp-time estimate with given fits of its correction (the fitting tool's form).

    Parameters
    ----------
    coefficients_low, coefficients_high : sequence of float
        The early- and late-inspiral fits: each its own safety factor, then its coefficients of
        the terms of `features` and `late_features`.
    safety, safety_plunge, safety_spinning_eccentric, safety_unequal : float
        The factors that lift every estimate, the starts that plunge within about an orbit,
        the eccentric binaries with a mass-weighted spin of CHI_ECCENTRIC_MAX or more, and the
        mass ratios beyond Q_FIT_MAX (see `unequal_mass_weight`).
    mass1, mass2, spin1z, spin2z, eccentricity, f_lower : float
        As for `variables`.

    Returns
    -------
    float
        Seconds from f_lower to the peak.
    """
    args = (mass1, mass2, spin1z, spin2z, eccentricity, f_lower)
    T = (safety * pn_estimate(*args)
         * math.exp(log_correction(coefficients_low, coefficients_high, *args)))
    T *= 1 + (safety_unequal - 1) * unequal_mass_weight(mass1, mass2)
    if plunges(*args):
        return T * safety_plunge
    if spinning_eccentric(*args):
        return T * (1 + (safety_spinning_eccentric - 1) * min(eccentricity / E_LIFT, 1.0))
    return T


def estimate(mass1, mass2, spin1z, spin2z, eccentricity, f_lower):
    """The duration from f_lower to the peak, without generating the waveform.

    `ziverer.duration` checks its arguments and calls this.

    Parameters
    ----------
    mass1, mass2, spin1z, spin2z, eccentricity, f_lower : float
        As for `variables`: solar masses, dimensionless spins, e0 at the start and the
        starting frequency in Hz.

    Returns
    -------
    float
        Seconds from f_lower to the peak: never below the model's duration and, for mass ratios
        up to 8, at most about a quarter above it where the first periastron lies at least 11 %
        outside the innermost stable circular orbit of the Kerr background (the README gives the
        bound in full).

    Notes
    -----
    The post-Newtonian chirp time `pn_estimate` times the exponential of the fitted correction
    (the constants of ``_duration_fit.py``, written by ``python/tools/duration_fit.py``).

    Examples
    --------
    >>> from ziverer._chirp_time import estimate
    >>> T = estimate(10, 10, 0.0, 0.0, 0.1, 20.0)      # s
    """
    return fitted_estimate((SAFETY_LOW,) + COEFFICIENTS_LOW, (SAFETY_HIGH,) + COEFFICIENTS_HIGH,
                           SAFETY, SAFETY_PLUNGE, SAFETY_SPINNING_ECCENTRIC, SAFETY_UNEQUAL_MASSES,
                           mass1, mass2, spin1z, spin2z, eccentricity, f_lower)
