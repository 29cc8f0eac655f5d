#include "core/parallel.h"

#include <atomic>
#include <memory>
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
