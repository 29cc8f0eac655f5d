// Whole-file output through a temporary file beside the destination (rename is atomic only
// within one file system, hence the same folder as the file that is replaced).
#include "core/output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {

const FileMessages OUTPUT_FILE_MESSAGES = {
    "Error: cannot open output file \"%s\": %s\n",
    "Error: could not write output file \"%s\": %s\n",
};

namespace {

// How many temporary names to try before giving up (they only collide with leftovers or with a
// concurrent writer of the same file).
constexpr int MAX_TEMP_ATTEMPTS = 100;
// Characters of the final file name kept in the temporary one (names are limited to 255 bytes).
constexpr size_t TEMP_BASE_CHARS = 200;
// Links followed before the destination counts as a loop, as the kernel's own limit.
constexpr int MAX_LINKS_FOLLOWED = 40;
// The signals that end a program whose temporary files are then removed: an interrupt, a
// termination, a lost terminal, a reader of the output that went away, a file-size limit.
constexpr int FATAL_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

// ---- temporary files removed by a fatal signal ----------------------------------------------
//
// The one process-wide record in this library: the names of the temporary files waiting for
// their rename, so that a signal handler can remove them. A fixed table of slots, claimed and
// released with atomic operations, because a handler may only read plain memory and call
// unlink. A file that finds no free slot is still written and renamed; only the clean-up after a
// signal is then missing.
constexpr int CLEANUP_SLOTS = 64;
enum SlotState { SLOT_FREE = 0, SLOT_FILLING = 1, SLOT_READY = 2 };
struct CleanupSlot {
    std::atomic<int> state{SLOT_FREE};
    char path[PATH_MAX];
};
CleanupSlot g_cleanup[CLEANUP_SLOTS];

int register_temporary(const std::string &path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < CLEANUP_SLOTS; ++i) {
        int expected = SLOT_FREE;
        if (g_cleanup[i].state.compare_exchange_strong(expected, SLOT_FILLING)) {
            std::memcpy(g_cleanup[i].path, path.c_str(), path.size() + 1);
            g_cleanup[i].state.store(SLOT_READY);
            return i;
        }
    }
    return -1;
}

void release_temporary(int slot)
{
    if (slot >= 0)
        g_cleanup[slot].state.store(SLOT_FREE);
}

void remove_temporaries_and_die(int signal_number)
{
    const int saved_errno = errno;
    remove_waiting_temporary_files();
    // The handler was installed with SA_RESETHAND: the signal's default action is back, and the
    // signal raised here is delivered as soon as the handler returns.
    errno = saved_errno;
    raise(signal_number);
}

// ---- names ------------------------------------------------------------------------------------

// The folder part of path including its final '/', or "" for a bare file name.
std::string folder_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Decimal text of n. (Not std::to_string: its digit table is a unique symbol that would escape
// the library's hidden visibility into the exported set.)
std::string decimal(long n)
{
    char text[24];
    std::snprintf(text, sizeof text, "%ld", n);
    return text;
}

std::string base_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a destination stands for: path itself, or the end of the chain of symbolic links
// that path is, each relative link read from the folder of the link. 0, or an errno value.
int resolve_destination(const std::string &path, std::string *resolved)
{
    std::string current = path;
    for (int followed = 0; followed <= MAX_LINKS_FOLLOWED; ++followed) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *resolved = current;
            return 0;
        }
        std::vector<char> target((size_t)PATH_MAX + 1);
        const ssize_t length = readlink(current.c_str(), target.data(), PATH_MAX);
        if (length < 0)
            return errno;
        const std::string next(target.data(), (size_t)length);
        current = (!next.empty() && next[0] == '/') ? next : folder_of(current) + next;
    }
    return ELOOP;
}

// What is at a resolved destination.
enum class Destination { Absent, PlainFile, Folder, Special };

Destination destination_kind(const std::string &resolved, struct stat *info)
{
    if (stat(resolved.c_str(), info) != 0)
        return Destination::Absent;
    if (S_ISREG(info->st_mode))
        return Destination::PlainFile;
    if (S_ISDIR(info->st_mode))
        return Destination::Folder;
    return Destination::Special;
}

