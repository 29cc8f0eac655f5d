#include "core/parallel.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "core/messages.h"

namespace zv {

namespace {

constexpr unsigned MAX_DEFAULT_THREADS = 8;
// Blocks per thread: a few, so that a thread slowed by other work on the machine holds up little.
constexpr unsigned BLOCKS_PER_THREAD = 8;
// Fewer samples than this are not worth a thread.
constexpr UINT4 MIN_SAMPLES_PER_THREAD = 64;

// 0: no setting, the default applies.
thread_local unsigned t_requestThreads = 0;
thread_local TaskPartner *t_taskPartner = nullptr;

enum TaskState : int { IDLE, POSTED, RUNNING, DONE, STOP };
// Rounds of spinning before the partner goes to sleep, some tens of microseconds.
constexpr int SPINS_BEFORE_SLEEP = 20000;

inline void pause_briefly()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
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
    return t_requestThreads != 0 ? t_requestThreads : default_request_threads();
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
    std::thread thread;
    bool started = false;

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
                if (++spins < SPINS_BEFORE_SLEEP) {
                    pause_briefly();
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

TaskPartner::TaskPartner() : shared_(new (std::nothrow) Shared)
{
    if (!shared_)
        return;
    try {
        shared_->thread = std::thread([s = shared_] { s->serve(); });
        shared_->started = true;
    } catch (const std::system_error &) {
        // No partner: finish() runs every task.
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
        shared_->thread.join();
    }
    delete shared_;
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
    while (shared_->state.load(std::memory_order_acquire) != DONE)
        pause_briefly();
    shared_->state.store(IDLE, std::memory_order_relaxed);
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

void for_each_block(UINT4 n, unsigned threads, const std::function<void(UINT4, UINT4)> &body)
{
    if (threads > n / MIN_SAMPLES_PER_THREAD)
        threads = n / MIN_SAMPLES_PER_THREAD;
    if (threads <= 1) {
        body(0, n);
        return;
    }
    const UINT4 blocks = threads * BLOCKS_PER_THREAD;
    std::unique_ptr<CapturedMessages[]> messages(new (std::nothrow) CapturedMessages[blocks]);
    std::unique_ptr<std::thread[]> workers(new (std::nothrow) std::thread[threads - 1]);
    if (!messages || !workers) {
        body(0, n);
        return;
    }
    // Block b covers [b n / blocks, (b + 1) n / blocks).
    std::atomic<UINT4> next{0};
    const auto work = [&]() {
        for (UINT4 b; (b = next.fetch_add(1)) < blocks;) {
            const UINT4 begin = (UINT4)((UINT8)b * n / blocks);
            const UINT4 end = (UINT4)((UINT8)(b + 1) * n / blocks);
            const ScopedMessageSink sink(&messages[b]);
            body(begin, end);
        }
    };
    unsigned started = 0;
    for (; started < threads - 1; ++started) {
        try {
            workers[started] = std::thread(work);
        } catch (const std::system_error &) {
            break; // the threads that did start, and this one, do all the blocks
        }
    }
    work();
    for (unsigned i = 0; i < started; ++i)
        workers[i].join();
    for (UINT4 b = 0; b < blocks; ++b)
        if (!messages[b].text().empty())
            report("%s", messages[b].text().c_str());
}

} // namespace zv
