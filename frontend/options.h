// Command-line options of the ziverer program: the RunOptions record (declared in the chief
// header), its defaults, the help text and the parser.
#ifndef ZIVERER_FRONTEND_OPTIONS_H
#define ZIVERER_FRONTEND_OPTIONS_H

#include <cstdio>

#include "ZUD_ODEZEVA.h"
#include "core/constants.h"

namespace zv {

// The help text, printed whole to standard error.
extern const char usage[];

// Fills every field of *options with its default (a 10 + 1.4 solar-mass binary at 100 Mpc, face
// on, from 40 Hz, circular, sampled at 4096 Hz, written to "simulation.dat").
void set_default_options(RunOptions *options);

enum class ParseOutcome {
    Run,     // options complete: run the request
    Help,    // help was asked for; usage printed
    Version, // the version was asked for and printed
    Invalid  // an option or a value was refused: message, then the usage for an unknown option
             // or one line pointing to the help for a missing or unusable value
};

// The version of this build, e.g. "0.1".
const char *version();

// Reads argv[1 .. argc-1] into *options (which should hold the defaults), writing the "f_0 = ..."
// line, help, error messages and one note for each given input that has no effect to err, and
// the version ("ziverer 0.1") to out. Does not end the process.
ParseOutcome parse_options(int argc, char **argv, RunOptions *options, FILE *err,
                           FILE *out = stdout);

// The program's parser: a new record with the defaults and the command line applied. Help and
// refused options end the process with status 1, the version with status 0. The caller releases
// the record with free().
RunOptions *parse_args(int argc, char **argv);

} // namespace zv

#endif
