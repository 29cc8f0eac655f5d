// Vectors, arrays, sequences and time series. The creators never initialise the data and never
// print, except the sequence creator, whose callers expect an "Error(12)" report.
#include "core/containers.h"
#include "core/failure_codes.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>

extern "C" {

const PhysicalUnit qevStrainUnit = {{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}};

} // extern "C"

namespace {

// One template for the three plain vectors: record plus an optional block of `length` elements.
template <typename Vector, typename Element>
Vector *create_vector(UINT4 length)
{
    // Length 0 is a valid request: the record comes back with null data, so a null return means
    // only that an allocation failed. Callers must test length before touching data.
    Vector *vector = static_cast<Vector *>(std::malloc(sizeof(Vector)));
    if (!vector)
        return nullptr;
    vector->length = length;
    vector->data = nullptr;
    if (length > 0) {
        vector->data = static_cast<Element *>(std::malloc(sizeof(Element) * (size_t)length));
        if (!vector->data) {
            // The record is released here because the caller receives null and could no longer
            // reach it.
            std::free(vector);
            return nullptr;
        }
    }
    return vector;
}

// Accepts null and records with null data, so clean-up paths can call it unconditionally. The
// elements go first, since their address is held in the record.
template <typename Vector>
void destroy_vector(Vector *vector)
{
    if (!vector)
        return;
    if (vector->data) {
        vector->length = 0;
        std::free(vector->data);
    }
    vector->data = nullptr;
    std::free(vector);
}

} // namespace

