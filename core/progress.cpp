#include "core/progress.h"

namespace zv {

namespace {

// The calling thread's observer, set only for the scope of a ScopedProgressObserver.
thread_local ProgressObserver *t_observer = nullptr;

} // namespace

ProgressObserver *progress_observer()
{
    return t_observer;
}

ProgressObserver *exchange_progress_observer(ProgressObserver *observer)
{
    ProgressObserver *previous = t_observer;
    t_observer = observer;
    return previous;
}

} // namespace zv
