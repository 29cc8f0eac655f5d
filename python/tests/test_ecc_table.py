# labels: slow
"""Eccentricity at a reference frequency over a table of binaries: mass ratios 1 to 8, spins
-0.5 to 0.5, e_gw 0.01 to 0.3 at f_ref 10 to 30 Hz, anomalies round the orbit, starts asked
above, at and below f_ref. Each solve generates a handful of waveforms of a few seconds
(total masses 40 to 54 Msun), some 25 s for the table."""

import math

import pytest

import ziverer
from ziverer._eccentricity_solve import E_GW_TOLERANCE, MEAN_ANOMALY_TOLERANCE

# (mass1, mass2, spin1z, spin2z, e_gw, mean_anomaly, f_ref, f_lower)
REQUESTS = [
    (20, 20, 0.0, 0.0, 0.10, 1.0, 20, 20),
    (30, 15, 0.5, -0.5, 0.20, 4.0, 15, 15),
    (36, 9, -0.5, 0.3, 0.05, 2.5, 20, 25),
    (48, 6, 0.3, 0.0, 0.20, 5.5, 15, 15),
    (40, 5, 0.3, 0.0, 0.30, 5.5, 20, 20),
    (25, 25, -0.3, -0.3, 0.01, 0.3, 20, 30),
    (30, 10, 0.2, 0.4, 0.15, 6.0, 10, 10),
    (40, 8, 0.0, -0.5, 0.25, 3.1, 12, 20),
    (21, 14, 0.5, 0.5, 0.02, 1.7, 28, 20),
]


def angle_distance(a, b):
    return abs((a - b + math.pi) % (2 * math.pi) - math.pi)


@pytest.mark.parametrize("m1, m2, s1, s2, e, l, f_ref, f_lower", REQUESTS)
def test_measured_values_at_f_ref_are_the_asked_ones(m1, m2, s1, s2, e, l, f_ref, f_lower):
    w = ziverer.generate_td(m1, m2, spin1z=s1, spin2z=s2, eccentricity=e, mean_anomaly=l,
                            f_ref=f_ref, f_lower=f_lower, eccentricity_definition="gw")
    e_measured, l_measured = ziverer.measure_eccentricity(w, f_ref)
    assert abs(e_measured - e) <= E_GW_TOLERANCE
    assert angle_distance(l_measured, l) <= MEAN_ANOMALY_TOLERANCE
    # The start covers f_lower and leaves the orbits the measurement at f_ref needs.
    assert w.params["f_start"] <= f_lower and w.params["f_start"] < f_ref
    assert 0 < w.params["e0"] < 1
    # The solved inputs are the model's own: generated directly they give the same samples.
    direct = ziverer.generate_td(m1, m2, spin1z=s1, spin2z=s2, eccentricity=w.params["e0"],
                                 f_lower=w.params["f_start"])
    assert (direct.hp == w.hp).all() and (direct.hc == w.hc).all()
