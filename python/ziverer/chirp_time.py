"""The duration of a waveform from its parameters, without generating it.

The post-Newtonian chirp time (Newtonian order times the 2PN bracket with the spin-orbit term),
the Newtonian shortening of an eccentric inspiral (Peters' evolution of a and e at the same
semi-major axis, that is the same orbit-averaged frequency), and a correction fitted to the
model's own durations for the last orbits, where the series fails (see _duration_fit.py and
the tool that writes it, python/tools/duration_fit.py)."""

import math

from ._duration_fit import COEFFICIENTS, SAFETY, SAFETY_HIGH

SOLAR_MASS_S = 4.92549095e-6  # G Msun / c^3, s
# Largest speed parameter v_e of the fit; beyond it the correction is that at V_FIT (the model's
# duration falls faster than the chirp time there, so the estimate stays above it).
V_FIT = 0.3


def peters_ratio(e0):
    """Time to coalescence of an orbit of eccentricity e0 over that of a circular orbit with the
    same semi-major axis, under Newtonian radiation reaction (a(e) along Peters' curve)."""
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
    """(v_e, eta, chi, e0): the speed on the circular orbit of the starting angular momentum,
    the symmetric mass ratio, the mass-weighted spin and the eccentricity."""
    M = mass1 + mass2
    eta = mass1 * mass2 / (M * M)
    v = (math.pi * M * SOLAR_MASS_S * f_lower) ** (1 / 3)
    v_e = v / math.sqrt(1 - eccentricity * eccentricity)
    chi = (mass1 * spin1z + mass2 * spin2z) / M
    return v_e, eta, chi, eccentricity


def chirp_bracket(v, eta, beta):
    """The 2PN bracket of the chirp time, tau = tau_N (1 + ...), with the spin-orbit term beta."""
    return (1 + (743 / 252 + 11 / 3 * eta) * v ** 2 - 8 / 5 * (4 * math.pi - beta) * v ** 3
            + (3058673 / 508032 + 5429 / 504 * eta + 617 / 72 * eta ** 2) * v ** 4)


def pn_estimate(mass1, mass2, spin1z, spin2z, eccentricity, f_lower):
    """tau_N(f_lower) R_Peters(e0) B(min(v_e, V_FIT)) in seconds."""
    M = mass1 + mass2
    eta = mass1 * mass2 / (M * M)
    M_s = M * SOLAR_MASS_S
    v = (math.pi * M_s * f_lower) ** (1 / 3)
    v_e, _, _, _ = variables(mass1, mass2, spin1z, spin2z, eccentricity, f_lower)
    beta = sum(chi * (113 * (m / M) ** 2 + 75 * eta) / 12
               for chi, m in ((spin1z, mass1), (spin2z, mass2)))
    tau_newton = 5 * M_s / (256 * eta) * v ** -8
    return tau_newton * peters_ratio(eccentricity) * chirp_bracket(min(v_e, V_FIT), eta, beta)


def features(v_e, eta, chi, e):
    """The terms of the fitted correction: v_e^k times 1, eta, chi, chi^2, chi eta, e^2."""
    terms = []
    for k in (2, 3, 4, 5, 6):
        p = v_e ** k
        terms += [p, p * eta, p * chi, p * chi * chi, p * chi * eta, p * e * e]
    return terms


def fitted_estimate(coefficients, safety, mass1, mass2, spin1z, spin2z, eccentricity, f_lower):
    """The chirp-time estimate with the given fit of its correction."""
    v_e, eta, chi, e = variables(mass1, mass2, spin1z, spin2z, eccentricity, f_lower)
    f = features(min(v_e, V_FIT), eta, chi, e)
    correction = math.exp(sum(c * x for c, x in zip(coefficients, f)))
    return safety * pn_estimate(mass1, mass2, spin1z, spin2z, eccentricity, f_lower) * correction


def estimate(mass1, mass2, spin1z, spin2z, eccentricity, f_lower):
    """Seconds from f_lower to the peak, at or above the model's duration."""
    T = fitted_estimate(COEFFICIENTS, SAFETY, mass1, mass2, spin1z, spin2z, eccentricity,
                        f_lower)
    v_e = variables(mass1, mass2, spin1z, spin2z, eccentricity, f_lower)[0]
    return T * SAFETY_HIGH if v_e > V_FIT else T