// Whether the user may write an existing file, judged with the effective ids as open would.
int write_permission_problem(const std::string &resolved)
{
    return faccessat(AT_FDCWD, resolved.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// Calls write on an open stream and closes it: 0, or 1 after write's own report or one of a
// failed close (where buffered data is lost: a full disk shows here).
int write_and_close(FILE *stream, const char *path, const std::function<int(FILE *)> &write,
                    FILE *err, const FileMessages &messages)
{
    const int written = write(stream);
    errno = 0;
    const int closed = std::fclose(stream);
    const int close_errno = errno;
    if (written != 0)
        return 1;
    if (closed != 0) {
        std::fprintf(err, messages.could_not_write, path, std::strerror(close_errno));
        return 1;
    }
    return 0;
}

// Opens path as the shell's redirection would, calls write on it and closes it.
int write_in_place(const char *path, const std::function<int(FILE *)> &write, FILE *err,
                   const FileMessages &messages)
{
    FILE *stream = std::fopen(path, "w");
    if (!stream) {
        std::fprintf(err, messages.cannot_open, path, std::strerror(errno));
        return 1;
    }
    return write_and_close(stream, path, write, err, messages);
}

// The process of a temporary file's name, when the name is stem + decimal pid + "-" + decimal n;
// otherwise 0.
long temporary_owner(const char *name, const std::string &stem)
{
    if (std::strncmp(name, stem.c_str(), stem.size()) != 0)
        return 0;
    const char *p = name + stem.size();
    long pid = 0;
    const char *digits = p;
    while (*p >= '0' && *p <= '9' && pid < 100000000)
        pid = pid * 10 + (*p++ - '0');
    if (p == digits || *p++ != '-' || !(*p >= '0' && *p <= '9'))
        return 0;
    while (*p >= '0' && *p <= '9')
        ++p;
    return *p == '\0' ? pid : 0;
}

// Removes, in folder, the temporary files named stem + pid + "-" + n of processes that no longer
// run (a writer killed by SIGKILL leaves its temporary file), when they are plain files of this
// user. A process of another user, or one whose state cannot be told, keeps its file.
void remove_stale_temporaries(const std::string &folder, const std::string &stem)
{
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    while (const struct dirent *entry = readdir(dir)) {
        const long pid = temporary_owner(entry->d_name, stem);
        if (pid <= 0 || pid == (long)getpid())
            continue;
        if (kill((pid_t)pid, 0) == 0 || errno != ESRCH)
            continue; // still running (or not ours to ask about)
        const std::string path = folder + entry->d_name;
        struct stat info;
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid())
            unlink(path.c_str());
    }
    closedir(dir);
}

// Files held back by the calling thread's ScopedDeferredCommits, if any.
thread_local ScopedDeferredCommits *t_deferred = nullptr;

} // namespace

// ---- PendingFile --------------------------------------------------------------------------------

PendingFile::PendingFile(PendingFile &&other) noexcept
    : temporary_(std::move(other.temporary_)), destination_(std::move(other.destination_)),
      shown_(std::move(other.shown_)), messages_(other.messages_),
      cleanup_slot_(other.cleanup_slot_)
{
    other.temporary_.clear();
    other.cleanup_slot_ = -1;
}

PendingFile &PendingFile::operator=(PendingFile &&other) noexcept
{
    if (this != &other) {
        discard();
        temporary_ = std::move(other.temporary_);
        destination_ = std::move(other.destination_);
        shown_ = std::move(other.shown_);
        messages_ = other.messages_;
        cleanup_slot_ = other.cleanup_slot_;
        other.temporary_.clear();
        other.cleanup_slot_ = -1;
    }
    return *this;
}

PendingFile::~PendingFile()
{
    discard();
}

void PendingFile::discard()
{
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    release_temporary(cleanup_slot_);
    temporary_.clear();
    cleanup_slot_ = -1;
}

int PendingFile::commit(FILE *err)
{
    if (temporary_.empty())
        return 0;
    if (std::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        const int e = errno;
        discard();
        std::fprintf(err, messages_->could_not_write, shown_.c_str(), std::strerror(e));
        return 1;
    }
    release_temporary(cleanup_slot_);
    temporary_.clear();
    cleanup_slot_ = -1;
    return 0;
}

// ---- writing ------------------------------------------------------------------------------------

