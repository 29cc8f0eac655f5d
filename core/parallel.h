// Per-sample stages of a request spread over a few threads. Each output sample of those stages is
// computed from its own state alone, so the numbers cannot depend on how the samples are shared
// out; the messages the samples report are kept per block and passed on in the order of the
// samples, so that they read as those of a plain loop. The number of threads is a setting of the
// request on the calling thread (like its message sink): 1 runs everything on the calling thread,
// which is what a caller that already runs requests in a pool of its own should ask for.
#ifndef ZIVERER_CORE_PARALLEL_H
#define ZIVERER_CORE_PARALLEL_H

#include <functional>

#include "core/types.h"

namespace zv {

// The default number of threads: the processors of the machine, at most 8.
unsigned default_request_threads();

// The number of threads for the per-sample stages of the calling thread's request: the count
// of the innermost ScopedRequestThreads, or the default.
unsigned request_threads();

// The calling thread's own setting for all its later requests (threads <= 0: none, the default
// again), as a caller's thread pool sets it; a request's ScopedRequestThreads comes first.
void set_calling_thread_request_threads(int threads);

// Sets the calling thread's count for the lifetime of the object (threads <= 0: the calling
// thread's own setting, else the default);
// the previous setting comes back after.
class ScopedRequestThreads {
public:
    explicit ScopedRequestThreads(int threads);
    ~ScopedRequestThreads();
    ScopedRequestThreads(const ScopedRequestThreads &) = delete;
    ScopedRequestThreads &operator=(const ScopedRequestThreads &) = delete;

private:
    unsigned previous_;
};

// Calls body(begin, end) on contiguous blocks that cover [0, n) once, on up to `threads` threads
// (the calling thread is one of them; threads <= 1 or a small n: one call body(0, n) here).
// body must only write what belongs to its samples. Returns after every block is done.
void for_each_block(UINT4 n, unsigned threads, const std::function<void(UINT4, UINT4)> &body);

// For the library's own threads: blocks every signal that a process receives from outside
// (all but those a fault raises on the faulting thread), so that such signals reach the
// caller's threads, whose handlers and masks decide what they do.
void block_outside_signals_on_this_thread();

// A second thread for splitting one short computation in two, many times over (the right-hand
// side of the equations of motion, some ten microseconds, at every stage of every step): the
// caller posts a task, does its own part, and calls finish(), which runs the task on the calling
// thread when the partner has not started it yet, so that a partner slowed or asleep delays
// nothing. A task must not report messages (they would not reach the request's sink).
class TaskPartner {
public:
    TaskPartner();  // starts the thread; without it every task runs in finish()
    ~TaskPartner(); // tells it to end (it is not waited for: it touches nothing of the caller's)
    TaskPartner(const TaskPartner &) = delete;
    TaskPartner &operator=(const TaskPartner &) = delete;

    // Hands task(arg) to the partner; one task at a time, each followed by finish().
    void post(void (*task)(void *), void *arg);
    // Returns when the posted task is done.
    void finish();
    // False once the caller has often had to wait long for the partner (on a machine with more
    // threads running than processors, where the partner is often descheduled mid-task): the
    // caller then does better on its own.
    bool worthwhile() const;

    struct Shared;

private:
    Shared *shared_ = nullptr; // held by this object and by the thread, freed by the last
};

// The calling thread's partner for the duration of the object (null: none), and the current one.
class ScopedTaskPartner {
public:
    explicit ScopedTaskPartner(TaskPartner *partner);
    ~ScopedTaskPartner();
    ScopedTaskPartner(const ScopedTaskPartner &) = delete;
    ScopedTaskPartner &operator=(const ScopedTaskPartner &) = delete;

private:
    TaskPartner *previous_;
};
TaskPartner *current_task_partner();

} // namespace zv

#endif
