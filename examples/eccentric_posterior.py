"""An eccentric binary injected into Gaussian noise, and its posterior sampled with emcee.

The signal: 30 + 20 Msun, no spins, e_gw = 0.1 and mean anomaly 1 rad at f_ref = 20 Hz (the
definition measured on the waveform, eccentricity_definition="gw"), face-on at the distance
that gives the network SNR asked (--snr), in one detector with F+ = 1, Fx = 0, in Gaussian
noise coloured by an analytic fit of the Advanced LIGO design sensitivity (written here, 20 Hz to
1024 Hz). The waveforms are ziverer.generate_fd in the fast mode (fast=True), each on one
thread, the likelihood processes running side by side.

Sampled: chirp mass (detector frame), mass ratio q = m1/m2 >= 1, e_gw and the mean anomaly at
f_ref, with flat priors; the merger time, distance, inclination and polarization are held at
their true values and the orbital phase is marginalised analytically. Each likelihood costs one
eccentricity solve (a handful of fast waveforms). Before sampling, the log-likelihood is scanned
along e_gw and along the mean anomaly near the truth: the scatter about a smooth fit says
whether the waveform (through the solve's tolerance) is smooth enough to sample.

    PYTHONPATH=build/python /usr/bin/python3 examples/eccentric_posterior.py --cores 4

writes posterior.png, posterior.npz and cost.txt into --out-dir and prints the cost
(likelihood evaluations per second on N cores). The defaults take a few minutes on 4 cores;
--walkers 8 --steps 3 --scan-points 5 is the quick form the tests run.
"""

import argparse
import math
import multiprocessing
import os
import sys
import time

import numpy as np

import ziverer

# The injected binary.
TRUTH = dict(chirp_mass=None, q=1.5, e_gw=0.1, mean_anomaly=1.0)
MASS1, MASS2 = 30.0, 20.0
F_REF = 20.0          # Hz: where e_gw and the mean anomaly are defined
F_LOW = 20.0          # Hz: the band's lower edge (the waveforms start below it)
F_HIGH = 1024.0       # Hz: the band's upper edge (Nyquist of 2048 Hz)
DELTA_T = 1.0 / 2048
SEGMENT = 8.0         # s: the data's length, 1/delta_f
PRIOR = dict(chirp_mass=(19.0, 24.0), q=(1.0, 3.0), e_gw=(0.01, 0.3),
             mean_anomaly=(0.0, 2 * math.pi))
NAMES = ("chirp_mass", "q", "e_gw", "mean_anomaly")
LABELS = ("chirp mass (Msun)", "q = m1/m2", "e_gw at 20 Hz", "mean anomaly at 20 Hz (rad)")


def chirp_mass(m1, m2):
    return (m1 * m2) ** 0.6 / (m1 + m2) ** 0.2


def component_masses(mc, q):
    """(m1, m2) of a chirp mass and a mass ratio q = m1/m2 >= 1."""
    m1 = mc * q ** 0.4 * (1 + q) ** 0.2
    return m1, m1 / q


TRUTH["chirp_mass"] = chirp_mass(MASS1, MASS2)


def design_psd(f):
    """An analytic fit of the Advanced LIGO design noise (zero-detuned, high power), 1/Hz:
    S(f) = 1e-49 (x^-4.14 - 5 x^-2 + 111 (1 - x^2 + x^4/2) / (1 + x^2/2)), x = f / 215 Hz."""
    x = np.asarray(f, dtype=np.float64) / 215.0
    x2 = x * x
    return 1e-49 * (x ** -4.14 - 5.0 / x2 + 111.0 * (1.0 - x2 + 0.5 * x2 * x2) / (1.0 + 0.5 * x2))


# What a refused sample raises: WaveformError (also where the solve finds f_ref before the
# measurable orbits of its trials: e_gw above about 0.2 for mass ratios below about 1.5 at 20 Hz
# here).
REFUSALS = (ziverer.WaveformError,)