int output_place_problem(const char *path)
{
    if (!path || !*path)
        return ENOENT;
    std::string resolved;
    if (const int problem = resolve_destination(path, &resolved))
        return problem;
    struct stat info;
    switch (destination_kind(resolved, &info)) {
    case Destination::Folder:
        return EISDIR;
    case Destination::Special:
        return write_permission_problem(resolved);
    case Destination::PlainFile:
        if (const int problem = write_permission_problem(resolved))
            return problem;
        break;
    case Destination::Absent:
        break;
    }
    if (base_of(resolved).empty())
        return EISDIR;
    const std::string folder = folder_of(resolved);
    const std::string place = folder.empty() ? std::string(".") : folder;
    if (stat(place.c_str(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    if (access(place.c_str(), W_OK | X_OK) != 0)
        return errno;
    return 0;
}

int check_output_place(const char *path, FILE *err)
{
    if (!path || !*path) {
        std::fprintf(err, "Error: no output file name given\n");
        return 1;
    }
    const int problem = output_place_problem(path);
    if (problem == 0)
        return 0;
    std::fprintf(err, "Error: cannot write output file \"%s\": %s\n", path, std::strerror(problem));
    return 1;
}

int write_file_pending(const char *path, const std::function<int(FILE *)> &write,
                       PendingFile *pending, FILE *err, const FileMessages &messages)
{
    pending->discard();
    if (!path || !*path) {
        std::fprintf(err, "Error: no output file name given\n");
        return 1;
    }
    std::string resolved;
    if (const int problem = resolve_destination(path, &resolved)) {
        std::fprintf(err, messages.cannot_open, path, std::strerror(problem));
        return 1;
    }
    struct stat old_info;
    const Destination kind = destination_kind(resolved, &old_info);
    if (kind == Destination::Special)
        return write_in_place(path, write, err, messages);
    if (kind == Destination::PlainFile) {
        if (const int problem = write_permission_problem(resolved)) {
            std::fprintf(err, messages.cannot_open, path, std::strerror(problem));
            return 1;
        }
    }

    // Hidden, and short enough for the file system even when the final name uses its full
    // length: at most TEMP_BASE_CHARS characters of the final name are kept.
    const std::string prefix = "." + base_of(resolved).substr(0, TEMP_BASE_CHARS) + ".tmp-";
    remove_stale_temporaries(folder_of(resolved), prefix);
    const std::string stem = folder_of(resolved) + prefix + decimal((long)getpid()) + "-";
    // A fresh file with the permissions a new file would get (0666 less the umask); registered
    // for removal on a fatal signal before anything is written to it.
    std::string temp;
    int fd = -1;
    int open_errno = 0;
    int slot = -1;
    for (int attempt = 0; attempt < MAX_TEMP_ATTEMPTS && fd < 0; ++attempt) {
        temp = stem + decimal(attempt);
        slot = register_temporary(temp);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        open_errno = errno;
        if (fd < 0) {
            release_temporary(slot);
            slot = -1;
            if (open_errno != EEXIST)
                break;
        }
    }
    if (fd < 0) {
        std::fprintf(err, messages.cannot_open, path, std::strerror(open_errno));
        return 1;
    }
    PendingFile file;
    file.temporary_ = temp;
    file.destination_ = resolved;
    file.shown_ = path;
    file.messages_ = &messages;
    file.cleanup_slot_ = slot;
    // A replaced file keeps its permissions (and, where we may set it, its owner).
    if (kind == Destination::PlainFile) {
        if (geteuid() == 0)
            (void)fchown(fd, old_info.st_uid, old_info.st_gid);
        (void)fchmod(fd, old_info.st_mode & 07777);
    }
    FILE *stream = fdopen(fd, "w");
    if (!stream) {
        const int e = errno;
        close(fd);
        std::fprintf(err, messages.cannot_open, path, std::strerror(e));
        return 1; // file removes the temporary
    }

    if (write_and_close(stream, path, write, err, messages) != 0)
        return 1;
    *pending = std::move(file);
    return 0;
}

int write_file_whole(const char *path, const std::function<int(FILE *)> &write, FILE *err,
                     const FileMessages &messages)
{
    PendingFile pending;
    if (write_file_pending(path, write, &pending, err, messages) != 0)
        return 1;
    return pending.commit(err);
}

// ---- deferred commits ---------------------------------------------------------------------------

struct ScopedDeferredCommits::Held {
    std::vector<PendingFile> files;
};

ScopedDeferredCommits::ScopedDeferredCommits() : held_(new Held), previous_(t_deferred)
{
    t_deferred = this;
}

ScopedDeferredCommits::~ScopedDeferredCommits()
{
    t_deferred = previous_;
    delete held_; // removes what was not committed
}

int ScopedDeferredCommits::commit_all(FILE *err)
{
    int status = 0;
    for (PendingFile &file : held_->files)
        if (file.commit(err) != 0)
            status = 1;
    held_->files.clear();
    return status;
}

int defer_or_commit(PendingFile &&file, FILE *err)
{
    if (!t_deferred)
        return file.commit(err);
    t_deferred->held_->files.push_back(std::move(file));
    return 0;
}

void remove_waiting_temporary_files()
{
    for (CleanupSlot &slot : g_cleanup)
        if (slot.state.load() == SLOT_READY)
            unlink(slot.path);
}

void handle_fatal_signals(void (*handler)(int signal_number))
{
    for (const int signal_number : FATAL_SIGNALS) {
        struct sigaction current;
        if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signal_number, &action, nullptr);
    }
}

namespace {

// The signals handle_fatal_signals handles.
sigset_t fatal_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : FATAL_SIGNALS)
        sigaddset(&set, signal_number);
    return set;
}

} // namespace

FatalSignalsHeld::FatalSignalsHeld()
{
    const sigset_t fatal = fatal_signal_set();
    pthread_sigmask(SIG_BLOCK, &fatal, &previous_);
}

FatalSignalsHeld::~FatalSignalsHeld()
{
    if (!keep_)
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void remove_temporary_files_on_signals()
{
    handle_fatal_signals(remove_temporaries_and_die);
}

} // namespace zv
