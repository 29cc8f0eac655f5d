"""ziverer.validity: the measured sound region, judged from the inputs alone. No binary of the
committed validity map that it calls inside was written unsound, and at most one in a hundred
was refused; none of the committed merger tables that it calls inside has two maxima of |h22|;
each input outside is named with its range; requests inside generate, with one merger maximum."""

import os

import numpy as np
import pytest

import ziverer

MSUN_S = 4.92549095e-6


def test_inside_and_each_input_outside():
    assert ziverer.validity(30, 10, spin1z=0.3, spin2z=-0.5, eccentricity=0.2, f_lower=20)
    cases = [
        (dict(mass1=30, mass2=10, spin1z=0.7), "spin1z = 0.7 lies outside [-1, 0.6]"),
        (dict(mass1=30, mass2=10, spin2z=-1.2), "spin2z = -1.2 lies outside [-1, 0.6]"),
        (dict(mass1=30, mass2=10, eccentricity=0.6), "eccentricity = 0.6 lies outside [0, 0.5]"),
        (dict(mass1=59.7, mass2=0.3), "the mass ratio 199 lies above 197.99"),
        (dict(mass1=0.5, mass2=50, spin2z=0.5), "the mass ratio 100 lies above 40 with spin2z"),
        (dict(mass1=300, mass2=300), "starts the binary too close to its merger"),
        (dict(mass1=-1, mass2=10), "mass1 and mass2 must be positive"),
        (dict(mass1=30, mass2=10, f_lower=0), "f_lower must be positive"),
    ]
    for request, reason in cases:
        verdict = ziverer.validity(**request)
        assert not verdict and not verdict.inside, request
        assert any(reason in r for r in verdict.reasons), (request, verdict.reasons)
    # Several inputs outside: one reason each.
    assert len(ziverer.validity(30, 10, spin1z=0.9, spin2z=0.9, eccentricity=0.7).reasons) == 3
    # A spinning heavy body is fine at a mass ratio of 10 (quasi-circular), an anti-aligned one
    # at 100.
    assert ziverer.validity(50, 5, spin1z=0.6)
    assert ziverer.validity(100, 1, spin1z=-0.9)


def test_the_merger_spin_bound():
    reason = "the reduced spin (m1^2 spin1z + m2^2 spin2z)/(m1^2 + m2^2) = %s lies above %s"
    # Mass ratio 4 with equal spins: above 0.52 the merger has two shallow maxima.
    assert ziverer.validity(48, 12, spin1z=0.52, spin2z=0.52)
    for chi in (0.55, 0.56, 0.58, 0.6):
        verdict = ziverer.validity(48, 12, spin1z=chi, spin2z=chi)
        assert verdict.reasons == [
            (reason % (chi, 0.52)) + " at mass ratio 4 and eccentricity 0: there the merger's "
            "|h22| may have two maxima"]
    # Either order of the bodies; the bound falls with e0 and, above a mass ratio of about 7,
    # as 3.5 / q.
    assert not ziverer.validity(12, 48, spin1z=0.6, spin2z=0.6)
    assert ziverer.validity(30, 30, spin1z=0.4, spin2z=0.4, eccentricity=0.3)
    assert not ziverer.validity(30, 30, spin1z=0.45, spin2z=0.45, eccentricity=0.3)
    assert any(reason % (0.45, 0.412) in r for r in
               ziverer.validity(30, 30, spin1z=0.45, spin2z=0.45, eccentricity=0.3).reasons)
    assert ziverer.validity(57, 3, spin1z=0.18, eccentricity=0.2)
    assert not ziverer.validity(57, 3, spin1z=0.19, eccentricity=0.2)
    # Quasi-circular binaries (e0 <= 0.05) of mass ratio up to 2.7 or from 5.2 to 18 keep one
    # maximum up to 0.6.
    for m1, m2 in ((30, 30), (43.7, 16.3), (51, 9), (56.8, 3.2)):
        assert ziverer.validity(m1, m2, spin1z=0.6, spin2z=0.6, eccentricity=0.05), (m1, m2)
        assert not ziverer.validity(m1, m2, spin1z=0.6, spin2z=0.6, eccentricity=0.06)
    assert not ziverer.validity(57, 3, spin1z=0.6, spin2z=0.6)


def test_inputs_must_be_numbers():
    for bad in ("30", None, True):
        with pytest.raises(TypeError, match="mass1 must be a number"):
            ziverer.validity(bad, 10)


