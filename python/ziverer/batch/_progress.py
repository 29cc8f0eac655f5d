"""Progress of a batch: a tqdm bar on a terminal, otherwise a plain line every few per cent."""

import math
import sys
import time

__all__ = ["Progress", "PROGRESS_LINE_FRACTION"]

# A plain progress line every this fraction of the rows when stderr is not a terminal.
PROGRESS_LINE_FRACTION = 0.05


def _clock(seconds):
    if not math.isfinite(seconds):
        return "?"
    seconds = int(round(seconds))
    return f"{seconds // 3600}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"


class Progress:
    """Rows done, refusals and the time left.

    Parameters
    ----------
    total : int
        Rows to compute.
    show : bool or None
        None or True: a tqdm bar when the stream is a terminal (and tqdm is installed), a plain
        line every few per cent otherwise; False: nothing.
    stream : file, optional
        Where it goes (default: standard error).

    Attributes
    ----------
    mode : {"bar", "lines", "off"}
        What it shows.
    """

    def __init__(self, total, show, stream=None):
        self.total, self.done, self.refused = total, 0, 0
        self.stream = stream if stream is not None else sys.stderr
        self.start = time.monotonic()
        self.bar = None
        self.mode = "off"
        if show is not False and total > 0:
            self.mode = "lines"
            if self.stream.isatty():
                try:
                    from tqdm import tqdm

                    self.bar = tqdm(total=total, unit="row", file=self.stream,
                                    dynamic_ncols=True, desc="ziverer batch")
                    self.mode = "bar"
                except ImportError:
                    pass
        self.every = max(1, math.ceil(total * PROGRESS_LINE_FRACTION))

    def say(self, text):
        """A line of its own, above the bar if there is one."""
        if self.mode == "bar":
            self.bar.write(text, file=self.stream)
        elif self.mode == "lines":
            print(text, file=self.stream, flush=True)

    def row_done(self, refused):
        """Counts a row written (refused: whether the model refused it)."""
        self.done += 1
        self.refused += refused
        if self.mode == "bar":
            self.bar.set_postfix(refused=self.refused, refresh=False)
            self.bar.update(1)
        elif self.mode == "lines" and (self.done % self.every == 0 or self.done == self.total):
            elapsed = time.monotonic() - self.start
            rate = self.done / elapsed if elapsed > 0 else math.inf
            left = (self.total - self.done) / rate if rate > 0 else math.inf
            self.say(f"ziverer batch: {self.done}/{self.total} rows "
                     f"({100 * self.done // self.total}%), {self.refused} refused, "
                     f"{rate:.3g} rows/s, {_clock(left)} left")

    def close(self):
        """Closes the bar."""
        if self.bar is not None:
            self.bar.close()
