// labels: physics
// The exact bytes of the program's output files for three short requests (quasi-circular,
// eccentric, spinning with its dynamics file), pinned by their SHA-256. A change of the model,
// its tables or the writers that alters any number shows here; a restructuring must not.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/support.h"

namespace {

using zvtest::ProgramRun;
using zvtest::run_program;
using zvtest::TempDir;

// SHA-256 of a file, from the system's sha256sum.
std::string sha256_of(const std::string &path)
{
    FILE *p = popen(("sha256sum '" + path + "'").c_str(), "r");
    if (!p)
        return "";
    char digest[65] = {0};
    const int read = std::fscanf(p, "%64s", digest);
    pclose(p);
    return read == 1 ? std::string(digest) : std::string();
}

struct Golden {
    const char *what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> files; // name, SHA-256
};

TEST(DriverGolden, ThreeRequestsGiveTheirPinnedBytes)
{
    if (sha256_of("/dev/null").size() != 64)
        GTEST_SKIP() << "sha256sum is not available";
    const Golden cases[] = {
        {"quasi-circular",
         {"--m1", "30", "--m2", "25", "--f-min", "25", "--sample-rate", "4096", "--outname",
          "circular.dat"},
         {{"circular.dat", "f18a228ffd1b2d93118fa105b34f8bc4173e7e85e0414cb95be5dceb77d97d76"}}},
        {"eccentric",
         {"--m1", "20", "--m2", "15", "--e0", "0.2", "--f-min", "25", "--sample-rate", "4096",
          "--inclination", "0.7", "--phiRef", "0.4", "--outname", "eccentric.dat"},
         {{"eccentric.dat", "2f23b77a8398b2634934d3156a534186b46a8e49098113330ba7d74fc0421673"}}},
        {"spinning, with its dynamics",
         {"--m1", "40", "--m2", "10", "--spin1z", "0.4", "--spin2z", "-0.3", "--f-min", "25",
          "--sample-rate", "4096", "--distance", "400", "--outname", "spinning.dat", "--jobtag",
          "golden"},
         {{"spinning.dat", "604c830488c7d78974b01ee0f85cd6a7d33ce00e4470a077173e2bf622e1e307"},
          {"dynamic_v1_golden.txt",
           "08bbaf25cbe9a6f71a3cac991170eeb05dcf1243034414bd14a09a619b59f3c8"}}},
    };
    for (const Golden &g : cases) {
        const TempDir dir;
        const ProgramRun run = run_program(dir, g.args);
        ASSERT_EQ(run.status, 0) << g.what << ": " << run.err;
        for (const auto &file : g.files) {
            const std::string digest = sha256_of(dir / file.first);
            EXPECT_EQ(digest, file.second) << g.what << ": " << file.first;
        }
    }
}

} // namespace
