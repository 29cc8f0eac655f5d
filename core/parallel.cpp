#include "core/parallel.h"

#include <atomic>
#include <csignal>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "core/cancellation.h"
#include "core/messages.h"

namespace zv {

namespace {

constexpr unsigned MAX_DEFAULT_THREADS = 8;
// Blocks per thread: a few, so that a thread slowed by other work on the machine holds up little.
constexpr unsigned BLOCKS_PER_THREAD = 8;
// Fewer samples than this are not worth a thread.
constexpr UINT4 MIN_SAMPLES_PER_THREAD = 64;
// Samples of a block on the calling thread alone between two looks at the request's
// cancellation (tens of milliseconds of the costliest per-sample work).
constexpr UINT4 SERIAL_BLOCK_SAMPLES = 16384;

// 0: no setting, the default applies.
thread_local unsigned t_requestThreads = 0;
thread_local unsigned t_callerThreads = 0;
thread_local TaskPartner *t_taskPartner = nullptr;

enum TaskState : int { IDLE, POSTED, RUNNING, DONE, STOP };
// Waiting: first spinning (a task comes some microseconds after the last), then giving the
// processor up between looks (on a machine with more threads than processors the thread waited
// for may need it), and the idle partner finally sleeps.
constexpr int SPINS_BEFORE_YIELDING = 2000;
constexpr int YIELDS_BEFORE_SLEEP = 200;

// One round of waiting, the count-th.
inline void wait_round(int count)
{
    if (count < SPINS_BEFORE_YIELDING) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    } else {
        std::this_thread::yield();
    }
}

} // namespace

unsigned default_request_threads()
{
    const unsigned hardware = std::thread::hardware_concurrency();
    if (hardware == 0)
        return 1;
    return hardware < MAX_DEFAULT_THREADS ? hardware : MAX_DEFAULT_THREADS;
}

unsigned request_threads()
{
    if (t_requestThreads != 0)
        return t_requestThreads;
    return t_callerThreads != 0 ? t_callerThreads : default_request_threads();
}

void set_calling_thread_request_threads(int threads)
{
    t_callerThreads = threads > 0 ? (unsigned)threads : 0;
}

ScopedRequestThreads::ScopedRequestThreads(int threads) : previous_(t_requestThreads)
{
    t_requestThreads = threads > 0 ? (unsigned)threads : 0;
}

ScopedRequestThreads::~ScopedRequestThreads()
{
    t_requestThreads = previous_;
}

struct TaskPartner::Shared {
    std::atomic<int> state{IDLE};
    void (*task)(void *) = nullptr;
    void *arg = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    bool sleeping = false; // guarded by mutex
    bool started = false;
    std::atomic<int> holders{1};
    // The caller's record: tasks finished, and how many of them it had to wait long for.
    unsigned long finished = 0, stalled = 0;

    // Runs the posted task if nobody has taken it yet.
    bool take_and_run()
    {
        int expected = POSTED;
        if (!state.compare_exchange_strong(expected, RUNNING, std::memory_order_acquire))
            return false;
        task(arg);
        state.store(DONE, std::memory_order_release);
        return true;
    }

    void serve()
    {
        for (;;) {
            int spins = 0;
            int s;
            while ((s = state.load(std::memory_order_acquire)) != POSTED && s != STOP) {
                if (++spins < SPINS_BEFORE_YIELDING + YIELDS_BEFORE_SLEEP) {
                    wait_round(spins);
                    continue;
                }
                std::unique_lock<std::mutex> lock(mutex);
                sleeping = true;
                wake.wait(lock, [this] {
                    const int now = state.load(std::memory_order_acquire);
                    return now == POSTED || now == STOP;
                });
                sleeping = false;
                spins = 0;
            }
            if (s == STOP)
                return;
            take_and_run();
        }
    }
};

