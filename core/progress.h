// Progress of a long request, for whoever wants to show it: the coarse integration of the
// inspiral reports its orbital frequency at every step to the calling thread's observer, if one
// is set. The observer is per thread and set only for a scope, so requests on other threads are
// unaffected, and the report costs one thread-local load when nobody observes.
#ifndef ZIVERER_CORE_PROGRESS_H
#define ZIVERER_CORE_PROGRESS_H

namespace zv {

class ProgressObserver {
public:
    // One step of the inspiral's integration: omega is the orbital frequency in units of the
    // inverse total mass (the gravitational-wave frequency is omega / (pi M)).
    virtual void inspiral_step(double omega) = 0;

protected:
    ~ProgressObserver() = default;
};

namespace detail {
extern thread_local ProgressObserver *t_progress_observer;
}

// Called by the coarse integration at each step.
inline void note_inspiral_progress(double omega)
{
    if (ProgressObserver *observer = detail::t_progress_observer)
        observer->inspiral_step(omega);
}

// Sets the calling thread's observer for the object's lifetime; the previous one comes back after.
class ScopedProgressObserver {
public:
    explicit ScopedProgressObserver(ProgressObserver *observer)
        : previous_(detail::t_progress_observer)
    {
        detail::t_progress_observer = observer;
    }
    ~ScopedProgressObserver() { detail::t_progress_observer = previous_; }
    ScopedProgressObserver(const ScopedProgressObserver &) = delete;
    ScopedProgressObserver &operator=(const ScopedProgressObserver &) = delete;

private:
    ProgressObserver *previous_;
};

} // namespace zv

#endif
