// The committed calibration-table source is what its generator writes: regenerate it into the
// build tree with the values file it names and compare byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "file_contents.h"

namespace {

using zvtest::file_contents;

TEST(NqcTables, GeneratedSourceIsUpToDate)
{
    const std::string src = ZIVERER_SOURCE_DIR;
    const std::string committed = file_contents(src + "/model/nqc/nqc_tables.cpp");
    ASSERT_FALSE(committed.empty());

    const std::string marker = "// Values file: ";
    const size_t at = committed.find(marker);
    ASSERT_NE(at, std::string::npos);
    // The file name runs from just past the 16-character marker to the end of that line. Without a
    // newline the length becomes huge and substr stops at the end of the text.
    const size_t eol = committed.find('\n', at);
    const std::string values = committed.substr(at + marker.size(), eol - at - marker.size());

    const std::string out = std::string(ZIVERER_BINARY_DIR) + "/nqc_tables_regenerated.cpp";
    // The generator runs from the source directory so that a relative name recorded in the table
    // file resolves there.
    std::string cmd = "cd '" + src + "' && '" + ZIVERER_BINARY_DIR +
                      "/tools/nqc_tables/nqc_tables_gen' '" + out + "'";
    if (values != "none")
        cmd += " '" + values + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole files.
    EXPECT_TRUE(file_contents(out) == committed)
        << "model/nqc/nqc_tables.cpp differs from what tools/nqc_tables writes; regenerate it";
}

TEST(NqcTables, GeneratorRejectsSpinTermsWithoutSpin)
{
    const std::string dir = ZIVERER_BINARY_DIR;
    const std::string values = dir + "/nqc_bad_values.txt";
    {
        std::ofstream f(values);
        f << "# a4 table, non-zero at chi = 0 in the first row\nT_a4\n";
        // The table has 50 * 69 = 3450 entries. Index 40 lies in the first row whichever of the
        // two is the row length.
        for (int k = 0; k < 50 * 69; ++k)
            f << (k == 40 ? 1.0 : 0.0) << "\n";
    }
    const std::string cmd = "'" + dir + "/tools/nqc_tables/nqc_tables_gen' '" + dir +
                            "/nqc_bad_out.cpp' '" + values + "' 2>/dev/null";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    {
        // Reopening truncates the file, and the scope closes it before the same command reads it
        // again, now with 3 numbers.
        std::ofstream f(values);
        f << "T_a1 1 2 3\n";
    }
    EXPECT_NE(std::system(cmd.c_str()), 0) << "short table accepted";
}

} // namespace
