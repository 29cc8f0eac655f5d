/*
 * Routes printf-style messages to the calling thread's sink, or to standard error without one.
 * report writes to the sink directly, while message_stream returns a FILE that reaches it through
 * forward_to_sink. Both read thread-local pointers that ScopedMessageSink sets and restores, so
 * nested scopes must end in reverse order on their own thread.
 */
#include "core/messages.h"

#include <cstdarg>
#include <cstdlib>
#include <vector>

namespace zv {

namespace {

// The sink of the request running on this thread, and the stream that forwards to it.
thread_local MessageSink *currentSink = nullptr;
thread_local FILE *currentStream = nullptr;

ssize_t forward_to_sink(void *cookie, const char *buffer, size_t size)
{
    // Returning the full size below tells stdio that nothing was left unwritten.
    static_cast<MessageSink *>(cookie)->write(buffer, size);
    return (ssize_t)size;
}

FILE *open_sink_stream(MessageSink *sink)
{
    cookie_io_functions_t functions{};
    functions.write = forward_to_sink;
    FILE *stream = fopencookie(sink, "w", functions);
    // Without buffering, fprintf text keeps its order among messages from report.
    if (stream)
        std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

} // namespace

void report(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    if (!currentSink) {
        std::vfprintf(stderr, format, args);
        va_end(args);
        return;
    }
    char small[512];
    std::va_list again;
    // The first vsnprintf uses up args, so a second pass needs this copy.
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    // 511 characters fit beside the terminating null; 512 need the larger buffer.
    if ((size_t)length < sizeof small) {
        currentSink->write(small, (size_t)length);
    } else {
        std::vector<char> large((size_t)length + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        currentSink->write(large.data(), (size_t)length);
    }
    va_end(again);
}

FILE *message_stream()
{
    return currentStream ? currentStream : stderr;
}

ScopedMessageSink::ScopedMessageSink(MessageSink *sink)
    : previous_(currentSink), previousStream_(currentStream)
{
    currentSink = sink;
    currentStream = sink ? open_sink_stream(sink) : nullptr;
}

ScopedMessageSink::~ScopedMessageSink()
{
    if (currentStream)
        std::fclose(currentStream);
    currentSink = previous_;
    currentStream = previousStream_;
}

} // namespace zv
