/*
 * Checks the create and destroy functions of the library's containers: the sizes they record, the
 * element layout, and what zero, null, oversized or wrapping arguments give. Refused sizes come
 * back as a null pointer, while a zero size gives a real container with null data that still has
 * to be destroyed. Where a function reports on standard error, the test captures the stream around
 * just that call and compares the whole text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ZUD_ODEZEVA.h"

TEST(Containers, ZeroLengthVectorsHaveNoData)
{
    REAL8Vector *r = VARECreateREAL8Vector(0);
    COMPLEX16Vector *c = VARECreateCOMPLEX16Vector(0);
    UINT4Vector *u = VARECreateUINT4Vector(0);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(r->data, nullptr);
    EXPECT_EQ(c->data, nullptr);
    EXPECT_EQ(u->data, nullptr);
    VAREDestroyREAL8Vector(r);
    VAREDestroyCOMPLEX16Vector(c);
    VAREDestroyUINT4Vector(u);
}

TEST(Containers, VectorsHoldTheirElements)
{
    REAL8Vector *r = VARECreateREAL8Vector(7);
    COMPLEX16Vector *c = VARECreateCOMPLEX16Vector(3);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(r->length, 7u);
    for (UINT4 i = 0; i < r->length; ++i)
        r->data[i] = i;
    c->data[2] = COMPLEX16(1.5, -2.5);
    // Each complex element is stored as real part then imaginary part.
    const double *raw = reinterpret_cast<const double *>(c->data);
    // Element 2 starts at double 2 * 2 = 4, so its real part is raw[4] and its imaginary part
    // raw[5].
    EXPECT_EQ(raw[4], 1.5);
    EXPECT_EQ(raw[5], -2.5);
    VAREDestroyREAL8Vector(r);
    VAREDestroyCOMPLEX16Vector(c);
}

TEST(Containers, DestroyingAbsentContainersDoesNothing)
{
    VAREDestroyREAL8Vector(nullptr);
    VAREDestroyCOMPLEX16Vector(nullptr);
    VAREDestroyUINT4Vector(nullptr);
    VAREDestroyREAL8Array(nullptr);
    VAREDestroyREAL8VectorSequence(nullptr);
    VAREDestroyREAL8TimeSeries(nullptr);
}

TEST(Containers, TwoDimensionalArrayIsRowMajor)
{
    // The first argument is the number of dimensions, and one size for each dimension follows it.
    REAL8Array *a = VARECreateREAL8ArrayL(2, 5, 1000);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->dims->length, 2u);
    EXPECT_EQ(a->dims->data[0], 5u);
    EXPECT_EQ(a->dims->data[1], 1000u);
    for (UINT4 i = 0; i < 5000; ++i)
        a->data[i] = i;
    // Row 3, column 7 lies at 3 * 1000 + 7 = 3007, and each element was filled with its own flat
    // index. The last dimension varies fastest.
    EXPECT_EQ(a->data[3 * 1000 + 7], 3007.0);
    VAREDestroyREAL8Array(a);
}

TEST(Containers, ArrayBeyondTheDimensionLimitIsRefused)
{
    // An array needs at least one dimension. This differs from a dimension of size zero, which is
    // accepted.
    EXPECT_EQ(VARECreateREAL8ArrayL(0), nullptr);
    EXPECT_EQ(VARECreateREAL8ArrayL(VARE_ARRAY_MAX_DIMS + 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                    1, 1, 1, 1),
              nullptr);
}

TEST(Containers, SequenceWithAZeroCountHasNoDataAndReportsOnDestroy)
{
    REAL8VectorSequence *s = VARECreateREAL8VectorSequence(3, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->data, nullptr);
    EXPECT_EQ(s->vectorCount, 3u);
    // Capture starts after creation, so the expected text comes from the destroy call alone: three
    // vectors of length zero leave null data beside a nonzero count, and that is reported.
    testing::internal::CaptureStderr();
    VAREDestroyREAL8VectorSequence(s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error(22)");
}

TEST(Containers, ConsistentSequenceDestroysSilently)
{
    REAL8VectorSequence *s = VARECreateREAL8VectorSequence(4, 3);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->data, nullptr);
    // Index 11 is the last of 4 * 3 = 12 elements, so the write touches the end of the block.
    s->data[11] = 1.0;
    testing::internal::CaptureStderr();
    VAREDestroyREAL8VectorSequence(s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Containers, TimeSeriesCopiesItsDescription)
{
    // Both fields carry the sign, so this stamp means -10.3 s.
    GPSTime epoch = {-10, -300000000};
    REAL8TimeSeries *ts = VARECreateREAL8TimeSeries("H_PLUS", &epoch, 0.0, 1.0 / 4096, &qevStrainUnit, 9);
    ASSERT_NE(ts, nullptr);
    EXPECT_STREQ(ts->name, "H_PLUS");
    EXPECT_EQ(ts->epoch.seconds, -10);
    EXPECT_EQ(ts->epoch.nanoseconds, -300000000);
    EXPECT_EQ(ts->deltaT, 1.0 / 4096);
    EXPECT_EQ(ts->f0, 0.0);
    EXPECT_EQ(ts->data->length, 9u);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(ts->unit.exponents[i], i == 5 ? 1 : 0);
    VAREDestroyREAL8TimeSeries(ts);
}

TEST(Containers, LongSeriesNameIsCutTo63Characters)
{
    const std::string longName(80, 'x');
    GPSTime epoch = {0, 0};
    REAL8TimeSeries *ts = VARECreateREAL8TimeSeries(longName.c_str(), &epoch, 0.0, 1.0, &qevStrainUnit, 1);
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(std::strlen(ts->name), 63u);
    VAREDestroyREAL8TimeSeries(ts);

    // A null name is accepted and stored as an empty string.
    ts = VARECreateREAL8TimeSeries(nullptr, &epoch, 0.0, 1.0, &qevStrainUnit, 1);
    ASSERT_NE(ts, nullptr);
    EXPECT_STREQ(ts->name, "");
    VAREDestroyREAL8TimeSeries(ts);
}

// Sizes whose product does not fit in 32 bits would wrap to a smaller block than the
// dimensions describe: no container rather than one that callers would overrun.
TEST(Containers, SizesWhoseProductWrapsAreRefused)
{
    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits.
    EXPECT_EQ(VARECreateREAL8ArrayL(2, 65536u, 65536u), nullptr);
    // The first two factors give 2^24, which fits; only the third takes the product to 2^36, so
    // the check has to cover each multiplication.
    EXPECT_EQ(VARECreateREAL8ArrayL(3, 4096u, 4096u, 4096u), nullptr);
    testing::internal::CaptureStderr();
    // This product is 2^32 + 65536 and wraps to 65536, a plausible nonzero size, so looking for a
    // zero result would not catch it.
    EXPECT_EQ(VARECreateREAL8VectorSequence(65536u, 65537u), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error(12)");
    // A zero size is no overflow.
    REAL8Array *empty = VARECreateREAL8ArrayL(2, 0u, 4000000000u);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->data, nullptr);
    VAREDestroyREAL8Array(empty);
}