namespace {

// Lets go of a record held by several threads; the last one frees it.
template <typename Record> void let_go(Record *record)
{
    if (record->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete record;
}

} // namespace

void block_outside_signals_on_this_thread()
{
    sigset_t set;
    sigfillset(&set);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
        sigdelset(&set, fault);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TaskPartner::TaskPartner() : shared_(new (std::nothrow) Shared)
{
    if (!shared_)
        return; // no partner: post() runs every task
    Shared *s = shared_;
    s->holders.fetch_add(1, std::memory_order_relaxed);
    try {
        std::thread([s] {
            block_outside_signals_on_this_thread();
            s->serve();
            let_go(s);
        }).detach();
        s->started = true;
    } catch (const std::system_error &) {
        s->holders.fetch_sub(1, std::memory_order_relaxed); // no thread: finish() runs every task
    }
}

TaskPartner::~TaskPartner()
{
    if (!shared_)
        return;
    if (shared_->started) {
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            shared_->state.store(STOP, std::memory_order_release);
        }
        shared_->wake.notify_one();
    }
    let_go(shared_);
}

void TaskPartner::post(void (*task)(void *), void *arg)
{
    if (!shared_) {
        task(arg);
        return;
    }
    shared_->task = task;
    shared_->arg = arg;
    shared_->state.store(POSTED, std::memory_order_release);
    if (shared_->started) {
        std::unique_lock<std::mutex> lock(shared_->mutex, std::try_to_lock);
        // A partner that is asleep (or about to sleep, holding the lock) is woken; one that
        // spins sees the task by itself.
        if (!lock.owns_lock() || shared_->sleeping) {
            if (lock.owns_lock())
                lock.unlock();
            shared_->wake.notify_one();
        }
    }
}

void TaskPartner::finish()
{
    if (!shared_)
        return;
    shared_->take_and_run();
    int count = 0;
    for (; shared_->state.load(std::memory_order_acquire) != DONE; ++count)
        wait_round(count);
    shared_->state.store(IDLE, std::memory_order_relaxed);
    ++shared_->finished;
    if (count >= SPINS_BEFORE_YIELDING)
        ++shared_->stalled;
}

bool TaskPartner::worthwhile() const
{
    // Worth it while at most one task in sixteen kept the caller waiting (after a first few).
    return shared_ && (shared_->stalled < 32 || shared_->stalled * 16 < shared_->finished);
}

ScopedTaskPartner::ScopedTaskPartner(TaskPartner *partner) : previous_(t_taskPartner)
{
    t_taskPartner = partner;
}

ScopedTaskPartner::~ScopedTaskPartner()
{
    t_taskPartner = previous_;
}

TaskPartner *current_task_partner()
{
    return t_taskPartner;
}

namespace {

// What the threads of one for_each_block share (freed by the last thread to let go of it).
// Workers are not waited for: one that starts only after every block is taken (the system may be slow to run a new
// thread on a busy machine) finds nothing to do and ends, touching nothing but this.
struct BlockWork {
    std::atomic<int> holders{1};
    UINT4 n = 0, blocks = 0;
    const std::function<void(UINT4, UINT4)> *body = nullptr;
    // The request's cancellation: once it is cancelled the blocks not yet begun are skipped
    // (the request fails); only the calling thread looks for one (poll), the others read it.
    Cancellation *cancellation = nullptr;
    std::unique_ptr<CapturedMessages[]> messages;
    std::atomic<UINT4> next{0};
    std::atomic<UINT4> done{0};
    std::mutex mutex;
    std::condition_variable allDone;

    bool cancelled(bool caller) const
    {
        return cancellation && (caller ? cancellation->poll() : cancellation->cancelled());
    }

    void work(bool caller)
    {
        for (UINT4 b; (b = next.fetch_add(1)) < blocks;) {
            const UINT4 begin = (UINT4)((UINT8)b * n / blocks);
            const UINT4 end = (UINT4)((UINT8)(b + 1) * n / blocks);
            if (!cancelled(caller)) {
                const ScopedMessageSink sink(&messages[b]);
                (*body)(begin, end);
            }
            if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == blocks) {
                std::lock_guard<std::mutex> lock(mutex);
                allDone.notify_all();
            }
        }
    }
};

// The blocks on the calling thread, in order, looking at the request's cancellation between
// them: once it is cancelled the rest is skipped (the request fails), as with several threads.
void serial_blocks(UINT4 n, const std::function<void(UINT4, UINT4)> &body)
{
    Cancellation *cancellation = request_cancellation();
    if (!cancellation) {
        body(0, n);
        return;
    }
    for (UINT4 begin = 0; begin < n && !cancellation->poll();) {
        const UINT4 end = n - begin > SERIAL_BLOCK_SAMPLES ? begin + SERIAL_BLOCK_SAMPLES : n;
        body(begin, end);
        begin = end;
    }
}

// Blocks of a stage on several threads: BLOCKS_PER_THREAD each to balance their loads, and no
// block much longer than SERIAL_BLOCK_SAMPLES, so that the calling thread, which looks at the
// request's cancellation before each of its blocks, looks often enough.
UINT4 block_count(UINT4 n, unsigned threads)
{
    const UINT4 balanced = threads * BLOCKS_PER_THREAD;
    const UINT4 bounded = n / SERIAL_BLOCK_SAMPLES + 1;
    return balanced > bounded ? balanced : bounded;
}

} // namespace

void for_each_block(UINT4 n, unsigned threads, const std::function<void(UINT4, UINT4)> &body)
{
    if (threads > n / MIN_SAMPLES_PER_THREAD)
        threads = n / MIN_SAMPLES_PER_THREAD;
    if (threads <= 1) {
        serial_blocks(n, body);
        return;
    }
    BlockWork *shared = new (std::nothrow) BlockWork;
    if (shared)
        shared->messages.reset(new (std::nothrow) CapturedMessages[block_count(n, threads)]);
    if (!shared || !shared->messages) {
        delete shared;
        serial_blocks(n, body);
        return;
    }
    // Block b covers [b n / blocks, (b + 1) n / blocks).
    shared->n = n;
    shared->blocks = block_count(n, threads);
    shared->body = &body;
    shared->cancellation = request_cancellation();
    for (unsigned i = 0; i + 1 < threads; ++i) {
        shared->holders.fetch_add(1, std::memory_order_relaxed);
        try {
            std::thread([shared] {
                block_outside_signals_on_this_thread();
                shared->work(false);
                let_go(shared);
            }).detach();
        } catch (const std::system_error &) {
            shared->holders.fetch_sub(1, std::memory_order_relaxed);
            break; // the threads that did start, and this one, do all the blocks
        }
    }
    shared->work(true);
    {
        std::unique_lock<std::mutex> lock(shared->mutex);
        shared->allDone.wait(
            lock, [&] { return shared->done.load(std::memory_order_acquire) == shared->blocks; });
    }
    for (UINT4 b = 0; b < shared->blocks; ++b)
        if (!shared->messages[b].text().empty())
            report("%s", shared->messages[b].text().c_str());
    let_go(shared);
}

} // namespace zv
