// Where the model's messages go. Every warning and error of a request is written through
// zv::report, which sends it to the sink that the calling thread's request has set, or to
// standard error when it has set none (the program's case: the same bytes as a plain fprintf).
// The sink is per thread and set only for the duration of one request, so two requests on two
// threads never mix their messages, and a caller (the Python binding, a batch worker) can hand
// each refusal back with the message that explains it.
#ifndef ZIVERER_CORE_MESSAGES_H
#define ZIVERER_CORE_MESSAGES_H

#include <cstdio>
#include <string>

namespace zv {

// Receives the text of each message, already formatted, in the order written.
class MessageSink {
public:
    virtual void write(const char *text, size_t length) = 0;

protected:
    ~MessageSink() = default;
};

// A sink that keeps every message of a request in one string.
class CapturedMessages final : public MessageSink {
public:
    void write(const char *text, size_t length) override { text_.append(text, length); }
    const std::string &text() const { return text_; }

private:
    std::string text_;
};

// printf-style message to the calling thread's sink (standard error when none is set).
void report(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A stream for code that writes messages with fprintf: standard error when the calling thread
// has no sink, otherwise an unbuffered stream that forwards to the sink.
FILE *message_stream();

// Sets the calling thread's sink for the lifetime of the object and restores the previous one
// after it; a null sink leaves messages on standard error.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink *sink);
    ~ScopedMessageSink();
    ScopedMessageSink(const ScopedMessageSink &) = delete;
    ScopedMessageSink &operator=(const ScopedMessageSink &) = delete;

private:
    MessageSink *previous_;
    FILE *previousStream_;
};

} // namespace zv

#endif
