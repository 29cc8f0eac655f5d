// The whole of a file as bytes (empty when it cannot be read), for the tests that compare a
// regenerated or written file with the one expected.
#ifndef ZIVERER_TESTS_FILE_CONTENTS_H
#define ZIVERER_TESTS_FILE_CONTENTS_H

#include <fstream>
#include <sstream>
#include <string>

namespace zvtest {

inline std::string file_contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace zvtest

#endif
