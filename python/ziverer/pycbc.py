"""PyCBC plug-in: the approximant "ziverer" for pycbc.waveform.get_td_waveform.

PyCBC finds it through the entry points of the installed package (groups pycbc.waveform.td and
pycbc.waveform.length, name ziverer). It calls td_waveform and length with keyword arguments
only, passing every parameter it knows (unset ones may come as None); the ones this model does
not use are ignored, in-plane spins and a mean anomaly other than 0 are refused (the model is
aligned-spin and starts its orbit at a periastron). With eccentricity_definition="gw" among the
parameters, eccentricity and mean_per_ano are e_gw and the mean anomaly at f_ref instead (see
generate_td)."""


from . import duration, generate_td

# PyCBC's names of the parameters the model takes, with the values used when they are absent.
DEFAULTS = dict(spin1z=0.0, spin2z=0.0, eccentricity=0.0, distance=1.0, inclination=0.0,
                coa_phase=0.0, long_asc_nodes=0.0)
IN_PLANE_SPINS = ("spin1x", "spin1y", "spin2x", "spin2y")


def _value(params, name, default=None):
    value = params.get(name)
    return default if value is None else value


def _checked(params):
    """The model's keywords from PyCBC's parameters."""
    for name in IN_PLANE_SPINS:
        if _value(params, name, 0.0) != 0:
            raise ValueError(f"{name} = {params[name]}: ziverer is an aligned-spin model; "
                             "in-plane spin components must be 0")
    definition = _value(params, "eccentricity_definition", "model")
    if definition == "model" and _value(params, "mean_per_ano", 0.0) != 0:
        raise ValueError(f"mean_per_ano = {params['mean_per_ano']}: ziverer starts the orbit "
                         "at a periastron (mean anomaly 0); pass eccentricity_definition='gw' "
                         "for eccentricity and mean_per_ano at f_ref")
    for name in ("mass1", "mass2", "f_lower"):
        if params.get(name) is None:
            raise ValueError(f"{name} is required")
    keywords = {name: _value(params, name, default) for name, default in DEFAULTS.items()}
    keywords.update(mass1=params["mass1"], mass2=params["mass2"], f_lower=params["f_lower"])
    if definition != "model":
        # e_gw and the mean anomaly at PyCBC's f_ref (0 or unset: f_lower).
        keywords.update(eccentricity_definition=definition, f_ref=_value(params, "f_ref", 0.0),
                        mean_anomaly=_value(params, "mean_per_ano", 0.0))
    return keywords


def td_waveform_arrays(**params):
    """(hp, hc, delta_t, epoch) as numpy arrays and floats, t = 0 at the peak."""
    if params.get("delta_t") is None:
        raise ValueError("delta_t is required")
    w = generate_td(delta_t=params["delta_t"], **_checked(params))
    return w.hp, w.hc, w.delta_t, w.epoch


def td_waveform(**params):
    """(hp, hc) as pycbc.types.TimeSeries, epoch at the first sample (t = 0 at the peak)."""
    from pycbc.types import TimeSeries

    hp, hc, delta_t, epoch = td_waveform_arrays(**params)
    return (TimeSeries(hp, delta_t=delta_t, epoch=epoch),
            TimeSeries(hc, delta_t=delta_t, epoch=epoch))


def length(**params):
    """Seconds from f_lower to the merger, never below the waveform's duration."""
    k = _checked(params)
    extra = {name: k[name] for name in ("f_ref", "mean_anomaly", "eccentricity_definition")
             if name in k}
    if extra and params.get("delta_t") is not None:
        extra["delta_t"] = params["delta_t"]
    return duration(k["mass1"], k["mass2"], spin1z=k["spin1z"], spin2z=k["spin2z"],
                    eccentricity=k["eccentricity"], f_lower=k["f_lower"], **extra)
