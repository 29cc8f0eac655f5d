/* A program built against an installed ziverer: it includes the chief header from the installed
 * include folder, links the installed shared library and asks for one short waveform. */
#include <ZUD_ODEZEVA.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

int main(void)
{
    enum { CAPACITY = 100000 };
    REAL8 *hp = malloc(sizeof(REAL8) * CAPACITY);
    REAL8 *hc = malloc(sizeof(REAL8) * CAPACITY);
    REAL8 epoch = 0.0;
    INT4 length = 0;
    if (!hp || !hc)
        return 1;
    /* 30 + 30 solar masses from 30 Hz at 4096 Hz, face on, 100 Mpc. */
    genwaveform(hp, hc, &epoch, &length, 0.0, 1.0 / 4096, 30.0, 30.0, 0.0, 0.0, 30.0, 0.0, 100.0,
                0.0, 0.0);
    int finite = length > 0;
    for (INT4 i = 0; i < length && i < CAPACITY; ++i)
        finite = finite && isfinite(hp[i]) && isfinite(hc[i]);
    printf("installed ziverer: %d samples from t = %.6f s\n", (int)length, epoch);
    free(hp);
    free(hc);
    return finite && epoch < 0.0 ? 0 : 1;
}
