// Stopping a request early on its caller's demand (an interactive user's Ctrl-C, a pool that
// shuts down). The caller gives the request a Cancellation; the model asks it between chunks
// of work (steps of the inspiral's integration, blocks of the per-sample stages) whether to go
// on, and a cancelled request ends like a failed one: -1, its records released, nothing
// written. The object is the request's own: it is set for the calling thread only, for the
// duration of one request, so requests on other threads are unaffected.
#ifndef ZIVERER_CORE_CANCELLATION_H
#define ZIVERER_CORE_CANCELLATION_H

#include <atomic>

namespace zv {

class Cancellation {
public:
    // Asks the request to stop; safe from any thread.
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    // Whether the request was asked to stop.
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    // Called by the model on the request's own thread between chunks of work, every few
    // milliseconds at most; a caller that learns of a cancellation only by looking (a pending
    // signal of an interpreter) looks here and calls cancel(). Then cancelled().
    bool poll()
    {
        if (!cancelled())
            look();
        return cancelled();
    }

    virtual ~Cancellation() = default;

protected:
    virtual void look() {}

private:
    std::atomic<bool> cancelled_{false};
};

// The calling thread's request's cancellation (null when it has none).
Cancellation *request_cancellation();

// True when the calling thread's request has been cancelled, after a poll of its cancellation.
inline bool request_cancelled()
{
    Cancellation *c = request_cancellation();
    return c && c->poll();
}

// Sets the calling thread's cancellation for the object's lifetime (null: none); the previous
// one comes back after.
class ScopedCancellation {
public:
    explicit ScopedCancellation(Cancellation *cancellation);
    ~ScopedCancellation();
    ScopedCancellation(const ScopedCancellation &) = delete;
    ScopedCancellation &operator=(const ScopedCancellation &) = delete;

private:
    Cancellation *previous_;
};

} // namespace zv

#endif
