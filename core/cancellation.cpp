#include "core/cancellation.h"

namespace zv {

namespace {

// The calling thread's request's cancellation, set only for the scope of a ScopedCancellation.
thread_local Cancellation *t_cancellation = nullptr;

} // namespace

Cancellation *request_cancellation()
{
    return t_cancellation;
}

ScopedCancellation::ScopedCancellation(Cancellation *cancellation) : previous_(t_cancellation)
{
    t_cancellation = cancellation;
}

ScopedCancellation::~ScopedCancellation()
{
    t_cancellation = previous_;
}

} // namespace zv
