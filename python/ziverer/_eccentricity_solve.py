"""Eccentricity and mean anomaly at a reference frequency as inputs.

The model's own eccentric inputs are e0, the eccentricity at the start, and the start frequency
f_start (its f_lower, the Newtonian orbit-averaged (2,2) frequency there); the run begins at a
periastron.
Two runs with the same e0 from different start frequencies are different binaries. Users mean
instead the eccentricity e_gw and the mean anomaly l measured on the waveform's (2,2) mode where
its orbit-averaged frequency is f_ref (see eccentricity.py): the same (e_gw, l, f_ref) is the
same binary whatever the model starts from.

Here (e0, f_start) are solved for so that the measured (e_gw, l) at f_ref are the asked ones.
The start frequency sets the anomaly: lowering it by the frequency that one orbit adds near the
start turns l at f_ref once round. e0 sets e_gw, which is nearly proportional to it. The root
search is a quasi-Newton iteration in (e0, f_start) whose first Jacobian comes from
the first trial waveform itself (e_gw / e0, the frequency step per orbit, the number of orbits
before f_ref and the Newtonian growth of the radiated flux with the eccentricity), and each
trial waveform is measured once and reused to update it (Broyden's update of both rows). The start is kept at or below the
user's f_lower and far enough below f_ref that the measurement there sees whole orbits on both
sides, free of the start.

The binary must not depend on where it is seen from: the trials are seen face-on (inclination,
coa_phase and long_asc_nodes 0, at SOLVE_DISTANCE_MPC), where h+ - i hx is the (2,2) mode
itself, and the waveform for the user's view is generated from the solved (e0, f_start) (the
last trial itself when the view is the trials' one). Solves are kept in a bounded cache keyed on
the exact inputs of the solve; a solve's result does not depend on the cache, only the time it
takes.
"""

import collections
import math
import threading

import numpy as np

from ._constants import SOLAR_MASS_S
from .eccentricity import measure_eccentricity, pericentres_and_apocentres

__all__ = ["solve", "clear_cache", "Solution", "NoSolution", "ReferenceBeforeOrbits", "Solver",
           "E_GW_TOLERANCE", "MEAN_ANOMALY_TOLERANCE", "SOLVE_DISTANCE_MPC", "CACHE_SIZE"]

# The stated accuracy of the solve: the measured e_gw and mean anomaly (rad) at f_ref of the
# solved waveform seen face-on differ from the asked ones by at most these.
E_GW_TOLERANCE = 1e-4
MEAN_ANOMALY_TOLERANCE = 1e-3
# The iteration aims a quarter inside them (the measured anomaly's own scatter under small
# changes of the inputs is some 2e-5 rad, 2e-4 rad at e_gw = 0.01).
AIM_FRACTION = 0.25
# Trial waveforms a solve may generate before it gives up.
MAX_GENERATIONS = 16
# Orbits between the start and f_ref, counted along a Newtonian circular chirp and stretched by
# the eccentric flux's growth: the measurement at f_ref needs whole orbits with their
# pericentres and apocentres on both sides and should not feel the start (its search skips the
# first two orbits, and the interpolation through the extrema is poorer at its ends). A first
# trial that still starts too close to f_ref is run again from that many orbits lower.
ORBITS_BEFORE_REFERENCE = 10.0
START_ATTEMPTS = 3
MAX_ORBIT_STRETCH = 4.0
# Times a step the model refuses is halved back towards the last trial before giving up.
REFUSED_STEP_HALVINGS = 4
# Largest e0 tried: beyond it the start is no longer a plausible inspiral of the model.
E0_LIMIT = 0.9
# Distance of the trial waveforms (the default of generate_td, so that default requests seen
# face-on reuse the last trial).
SOLVE_DISTANCE_MPC = 100.0
# Solves kept; each entry holds a handful of numbers.
CACHE_SIZE = 512

# Newtonian coefficient of the radiated flux's growth with eccentricity (Peters and Mathews'
# enhancement 1 + 73/24 e^2 + ..., over the (1 - e^2)^(7/2) of the same orbit-averaged
# frequency): F(e) = 1 + FLUX_E2 e^2 + O(e^4).
FLUX_E2 = 73 / 24 + 7 / 2