class Likelihood:
    """The phase-marginalised Gaussian likelihood of the data in the band [F_LOW, F_HIGH]."""

    def __init__(self, data, psd, band, delta_f, distance):
        self.data, self.psd, self.band = data, psd, band
        self.delta_f, self.distance = delta_f, distance
        self.evaluations = 0
        self.refused = 0

    def inner(self, a, b):
        """The complex noise-weighted inner product 4 delta_f sum(conj(a) b / S) in the band."""
        return 4 * self.delta_f * np.sum(np.conj(a[self.band]) * b[self.band] / self.psd)

    def strain(self, theta):
        """h(f) = h+(f) of the parameters theta on the data's grid, or None when refused."""
        mc, q, e_gw, anomaly = theta
        m1, m2 = component_masses(mc, q)
        try:
            fs = ziverer.generate_fd(m1, m2, eccentricity=e_gw, mean_anomaly=anomaly, f_ref=F_REF,
                                     f_lower=F_LOW, eccentricity_definition="gw",
                                     delta_t=DELTA_T, delta_f=self.delta_f, f_final=F_HIGH,
                                     distance=self.distance, fast=True, threads=1)
        except REFUSALS:
            return None
        return fs.hp

    def __call__(self, theta):
        """log L(theta) up to a constant; -inf outside the prior or for a refused waveform."""
        if not in_prior(theta):
            return -math.inf
        self.evaluations += 1
        h = self.strain(theta)
        if h is None:
            self.refused += 1
            return -math.inf
        from scipy.special import i0e

        hh = self.inner(h, h).real
        dh = abs(self.inner(self.data, h))
        # log of the integral over the orbital phase: log I0(|<d,h>|) - <h,h>/2.
        return math.log(i0e(dh)) + dh - 0.5 * hh


def in_prior(theta):
    return all(PRIOR[n][0] <= x <= PRIOR[n][1] for n, x in zip(NAMES, theta))


def injection(snr, seed):
    """(data, psd, band, delta_f, distance, optimal SNR) of the injected signal in noise."""
    delta_f = 1.0 / SEGMENT
    signal_at_100 = ziverer.generate_fd(MASS1, MASS2, eccentricity=TRUTH["e_gw"],
                                        mean_anomaly=TRUTH["mean_anomaly"], f_ref=F_REF,
                                        f_lower=F_LOW, eccentricity_definition="gw",
                                        delta_t=DELTA_T, delta_f=delta_f, f_final=F_HIGH,
                                        distance=100.0, fast=True, threads=1)
    f = signal_at_100.frequencies
    band = (f >= F_LOW) & (f <= F_HIGH)
    psd = design_psd(f[band])
    h = signal_at_100.hp
    rho_100 = math.sqrt(4 * delta_f * np.sum(np.abs(h[band]) ** 2 / psd))
    distance = 100.0 * rho_100 / snr
    rng = np.random.default_rng(seed)
    sigma = np.sqrt(design_psd(np.where(f > 0, f, 1.0)) / (4 * delta_f))
    noise = sigma * (rng.standard_normal(len(f)) + 1j * rng.standard_normal(len(f)))
    data = h * (100.0 / distance) + noise
    return data, psd, band, delta_f, distance, rho_100 * 100.0 / distance


# One likelihood per worker process, set up by the pool's initializer.
_worker_likelihood = None


def _init_worker(args):
    global _worker_likelihood
    _worker_likelihood = Likelihood(*args)


def _log_probability(theta):
    return _worker_likelihood(theta)


def scan(pool, name, half_width, points):
    """log L along one parameter through the truth: (values, logL, scatter about a quartic)."""
    index = NAMES.index(name)
    truth = np.array([TRUTH[n] for n in NAMES])
    values = TRUTH[name] + np.linspace(-half_width, half_width, points)
    thetas = [np.where(np.arange(4) == index, v, truth) for v in values]
    logl = np.array(pool.map(_log_probability, thetas))
    degree = min(4, points - 1)
    fit = np.polyval(np.polyfit(values - TRUTH[name], logl, degree), values - TRUTH[name])
    return values, logl, float(np.max(np.abs(logl - fit))) if points > degree + 1 else 0.0


