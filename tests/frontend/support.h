// Small helpers shared by the front-end tests: an in-memory stream for messages, and running the
// built program with its outputs captured.
#ifndef ZIVERER_TESTS_FRONTEND_TEST_SUPPORT_H
#define ZIVERER_TESTS_FRONTEND_TEST_SUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "ZUD_ODEZEVA.h"

namespace zvtest {

// A FILE* collecting everything written to it.
class MemStream {
public:
    MemStream() : file_(open_memstream(&buffer_, &size_)) {}
    ~MemStream()
    {
        if (file_)
            std::fclose(file_);
        std::free(buffer_);
    }
    MemStream(const MemStream &) = delete;
    MemStream &operator=(const MemStream &) = delete;
    FILE *get() const { return file_; }
    std::string str()
    {
        std::fflush(file_);
        return std::string(buffer_, size_);
    }

private:
    char *buffer_ = nullptr;
    size_t size_ = 0;
    FILE *file_;
};

inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// A fresh empty folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
public:
    TempDir()
    {
        char templ[] = "/tmp/ziverer_fe_XXXXXX";
        const char *made = mkdtemp(templ);
        path_ = made ? made : "";
    }
    ~TempDir()
    {
        if (!path_.empty())
            (void)std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    // Names of the entries in the folder (without "." and "..").
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        FILE *ls = popen(("ls -A '" + path_ + "'").c_str(), "r");
        if (!ls)
            return names;
        char line[4096];
        while (std::fgets(line, sizeof line, ls)) {
            std::string name(line);
            if (!name.empty() && name.back() == '\n')
                name.pop_back();
            names.push_back(name);
        }
        pclose(ls);
        return names;
    }

private:
    std::string path_;
};

// What the built program did: exit status (-1 when it did not exit normally), standard output
// and standard error.
struct ProgramRun {
    int status;
    std::string out, err;
};

// Runs the built program in folder with the given arguments (each quoted for the shell).
inline ProgramRun run_program(const TempDir &folder, const std::vector<std::string> &args)
{
    const TempDir capture;
    std::string command = "cd '" + folder.path() + "' && '" ZIVERER_BINARY_DIR "/ziverer'";
    for (const std::string &a : args)
        command += " '" + a + "'";
    command += " >'" + capture / "out" + "' 2>'" + capture / "err" + "'";
    const int raw = std::system(command.c_str());
    ProgramRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = read_file(capture / "out");
    run.err = read_file(capture / "err");
    return run;
}

// Two series of n samples with the given epoch and interval: h+[i] = plus(i), hx[i] = cross(i).
template <typename Plus, typename Cross>
void make_series(REAL8TimeSeries **hplus, REAL8TimeSeries **hcross, UINT4 n, REAL8 epoch,
                 REAL8 deltaT, Plus plus, Cross cross)
{
    GPSTime t0;
    XQEVGPSSetREAL8(&t0, epoch);
    *hplus = VARECreateREAL8TimeSeries("H_PLUS", &t0, 0.0, deltaT, &qevStrainUnit, n);
    *hcross = VARECreateREAL8TimeSeries("H_CROSS", &t0, 0.0, deltaT, &qevStrainUnit, n);
    for (UINT4 i = 0; i < n; ++i) {
        (*hplus)->data->data[i] = plus(i);
        (*hcross)->data->data[i] = cross(i);
    }
}

} // namespace zvtest

#endif
