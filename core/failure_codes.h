// The numeric failure reports of the library: after a failure's message, many stages write
// "Error(%d)" (some "Error!(%d)") with one of these codes and no newline. The codes are part of
// the program's messages, so each has one name here instead of a bare number at every report.
#ifndef ZIVERER_CORE_FAILURE_CODES_H
#define ZIVERER_CORE_FAILURE_CODES_H

#include "core/messages.h"

namespace zv {

enum FailureCode : int {
    NO_MEMORY = 12,               // an allocation failed
    ABSENT_INPUT = 14,            // a required input is missing
    INVALID_INPUT = 22,           // an input is inconsistent or out of range
    TOO_FEW_SAMPLES = 128,        // a series is too short for what is asked of it
    SIZE_MISMATCH = 129,          // sizes that must match do not
    CALLED_FUNCTION_FAILED = 1024 // a function called on the way failed
};

// "Error(<code>)", the common form.
inline void report_failure(FailureCode code)
{
    report("Error(%d)", static_cast<int>(code));
}

// "Error!(<code>)", the form of the ringdown attachment and of the flux.
inline void report_failure_marked(FailureCode code)
{
    report("Error!(%d)", static_cast<int>(code));
}

} // namespace zv

#endif
