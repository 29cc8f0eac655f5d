#include "core/progress.h"

namespace zv {
namespace detail {

thread_local ProgressObserver *t_progress_observer = nullptr;

} // namespace detail
} // namespace zv