class Solution(collections.namedtuple(
        "Solution", "e0 f_start e_gw mean_anomaly generations")):
    """A solve's result.

    Attributes
    ----------
    e0 : float
        The model's eccentricity at the start.
    f_start : float
        The model's start frequency, Hz (at or below the asked f_lower).
    e_gw : float
        The eccentricity measured at f_ref on the face-on waveform of (e0, f_start).
    mean_anomaly : float
        The mean anomaly measured there, rad.
    generations : int
        The trial waveforms the solve generated (0 when it came from the cache).
    """


class NoSolution(ValueError):
    """No model inputs give the asked eccentricity and anomaly.

    The text says why (f_ref not below the innermost stable circular orbit, no pericentres
    left at f_ref, a start the model refuses, no convergence) and what to change.
    """


def wrapped(angle):
    """The angle in (-pi, pi]."""
    a = math.fmod(angle + math.pi, 2 * math.pi)
    if a <= 0:
        a += 2 * math.pi
    return a - math.pi


def chirp_mass_s(mass1, mass2):
    """The chirp mass in seconds."""
    M = mass1 + mass2
    eta = mass1 * mass2 / (M * M)
    return eta ** 0.6 * M * SOLAR_MASS_S


def frequency_orbits_below(f, orbits, mass1, mass2):
    """The (2,2) frequency (Hz) that many orbits before f along a Newtonian circular chirp:
    the number of (2,2) cycles from f to coalescence is 1 / (32 pi^(8/3) (Mc f)^(5/3))."""
    mc = chirp_mass_s(mass1, mass2)
    k = 32 * math.pi ** (8 / 3) * mc ** (5 / 3)
    return (f ** (-5 / 3) + 2 * orbits * k) ** (-3 / 5)


def flux_enhancement(e):
    """Peters and Mathews' growth of the orbit-averaged radiated energy with eccentricity at
    the same semi-major axis, (1 + 73/24 e^2 + 37/96 e^4) / (1 - e^2)^(7/2)."""
    return (1 + 73 / 24 * e * e + 37 / 96 * e ** 4) / (1 - e * e) ** 3.5


def innermost_frequency(mass1, mass2):
    """The (2,2) frequency (Hz) of the innermost stable circular orbit of a test mass around
    the total mass, r = 6 M, below which the model's start must lie."""
    return 1.0 / (6.0 ** 1.5 * math.pi * (mass1 + mass2) * SOLAR_MASS_S)


def largest_e0(f_start, mass1, mass2):
    """The largest e0 tried at this start: its circular orbit of frequency
    f_start / (1 - e0^2)^(3/2) lies (with a margin of 1 %) below the innermost one."""
    ratio = f_start / (0.99 * innermost_frequency(mass1, mass2))
    if ratio >= 1:
        return 0.0
    return min(E0_LIMIT, math.sqrt(1.0 - ratio ** (2 / 3)))


def peters_frequency_factor(e):
    """sigma(e) of Peters' evolution: the orbit-averaged frequency is f ~ sigma(e)^(-3/2) along
    an inspiral, sigma(e) = e^(12/19) (1 + 121/304 e^2)^(870/2299) / (1 - e^2)."""
    return e ** (12 / 19) * (1 + 121 / 304 * e * e) ** (870 / 2299) / (1 - e * e)


def peters_eccentricity(e_ref, f_ref, f):
    """The eccentricity at the orbit-averaged frequency f of the Newtonian inspiral that has
    e_ref at f_ref (bisection on Peters' relation; a first guess for e0)."""
    if not e_ref > 0:
        return 0.0
    target = peters_frequency_factor(e_ref) * (f_ref / f) ** (2 / 3)
    low, high = 0.0, 0.999
    for _ in range(60):
        mid = 0.5 * (low + high)
        if peters_frequency_factor(mid) < target:
            low = mid
        else:
            high = mid
    return 0.5 * (low + high)


class TrialRefused(Exception):
    """The model refused a trial's inputs (its message as the text)."""


class ReferenceBeforeOrbits(Exception):
    """A trial whose start lies too close to f_ref for the measurement there."""


