"""generate_fd: the tapered, padded transform with t = 0 at the peak. |h(f)| follows the
stationary-phase f^(-7/6) law with its Newtonian amplitude in the inspiral band, the inverse
transform gives the tapered series back, and the padding does not move the spectrum."""

import math

import numpy as np
import pytest

import ziverer
from ziverer.waveform import tapered

SOLAR_MASS_S = 4.92549095e-6
MPC_S = 1e6 * 3.0856775807e16 / 299792458.0


@pytest.fixture(scope="module")
def binary():
    keywords = dict(mass1=12, mass2=8, f_lower=20)
    return keywords, ziverer.generate_td(**keywords), ziverer.generate_fd(**keywords)


def test_layout(binary):
    _, w, fs = binary
    size = 1 << math.ceil(math.log2(len(w)))
    assert len(fs) == size // 2 + 1
    assert fs.delta_f == 1 / (size * w.delta_t)
    assert fs.frequencies[-1] == pytest.approx(0.5 / w.delta_t)
    assert fs.hp.dtype == np.complex128 and fs.hc.dtype == np.complex128
    assert fs.epoch == w.epoch


def test_amplitude_follows_the_stationary_phase_law(binary):
    keywords, _, fs = binary
    f = fs.frequencies
    # Above the taper, below the last orbits; the post-Newtonian corrections steepen the slope
    # by a few hundredths there (about -1.21 between 25 and 45 Hz, -1.22 up to 60 Hz).
    band = (f >= 25) & (f <= 60)
    slope = np.polyfit(np.log(f[band]), np.log(np.abs(fs.hp[band])), 1)[0]
    assert slope == pytest.approx(-7 / 6, abs=0.08)
    early = (f >= 25) & (f <= 35)
    early_slope = np.polyfit(np.log(f[early]), np.log(np.abs(fs.hp[early])), 1)[0]
    assert abs(early_slope + 7 / 6) < abs(slope + 7 / 6)  # the law is approached at low f
    # Face on, |h+(f)| = sqrt(5/24) pi^(-2/3) Mc^(5/6) f^(-7/6) / D (G = c = 1, Mc and D in s).
    m1, m2 = keywords["mass1"], keywords["mass2"]
    chirp_mass = (m1 * m2) ** 0.6 / (m1 + m2) ** 0.2 * SOLAR_MASS_S
    newtonian = (math.sqrt(5 / 24) * math.pi ** (-2 / 3) * chirp_mass ** (5 / 6)
                 * f[band] ** (-7 / 6) / (100 * MPC_S))
    ratio = np.abs(fs.hp[band]) / newtonian
    assert np.median(ratio) == pytest.approx(1.0, abs=0.1)


def test_the_inverse_transform_gives_the_tapered_series(binary):
    _, w, fs = binary
    size = 2 * (len(fs) - 1)
    back = np.exp(2j * math.pi * fs.frequencies * fs.epoch) / w.delta_t
    hp_t, hc_t = tapered(w)
    hp = np.fft.irfft(fs.hp * back, size)
    hc = np.fft.irfft(fs.hc * back, size)
    scale = np.abs(hp_t).max()
    assert np.abs(hp[:len(w)] - hp_t).max() < 1e-12 * scale
    assert np.abs(hc[:len(w)] - hc_t).max() < 1e-12 * scale
    assert np.abs(hp[len(w):]).max() < 1e-12 * scale  # the padding stays empty
    # The taper acts on the first cycles only.
    later = slice(len(w) // 10, None)
    assert np.array_equal(hp_t[later], w.hp[later])
    assert hp_t[0] == 0.0


def test_t_zero_at_the_peak_whatever_the_padding(binary):
    keywords, w, fs = binary
    finer = ziverer.generate_fd(**keywords, delta_f=fs.delta_f / 4)
    assert finer.delta_f == fs.delta_f / 4
    np.testing.assert_allclose(finer.hp[::4], fs.hp, rtol=0, atol=1e-12 * np.abs(fs.hp).max())
    # Stationary phase: -d(arg h)/df / 2 pi is the time at which the signal sweeps through f,
    # measured from the peak. It must equal the time at which the (2,2) frequency of the time
    # series reaches f, on the same clock (t = 0 at the peak).
    f = fs.frequencies
    band = (f > 150) & (f < 250)
    phase = np.unwrap(np.angle(fs.hp[band]))
    t_f = -np.gradient(phase, f[band]) / (2 * math.pi)
    h = w.hp - 1j * w.hc
    before_peak = slice(0, int(np.argmax(np.abs(h))))
    f_gw = np.abs(np.gradient(np.unwrap(np.angle(h)), w.times)) / (2 * math.pi)
    t_sweep = np.interp(f[band], np.maximum.accumulate(f_gw[before_peak]), w.times[before_peak])
    assert np.abs(t_f - t_sweep).max() < 1e-3
    assert np.all(t_f < 0)


def test_delta_f_and_f_final(binary):
    keywords, w, fs = binary
    cut = ziverer.generate_fd(**keywords, f_final=512)
    assert cut.frequencies[-1] <= 512 < cut.frequencies[-1] + cut.delta_f
    np.testing.assert_allclose(cut.hp, fs.hp[:len(cut)], rtol=1e-15, atol=0)
    with pytest.raises(ValueError, match="too coarse"):
        ziverer.generate_fd(**keywords, delta_f=1.0)
    with pytest.raises(ValueError, match="whole number"):
        ziverer.generate_fd(**keywords, delta_f=0.3)
