// Files that appear under their final name only when complete: the text goes to a new temporary
// file beside the destination, which is renamed onto it once written and closed. A failed or
// interrupted write never leaves a partial file that looks like a finished one, and never
// damages the file that was there before.
//
// A symbolic link given as the destination is followed to the file it names; the temporary file
// goes beside that file and is renamed onto it, so the link stays a link and its target keeps its
// old content until the new one is complete. Devices (/dev/null, /dev/stdout), pipes and sockets
// are written in place, as opening them would. A file that exists and that the user may not
// write is refused, as the shell's redirection would refuse it; a file that is replaced keeps its
// permissions.
#ifndef ZIVERER_CORE_OUTPUT_FILE_H
#define ZIVERER_CORE_OUTPUT_FILE_H

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

namespace zv {

// The two messages of a file's writer, printf formats taking (name, reason): one for a file that
// cannot be created or opened, one for a write, close or rename that failed.
struct FileMessages {
    const char *cannot_open;
    const char *could_not_write;
};

// "Error: cannot open output file \"%s\": %s\n" and "Error: could not write output file ...".
extern const FileMessages OUTPUT_FILE_MESSAGES;

// A complete file under a temporary name beside its destination, not yet renamed onto it. The
// temporary file is removed when the object goes without commit() (and, in a program whose
// handler of fatal signals calls remove_waiting_temporary_files, when the process is killed).
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(PendingFile &&other) noexcept;
    PendingFile &operator=(PendingFile &&other) noexcept;
    ~PendingFile();
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    // True when there is a temporary file waiting (a device or pipe written in place has none).
    bool waiting() const { return !temporary_.empty(); }
    // Renames the temporary file onto its destination: 0, or 1 after a message on err (the
    // temporary file is then removed and the destination untouched). Nothing to do is 0.
    int commit(FILE *err);
    // Removes the temporary file; the destination stays as it was.
    void discard();

private:
    friend int write_file_pending(const char *, const std::function<int(FILE *)> &, PendingFile *,
                                  FILE *, const FileMessages &);
    std::string temporary_, destination_, shown_; // shown_: the name as the caller gave it
    const FileMessages *messages_ = nullptr;
    int cleanup_slot_ = -1;
};

// Calls write(stream) on a new temporary file beside the destination of path (see above) and
// (first removing the temporary files that processes no longer running left for the same
// destination, e.g. after a SIGKILL)
// returns 0 with *pending holding it when write returned 0 and the file closed cleanly; a device
// or pipe is written in place and *pending stays empty. Otherwise 1, with nothing left behind, the
// destination untouched and, for failures to open or close, a message naming path on err (write
// reports its own failures).
int write_file_pending(const char *path, const std::function<int(FILE *)> &write,
                       PendingFile *pending, FILE *err,
                       const FileMessages &messages = OUTPUT_FILE_MESSAGES);

// write_file_pending followed by the commit: 0 when path now holds the complete text.
int write_file_whole(const char *path, const std::function<int(FILE *)> &write, FILE *err,
                     const FileMessages &messages = OUTPUT_FILE_MESSAGES);

// The problem (an errno value) that would stop a file being placed at path, 0 when there looks
// to be none: the destination's folder exists and may be written, the destination is not a
// folder, and an existing destination may be written by this user. A cheap look before a long
// computation; the write itself still checks everything (the look proves nothing about a full
// disk).
int output_place_problem(const char *path);

// output_place_problem with the message "Error: cannot write output file \"%s\": %s\n" on err:
// 0 when the file looks placeable, otherwise 1.
int check_output_place(const char *path, FILE *err);

// Holds back, on the calling thread and for the object's lifetime, the commit of the files that
// defer_or_commit receives: a request's by-products (the dynamics file) then appear only when
// the program has also written its own output. commit_all renames them; whatever is still held
// when the object goes is removed.
class ScopedDeferredCommits {
public:
    ScopedDeferredCommits();
    ~ScopedDeferredCommits();
    ScopedDeferredCommits(const ScopedDeferredCommits &) = delete;
    ScopedDeferredCommits &operator=(const ScopedDeferredCommits &) = delete;

    // Renames every held file onto its destination, in the order received: 0, or 1 after the
    // messages of the renames that failed (those files are removed).
    int commit_all(FILE *err);

private:
    friend int defer_or_commit(PendingFile &&file, FILE *err);
    struct Held;
    Held *held_;
    ScopedDeferredCommits *previous_;
};

// Commits file now, or hands it to the calling thread's ScopedDeferredCommits when one exists.
// 0, or 1 after the message of a failed rename.
int defer_or_commit(PendingFile &&file, FILE *err);

// Removes every temporary file that is waiting for its rename. Async-signal-safe (it reads plain
// memory and calls unlink only): for handlers of fatal signals.
void remove_waiting_temporary_files();

// For programs: makes each of SIGINT, SIGTERM, SIGHUP, SIGPIPE (a reader of standard output that
// went away) and SIGXFSZ call handler once, with the signal's default action back in place for
// the handler to raise it again. A signal that is ignored when this is called stays ignored.
void handle_fatal_signals(void (*handler)(int signal_number));

// Holds back, on the calling thread and for the object's lifetime, the signals that
// handle_fatal_signals handles: a program that renames its finished files with them held has
// either renamed them all or failed, and a signal arriving meanwhile ends it only afterwards.
// keep() leaves them held when the object goes (the program then exits with its own status and
// the signals still pending are dropped with it); otherwise they are let through again.
class FatalSignalsHeld {
public:
    FatalSignalsHeld();
    ~FatalSignalsHeld();
    FatalSignalsHeld(const FatalSignalsHeld &) = delete;
    FatalSignalsHeld &operator=(const FatalSignalsHeld &) = delete;
    void keep() { keep_ = true; }

private:
    sigset_t previous_;
    bool keep_ = false;
};

// For programs: handle_fatal_signals with a handler that removes every temporary file that is
// waiting for its rename, then ends the process by the same signal (its default action).
// Libraries leave signals to their callers.
void remove_temporary_files_on_signals();

} // namespace zv

#endif
