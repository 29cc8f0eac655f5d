/* Heap containers in which every number of the system travels. Each has one create and one
 * destroy operation; elements are reached directly through `data`. Counts are 32-bit unsigned. */
#ifndef ZIVERER_CORE_CONTAINERS_H
#define ZIVERER_CORE_CONTAINERS_H

#include "core/types.h"
#include "core/gps.h"

ZIVERER_EXTERN_C_BEGIN

typedef struct tagREAL8Vector {
    UINT4 length;
    REAL8 *data;
} REAL8Vector;

typedef struct tagCOMPLEX16Vector {
    UINT4 length;
    COMPLEX16 *data;
} COMPLEX16Vector;

typedef struct tagUINT4Vector {
    UINT4 length;
    UINT4 *data;
} UINT4Vector;

/* Row-major: element (i, j) of dimensions (a, b) is data[i * b + j]. */
typedef struct tagREAL8Array {
    UINT4Vector *dims;
    REAL8 *data;
} REAL8Array;

typedef struct tagREAL8VectorSequence {
    UINT4 vectorCount;
    UINT4 vectorLength;
    REAL8 *data;
} REAL8VectorSequence;

/* Unit exponents; only copied, never interpreted. */
typedef struct tagPhysicalUnit {
    INT4 exponents[14];
} PhysicalUnit;

/* Dimensionless strain. */
extern const PhysicalUnit qevStrainUnit;

typedef struct tagREAL8TimeSeries {
    char name[64];
    GPSTime epoch;  /* time of the first sample */
    REAL8 deltaT;   /* seconds between samples */
    REAL8 f0;       /* base frequency, Hz (always 0 here) */
    PhysicalUnit unit;
    REAL8Vector *data;
} REAL8TimeSeries;

/* Largest number of dimensions VARECreateREAL8ArrayL accepts. */
#define VARE_ARRAY_MAX_DIMS 16

REAL8Vector *VARECreateREAL8Vector(UINT4 length);
void VAREDestroyREAL8Vector(REAL8Vector *vector);
COMPLEX16Vector *VARECreateCOMPLEX16Vector(UINT4 length);
void VAREDestroyCOMPLEX16Vector(COMPLEX16Vector *vector);
UINT4Vector *VARECreateUINT4Vector(UINT4 length);
void VAREDestroyUINT4Vector(UINT4Vector *vector);
REAL8Array *VARECreateREAL8ArrayL(UINT4 ndim, ...);
void VAREDestroyREAL8Array(REAL8Array *array);
REAL8VectorSequence *VARECreateREAL8VectorSequence(UINT4 vectorCount, UINT4 vectorLength);
void VAREDestroyREAL8VectorSequence(REAL8VectorSequence *sequence);
REAL8TimeSeries *VARECreateREAL8TimeSeries(const char *name, const GPSTime *epoch, REAL8 f0,
                                           REAL8 deltaT, const PhysicalUnit *unit, UINT4 length);
void VAREDestroyREAL8TimeSeries(REAL8TimeSeries *series);

ZIVERER_EXTERN_C_END

#endif
