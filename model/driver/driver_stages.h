// Pure pieces of the waveform driver, kept apart from the stages so that the bookkeeping they do
// (sample counts, the orbital-frequency peak, the attachment time, the ringdown comb, the
// amplitude's soundness, the name of the dynamics file) can be checked on synthetic data: the
// headers of the stages that hold them, for callers that take them all (tests, tools). Internal
// to the library; C++ only.
#ifndef ZIVERER_MODEL_DRIVER_DRIVER_STAGES_H
#define ZIVERER_MODEL_DRIVER_DRIVER_STAGES_H

#include "core/records.h"
#include "core/types.h"
#include "model/driver/amplitude_check.h"
#include "model/driver/attachment.h"
#include "model/driver/dynamics_file.h"
#include "model/driver/fine_rate.h"
#include "model/driver/fine_run.h"
#include "model/driver/orbital_rates.h"
#include "model/driver/peak_and_epoch.h"
#include "model/driver/prepare.h"
#include "model/driver/sample_series.h"
#include "model/waveform/eccentric_correction.h"

#endif
