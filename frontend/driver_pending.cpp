// TEMPORARY stand-in for the waveform driver so that the program links until the driver itself
// is built. It refuses every request. Delete this file when the driver lands.
#include "ZUD_ODEZEVA.h"

#include <cstdio>

extern "C" INT4 VARESimZIVERER(REAL8TimeSeries **hplus, REAL8TimeSeries **hcross, REAL8 phiRef,
                               REAL8 deltaT, REAL8 m1, REAL8 m2, REAL8 fMin, REAL8 e0,
                               REAL8 distance, REAL8 inclination, REAL8 spin1z, REAL8 spin2z,
                               const char *jobtag)
{
    (void)hplus, (void)hcross, (void)phiRef, (void)deltaT, (void)m1, (void)m2, (void)fMin,
        (void)e0, (void)distance, (void)inclination, (void)spin1z, (void)spin2z, (void)jobtag;
    std::fprintf(stderr, "VARE Error - : waveform driver not built yet\n");
    return -1;
}