def first_measurable_frequency(waveform):
    """The orbit-averaged (2,2) frequency (Hz) of the third orbit that the search for
    pericentres finds (infinite when it finds fewer)."""
    t_p, _, _, _, t, phase, _ = pericentres_and_apocentres(waveform)
    if len(t_p) < 4:
        return math.inf
    phase_p = np.interp(t_p[2:4], t, phase)
    return float(phase_p[1] - phase_p[0]) / float(t_p[3] - t_p[2]) / (2 * math.pi)


class Trial:
    """One trial waveform: its inputs e0 and f_start, the e_gw and mean anomaly measured on it
    at f_ref, and the anomaly counted from the start, 2 pi per orbit (continuous in the
    inputs, unlike the anomaly itself)."""

    def __init__(self, e0, f_start, waveform, e_gw, mean_anomaly, anomaly_from_start):
        self.e0 = e0
        self.f_start = f_start
        self.waveform = waveform
        self.e_gw = e_gw
        self.mean_anomaly = mean_anomaly
        self.anomaly_from_start = anomaly_from_start


def orbit_count_and_rate(waveform, f_ref):
    """(n, f0, df_dn) read from a waveform's pericentres: n, the orbits (a real number) from
    the start, a pericentre, to where the orbit-averaged (2,2) frequency is f_ref; f0 and
    df_dn, that frequency (Hz) extrapolated to the start and its growth per orbit there, from
    the Newtonian chirp law f^(-5/3) = A - B n fitted to the first orbits found. The search for
    extrema skips the first orbits; they are counted by the first orbit found."""
    t_p, _, _, _, t, phase, _ = pericentres_and_apocentres(waveform)
    phase_p = np.interp(t_p, t, phase)
    f_orbit = np.diff(phase_p) / np.diff(t_p) / (2 * math.pi)
    before_first = round((t_p[0] - waveform.epoch) / (t_p[1] - t_p[0]))
    n_middle = before_first + np.arange(len(f_orbit)) + 0.5
    k = min(len(f_orbit), 4)
    slope, A = np.polyfit(n_middle[:k], f_orbit[:k] ** (-5 / 3), 1)
    f0 = A ** (-3 / 5)
    df_dn = -0.6 * slope * f0 ** (8 / 3)
    n = float(np.interp(f_ref, f_orbit, n_middle))
    return n, f0, df_dn


