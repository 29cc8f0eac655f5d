// Wall time and peak memory of whole runs of the ziverer program.
//
// Runs the built program on a few standard requests, each several times in a fresh temporary
// folder (so that it writes its simulation.dat as a user's run does), and prints for each request
// the best and the median wall time, the user and system CPU time of the best run and the peak
// resident memory (the largest over the repetitions), as the kernel reports them for the child
// through wait4. The runner is a small process of its own because the peak resident memory of a
// child counts what it held before it started the program: a child forked from a large process
// would report that process's memory instead.
//
//     build/bench/run_program [program] [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Request {
    const char *name;
    std::vector<std::string> args;
};

const Request REQUESTS[] = {
    {"default binary (10 + 1.4 from 40 Hz)", {}},
    {"10 + 10 from 20 Hz, e0 = 0.1", {"--m1", "10", "--m2", "10", "--f-min", "20", "--e0", "0.1"}},
    {"30 + 30 from 20 Hz", {"--m1", "30", "--m2", "30", "--f-min", "20"}},
};

struct Measurement {
    double wall = 0, user = 0, system = 0;
    long peakKiB = 0;
    int status = -1;
    long samples = 0;
};

double seconds(const timeval &t) { return (double)t.tv_sec + 1e-6 * (double)t.tv_usec; }

Measurement run_once(const std::string &program, const std::vector<std::string> &args)
{
    Measurement m;
    char folder[] = "/tmp/ziverer_bench_XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return m;
    }
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull < 0 || chdir(folder) != 0)
            _exit(127);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0) {
        std::perror("fork");
        return m;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("wait4");
        return m;
    }
    m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.user = seconds(usage.ru_utime);
    m.system = seconds(usage.ru_stime);
    m.peakKiB = usage.ru_maxrss;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    const std::string output = std::string(folder) + "/simulation.dat";
    if (FILE *f = std::fopen(output.c_str(), "r")) {
        long lines = 0;
        for (int c; (c = std::fgetc(f)) != EOF;)
            lines += c == '\n';
        std::fclose(f);
        m.samples = lines - 1; // the header
    }
    std::remove(output.c_str());
    rmdir(folder);
    return m;
}

} // namespace

int main(int argc, char **argv)
{
#ifdef ZIVERER_PROGRAM
    std::string program = ZIVERER_PROGRAM;
#else
    std::string program = "build/ziverer";
#endif
    if (argc > 1)
        program = argv[1];
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // Each run starts in a folder of its own: the program's path must not be relative.
    char *absolute = realpath(program.c_str(), nullptr);
    if (!absolute || access(absolute, X_OK) != 0) {
        std::fprintf(stderr, "no program at %s\n", program.c_str());
        std::free(absolute);
        return 1;
    }
    program = absolute;
    std::free(absolute);

    std::printf("%-40s %8s %8s %9s %7s %6s %8s\n", "request", "samples", "best s", "median s",
                "user s", "sys s", "peak MB");
    int failures = 0;
    for (const Request &q : REQUESTS) {
        std::vector<Measurement> runs;
        for (int k = 0; k < repetitions; ++k) {
            runs.push_back(run_once(program, q.args));
            if (runs.back().status != 0) {
                std::fprintf(stderr, "%s: the program ended with status %d\n", q.name,
                             runs.back().status);
                ++failures;
                break;
            }
        }
        if (runs.back().status != 0)
            continue;
        std::vector<double> walls;
        long peak = 0;
        for (const Measurement &m : runs) {
            walls.push_back(m.wall);
            peak = std::max(peak, m.peakKiB);
        }
        const Measurement &best = *std::min_element(
            runs.begin(), runs.end(),
            [](const Measurement &a, const Measurement &b) { return a.wall < b.wall; });
        std::sort(walls.begin(), walls.end());
        const double median = walls.size() % 2 ? walls[walls.size() / 2]
                                               : 0.5 * (walls[walls.size() / 2 - 1] +
                                                        walls[walls.size() / 2]);
        std::printf("%-40s %8ld %8.3f %9.3f %7.3f %6.3f %8.1f\n", q.name, best.samples, best.wall,
                    median, best.user, best.system, (double)peak / 1024.0);
    }
    return failures == 0 ? 0 : 1;
}
