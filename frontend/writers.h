// Text writers of the two polarizations. The exported writers are declared in the chief header;
// this header adds the stream-level form of the standard-output writer.
#ifndef ZIVERER_FRONTEND_WRITERS_H
#define ZIVERER_FRONTEND_WRITERS_H

#include <cstdio>

#include "ZUD_ODEZEVA.h"

namespace zv {

// output_waveform's text (h+ and hx, or with ampPhase != 0 amplitude and unwrapped phase) written
// to stream, messages to err. 0 written, 1 refused or the stream failed.
int write_waveform_columns(FILE *stream, const REAL8TimeSeries *hplus,
                           const REAL8TimeSeries *hcross, INT4 ampPhase, FILE *err);

} // namespace zv

#endif