def corner_figure(samples, path):
    """A corner plot of the samples with the true values marked."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    n = samples.shape[1]
    fig, axes = plt.subplots(n, n, figsize=(2.4 * n, 2.4 * n))
    for i in range(n):
        for j in range(n):
            ax = axes[i, j]
            if j > i:
                ax.axis("off")
                continue
            if i == j:
                ax.hist(samples[:, i], bins=30, histtype="step", color="k")
                ax.axvline(TRUTH[NAMES[i]], color="C1")
                ax.set_yticks([])
            else:
                ax.plot(samples[:, j], samples[:, i], ".", ms=1, alpha=0.3, color="k")
                ax.axvline(TRUTH[NAMES[j]], color="C1")
                ax.axhline(TRUTH[NAMES[i]], color="C1")
            if i == n - 1:
                ax.set_xlabel(LABELS[j], fontsize=8)
            else:
                ax.set_xticklabels([])
            if j == 0 and i > 0:
                ax.set_ylabel(LABELS[i], fontsize=8)
            elif j > 0:
                ax.set_yticklabels([])
            ax.tick_params(labelsize=7)
    fig.suptitle("ziverer: posterior of an eccentric injection (emcee, fast mode)", fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--walkers", type=int, default=24)
    p.add_argument("--steps", type=int, default=150)
    p.add_argument("--burn", type=int, default=None, help="steps dropped (default: a third)")
    p.add_argument("--cores", type=int, default=min(4, os.cpu_count() or 1),
                   help="likelihood processes side by side (default: 4 at most)")
    p.add_argument("--snr", type=float, default=25.0)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--scan-points", type=int, default=13)
    p.add_argument("--out-dir", default=".")
    args = p.parse_args(argv)
    try:
        import emcee
    except ImportError:
        sys.exit("this example needs emcee (Debian: apt-get install python3-emcee)")
    os.makedirs(args.out_dir, exist_ok=True)

    data, psd, band, delta_f, distance, snr = injection(args.snr, args.seed)
    print(f"injected: {MASS1:g} + {MASS2:g} Msun (chirp mass {TRUTH['chirp_mass']:.4f}), "
          f"e_gw {TRUTH['e_gw']:g} and mean anomaly {TRUTH['mean_anomaly']:g} rad at "
          f"{F_REF:g} Hz, at {distance:.1f} Mpc: optimal SNR {snr:.1f}")
    setup = (data, psd, band, delta_f, distance)
    context = multiprocessing.get_context("fork")
    lines = []
    scan_time = 0.0
    with context.Pool(args.cores, initializer=_init_worker, initargs=(setup,)) as pool:
        # Smoothness: log L along e_gw and along the mean anomaly through the truth.
        for name, half in (("e_gw", 0.01), ("mean_anomaly", 0.3)):  # about the posterior's width
            t0 = time.perf_counter()
            values, logl, scatter = scan(pool, name, half, args.scan_points)
            scan_time += time.perf_counter() - t0
            line = (f"scan of log L along {name} (+-{half:g}, {args.scan_points} points): "
                    f"range {logl.max() - logl.min():.3g}, scatter about a smooth fit "
                    f"{scatter:.2g}")
            print(line)
            lines.append(line)

        rng = np.random.default_rng(args.seed + 1)
        start = np.array([TRUTH[n] for n in NAMES])
        spread = np.array([0.02, 0.02, 0.005, 0.05])
        p0 = start + spread * rng.standard_normal((args.walkers, 4))
        p0[:, 1] = np.maximum(p0[:, 1], 1.0 + 1e-6)
        sampler = emcee.EnsembleSampler(args.walkers, 4, _log_probability, pool=pool)
        t0 = time.perf_counter()
        sampler.run_mcmc(p0, args.steps, progress=False)
        elapsed = time.perf_counter() - t0

    # The scans' evaluations are all inside the prior: each one a solve and a waveform.
    scanned = 2 * args.scan_points
    cost = (f"cost: {scanned} likelihood evaluations of the scans in {scan_time:.1f} s on "
            f"{args.cores} cores: {scanned / scan_time:.2f} per second "
            f"({scanned / scan_time / args.cores:.2f} per core)")
    print(cost)
    lines.append(cost)
    proposals = args.walkers * args.steps
    refused = int(np.sum(~np.isfinite(sampler.get_log_prob())))
    cost = (f"cost: {proposals} emcee proposals ({args.walkers} walkers x {args.steps} steps; "
            f"those outside the prior cost nothing) in {elapsed:.1f} s on {args.cores} cores: "
            f"{proposals / elapsed:.2f} per second ({proposals / elapsed / args.cores:.2f} per "
            f"core); {refused} chain samples at -inf")
    print(cost)
    lines.append(cost)
    burn = args.burn if args.burn is not None else args.steps // 3
    samples = sampler.get_chain(discard=burn, flat=True)
    acceptance = float(np.mean(sampler.acceptance_fraction))
    lines.append(f"acceptance fraction {acceptance:.3f}")
    print(lines[-1])
    for name, column in zip(NAMES, samples.T):
        lo, mid, hi = np.percentile(column, [5, 50, 95])
        line = f"{name}: median {mid:.5g}, 90 % interval [{lo:.5g}, {hi:.5g}], true {TRUTH[name]:.5g}"
        print(line)
        lines.append(line)
    np.savez(os.path.join(args.out_dir, "posterior.npz"), samples=samples, names=NAMES,
             chain=sampler.get_chain(), log_prob=sampler.get_log_prob())
    corner_figure(samples, os.path.join(args.out_dir, "posterior.png"))
    with open(os.path.join(args.out_dir, "cost.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
