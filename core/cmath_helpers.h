/* The system's own scalar and complex helpers, used in place of the library's versions so that
 * every result is reproducible to the bit, and the model's failure marker. */
#ifndef ZIVERER_CORE_CMATH_HELPERS_H
#define ZIVERER_CORE_CMATH_HELPERS_H

#include "core/types.h"

ZIVERER_EXTERN_C_BEGIN

/* Base-2 logarithm: log(x) divided by the stored ln 2. */
REAL8 MYlog2(REAL8 x);
/* Cube root as pow(x, 1/3): NaN for negative x. */
REAL8 MYcbrt(REAL8 x);
/* (r cos th, r sin th). */
COMPLEX16 CX16polar(REAL8 r, REAL8 th);
COMPLEX16 XQEVCOMPLEX16Rect(REAL8 re, REAL8 im);
/* z^n by n repeated multiplications; z^0 = 1. */
COMPLEX16 MYcpow(COMPLEX16 z, UINT4 n);
/* 1 when x carries the model's failure marker (the bit pattern of the integer 417), else 0. */
INT4 VAREIsREAL8FailNaN(REAL8 x);

ZIVERER_EXTERN_C_END

#ifdef __cplusplus
/* Modulus, argument and exponential of a complex number. They carry the C library's names, so
 * they live in a namespace of their own: in our code `cabs(z)` means these, while the exported
 * symbol set keeps clear of libc's cabs/carg/cexp. */
namespace zv {
REAL8 cabs(COMPLEX16 z);
REAL8 carg(COMPLEX16 z);
COMPLEX16 cexp(COMPLEX16 z);
} // namespace zv
using zv::cabs;
using zv::carg;
using zv::cexp;

/* The model's failure marker as a double: the subnormal whose bytes are the integer 417. */
REAL8 zv_fail_marker();
#endif

#endif
