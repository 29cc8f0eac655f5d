/* GPS time stamps: whole seconds plus nanoseconds, both carrying the sign of the whole value. */
#ifndef ZIVERER_CORE_GPS_H
#define ZIVERER_CORE_GPS_H

#include "core/types.h"

ZIVERER_EXTERN_C_BEGIN

typedef struct tagGPSTime {
    INT4 seconds;
    INT4 nanoseconds; /* strictly between -1e9 and 1e9, same sign as seconds */
} GPSTime;

/* Every operation returns its target; an absent target (or increment) gives NULL, and the two
 * readers give NaN and 0 for an absent stamp. */
REAL8 XQEVGPSGetREAL8(const GPSTime *t);
GPSTime *XQEVGPSSetREAL8(GPSTime *t, REAL8 x);
GPSTime *XQEVGPSSet(GPSTime *t, INT4 seconds, INT8 nanoseconds);
GPSTime *XQEVINT8NSToGPS(GPSTime *t, INT8 ns);
INT8 XQEVGPSToINT8NS(const GPSTime *t);
GPSTime *XQEVGPSAddGPS(GPSTime *t, const GPSTime *dt);
GPSTime *XQEVGPSAdd(GPSTime *t, REAL8 dt);

ZIVERER_EXTERN_C_END

#endif
