"""ziverer.validity: the measured sound region, judged from the inputs alone. No binary of the
committed validity map that it calls inside was written unsound, and at most one in a hundred
was refused; each input outside is named with its range; requests inside generate."""

import os

import pytest

import ziverer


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
    # A spinning heavy body is fine below a mass ratio of 40, an anti-aligned one above it.
    assert ziverer.validity(39, 1, spin1z=0.6)
    assert ziverer.validity(100, 1, spin1z=-0.9)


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


@pytest.mark.parametrize("request_", [
    dict(mass1=48, mass2=12, spin1z=0.6, spin2z=0.6, eccentricity=0.3),
    dict(mass1=20, mass2=20, spin1z=-0.9, spin2z=0.4, eccentricity=0.5),
    dict(mass1=57, mass2=3, spin1z=0.6, spin2z=-0.8, eccentricity=0.45),
])
def test_requests_inside_generate(request_):
    assert ziverer.validity(**request_, f_lower=20)
    w = ziverer.generate_td(**request_, f_lower=20, delta_t=1 / 4096, threads=1)
    assert len(w.hp) > 0


def test_docstring_examples_run_as_written():
    import doctest
    import sys

    result = doctest.testmod(sys.modules["ziverer.validity"])
    assert result.failed == 0 and result.attempted > 0
