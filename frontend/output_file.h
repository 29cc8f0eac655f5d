// Files that appear under their final name only when complete: the text goes to a new temporary
// file in the same folder, which is renamed over the final name once written and closed. A failed
// or interrupted write never leaves a partial file that looks like a finished one.
#ifndef ZIVERER_FRONTEND_OUTPUT_FILE_H
#define ZIVERER_FRONTEND_OUTPUT_FILE_H

#include <cstdio>
#include <functional>

namespace zv {

// Calls write(stream) on a temporary file next to path and, when it returns 0 and the file
// closes cleanly, renames the file to path. A path that exists and is not a plain file (a device
// such as /dev/null, a pipe, a symbolic link) is opened and written in place instead. Returns 0 when path now holds the complete text;
// otherwise 1, with path untouched, the temporary file removed and, for failures to open, close
// or rename, a message naming path on err (write reports its own failures).
int write_file_whole(const char *path, const std::function<int(FILE *)> &write, FILE *err);

// A cheap look, before a long computation, at whether write_file_whole could place a file at
// path: its folder exists, is a folder we may create files in, and path is not itself a folder.
// 0 when it looks possible; otherwise 1 after "Error: cannot write output file ..." on err. The
// write itself still checks everything (the look proves nothing about a full disk).
int check_output_place(const char *path, FILE *err);

} // namespace zv

#endif
