"""Stand-ins that call the plug-ins exactly as PyCBC and bilby do (neither can be installed
here): PyCBC's waveform generators look the approximant up in the package's entry points, fill
its default arguments (about sixty, most None), add the user's keywords, check the required
ones and call the function with keywords only; bilby's WaveformGenerator reads the source's
argument names, converts the sampled parameters, drops every key that is not a named argument
and adds waveform_arguments; its likelihood counts a None strain as -inf."""

import inspect
from importlib.metadata import entry_points

import numpy as np

# PyCBC's default arguments of a waveform call (pycbc.waveform.parameters' defaults): the
# parameters of every approximant, unset ones as None, orders as -1.
PYCBC_DEFAULT_ARGS = dict(
    approximant=None, mass1=None, mass2=None, spin1x=0.0, spin1y=0.0, spin1z=0.0, spin2x=0.0,
    spin2y=0.0, spin2z=0.0, eccentricity=0.0, mean_per_ano=0.0, lambda1=None, lambda2=None,
    dquad_mon1=None, dquad_mon2=None, lambda_octu1=None, lambda_octu2=None, quadfmode1=None,
    quadfmode2=None, octufmode1=None, octufmode2=None, dchi0=0.0, dchi1=0.0, dchi2=0.0,
    dchi3=0.0, dchi4=0.0, dchi5=0.0, dchi5l=0.0, dchi6=0.0, dchi6l=0.0, dchi7=0.0, dalpha1=0.0,
    dalpha2=0.0, dalpha3=0.0, dalpha4=0.0, dalpha5=0.0, dbeta1=0.0, dbeta2=0.0, dbeta3=0.0,
    dsigma2=0.0, dsigma3=0.0, dsigma4=0.0, dxi1=0.0, dxi2=0.0, dxi3=0.0, dxi4=0.0, dxi5=0.0,
    dxi6=0.0, distance=1.0, coa_phase=0.0, inclination=0.0, long_asc_nodes=0.0, delta_t=None,
    delta_f=None, f_lower=None, f_ref=0.0, f_final=0.0, f_final_func="", phase_order=-1,
    spin_order=-1, tidal_order=-1, amplitude_order=-1, eccentricity_order=-1, frame_axis=0,
    modes_choice=0, side_bands=0, mode_array=None, numrel_data="", taper=None)

PYCBC_TD_REQUIRED = ("mass1", "mass2", "f_lower", "delta_t")
PYCBC_FD_REQUIRED = ("mass1", "mass2", "f_lower", "delta_f")


def pycbc_plugin(group, name="ziverer"):
    """The function an installed package registers for approximant `name` in `group`."""
    found = [e for e in entry_points(group=group) if e.name == name]
    assert len(found) == 1, (group, found)
    return found[0].load()


def pycbc_call(group, required, **user):
    """What get_td_waveform / get_fd_waveform / waveform length do with a plug-in."""
    props = dict(PYCBC_DEFAULT_ARGS)
    props.update(user)
    for name in required:
        if props.get(name) is None:
            raise ValueError(f"Please provide {name}")
    return pycbc_plugin(group, props["approximant"])(**props)


def binary_black_hole_conversion(parameters):
    """bilby's conversion, for the spins of an aligned-spin prior: chi_i becomes a_i = |chi_i|
    with tilt_i 0 or pi, and the azimuths phi_12, phi_jl (0) are added."""
    converted = dict(parameters)
    added = []
    for i in (1, 2):
        if f"chi_{i}" in converted and f"a_{i}" not in converted:
            chi = converted[f"chi_{i}"]
            converted[f"a_{i}"] = abs(chi)
            converted[f"tilt_{i}"] = float(np.arccos(np.sign(chi))) if chi != 0 else 0.0
            added += [f"a_{i}", f"tilt_{i}"]
    for name in ("phi_12", "phi_jl"):
        if name not in converted:
            converted[name] = 0.0
            added.append(name)
    return converted, added


def no_conversion(parameters):
    return dict(parameters), []


class WaveformGenerator:
    """bilby.gw.WaveformGenerator for a frequency-domain source."""

    def __init__(self, duration, sampling_frequency, frequency_domain_source_model,
                 parameter_conversion=binary_black_hole_conversion,
                 waveform_arguments=None):
        self.duration = duration
        self.sampling_frequency = sampling_frequency
        self.source = frequency_domain_source_model
        self.parameter_conversion = parameter_conversion
        self.waveform_arguments = dict(waveform_arguments or {})
        self.frequency_array = np.linspace(0, sampling_frequency / 2,
                                           int(round(duration * sampling_frequency / 2)) + 1)
        # infer_parameters_from_function: the argument names after the first.
        self.source_parameter_keys = set(inspect.getfullargspec(self.source).args[1:])

    def frequency_domain_strain(self, parameters):
        new_parameters = parameters.copy()
        new_parameters, _ = self.parameter_conversion(new_parameters)
        for key in self.source_parameter_keys.symmetric_difference(new_parameters):
            new_parameters.pop(key)  # a named argument missing from the prior: KeyError
        new_parameters.update(self.waveform_arguments)
        return self.source(self.frequency_array, **new_parameters)


def log_likelihood_ratio(generator, parameters, data, psd):
    """bilby's Gaussian-noise likelihood ratio of the plus polarization alone (enough for the
    contract): -inf for a sample whose strain is None."""
    strain = generator.frequency_domain_strain(parameters)
    if strain is None:
        return np.nan_to_num(-np.inf)
    h = strain["plus"]
    df = generator.frequency_array[1] - generator.frequency_array[0]
    inner = lambda a, b: 4 * df * np.real(np.sum(np.conj(a) * b / psd))  # noqa: E731
    return inner(data, h) - 0.5 * inner(h, h)
