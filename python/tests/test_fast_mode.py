"""generate_td(..., fast=True): the same model with fewer operations. Its waveform has the
faithful waveform's length (to the last sample of the decayed ringdown) and start, and agrees with it to a mismatch below 1e-6, in white
noise and in the design noise of Advanced LIGO (20 Hz to 2048 Hz), maximised over a time shift
and a constant phase."""

import numpy as np
import pytest
from scipy.optimize import minimize_scalar

import ziverer

pytestmark = pytest.mark.skipif(not ziverer.fast_mode_available(),
                                reason="this build has no fast mode")

# Mass ratios 1 to 6, spins -0.9 to 0.6, eccentricities 0 to 0.3; short enough for a test.
CASES = [
    dict(mass1=10, mass2=10, f_lower=25),
    dict(mass1=20, mass2=10, spin1z=-0.6, spin2z=0.4, eccentricity=0.3, f_lower=20),
    dict(mass1=12, mass2=12, spin1z=-0.9, spin2z=-0.9, f_lower=25),
    dict(mass1=30, mass2=5, spin1z=0.6, eccentricity=0.1, f_lower=25),
]

F_LOW, F_HIGH = 20.0, 2048.0


def aligo_psd(f):
    """Analytic fit of the zero-detuned high-power design noise of Advanced LIGO, 1/Hz."""
    x = f / 215.0
    x2 = x * x
    return 1e-49 * (x ** -4.14 - 5.0 / x2 + 111.0 * (1.0 - x2 + 0.5 * x2 * x2) / (1.0 + 0.5 * x2))


def mismatch(a, b, t0a, t0b, dt, psd):
    """1 - max over time shift and phase of the normalised overlap of the real series a and b
    (sample i at t0 + i dt) with the one-sided noise psd(f) between F_LOW and F_HIGH."""
    n = 1
    while n < 2 * max(len(a), len(b)):
        n *= 2
    f = np.fft.rfftfreq(n, dt)
    band = (f >= F_LOW) & (f <= F_HIGH)
    f = f[band]
    A = np.fft.rfft(a, n)[band] * dt
    B = np.fft.rfft(b, n)[band] * dt * np.exp(-2j * np.pi * f * (t0b - t0a))
    S = psd(f)
    cross = A * np.conj(B) / S
    norm = np.sqrt(np.sum(np.abs(A) ** 2 / S) * np.sum(np.abs(B) ** 2 / S))

    def overlap(tau):
        # The modulus is the maximum over the constant phase.
        return abs(np.sum(cross * np.exp(2j * np.pi * f * tau))) / norm

    taus = np.arange(-20, 21) * (0.1 * dt)
    best = taus[np.argmax([overlap(t) for t in taus])]
    found = minimize_scalar(lambda t: -overlap(t), bounds=(best - 0.1 * dt, best + 0.1 * dt),
                            method="bounded", options={"xatol": 1e-6 * dt})
    return 1.0 - max(-found.fun, overlap(best))


@pytest.fixture(scope="module", params=CASES, ids=lambda c: "-".join(f"{v}" for v in c.values()))
def pair(request):
    return (ziverer.generate_td(**request.param, fast=False),
            ziverer.generate_td(**request.param, fast=True))


def test_same_length_and_start(pair):
    faithful, fast = pair
    assert fast.params["fast"] is True and faithful.params["fast"] is False
    assert fast.delta_t == faithful.delta_t
    # The waveform ends twenty damping times of the ringdown after the first fine sample at the
    # horizon; that sample moves by one fine step under any change of the trajectory (the
    # faithful waveform's own, under a rounding-level change of m1, included), which can move
    # the last output sample by one. Beyond that the lengths agree.
    assert abs(len(fast) - len(faithful)) <= 1
    tail = np.abs(faithful.hp[-2:]).max()
    assert tail < 1e-6 * np.abs(faithful.hp).max()
    # Time zero is each waveform's own peak of the orbital frequency.
    assert abs(fast.epoch - faithful.epoch) < 1e-2 * faithful.delta_t


def test_not_the_faithful_bytes(pair):
    faithful, fast = pair
    assert not np.array_equal(fast.hp, faithful.hp)


@pytest.mark.parametrize("noise", ["white", "aLIGO"])
def test_mismatch_below_one_in_a_million(pair, noise):
    faithful, fast = pair
    psd = (lambda f: np.ones_like(f)) if noise == "white" else aligo_psd
    for a, b in ((faithful.hp, fast.hp), (faithful.hc, fast.hc)):
        m = mismatch(a, b, faithful.epoch, fast.epoch, faithful.delta_t, psd)
        assert 0.0 <= m < 1e-6, (noise, m)
