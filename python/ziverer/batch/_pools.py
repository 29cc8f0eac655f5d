"""Where the rows of a batch run: threads of this process, or the workers of a Dask cluster.

A pool's submit(index, work, request) runs work(request) somewhere and puts (index, future) on
the queue `finished` when it is done; the results come back to this process, which alone
writes the bank.
"""

import concurrent.futures
import math
import os
import threading
import time

from .. import _STOP

__all__ = ["ThreadPool", "DaskPool", "default_workers"]

# How often a Dask pool asks the scheduler how many threads its workers have, s.
CAPACITY_REFRESH_S = 2.0


def default_workers():
    """The cores this process may use (its CPU affinity), at least 1."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


class ThreadPool:
    """Worker threads in this process: the model releases the interpreter lock while it runs.

    Parameters
    ----------
    workers : int
        Threads, each running one row at a time.
    finished : queue.Queue
        Receives (index, future) of each row when it is done.
    """

    def __init__(self, workers, finished):
        self.workers = workers
        self.finished = finished
        self.executor = concurrent.futures.ThreadPoolExecutor(max_workers=workers,
                                                              thread_name_prefix="ziverer-row")
        # Set by close: the rows still running end within a fraction of a second.
        self.stop = threading.Event()

    def where(self):
        """Where the rows run, for the progress line."""
        return f"{self.workers} local thread{'s' if self.workers != 1 else ''}"

    def capacity(self):
        """Rows that can run at once."""
        return self.workers

    def submit(self, index, work, request):
        """Runs work(request) on a thread; (index, future) goes to finished when done."""
        future = self.executor.submit(self._stoppable, work, request)
        future.add_done_callback(lambda done: self.finished.put((index, done)))
        return future

    def _stoppable(self, work, request):
        token = _STOP.set(self.stop)
        try:
            return work(request)
        finally:
            _STOP.reset(token)

    def close(self):
        """Drops the rows not started and stops those still running (an interrupted batch ends
        at once, not when its running rows would have finished)."""
        self.stop.set()
        self.executor.shutdown(wait=True, cancel_futures=True)


class DaskPool:
    """Rows as tasks on the workers of a Dask cluster; the results come back to this process.

    Parameters
    ----------
    client : distributed.Client
        The cluster's client.
    finished : queue.Queue
        Receives (index, future) of each row when it is done.
    """

    def __init__(self, client, finished):
        self.client = client
        self.finished = finished
        self._threads, self._asked = 0, -math.inf

    def where(self):
        """Where the rows run, for the progress line."""
        return f"the Dask cluster at {self.client.scheduler.address}"

    def capacity(self):
        """Threads of the cluster's workers now (workers may join or leave during a batch)."""
        now = time.monotonic()
        if now - self._asked > CAPACITY_REFRESH_S:
            self._threads = sum(self.client.nthreads().values())
            self._asked = now
        return max(self._threads, 1)

    def submit(self, index, work, request):
        """Runs work(request) as a task; (index, future) goes to finished when done."""
        future = self.client.submit(work, request, pure=False)
        future.add_done_callback(lambda done: self.finished.put((index, done)))
        return future

    def close(self):
        """Nothing to release: the client belongs to the caller."""
