// labels: physics;slow
// The committed quasi-normal-mode tables are exactly what the generator writes today.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "file_contents.h"

namespace {

using zvtest::file_contents;

} // namespace

// Runs the built generator into a scratch file in the build tree and compares the result with the
// whole committed table source, so a change to the generator and a hand edit of the tables both
// show up here.
TEST(QnmTablesUpToDate, GeneratorReproducesCommittedFile)
{
    const std::string tool = std::string(ZIVERER_BINARY_DIR) + "/tools/qnm_tables/qnm_tables";
    const std::string committed = std::string(ZIVERER_SOURCE_DIR) + "/model/ringdown/qnm_tables.cpp";
    if (!std::ifstream(tool).good())
        GTEST_SKIP() << "generator not built: " << tool;
    const std::string fresh = std::string(ZIVERER_BINARY_DIR) + "/qnm_tables_regenerated.cpp";
    const std::string cmd = "\"" + tool + "\" --threads 6 \"" + fresh + "\" 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string a = file_contents(committed);
    const std::string b = file_contents(fresh);
    ASSERT_FALSE(a.empty());
    // Comparing inside EXPECT_TRUE keeps a mismatch from dumping both complete files into the log,
    // as EXPECT_EQ on strings would.
    EXPECT_TRUE(a == b) << "model/ringdown/qnm_tables.cpp is stale: regenerate it with " << tool;
    std::remove(fresh.c_str());
}
