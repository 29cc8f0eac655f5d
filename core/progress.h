// Progress of a long request, for whoever wants to show it: the coarse integration of the
// inspiral reports its orbital frequency at every step, and the long per-sample loops (the mode
// along the coarse trajectory, the writing of the text) their count, to the calling thread's
// observer, if one is set. The observer is per thread and set only for a scope, so requests on
// other threads are unaffected, and a report costs one call and a thread-local load when nobody
// observes.
#ifndef ZIVERER_CORE_PROGRESS_H
#define ZIVERER_CORE_PROGRESS_H

namespace zv {

// The per-sample loops that report their count.
enum class ProgressStage {
    Waveform, // the (2,2) mode along the inspiral, sample by sample on the output grid
    Writing   // the text of the output
};

class ProgressObserver {
public:
    // One step of the inspiral's integration: omega is the orbital frequency in units of the
    // inverse total mass (the gravitational-wave frequency is omega / (pi M)).
    virtual void inspiral_step(double omega) = 0;
    // Sample done of total in a per-sample loop over the output grid.
    virtual void samples_done(ProgressStage stage, unsigned long done, unsigned long total) = 0;

protected:
    ~ProgressObserver() = default;
};

// The calling thread's observer (null when none is set).
ProgressObserver *progress_observer();
// Sets it; returns the one it replaces.
ProgressObserver *exchange_progress_observer(ProgressObserver *observer);

// Called by the coarse integration at each step.
inline void note_inspiral_progress(double omega)
{
    if (ProgressObserver *observer = progress_observer())
        observer->inspiral_step(omega);
}

// Called by the per-sample loops at each sample.
inline void note_samples_done(ProgressStage stage, unsigned long done, unsigned long total)
{
    if (ProgressObserver *observer = progress_observer())
        observer->samples_done(stage, done, total);
}

// Sets the calling thread's observer for the object's lifetime; the previous one comes back after.
class ScopedProgressObserver {
public:
    explicit ScopedProgressObserver(ProgressObserver *observer)
        : previous_(exchange_progress_observer(observer))
    {
    }
    ~ScopedProgressObserver() { exchange_progress_observer(previous_); }
    ScopedProgressObserver(const ScopedProgressObserver &) = delete;
    ScopedProgressObserver &operator=(const ScopedProgressObserver &) = delete;

private:
    ProgressObserver *previous_;
};

} // namespace zv

#endif
