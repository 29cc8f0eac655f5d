"""The package's refusal and warning: every request that cannot be computed raises a
WaveformError whose text says what to change in the caller's terms (Python names and units)."""

__all__ = ["WaveformError", "WaveformTypeError", "WaveformWarning"]


class WaveformError(ValueError):
    """A request that cannot be computed, with the reason and what to change.

    Parameters
    ----------
    message : str
        What is wrong and what to change, in the Python names and units of the request.
    params : dict, optional
        The request as given (default: empty).
    messages : str, optional
        Everything the model itself wrote for the request (its own text, in the units of its
        C interface: kilograms, metres); empty when the request was refused before the model
        ran (the default).

    Attributes
    ----------
    message : str
        The text of the error.
    messages : str
        The model's own text for the request (see above).
    params : dict
        The request.

    Notes
    -----
    A ValueError, so that ``except ValueError`` keeps catching refusals. Errors survive a
    pickle (process pools and clusters send them back).

    Examples
    --------
    >>> try:
    ...     ziverer.generate_td(1.4, 1.4)
    ... except ziverer.WaveformError as e:
    ...     print(e)          # the smallest power-of-two 1/delta_t that resolves the ringdown
    ...     print(e.messages)  # the model's own text
    """

    def __init__(self, message, params=None, messages=None):
        self.message = message.strip() or "the waveform request failed"
        self.params = dict(params) if params is not None else {}
        self.messages = "" if messages is None else messages
        super().__init__(self.message)

    def __reduce__(self):
        # Rebuilt with its arguments on the other side of a pickle (process pools, clusters).
        return (type(self), (self.message, self.params, self.messages))


class WaveformTypeError(WaveformError, TypeError):
    """A request whose argument has the wrong type (a text, a bool for a number, a number for a
    flag) or name; both a WaveformError and a TypeError."""


class WaveformWarning(UserWarning):
    """A warning for a request that runs: the model's own (implausible but accepted parameters)
    and the package's (a request that holds more than a gigabyte, a frequency-domain waveform
    longer than its segment)."""


for _cls in (WaveformError, WaveformTypeError, WaveformWarning):
    _cls.__module__ = "ziverer"
del _cls
