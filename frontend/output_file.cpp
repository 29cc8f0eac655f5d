// Whole-file output through a temporary file in the destination folder (rename is atomic only
// within one file system, hence the same folder). A destination that exists and is not a plain
// file - a device such as /dev/null or /dev/stdout, a pipe, a symbolic link - is written in place,
// as opening it would: renaming a new file over it would replace the device, pipe or link itself.
#include "frontend/output_file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {

namespace {

// How many temporary names to try before giving up (they only collide with leftovers or with a
// concurrent writer of the same file).
constexpr int MAX_TEMP_ATTEMPTS = 100;
// Characters of the final file name kept in the temporary one (names are limited to 255 bytes).
constexpr size_t TEMP_BASE_CHARS = 200;

// The folder part of path including its final '/', or "" for a bare file name.
std::string folder_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string base_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True when path names something that exists and is neither a plain file nor a folder.
bool written_in_place(const char *path)
{
    struct stat info;
    return lstat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

// Opens path as fopen would, calls write on it and closes it; the messages of write_file_whole.
int write_in_place(const char *path, const std::function<int(FILE *)> &write, FILE *err)
{
    FILE *stream = std::fopen(path, "w");
    if (!stream) {
        std::fprintf(err, "Error: cannot open output file \"%s\": %s\n", path,
                     std::strerror(errno));
        return 1;
    }
    const int written = write(stream);
    errno = 0;
    const int closed = std::fclose(stream);
    const int close_errno = errno;
    if (written != 0)
        return 1;
    if (closed != 0) {
        std::fprintf(err, "Error: could not write output file \"%s\": %s\n", path,
                     std::strerror(close_errno));
        return 1;
    }
    return 0;
}

} // namespace

int check_output_place(const char *path, FILE *err)
{
    if (!path || !*path) {
        std::fprintf(err, "Error: no output file name given\n");
        return 1;
    }
    if (written_in_place(path)) {
        // Only the destination itself matters; a link that leads nowhere is left to the write.
        struct stat info;
        int problem = 0;
        if (stat(path, &info) == 0) {
            if (S_ISDIR(info.st_mode))
                problem = EISDIR; // a link to a folder
            else if (access(path, W_OK) != 0)
                problem = errno;
        }
        if (problem != 0) {
            std::fprintf(err, "Error: cannot write output file \"%s\": %s\n", path,
                         std::strerror(problem));
            return 1;
        }
        return 0;
    }
    const std::string target(path);
    const std::string folder = folder_of(target);
    const std::string place = folder.empty() ? std::string(".") : folder;
    int problem = 0;
    struct stat info;
    if (stat(place.c_str(), &info) != 0)
        problem = errno;
    else if (!S_ISDIR(info.st_mode))
        problem = ENOTDIR;
    else if (access(place.c_str(), W_OK | X_OK) != 0)
        problem = errno;
    else if (base_of(target).empty() || (stat(path, &info) == 0 && S_ISDIR(info.st_mode)))
        problem = EISDIR;
    if (problem != 0) {
        std::fprintf(err, "Error: cannot write output file \"%s\": %s\n", path,
                     std::strerror(problem));
        return 1;
    }
    return 0;
}

int write_file_whole(const char *path, const std::function<int(FILE *)> &write, FILE *err)
{
    if (!path || !*path) {
        std::fprintf(err, "Error: no output file name given\n");
        return 1;
    }
    if (written_in_place(path))
        return write_in_place(path, write, err);
    const std::string target(path);
    // Hidden, and short enough for the file system even when the final name uses its full
    // length: at most TEMP_BASE_CHARS characters of the final name are kept.
    const std::string stem = folder_of(target) + "." + base_of(target).substr(0, TEMP_BASE_CHARS) +
                             ".tmp-" + std::to_string((long)getpid()) + "-";

    // A fresh file with the permissions fopen would give (0666 less the umask).
    std::string temp;
    int fd = -1;
    int open_errno = 0;
    for (int attempt = 0; attempt < MAX_TEMP_ATTEMPTS && fd < 0; ++attempt) {
        temp = stem + std::to_string(attempt);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        open_errno = errno;
        if (fd < 0 && open_errno != EEXIST)
            break;
    }
    if (fd < 0) {
        std::fprintf(err, "Error: cannot open output file \"%s\": %s\n", path,
                     std::strerror(open_errno));
        return 1;
    }
    FILE *stream = fdopen(fd, "w");
    if (!stream) {
        const int e = errno;
        close(fd);
        unlink(temp.c_str());
        std::fprintf(err, "Error: cannot open output file \"%s\": %s\n", path, std::strerror(e));
        return 1;
    }

    const int written = write(stream);
    errno = 0;
    const int closed = std::fclose(stream);
    const int close_errno = errno;
    if (written != 0) {
        unlink(temp.c_str());
        return 1;
    }
    if (closed != 0) {
        unlink(temp.c_str());
        std::fprintf(err, "Error: could not write output file \"%s\": %s\n", path,
                     std::strerror(close_errno));
        return 1;
    }
    if (std::rename(temp.c_str(), path) != 0) {
        const int e = errno;
        unlink(temp.c_str());
        std::fprintf(err, "Error: could not write output file \"%s\": %s\n", path,
                     std::strerror(e));
        return 1;
    }
    return 0;
}

} // namespace zv