extern "C" {

REAL8Vector *VARECreateREAL8Vector(UINT4 length)
{
    return create_vector<REAL8Vector, REAL8>(length);
}

void VAREDestroyREAL8Vector(REAL8Vector *vector) { destroy_vector(vector); }

COMPLEX16Vector *VARECreateCOMPLEX16Vector(UINT4 length)
{
    return create_vector<COMPLEX16Vector, COMPLEX16>(length);
}

void VAREDestroyCOMPLEX16Vector(COMPLEX16Vector *vector) { destroy_vector(vector); }

UINT4Vector *VARECreateUINT4Vector(UINT4 length)
{
    return create_vector<UINT4Vector, UINT4>(length);
}

void VAREDestroyUINT4Vector(UINT4Vector *vector) { destroy_vector(vector); }

// The variable arguments must be exactly ndim values of type UINT4: they are read back with that
// type, and a wider one such as size_t would be undefined behaviour. The result owns two further
// blocks, its dims vector and its data, both released by VAREDestroyREAL8Array.
REAL8Array *VARECreateREAL8ArrayL(UINT4 ndim, ...)
{
    if (ndim == 0 || ndim > VARE_ARRAY_MAX_DIMS)
        return nullptr;
    UINT4 sizes[VARE_ARRAY_MAX_DIMS];
    UINT4 product = 1; // 32-bit unsigned arithmetic, as the callers expect
    bool overflow = false;
    va_list ap;
    va_start(ap, ndim);
    for (UINT4 i = 0; i < ndim; ++i) {
        sizes[i] = va_arg(ap, UINT4);
        // Tests by division before multiplying, because the wrapped product could look harmless.
        // For 65536 x 65536 the second pass finds 65536 > 4294967295 / 65536 = 65535 and sets the
        // flag, although product then becomes 0. The test for a zero size guards the division. The
        // loop doesn't return early, so va_end is reached on every path.
        overflow = overflow || (sizes[i] != 0 && product > UINT32_MAX / sizes[i]);
        product *= sizes[i];
    }
    va_end(ap);
    // A wrapped product would give a block smaller than the dimensions describe.
    if (overflow)
        return nullptr;

    REAL8Array *array = static_cast<REAL8Array *>(std::malloc(sizeof(REAL8Array)));
    if (!array)
        return nullptr;
    // ndim is at least 1 here, so a successful vector has non-null data and the copy below has a
    // destination.
    array->dims = VARECreateUINT4Vector(ndim);
    if (!array->dims) {
        std::free(array);
        return nullptr;
    }
    std::memcpy(array->dims->data, sizes, sizeof(UINT4) * ndim);
    array->data = nullptr;
    // A zero among the sizes makes the product 0: the array is still returned, with its dims
    // filled in and data null.
    if (product > 0) {
        array->data = static_cast<REAL8 *>(std::malloc(sizeof(REAL8) * (size_t)product));
        if (!array->data) {
            // Undoes the earlier allocations in reverse, dims before the record that points to it.
            VAREDestroyUINT4Vector(array->dims);
            std::free(array);
            return nullptr;
        }
    }
    return array;
}

void VAREDestroyREAL8Array(REAL8Array *array)
{
    if (!array)
        return;
    // Null dims or null data are harmless here, as both release calls accept null.
    VAREDestroyUINT4Vector(array->dims);
    std::free(array->data);
    std::free(array);
}

REAL8VectorSequence *VARECreateREAL8VectorSequence(UINT4 vectorCount, UINT4 vectorLength)
{
    REAL8VectorSequence *sequence =
        static_cast<REAL8VectorSequence *>(std::malloc(sizeof(REAL8VectorSequence)));
    if (!sequence) {
        zv::report_failure(zv::NO_MEMORY);
        return nullptr;
    }
    sequence->vectorCount = vectorCount;
    sequence->vectorLength = vectorLength;
    sequence->data = nullptr;
    // May already have wrapped, so it is used only after the division test below. For 65536
    // vectors of length 65537 it holds 65536, but 65537 > 65535 rejects the request before malloc
    // sees that size.
    const UINT4 count = vectorCount * vectorLength; // 32-bit unsigned arithmetic
    if (vectorCount > 0 && vectorLength > 0) {
        // A wrapped count would give a block smaller than the counts describe: no memory for it.
        if (vectorLength > UINT32_MAX / vectorCount) {
            zv::report_failure(zv::NO_MEMORY);
            std::free(sequence);
            return nullptr;
        }
        sequence->data = static_cast<REAL8 *>(std::malloc(sizeof(REAL8) * (size_t)count));
        if (!sequence->data) {
            zv::report_failure(zv::NO_MEMORY);
            std::free(sequence);
            return nullptr;
        }
    }
    return sequence;
}

void VAREDestroyREAL8VectorSequence(REAL8VectorSequence *sequence)
{
    if (!sequence)
        return;
    // The two checks compare the counts with the pointer: data under a zero count, or null data
    // with a nonzero count, is reported as INVALID_INPUT. Reporting doesn't stop the release; both
    // blocks are freed afterwards in either case.
    const bool empty = sequence->vectorCount == 0 || sequence->vectorLength == 0;
    if (empty && sequence->data)
        zv::report_failure(zv::INVALID_INPUT);
    if (!sequence->data && (sequence->vectorCount != 0 || sequence->vectorLength != 0))
        zv::report_failure(zv::INVALID_INPUT);
    std::free(sequence->data);
    std::free(sequence);
}

REAL8TimeSeries *VARECreateREAL8TimeSeries(const char *name, const GPSTime *epoch, REAL8 f0,
                                           REAL8 deltaT, const PhysicalUnit *unit, UINT4 length)
{
    REAL8TimeSeries *series = static_cast<REAL8TimeSeries *>(std::malloc(sizeof(REAL8TimeSeries)));
    if (!series)
        return nullptr;
    // The series owns this vector. A length of 0 still yields a non-null vector, so null means an
    // allocation failed and the series is given up as well.
    series->data = VARECreateREAL8Vector(length);
    if (!series->data) {
        std::free(series);
        return nullptr;
    }
    // Zeroing first supplies the terminator: strncpy writes none when the name fills all the
    // characters it may copy.
    std::memset(series->name, 0, sizeof series->name);
    if (name) {
        std::strncpy(series->name, name, sizeof series->name - 1); // at most 63 characters
    }
    // Epoch and unit are copied by value, so the caller's objects need not outlive the series; a
    // null pointer for either gives zeros.
    series->epoch = epoch ? *epoch : GPSTime{0, 0};
    series->f0 = f0;
    series->deltaT = deltaT;
    if (unit)
        series->unit = *unit;
    else
        std::memset(&series->unit, 0, sizeof series->unit);
    return series;
}

void VAREDestroyREAL8TimeSeries(REAL8TimeSeries *series)
{
    if (!series)
        return;
    VAREDestroyREAL8Vector(series->data);
    std::free(series);
}

} // extern "C"