class Solver:
    """The root search for one request: the binary's masses, the asked e_gw and mean anomaly
    at f_ref and the highest start f_lower. `generate(e0, f_start)` gives a trial waveform seen
    face-on (and raises the model's refusal)."""

    def __init__(self, generate, mass1, mass2, e_gw, mean_anomaly, f_ref, f_lower):
        self.generate = generate
        self.mass1, self.mass2 = mass1, mass2
        self.e_gw = e_gw
        self.mean_anomaly = mean_anomaly % (2 * math.pi)
        self.f_ref = f_ref
        self.f_lower = f_lower
        self.trials = []
        # The asked anomaly counted from the start: mean_anomaly + 2 pi orbits.
        self.orbits = 0

    def run(self, e0, f_start):
        """Generates and measures the trial (e0, f_start); also gives the orbit count and rate
        of orbit_count_and_rate."""
        try:
            waveform = self.generate(e0, f_start)
        except ValueError as e:
            raise TrialRefused(str(e).strip()) from None
        try:
            e_gw, mean_anomaly = measure_eccentricity(waveform, self.f_ref)
            if e_gw == 0.0:
                raise ValueError("no pericentres and apocentres found")
            n, f0, df_dn = orbit_count_and_rate(waveform, self.f_ref)
        except ValueError as e:
            if self.f_ref < first_measurable_frequency(waveform):
                raise ReferenceBeforeOrbits() from None
            raise NoSolution(self.unmeasurable(e)) from None
        turns = round(n - mean_anomaly / (2 * math.pi))
        trial = Trial(e0, f_start, waveform, e_gw, mean_anomaly,
                      mean_anomaly + 2 * math.pi * turns)
        self.trials.append(trial)
        return trial, n, f0, df_dn

    def unmeasurable(self, reason):
        return (f"no eccentricity can be measured at f_ref = {self.f_ref:g} Hz for this binary "
                f"({reason}); ask at a lower f_ref: close to the merger the frequency has no "
                f"pericentres and apocentres left, the sooner the smaller the eccentricity")

    def residual(self, trial):
        """(e_gw - asked, anomaly from the start - asked one)."""
        asked = self.mean_anomaly + 2 * math.pi * self.orbits
        return np.array([trial.e_gw - self.e_gw, trial.anomaly_from_start - asked])

    def off_by(self, trial):
        """(e_gw - asked, mean anomaly - asked one in (-pi, pi])."""
        return (trial.e_gw - self.e_gw, wrapped(trial.mean_anomaly - self.mean_anomaly))

    def within(self, trial, fraction):
        de, dl = self.off_by(trial)
        return abs(de) <= fraction * E_GW_TOLERANCE and abs(dl) <= fraction * MEAN_ANOMALY_TOLERANCE

    def start_below(self, f):
        """The start frequency ORBITS_BEFORE_REFERENCE orbits below f for the asked
        eccentricity (the eccentric flux shortens the orbits' count)."""
        e_start = peters_eccentricity(self.e_gw, self.f_ref, min(f, self.f_ref))
        orbits = ORBITS_BEFORE_REFERENCE * min(flux_enhancement(e_start), MAX_ORBIT_STRETCH)
        return frequency_orbits_below(f, orbits, self.mass1, self.mass2)

    def check_reference(self):
        """f_ref must lie below the innermost stable circular orbit: no orbits beyond it."""
        f_innermost = innermost_frequency(self.mass1, self.mass2)
        if not self.f_ref < f_innermost:
            raise NoSolution(f"f_ref = {self.f_ref:g} Hz is not below {f_innermost:.6g} Hz, "
                             f"the (2,2) frequency of the innermost stable circular orbit for "
                             f"the total mass: there are no orbits to measure e_gw on there")

    def first_trial(self):
        """The first trial, from the highest start (f_lower, or lower to leave the orbits
        before f_ref) with e0 from the Newtonian decay of the asked e_gw; run again from lower
        starts while f_ref falls before the measurable orbits. (trial, n, f0, df_dn, f_high)."""
        self.check_reference()
        f_high = min(self.f_lower, self.start_below(self.f_ref))
        for _ in range(START_ATTEMPTS):
            e0 = peters_eccentricity(self.e_gw, self.f_ref, f_high)
            e0 = min(e0, 0.95 * largest_e0(f_high, self.mass1, self.mass2))
            try:
                return self.run(e0, f_high) + (f_high,)
            except ReferenceBeforeOrbits:
                f_high = self.start_below(f_high)
            except TrialRefused as e:
                raise NoSolution(self.refused(e0, f_high, e)) from None
        raise NoSolution(self.unmeasurable("too close to the start of the waveform"))

    def first_jacobian(self, trial, n, f0, df_dn):
        """d(e_gw, anomaly)/d(e0, f_start) estimated from the first trial: e_gw proportional to
        e0, and ~ f_start^(19/18) at fixed e0 (the Newtonian decay); the anomaly grows by 2 pi
        per orbit added before f_ref, one per df_dn lowered at the start (whose frequency f0
        follows f_start); a larger e0 radiates more, so that the n orbits before f_ref are
        fewer by the flux's relative growth 2 FLUX_E2 <e^2> / e0."""
        de_de0 = trial.e_gw / trial.e0
        de_dfs = 19 / 18 * trial.e_gw / trial.f_start
        dl_dfs = -2 * math.pi * (f0 / trial.f_start) / df_dn
        # <e^2> from the start to f_ref, the start's by the Newtonian decay.
        e_start = trial.e_gw * (self.f_ref / trial.f_start) ** (19 / 18)
        e2_mean = 0.5 * (e_start ** 2 + trial.e_gw ** 2)
        dl_de0 = -2 * math.pi * n * 2 * FLUX_E2 * e2_mean / trial.e0
        return np.array([[de_de0, de_dfs], [dl_de0, dl_dfs]])

    @staticmethod
    def updated_jacobian(J, J_first, dx, dF, scale):
        """The Jacobian after a step dx that changed the measured values by dF: Broyden's
        rank-one update of both rows, the step measured in units of its natural scale, so
        that each row's correction goes along the input that moved most. e_gw's row must learn
        its dependence on the start too: the first estimate's Newtonian decay at fixed e0
        misses most of it at large e0, and a secant in e0 alone then takes each error in the
        start for one in e0 (the iteration crawls). The anomaly must keep falling as the start
        rises; if the update says otherwise, that slope is the first estimate's and the secant
        gives the other; e_gw must keep growing with e0."""
        J = J.copy()
        s = dx / scale
        J[0] = J[0] + (dF[0] - J[0] @ dx) * (s / scale) / (s @ s)
        J[1] = J[1] + (dF[1] - J[1] @ dx) * (s / scale) / (s @ s)
        if not J[1, 1] < 0:
            J[1, 1] = J_first[1, 1]
            if dx[0] != 0:
                J[1, 0] = (dF[1] - J[1, 1] * dx[1]) / dx[0]
        if not J[0, 0] > 0:
            J[0, 0] = J_first[0, 0]
        return J

    def step(self, trial, J, f_high):
        """The Newton step (de0, dfs), aimed an orbit further when it would raise the start
        above f_high."""
        for _ in range(3):
            d = np.linalg.solve(J, -self.residual(trial))
            if trial.f_start + d[1] <= f_high:
                return d
            self.orbits += 1
        # The Jacobian is poor here: the start back at f_high, e0 by e_gw's row alone.
        dfs = f_high - trial.f_start
        r = self.residual(trial)
        return np.array([-(r[0] + J[0, 1] * dfs) / J[0, 0], dfs])

    def solve(self):
        trial, n, f0, df_dn, f_high = self.first_trial()
        J = J_first = self.first_jacobian(trial, n, f0, df_dn)
        # The asked anomaly on the branch at or above the first trial's.
        self.orbits = math.ceil((trial.anomaly_from_start - self.mean_anomaly) / (2 * math.pi))
        scale = np.array([max(self.e_gw, 1e-3), df_dn / (2 * math.pi)])
        while not self.within(trial, AIM_FRACTION):
            if len(self.trials) >= MAX_GENERATIONS:
                return self.give_up()
            d = self.step(trial, J, f_high)
            e0_new, fs_new = trial.e0 + d[0], trial.f_start + d[1]
            e0_max = largest_e0(fs_new, self.mass1, self.mass2)
            if e0_new <= 0:
                e0_new = 0.5 * trial.e0
            if e0_new >= e0_max:
                if trial.e0 >= 0.999 * e0_max:
                    raise NoSolution(self.too_eccentric(trial))
                e0_new = min(0.5 * (trial.e0 + e0_max), 0.999 * e0_max)
            previous = trial
            trial = self.run_towards(previous, e0_new, fs_new)
            dx = np.array([trial.e0 - previous.e0, trial.f_start - previous.f_start])
            dF = np.array([trial.e_gw - previous.e_gw,
                           trial.anomaly_from_start - previous.anomaly_from_start])
            J = self.updated_jacobian(J, J_first, dx, dF, scale)
        return self.solution(trial)

    def run_towards(self, previous, e0, f_start):
        """The trial (e0, f_start), or, while the model refuses it (a start too eccentric for
        the model to integrate), one halfway back to the previous trial."""
        for _ in range(REFUSED_STEP_HALVINGS):
            try:
                return self.run(e0, f_start)[0]
            except TrialRefused as e:
                refusal = e
                e0, f_start = 0.5 * (e0 + previous.e0), 0.5 * (f_start + previous.f_start)
        raise NoSolution(self.refused(e0, f_start, refusal))

    def refused(self, e0, f_start, refusal):
        return (f"e_gw = {self.e_gw:g} at f_ref = {self.f_ref:g} Hz: the model refuses the "
                f"start it needs (e0 = {e0:.4f} from {f_start:.6g} Hz): {' '.join(str(refusal).split())} Ask for a "
                f"smaller e_gw or at another f_ref")

    def too_eccentric(self, trial):
        return (f"e_gw = {self.e_gw:g} at f_ref = {self.f_ref:g} Hz is more than this binary "
                f"reaches: the largest start eccentricity the model takes at "
                f"{trial.f_start:.6g} Hz, e0 = {trial.e0:.4f}, gives e_gw = "
                f"{trial.e_gw:.4f}; ask for less, or at a higher f_ref")

    def give_up(self):
        limits = np.array([E_GW_TOLERANCE, MEAN_ANOMALY_TOLERANCE])
        best = min(self.trials, key=lambda t: np.abs(np.array(self.off_by(t)) / limits).max())
        if self.within(best, 1.0):
            return self.solution(best)
        de, dl = self.off_by(best)
        raise NoSolution(f"the search for the model's e0 and start frequency did not reach "
                         f"e_gw = {self.e_gw:g} and mean anomaly {self.mean_anomaly:g} rad at "
                         f"f_ref = {self.f_ref:g} Hz in {MAX_GENERATIONS} waveforms (closest: "
                         f"e0 = {best.e0:.6g} from {best.f_start:.6g} Hz, off by {de:.2g} "
                         f"in e_gw and {dl:.2g} rad)")

    def solution(self, trial):
        self.last = trial
        return Solution(trial.e0, trial.f_start, trial.e_gw, trial.mean_anomaly,
                        len(self.trials))


