// Command-line options of the ziverer program: the RunOptions record, its defaults, the help text
// and the parser. The record is the program's own: the library's installed interface does not
// name it.
#ifndef ZIVERER_FRONTEND_OPTIONS_H
#define ZIVERER_FRONTEND_OPTIONS_H

#include <cstdio>

#include "ZUD_ODEZEVA.h"
#include "core/constants.h"

/* The options of one command-line run, all physical inputs in SI units (masses in kg, distance
 * in m, sampling interval in s, angles in rad, frequencies in Hz). Text fields always end in a
 * terminating zero. */
typedef struct tagRunOptions {
    INT4 ampOrder;        /* twice the PN order of the amplitude (stored, not used) */
    REAL8 phiRef;         /* phase at the reference point */
    REAL8 deltaT;         /* sampling interval */
    REAL8 m1;             /* mass of the first body */
    REAL8 m2;             /* mass of the second body */
    REAL8 fMin;           /* starting frequency */
    REAL8 e0;             /* eccentricity at fMin */
    REAL8 fMax;           /* stop frequency (stored, not used) */
    REAL8 distance;       /* luminosity distance */
    REAL8 inclination;    /* line of sight against orbital angular momentum */
    REAL8 spin1x, spin1y, spin1z;
    REAL8 spin2x, spin2y, spin2z;
    REAL8 longAscNodes;   /* longitude of ascending nodes (polarization rotation) */
    INT4 writeToFile;     /* 1: write to outname; 0: write to standard output */
    char outname[256];    /* output file name */
    INT4 ampPhase;        /* 1: amplitude and phase on standard output */
    INT4 verbose;         /* 1: report the generation time */
    char jobtag[256];     /* tag of the dynamics file; "None" writes none */
} RunOptions;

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

// The request the options describe, for ziverer_generate: the SI numbers as parsed, the jobtag
// pointing into the record (which must outlive the request), the faithful computation.
ZivererRequest request_of(const RunOptions &options);

} // namespace zv

#endif
