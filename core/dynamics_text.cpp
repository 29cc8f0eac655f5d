// The dynamics file's text (see dynamics_text.h).
#include "core/dynamics_text.h"

#include <cerrno>
#include <cstring>

#include "core/decimal_text.h"

namespace zv {

namespace {

// Builds the name of a jobtag's dynamics file, tests early whether it can be placed, and formats
// the orbit into a pending file. Failures go to err and come back as -1. The pending file keeps a
// pointer to these messages for its later commit, so they need static lifetime.
const FileMessages DYNAMICS_FILE_MESSAGES = {
    "VARE Error -: cannot open the dynamics file %s for writing: %s\n",
    "VARE Error -: could not write the dynamics file %s: %s\n",
};

} // namespace

bool jobtag_writes_dynamics(const char *jobtag)
{
    // An exact, case-sensitive match: "none" and an empty jobtag both ask for a file.
    return jobtag != nullptr && std::strcmp(jobtag, "None") != 0;
}

int dynamics_file_name(const char *jobtag, char name[256], FILE *err)
{
    const int written = std::snprintf(name, 256, "%s%s%s", "dynamic_v1_", jobtag, ".txt");
    // snprintf returns the full length needed even when it truncates; prefix and suffix take 15
    // characters, leaving 240 for jobtag.
    if (written < 0 || written > 255) {
        std::fprintf(err,
                     "VARE Error -: the dynamics file name for this jobtag would have %d "
                     "characters; at most 255 are allowed.\n",
                     written);
        name[0] = '\0';
        return -1;
    }
    return 0;
}

int check_dynamics_file_place(const char *name, FILE *err)
{
    const int problem = output_place_problem(name);
    if (problem == 0)
        return 0;
    std::fprintf(err, DYNAMICS_FILE_MESSAGES.cannot_open, name, std::strerror(problem));
    return -1;
}

int write_dynamics_file_pending(const char *name, const DynamicsColumns &orbit,
                                PendingFile *pending, FILE *err)
{
    const auto write_columns = [&](FILE *file) {
        TextBlock text(file);
        if (!text.ready()) {
            std::fprintf(err, "Error(12)\nVARE Error -: memory exhausted: the text of the "
                              "dynamics file could not be gathered.\n");
            return 1;
        }
        // Cleared so that a stale errno is not blamed for a failed flush; if still 0 then, EIO is
        // reported.
        errno = 0;
        for (size_t j = 0; j < orbit.length && !text.failed(); j++) {
            // Room for six numbers, each with its separator or newline.
            char *p = text.line(DYNAMICS_COLUMNS * (DECIMAL_TEXT_MAX + 1));
            for (int c = 0; c < DYNAMICS_COLUMNS; c++) {
                p = put_e16(p, orbit.column[c][j]);
                *p++ = c < DYNAMICS_COLUMNS - 1 ? ' ' : '\n';
            }
            text.done(p);
        }
        if (!text.flush()) {
            std::fprintf(err, DYNAMICS_FILE_MESSAGES.could_not_write, name,
                         std::strerror(errno != 0 ? errno : EIO));
            return 1;
        }
        return 0;
    };
    // A special file, such as a device, is written directly and leaves pending empty, making
    // commit a no-op.
    if (write_file_pending(name, write_columns, pending, err, DYNAMICS_FILE_MESSAGES) != 0)
        return -1;
    return 0;
}

} // namespace zv