def test_the_map_is_sound_wherever_validity_says_inside():
    source = os.environ.get("ZIVERER_SOURCE_DIR")
    if not source:
        pytest.skip("the source tree is not known: run these tests through ctest")
    table = os.path.join(source, "tools", "validity_map", "validity_map.txt")
    inside = outside = refused = 0
    with open(table) as f:
        for line in f:
            if line.startswith("#"):
                continue
            fields = line.split(None, 5)
            q, chi1, chi2, e0 = (float(x) for x in fields[:4])
            m1, m2 = 60 * q / (1 + q), 60 / (1 + q)
            if ziverer.validity(m1, m2, spin1z=chi1, spin2z=chi2, eccentricity=e0, f_lower=20):
                inside += 1
                # Never written unsound; refused (with its message) at most once in a hundred.
                assert fields[4] in ("sound", "refused"), line
                refused += fields[4] == "refused"
            else:
                outside += 1
    assert inside > 200 and outside > 200
    assert refused <= 0.01 * inside


def test_no_merger_with_two_maxima_inside():
    source = os.environ.get("ZIVERER_SOURCE_DIR")
    if not source:
        pytest.skip("the source tree is not known: run these tests through ctest")
    counts = {}
    for name in ("merger_maxima.txt", "merger_maxima_scan.txt"):
        with open(os.path.join(source, "tools", "validity_map", name)) as f:
            for line in f:
                if line.startswith("#"):
                    continue
                fields = line.split()
                q, chi1, chi2, e0 = (float(x) for x in fields[:4])
                m1, m2 = 60 * q / (1 + q), 60 / (1 + q)
                inside = bool(ziverer.validity(m1, m2, spin1z=chi1, spin2z=chi2,
                                               eccentricity=e0, f_lower=20))
                key = (name, fields[4], inside)
                counts[key] = counts.get(key, 0) + 1
                assert not (inside and fields[4] == "two"), line
    # Both tables hold mergers with two maxima, outside; the seeded sample has most inside.
    assert counts[("merger_maxima.txt", "two", False)] >= 5
    assert counts[("merger_maxima_scan.txt", "two", False)] >= 1000
    assert counts[("merger_maxima.txt", "one", True)] >= 700


def merger_maxima(w, total_mass):
    """The local maxima of the face-on |h22| within 30 M of its largest value."""
    amp = np.abs(w.hp - 1j * w.hc)
    t = w.times / (total_mass * MSUN_S)
    peak = int(np.argmax(amp))
    a = amp[np.abs(t - t[peak]) <= 30.0]
    return int(np.sum((a[1:-1] > a[:-2]) & (a[1:-1] >= a[2:])))


@pytest.mark.parametrize("request_", [
    dict(mass1=48, mass2=12, spin1z=0.3, spin2z=0.3, eccentricity=0.3),
    dict(mass1=48, mass2=12, spin1z=0.52, spin2z=0.52),
    dict(mass1=30, mass2=30, spin1z=0.6, spin2z=0.6),
    dict(mass1=20, mass2=20, spin1z=-0.9, spin2z=0.4, eccentricity=0.5),
    dict(mass1=57, mass2=3, spin1z=0.15, spin2z=-0.8, eccentricity=0.45),
])
def test_requests_inside_generate_with_one_merger_maximum(request_):
    assert ziverer.validity(**request_, f_lower=20)
    w = ziverer.generate_td(**request_, f_lower=20, delta_t=1 / 4096, threads=1)
    assert len(w.hp) > 0
    assert merger_maxima(w, request_["mass1"] + request_["mass2"]) == 1


def test_the_reproducers_outside_have_two_maxima():
    # Mass ratio 4 with equal spins 0.56-0.6: two maxima 5-7.8 M apart, written (the dips lie
    # below the program's 0.5 % threshold) and outside the region.
    for chi in (0.56, 0.6):
        request = dict(mass1=48, mass2=12, spin1z=chi, spin2z=chi)
        assert not ziverer.validity(**request)
        w = ziverer.generate_td(**request, f_lower=20, delta_t=1 / 4096, threads=1)
        assert merger_maxima(w, 60.0) == 2


def test_docstring_examples_run_as_written():
    import doctest
    import sys

    result = doctest.testmod(sys.modules["ziverer.validity"])
    assert result.failed == 0 and result.attempted > 0
