// One waveform request through zv::generate, with the request settings the command line does
// not offer (the number of threads, the fast mode), its text written as the program writes its
// simulation.dat. For bench/perf_compare:
//
//     build/bench/run_request [--m1 M] [--m2 M] [--spin1z S] [--spin2z S] [--e0 E] [--f-min F]
//                             [--sample-rate R] [--inclination I] [--threads N] [--fast]
//                             [--outname FILE] [--no-output]
//
// Exit status 0 when the waveform was generated and written (with --no-output: generated, and
// nothing written, to time the computation alone).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ZUD_ODEZEVA.h"
#include "core/output_file.h"
#include "model/driver/request.h"

int main(int argc, char **argv)
{
    zv::Request r;
    std::string outname = "simulation.dat";
    bool write = true;
    for (int i = 1; i < argc; ++i) {
        const char *option = argv[i];
        if (std::strcmp(option, "--fast") == 0) {
            r.fast = true;
            continue;
        }
        if (std::strcmp(option, "--no-output") == 0) {
            write = false;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "run_request: %s needs a value\n", option);
            return 1;
        }
        const char *value = argv[++i];
        const double x = std::atof(value);
        if (std::strcmp(option, "--m1") == 0)
            r.mass1 = x;
        else if (std::strcmp(option, "--m2") == 0)
            r.mass2 = x;
        else if (std::strcmp(option, "--spin1z") == 0)
            r.spin1z = x;
        else if (std::strcmp(option, "--spin2z") == 0)
            r.spin2z = x;
        else if (std::strcmp(option, "--e0") == 0)
            r.eccentricity = x;
        else if (std::strcmp(option, "--f-min") == 0)
            r.f_lower = x;
        else if (std::strcmp(option, "--sample-rate") == 0)
            r.delta_t = 1.0 / x;
        else if (std::strcmp(option, "--inclination") == 0)
            r.inclination = x;
        else if (std::strcmp(option, "--threads") == 0)
            r.threads = std::atoi(value);
        else if (std::strcmp(option, "--outname") == 0)
            outname = value;
        else {
            std::fprintf(stderr, "run_request: unknown option %s\n", option);
            return 1;
        }
    }
    zv::Waveform w;
    if (zv::generate(r, &w) != 0)
        return 1;
    if (!write)
        return 0;
    return zv::write_file_whole(
               outname.c_str(),
               [&](FILE *file) { return dump_TD(file, w.hplus.get(), w.hcross.get()); },
               stderr) == 0
               ? 0
               : 1;
}
