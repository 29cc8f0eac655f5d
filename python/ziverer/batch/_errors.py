"""What a batch reports besides waveforms: a table or bank that cannot be used, and a row the
model refused."""

__all__ = ["BatchError", "Refusal"]


class BatchError(ValueError):
    """A table, a bank or a setting of a batch that cannot be used.

    The text says what to change, in the terms of the caller (the table's columns, the bank's
    path, the keyword or option).

    Examples
    --------
    >>> from ziverer import batch
    >>> try:
    ...     batch.read_requests([dict(mass1=10)])
    ... except batch.BatchError as e:
    ...     print(e)
    table: request 0: no mass2; every row needs mass1 and mass2
    """


class Refusal:
    """A row the model (or generate_td's argument checks) refused.

    Parameters
    ----------
    message : str
        Why, in the words of the refusal (the model's message or the argument check's).

    Notes
    -----
    Pickled by its message alone, so that it travels back from the workers of a cluster.
    """

    def __init__(self, message):
        self.message = message

    def __reduce__(self):
        return (type(self), (self.message,))

    def __repr__(self):
        return f"Refusal({self.message!r})"
