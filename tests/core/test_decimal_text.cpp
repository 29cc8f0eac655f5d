// The decimal text of doubles written by std::to_chars must be the very bytes that printf gives
// for "%.16e", "%e" and "%.9f": every output file depends on it. Compared over special values,
// values at both ends of the exponent range, exact decimal ties (where the rounding rule shows)
// and many random bit patterns; and through the block writer.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/decimal_text.h"
#include "frontend/support.h"

namespace {

struct Form {
    const char *printf_format;
    char *(*put)(char *, double);
};

const Form FORMS[] = {
    {"%.16e", zv::put_e16},
    {"%e", zv::put_e6},
    {"%.9f", zv::put_f9},
};

// Number of values whose text differs from printf's (and the first few, for the message).
struct Comparison {
    long mismatches = 0;
    std::string first;

    void check(double x)
    {
        for (const Form &f : FORMS) {
            char expected[zv::DECIMAL_TEXT_MAX + 8];
            char got[zv::DECIMAL_TEXT_MAX + 8];
            const int n = std::snprintf(expected, sizeof expected, f.printf_format, x);
            const char *end = f.put(got, x);
            if (n != end - got || std::memcmp(expected, got, (size_t)n) != 0) {
                if (++mismatches <= 5) {
                    char hex[64];
                    std::snprintf(hex, sizeof hex, "%a", x);
                    first += std::string(f.printf_format) + " of " + hex + ": " + expected +
                             " vs " + std::string(got, (size_t)(end - got)) + "\n";
                }
            }
        }
    }
};

double from_bits(uint64_t bits)
{
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

TEST(DecimalText, SpecialValuesAsPrintf)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.5,
        -2.5,
        10.0,
        1e-21,
        -2.5e-22,
        9.5,
        99.5,
        1e22,
        1e23,
        inf,
        -inf,
        nan,
        -nan,
        from_bits(0x7ff0000000000001ull),
        from_bits(0xfff8000000000001ull),
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        from_bits(0x000fffffffffffffull), // largest subnormal
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::epsilon(),
        1e-300,
        1e300,
        1e-100,
        1e100,
        0.1,
        0.2,
        0.3,
        1.0 / 3.0,
        2.0 / 3.0,
        // 17 significant digits and an exact 5 in the 18th: the tie goes to even.
        1234567890123456.25,
        1234567890123456.75,
        2251799813685247.75,
        // ties of "%.9f" and "%e"
        0.0000000005,
        0.0000000015,
        0.0000000025,
        1.0000005,
        1.0000015,
        1234562.5,
        1234567.5,
        -1.0000000005,
        12.0000000025,
    };
    Comparison c;
    for (double x : values)
        c.check(x);
    EXPECT_EQ(c.mismatches, 0) << c.first;
}

TEST(DecimalText, EveryBinaryExponentAsPrintf)
{
    // For each of the 2047 exponents, the extreme and a few random significands, both signs.
    std::mt19937_64 random(20261221);
    Comparison c;
    for (uint64_t e = 0; e < 2047; ++e) {
        const uint64_t significands[] = {
            0, 1, 0xfffffffffffffull, random() >> 12, random() >> 12, random() >> 12};
        for (uint64_t s : significands)
            for (uint64_t sign : {0ull, 1ull})
                c.check(from_bits(sign << 63 | e << 52 | s));
    }
    EXPECT_EQ(c.mismatches, 0) << c.first;
}

TEST(DecimalText, ExactTiesAsPrintf)
{
    // Odd multiples of powers of two have a decimal expansion that ends in 5; with the right
    // length that 5 is the first digit dropped, an exact tie for the rounding.
    std::mt19937_64 random(7);
    Comparison c;
    for (int i = 0; i < 4000; ++i) {
        const double odd53 = (double)((random() >> 11) | 1);
        for (int k = 1; k <= 12; ++k)
            c.check(std::ldexp(odd53, -k)); // ties of "%.16e"
        const double odd22 = (double)((random() >> 42) | 1);
        for (int k = -10; k <= 30; ++k)
            c.check(std::ldexp(odd22, -k)); // ties of "%e"
        const double n = (double)((int64_t)(random() >> 24) - ((int64_t)1 << 39));
        for (int k = 9; k <= 34; ++k)
            c.check(std::ldexp(n, -k)); // ties of "%.9f"
    }
    EXPECT_EQ(c.mismatches, 0) << c.first;
}

TEST(DecimalText, RandomBitPatternsAsPrintf)
{
    std::mt19937_64 random(42);
    Comparison c;
    for (int i = 0; i < 60000; ++i)
        c.check(from_bits(random()));
    // Waveform-like magnitudes: strains near 1e-21, times near 1e2, phases near 1e3.
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 30000; ++i) {
        c.check(unit(random) * 1e-21);
        c.check(unit(random) * 300.0);
        c.check(unit(random) * 4000.0);
    }
    EXPECT_EQ(c.mismatches, 0) << c.first;
}

TEST(DecimalText, BlockWriterGivesTheTextOfFprintf)
{
    // More lines than one block holds, so that the text crosses several block boundaries.
    std::mt19937_64 random(3);
    zvtest::MemStream viaBlock, viaPrintf;
    {
        zv::TextBlock text(viaBlock.get());
        ASSERT_TRUE(text.ready());
        text.put("# header\n");
        std::fprintf(viaPrintf.get(), "# header\n");
        for (int i = 0; i < 40000; ++i) {
            const double a = from_bits(random()), b = i * 0.25 - 3.0;
            char *p = text.line(2 * zv::DECIMAL_TEXT_MAX + 2);
            p = zv::put_e16(p, a);
            *p++ = ' ';
            p = zv::put_f9(p, b);
            *p++ = '\n';
            text.done(p);
            std::fprintf(viaPrintf.get(), "%.16e %.9f\n", a, b);
        }
        ASSERT_TRUE(text.flush());
    }
    const std::string block = viaBlock.str(), printed = viaPrintf.str();
    EXPECT_GT(block.size(), 2 * zv::TextBlock::SIZE);
    EXPECT_TRUE(block == printed);
}

} // namespace
