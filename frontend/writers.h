// Text writers of the two polarizations. The exported writers dump_TD and output_waveform are
// declared in the chief header; this header adds the writer in geometric units, which takes the
// program's RunOptions (exported with C linkage, but not part of the installed interface), and
// the stream-level form of the standard-output writer.
#ifndef ZIVERER_FRONTEND_WRITERS_H
#define ZIVERER_FRONTEND_WRITERS_H

#include <cstdio>

#include "ZUD_ODEZEVA.h"
#include "frontend/options.h"

ZIVERER_EXTERN_C_BEGIN

/* Writes the series in geometric units (time in units of the total mass from the first sample,
 * strain at unit distance in units of the total mass) to the file options->outname, using
 * options->m1, m2 and distance. The file appears only once it is complete. 0 written, 1 not. */
INT4 dump_convertTD(const RunOptions *options, const REAL8TimeSeries *hplus,
                    const REAL8TimeSeries *hcross);

ZIVERER_EXTERN_C_END

namespace zv {

// output_waveform's text (h+ and hx, or with ampPhase != 0 amplitude and unwrapped phase) written
// to stream, messages to err. 0 written, 1 refused or the stream failed.
int write_waveform_columns(FILE *stream, const REAL8TimeSeries *hplus,
                           const REAL8TimeSeries *hcross, INT4 ampPhase, FILE *err);

} // namespace zv

#endif
