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

/* Counts the inspiral steps reported to a progress callback written in C. */
static void count_inspiral_steps(void *context, INT4 stage, REAL8 omega, UINT8 done, UINT8 total)
{
    (void)done;
    (void)total;
    if (stage == ZIVERER_PROGRESS_INSPIRAL && omega > 0.0)
        ++*(long *)context;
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
    long steps = 0;
    check(hp != NULL && hc != NULL, "allocation");
    ziverer_set_progress_callback(count_inspiral_steps, &steps);
    if (hp && hc) {
        genwaveform(hp, hc, &epoch, &length, 0.0, 1.0 / 4096, 30.0, 30.0, 0.0, 0.0, 30.0, 0.0,
                    100.0, 0.0, 0.0);
        check(length > 100 && length <= CAPACITY, "genwaveform returns samples");
        check(epoch < 0.0, "the epoch lies before the peak at t = 0");
        int finite = 1;
        for (INT4 i = 0; i < length && i < CAPACITY; ++i)
            finite = finite && isfinite(hp[i]) && isfinite(hc[i]);
        check(finite, "finite samples");
        check(steps > 10, "the inspiral's steps reach a progress callback written in C");
    }
    ziverer_set_progress_callback(NULL, NULL);

    /* The merger fits' point of an equal-mass binary: eta = 1/4, a = (chi1 + chi2) / 4. */
    REAL8 eta = 0.0, a = 0.0;
    ziverer_merger_fit_point(30.0 * 1.98892e30, 30.0 * 1.98892e30, 0.5, 0.3, &eta, &a);
    check(fabs(eta - 0.25) < 1e-12 && fabs(a - 0.2) < 1e-12, "merger fit point from C");
    ZivererDeferredFiles *held = ziverer_defer_file_commits();
    check(held != NULL, "a holding of by-product files");
    check(ziverer_commit_deferred_files(held) == 0, "committing an empty holding");
    ziverer_destroy_orbit(NULL); /* releasing no orbit is nothing */
    free(hp);
    free(hc);
    if (failures == 0)
        printf("c_caller: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
