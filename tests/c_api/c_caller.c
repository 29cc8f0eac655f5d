/* A plain C caller of the library: the chief header must compile as C, and the C entry points
 * must be callable from C with C's own complex type. Exits 0 when every check holds. */
#include "ZUD_ODEZEVA.h"

#include <complex.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

static int failures = 0;

static void check(int ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "c_caller: %s\n", what);
        ++failures;
    }
}

int main(void)
{
    /* Containers and helpers across the C ABI. */
    REAL8Vector *v = VARECreateREAL8Vector(4);
    check(v != NULL && v->length == 4, "REAL8Vector of 4");
    VAREDestroyREAL8Vector(v);
    COMPLEX16 z = MYcpow(XQEVCOMPLEX16Rect(0.0, 1.0), 2);
    check(creal(z) == -1.0 && cimag(z) == 0.0, "i^2 = -1 through the C ABI");

    /* A short waveform: 30 + 30 solar masses from 30 Hz at 4096 Hz, face on, 100 Mpc. */
    enum { CAPACITY = 100000 };
    REAL8 *hp = malloc(sizeof(REAL8) * CAPACITY);
    REAL8 *hc = malloc(sizeof(REAL8) * CAPACITY);
    REAL8 epoch = 0.0;
    INT4 length = 0;
    check(hp != NULL && hc != NULL, "allocation");
    if (hp && hc) {
        genwaveform(hp, hc, &epoch, &length, 0.0, 1.0 / 4096, 30.0, 30.0, 0.0, 0.0, 30.0, 0.0,
                    100.0, 0.0, 0.0);
        check(length > 100 && length <= CAPACITY, "genwaveform returns samples");
        check(epoch < 0.0, "the epoch lies before the peak at t = 0");
        int finite = 1;
        for (INT4 i = 0; i < length && i < CAPACITY; ++i)
            finite = finite && isfinite(hp[i]) && isfinite(hc[i]);
        check(finite, "finite samples");
    }
    free(hp);
    free(hc);
    if (failures == 0)
        printf("c_caller: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
