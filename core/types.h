/* Fixed-width scalar types shared by every part of ziverer, usable from C and C++. */
#ifndef ZIVERER_CORE_TYPES_H
#define ZIVERER_CORE_TYPES_H

#include <stdint.h>

typedef int16_t INT2;
typedef int32_t INT4;
typedef int64_t INT8;
typedef uint32_t UINT4;
typedef uint64_t UINT8;
typedef float REAL4;
typedef double REAL8;

/* A complex double stored as (real part, imaginary part). In C++ this is std::complex<double>,
 * whose layout and calling convention match C's double _Complex. */
#ifdef __cplusplus
#include <complex>
typedef std::complex<double> COMPLEX16;
#else
typedef double _Complex COMPLEX16;
#endif

/* Declarations between these two marks form the exported C interface: C linkage, and default
 * visibility in a library whose other symbols are built hidden. */
#ifdef __cplusplus
#define ZIVERER_EXTERN_C_BEGIN extern "C" { _Pragma("GCC visibility push(default)")
#define ZIVERER_EXTERN_C_END _Pragma("GCC visibility pop") }
#else
#define ZIVERER_EXTERN_C_BEGIN _Pragma("GCC visibility push(default)")
#define ZIVERER_EXTERN_C_END _Pragma("GCC visibility pop")
#endif

#endif
