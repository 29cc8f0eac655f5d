// Decimal text of doubles in the three forms our text files use, "%.16e", "%e" and "%.9f",
// written without the formatted-output machinery of stdio: std::to_chars gives the same
// characters (the shortest exponent of two digits, correct rounding with ties to even, "inf",
// "nan" and their signs, '.' whatever the locale) several times faster. A test compares both
// over many values, including negative zero, subnormals, the largest exponents and exact ties.
// Header only, so that the program's own writers and the library share it.
#ifndef ZIVERER_CORE_DECIMAL_TEXT_H
#define ZIVERER_CORE_DECIMAL_TEXT_H

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace zv {

// Room that one number needs at most: "%.9f" of the largest double has 309 digits before the
// point.
constexpr size_t DECIMAL_TEXT_MAX = 352;

namespace detail {

inline char *put_number(char *out, double x, std::chars_format form, int precision,
                        const char *printf_format)
{
    const std::to_chars_result r = std::to_chars(out, out + DECIMAL_TEXT_MAX, x, form, precision);
    if (r.ec == std::errc())
        return r.ptr;
    // Not reached with DECIMAL_TEXT_MAX of room; the printf form is the reference.
    const int n = std::snprintf(out, DECIMAL_TEXT_MAX, printf_format, x);
    return out + (n > 0 ? n : 0);
}

} // namespace detail

// "%.16e": 17 significant digits, enough to read every double back exactly.
inline char *put_e16(char *out, double x)
{
    return detail::put_number(out, x, std::chars_format::scientific, 16, "%.16e");
}

// "%e": 7 significant digits.
inline char *put_e6(char *out, double x)
{
    return detail::put_number(out, x, std::chars_format::scientific, 6, "%e");
}

// "%.9f": nine digits after the point.
inline char *put_f9(char *out, double x)
{
    return detail::put_number(out, x, std::chars_format::fixed, 9, "%.9f");
}

// Text gathered in a large block and handed to the stream in few writes. line(n) gives room for
// n characters, done(end) keeps what was written up to end. A failed write is remembered: the
// caller asks failed() (errno then tells why) and stops.
class TextBlock {
public:
    static constexpr size_t SIZE = (size_t)1 << 18;

    explicit TextBlock(FILE *stream) : stream_(stream), data_(new (std::nothrow) char[SIZE]) {}
    TextBlock(const TextBlock &) = delete;
    TextBlock &operator=(const TextBlock &) = delete;

    // False when the block could not be allocated.
    bool ready() const { return data_ != nullptr; }

    // Room for n <= SIZE characters at the returned place.
    char *line(size_t n)
    {
        if (SIZE - used_ < n)
            flush();
        return data_.get() + used_;
    }
    void done(const char *end) { used_ = (size_t)(end - data_.get()); }

    // Literal text.
    void put(const char *text)
    {
        const size_t n = std::strlen(text);
        std::memcpy(line(n), text, n);
        used_ += n;
    }

    // Hands what was gathered to the stream; false once any write has failed.
    bool flush()
    {
        if (used_ > 0 && !failed_ && std::fwrite(data_.get(), 1, used_, stream_) != used_)
            failed_ = true;
        used_ = 0;
        return !failed_;
    }
    bool failed() const { return failed_; }

private:
    FILE *stream_;
    std::unique_ptr<char[]> data_;
    size_t used_ = 0;
    bool failed_ = false;
};

} // namespace zv

#endif
