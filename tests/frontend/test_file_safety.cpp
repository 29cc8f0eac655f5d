// Files are never lost or left half written: through symbolic links, under a file-size limit, on
// a fatal signal, for read-only files, and for the dynamics file of a request that fails after
// the model has run. Real links, real limits and real signals, in child processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/output_file.h"
#include "frontend/support.h"
#include "model/driver/request.h"

namespace {

using zvtest::TempDir;

// A small, fast request: 30 + 30 solar masses from 30 Hz at 4096 Hz (about 100 kB of text).
const std::vector<std::string> QUICK = {"--m1", "30", "--m2", "30", "--f-min", "30"};

std::vector<std::string> quick(std::vector<std::string> more)
{
    std::vector<std::string> args = QUICK;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Runs the program in folder under a bash prologue (limits, traps), without core files. The
// result's status is the exit status, or 128 + the signal that ended the program.
zvtest::ProgramRun run_with(const TempDir &folder, const std::string &prologue,
                            const std::vector<std::string> &args)
{
    const TempDir capture;
    std::string program = "exec '" ZIVERER_BINARY_DIR "/ziverer'";
    for (const std::string &a : args)
        program += " '" + a + "'";
    const std::string script = "ulimit -c 0; " + prologue + "; " + program;
    const std::string command = "cd '" + folder.path() + "' && bash -c \"" + script + "\" >'" +
                                capture / "out" + "' 2>'" + capture / "err" + "'";
    const int raw = std::system(command.c_str());
    zvtest::ProgramRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = zvtest::read_file(capture / "out");
    run.err = zvtest::read_file(capture / "err");
    return run;
}

bool is_link(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

mode_t mode_of(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

void write_text(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

bool starts_with(const std::string &s, const std::string &prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string &s, const std::string &suffix)
{
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

// A failed write through a link (the disk full, as a file-size limit with SIGXFSZ ignored makes
// it) leaves the link a link and its target with its old content; the default action of SIGXFSZ
// ends the program by that signal, again with nothing left behind.
TEST(FileSafety, AFailedWriteThroughALinkKeepsTheTarget)
{
    for (const bool ignored : {true, false}) {
        const TempDir dir;
        write_text(dir / "target.dat", "ORIGINAL\n");
        ASSERT_EQ(symlink("target.dat", (dir / "link.dat").c_str()), 0);
        const std::string prologue = std::string(ignored ? "trap '' XFSZ; " : "") + "ulimit -f 20";
        const zvtest::ProgramRun r = run_with(dir, prologue, quick({"--outname", "link.dat"}));
        if (ignored) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.status, 128 + SIGXFSZ) << r.err;
        }
        EXPECT_TRUE(is_link(dir / "link.dat"));
        EXPECT_EQ(zvtest::read_file(dir / "target.dat"), "ORIGINAL\n");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.dat", "target.dat"}));
    }
}

// A link into another folder, a chain of links and a link to a file that does not exist yet: the
// new file replaces (or becomes) the file at the end of the links, written beside it.
TEST(FileSafety, WritesThroughLinksReplaceTheirTargetWhole)
{
    const TempDir dir;
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    write_text(dir / "sub/target.dat", "ORIGINAL\n");
    ASSERT_EQ(symlink("sub/target.dat", (dir / "one.dat").c_str()), 0);
    ASSERT_EQ(symlink("one.dat", (dir / "two.dat").c_str()), 0);
    ASSERT_EQ(symlink("sub/new.dat", (dir / "dangling.dat").c_str()), 0);
    for (const std::string name : {"two.dat", "dangling.dat"}) {
        const zvtest::ProgramRun r = run_with(dir, "true", quick({"--outname", name}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(is_link(dir / name));
    }
    EXPECT_TRUE(starts_with(zvtest::read_file(dir / "sub/target.dat"), "# t hplus hcross\n"));
    EXPECT_EQ(zvtest::read_file(dir / "sub/new.dat"), zvtest::read_file(dir / "sub/target.dat"));
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"dangling.dat", "one.dat", "sub", "two.dat"}));
    // Nothing but the two files in the target folder: no temporary file is left.
    FILE *ls = popen(("ls -A '" + dir / "sub" + "'").c_str(), "r");
    ASSERT_NE(ls, nullptr);
    char listing[256] = {0};
    const size_t got = std::fread(listing, 1, sizeof listing - 1, ls);
    pclose(ls);
    EXPECT_EQ(std::string(listing, got), "new.dat\ntarget.dat\n");
}

// A replaced file keeps its permissions; a file the user may not write is refused before the
// computation, as the shell's redirection would refuse it (the superuser may write any file).
TEST(FileSafety, PermissionsOfReplacedAndReadOnlyFiles)
{
    const TempDir dir;
    write_text(dir / "kept.dat", "OLD\n");
    ASSERT_EQ(chmod((dir / "kept.dat").c_str(), 0640), 0);
    zvtest::ProgramRun r = run_with(dir, "umask 022", quick({"--outname", "kept.dat"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(mode_of(dir / "kept.dat"), 0640u);
    EXPECT_TRUE(starts_with(zvtest::read_file(dir / "kept.dat"), "# t hplus hcross\n"));

    write_text(dir / "ro.dat", "READ ONLY\n");
    ASSERT_EQ(chmod((dir / "ro.dat").c_str(), 0444), 0);
    r = run_with(dir, "true", quick({"--outname", "ro.dat"}));
    if (geteuid() == 0) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(mode_of(dir / "ro.dat"), 0444u);
        EXPECT_TRUE(starts_with(zvtest::read_file(dir / "ro.dat"), "# t hplus hcross\n"));
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(ends_with(r.err, "Error: cannot write output file \"ro.dat\": Permission "
                                     "denied\nError: no waveform computed\n"))
            << r.err;
        EXPECT_EQ(zvtest::read_file(dir / "ro.dat"), "READ ONLY\n");
    }
}

// The refusal of a read-only file for an ordinary user, checked as one: the program runs as the
// user "nobody" (possible only for the superuser, with setpriv).
TEST(FileSafety, AReadOnlyFileIsRefusedForAnOrdinaryUser)
{
    if (geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs the superuser and setpriv to run the program as another user";
    const TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    write_text(dir / "ro.dat", "READ ONLY\n");
    ASSERT_EQ(chmod((dir / "ro.dat").c_str(), 0444), 0);
    write_text(dir / "dynamic_v1_ro.txt", "OLD DYNAMICS\n");
    ASSERT_EQ(chmod((dir / "dynamic_v1_ro.txt").c_str(), 0444), 0);
    const std::string as_nobody =
        "exec setpriv --reuid=65534 --regid=65534 --clear-groups '" ZIVERER_BINARY_DIR "/ziverer'";
    const TempDir capture;
    std::string command = "cd '" + dir.path() + "' && " + as_nobody;
    for (const std::string &a : quick({"--outname", "ro.dat"}))
        command += " '" + a + "'";
    command += " 2>'" + capture / "err" + "'";
    int raw = std::system(command.c_str());
    if (WIFEXITED(raw) && WEXITSTATUS(raw) == 127)
        GTEST_SKIP() << "setpriv could not start the program as nobody";
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1);
    EXPECT_TRUE(ends_with(zvtest::read_file(capture / "err"),
                          "Error: cannot write output file \"ro.dat\": Permission denied\n"
                          "Error: no waveform computed\n"))
        << zvtest::read_file(capture / "err");
    EXPECT_EQ(zvtest::read_file(dir / "ro.dat"), "READ ONLY\n");

    // The dynamics file likewise, before any integration.
    command = "cd '" + dir.path() + "' && " + as_nobody;
    for (const std::string &a : quick({"--outname", "new.dat", "--jobtag", "ro"}))
        command += " '" + a + "'";
    command += " 2>'" + capture / "err" + "'";
    raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1);
    EXPECT_NE(zvtest::read_file(capture / "err")
                  .find("VARE Error -: cannot open the dynamics file dynamic_v1_ro.txt for "
                        "writing: Permission denied\n"),
              std::string::npos)
        << zvtest::read_file(capture / "err");
    EXPECT_EQ(zvtest::read_file(dir / "dynamic_v1_ro.txt"), "OLD DYNAMICS\n");
    EXPECT_FALSE(zvtest::file_exists(dir / "new.dat"));
}

// The dynamics file appears only when the whole run succeeded, the program's own output
// included: an output that cannot be written keeps an old dynamics file and leaves no new one.
TEST(FileSafety, TheDynamicsFileAppearsOnlyWhenTheRunSucceeds)
{
    const TempDir dir;
    write_text(dir / "dynamic_v1_pre.txt", "OLD\n");
    zvtest::ProgramRun r =
        run_with(dir, "true", quick({"--jobtag", "pre", "--outname", "/dev/full"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(zvtest::read_file(dir / "dynamic_v1_pre.txt"), "OLD\n");
    r = run_with(dir, "true", quick({"--jobtag", "jf", "--outname", "/dev/full"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"dynamic_v1_pre.txt"});
    // Standard output that cannot be written likewise.
    r = run_with(dir, "exec >/dev/full", quick({"--jobtag", "so", "--output"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"dynamic_v1_pre.txt"});
    // A successful run replaces it, keeping its permissions.
    ASSERT_EQ(chmod((dir / "dynamic_v1_pre.txt").c_str(), 0600), 0);
    r = run_with(dir, "true", quick({"--jobtag", "pre"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"dynamic_v1_pre.txt", "simulation.dat"}));
    EXPECT_NE(zvtest::read_file(dir / "dynamic_v1_pre.txt"), "OLD\n");
    EXPECT_EQ(mode_of(dir / "dynamic_v1_pre.txt"), 0600u);
    // A dynamics file that cannot be written fails the run before the output is written.
    r = run_with(dir, "trap '' XFSZ; ulimit -f 20",
                 quick({"--jobtag", "big", "--outname", "o.dat"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("VARE Error -: could not write the dynamics file dynamic_v1_big.txt: File "
                         "too large\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"dynamic_v1_pre.txt", "simulation.dat"}));
}

// A caller of the library gets its dynamics file when the request succeeds; under a
// ScopedDeferredCommits it appears only at commit_all, and not at all without it.
TEST(FileSafety, LibraryCallersGetTheirDynamicsFileOnSuccess)
{
    const TempDir dir;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    zv::Request request;
    request.mass1 = request.mass2 = 30.0;
    request.f_lower = 30.0;
    request.dynamics_tag = "direct";
    zv::CapturedMessages messages;
    request.sink = &messages;
    zv::Waveform waveform;
    EXPECT_EQ(zv::generate(request, &waveform), 0) << messages.text();
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"dynamic_v1_direct.txt"});

    request.dynamics_tag = "held";
    {
        zv::ScopedDeferredCommits held;
        EXPECT_EQ(zv::generate(request, &waveform), 0);
        EXPECT_FALSE(zvtest::file_exists(dir / "dynamic_v1_held.txt"));
        EXPECT_EQ(held.commit_all(stderr), 0);
        EXPECT_TRUE(zvtest::file_exists(dir / "dynamic_v1_held.txt"));
    }
    request.dynamics_tag = "dropped";
    {
        zv::ScopedDeferredCommits dropped;
        EXPECT_EQ(zv::generate(request, &waveform), 0);
    }
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"dynamic_v1_direct.txt", "dynamic_v1_held.txt"}));
    ASSERT_EQ(chdir(previous), 0);
}

// In a child that asked for the clean-up: a file held back for a later commit and a file being
// written when a real signal arrives are both removed, the old destinations stay, and the child
// dies of that same signal.
TEST(FileSafety, AFatalSignalDuringTheWriteRemovesTheTemporaryFiles)
{
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
        const TempDir dir;
        write_text(dir / "out.dat", "OLD OUTPUT\n");
        write_text(dir / "held.dat", "OLD HELD\n");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            zv::remove_temporary_files_on_signals();
            zv::ScopedDeferredCommits held;
            zv::PendingFile pending;
            if (zv::write_file_pending((dir / "held.dat").c_str(),
                                       [](FILE *f) { return std::fputs("NEW HELD\n", f) < 0; },
                                       &pending, stderr) != 0 ||
                zv::defer_or_commit(std::move(pending), stderr) != 0)
                _exit(2);
            zv::write_file_whole(
                (dir / "out.dat").c_str(),
                [sig](FILE *f) {
                    std::fputs("partial", f);
                    std::fflush(f);
                    if (sig == SIGXFSZ) { // the kernel's own signal: a write beyond the size limit
                        const rlimit limit{4, 4};
                        setrlimit(RLIMIT_FSIZE, &limit);
                        std::fputs(std::string(4096, 'x').c_str(), f);
                        std::fflush(f);
                    } else {
                        kill(getpid(), sig);
                    }
                    return 0;
                },
                stderr);
            _exit(3); // not reached when the signal ends the child
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
            << "signal " << sig << ", status " << status;
        EXPECT_EQ(zvtest::read_file(dir / "out.dat"), "OLD OUTPUT\n");
        EXPECT_EQ(zvtest::read_file(dir / "held.dat"), "OLD HELD\n");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"held.dat", "out.dat"})) << sig;
    }
}

// A signal the program was started with ignored (nohup, trap '') stays ignored.
TEST(FileSafety, IgnoredSignalsStayIgnored)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGHUP, SIG_IGN);
        zv::remove_temporary_files_on_signals();
        raise(SIGHUP);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Standard output read by a program that stops early (head): the program dies of SIGPIPE and its
// dynamics file, held back until the output was written, is removed with it.
TEST(FileSafety, AReaderThatGoesAwayLeavesNoDynamicsFile)
{
    const TempDir dir;
    const TempDir scripts;
    write_text(scripts / "run.sh", "cd '" + dir.path() +
                                       "' && '" ZIVERER_BINARY_DIR
                                       "/ziverer' --output --jobtag gone 2>/dev/null | "
                                       "head -c 100 >/dev/null; echo ${PIPESTATUS[0]}\n");
    FILE *shell = popen(("bash '" + scripts / "run.sh" + "'").c_str(), "r");
    ASSERT_NE(shell, nullptr);
    char status[16] = {0};
    ASSERT_NE(std::fgets(status, sizeof status, shell), nullptr);
    pclose(shell);
    EXPECT_EQ(std::atoi(status), 128 + SIGPIPE);
    EXPECT_TRUE(dir.entries().empty());
}

// A signal that arrives while the finished files are renamed onto their names is held back:
// once both are in place the program ends with its success, the files new; if a rename fails,
// the held signal ends the program as it would have.
TEST(FileSafety, ASignalDuringTheCommitsLeavesTheSuccessStanding)
{
    for (const bool renamesSucceed : {true, false}) {
        const TempDir dir;
        write_text(dir / "out.dat", "OLD OUTPUT\n");
        write_text(dir / "held.dat", "OLD HELD\n");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            zv::remove_temporary_files_on_signals();
            zv::ScopedDeferredCommits byproducts;
            zv::PendingFile held, output;
            const auto text = [](const char *t) {
                return [t](FILE *f) { return std::fputs(t, f) < 0 ? 1 : 0; };
            };
            if (zv::write_file_pending((dir / "held.dat").c_str(), text("NEW HELD\n"), &held,
                                       stderr) != 0 ||
                zv::defer_or_commit(std::move(held), stderr) != 0 ||
                zv::write_file_pending((dir / "out.dat").c_str(), text("NEW OUTPUT\n"), &output,
                                       stderr) != 0)
                _exit(2);
            if (!renamesSucceed) { // the dynamics file's name is now a folder: its rename fails
                unlink((dir / "held.dat").c_str());
                mkdir((dir / "held.dat").c_str(), 0700);
                write_text(dir / "held.dat/inside", "x");
            }
            {
                zv::FatalSignalsHeld signalsHeld;
                kill(getpid(), SIGTERM); // before the renames, as late as a signal can come
                if (output.commit(stderr) == 0 && byproducts.commit_all(stderr) == 0) {
                    signalsHeld.keep();
                    _exit(0);
                }
            } // a failed rename: the held signal comes through here
            _exit(7);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (renamesSucceed) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(zvtest::read_file(dir / "out.dat"), "NEW OUTPUT\n");
            EXPECT_EQ(zvtest::read_file(dir / "held.dat"), "NEW HELD\n");
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"held.dat", "out.dat"}));
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
            unlink((dir / "held.dat/inside").c_str());
            rmdir((dir / "held.dat").c_str());
        }
    }
}

// A writer killed outright (SIGKILL) leaves its hidden temporary file; the next write of the
// same destination removes it, and keeps the temporary files of processes still running.
TEST(FileSafety, StaleTemporaryFilesOfDeadProcessesAreRemoved)
{
    const TempDir dir;
    const pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        _exit(0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    const std::string stale = ".out.dat.tmp-" + std::to_string(dead) + "-0";
    const std::string running = ".out.dat.tmp-" + std::to_string(getppid()) + "-3";
    const std::string other = ".other.dat.tmp-" + std::to_string(dead) + "-0";
    const std::string unlike = ".out.dat.tmp-" + std::to_string(dead) + "-0x";
    for (const std::string &name : {stale, running, other, unlike})
        write_text(dir / name, "LEFT\n");
    ASSERT_EQ(zv::write_file_whole((dir / "out.dat").c_str(),
                                   [](FILE *f) { return std::fputs("NEW\n", f) < 0 ? 1 : 0; },
                                   stderr),
              0);
    std::vector<std::string> expected = {running, other, unlike, "out.dat"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
}