# Recent solves by their exact inputs, the most recent last; shared by the threads of the
# process, so every access holds the lock.
_solves = collections.OrderedDict()
_solves_lock = threading.Lock()


def solve(generate, mass1, mass2, spin1z, spin2z, delta_t, fast, e_gw, mean_anomaly, f_ref,
          f_lower):
    """The model's e0 and start frequency that give an eccentricity and anomaly at f_ref.

    `ziverer.generate_td` calls this for ``eccentricity_definition="gw"``.

    Parameters
    ----------
    generate : callable
        ``generate(e0, f_start)`` returns the trial waveform of the binary seen face-on (a
        `Waveform`), or raises ``ValueError`` with the model's message when it refuses it.
    mass1, mass2 : float
        Solar masses (detector frame).
    spin1z, spin2z : float
        Dimensionless spins along the orbital axis.
    delta_t : float
        The trials' sampling interval, s.
    fast : bool
        Whether the trials use the fast mode.
    e_gw : float
        The asked eccentricity at f_ref, in (0, 1).
    mean_anomaly : float
        The asked mean anomaly at f_ref, rad.
    f_ref : float
        The reference frequency, Hz (orbit-averaged (2,2) frequency).
    f_lower : float
        The highest start frequency allowed, Hz.

    Returns
    -------
    solution : Solution
        The solved inputs and what is measured on their face-on waveform, to within
        E_GW_TOLERANCE and MEAN_ANOMALY_TOLERANCE of the asked values.
    last : Trial or None
        The last trial (its ``waveform`` is that of the solution), None when the solution came
        from the cache.

    Raises
    ------
    NoSolution
        When no inputs give the asked values; the text says why.

    Notes
    -----
    The key of the cache is every argument but ``generate``: the masses, spins, delta_t and
    fast fix the trial runs. The cache keeps the CACHE_SIZE most recent solves and is shared by
    the process's threads; a solve's result does not depend on it.
    """
    key = (mass1, mass2, spin1z, spin2z, delta_t, fast, e_gw, mean_anomaly, f_ref, f_lower)
    with _solves_lock:
        cached = _solves.get(key)
        if cached is not None:
            _solves.move_to_end(key)
            return cached._replace(generations=0), None
    solver = Solver(generate, mass1, mass2, e_gw, mean_anomaly, f_ref, f_lower)
    solution = solver.solve()
    with _solves_lock:
        _solves[key] = solution
        _solves.move_to_end(key)
        while len(_solves) > CACHE_SIZE:
            _solves.popitem(last=False)
    return solution, solver.last


def clear_cache():
    """Forgets the solves kept, for timing a solve or to free their few bytes.

    Examples
    --------
    >>> from ziverer import _eccentricity_solve
    >>> _eccentricity_solve.clear_cache()
    """
    with _solves_lock:
        _solves.clear()
