// The dynamics file of a request, "dynamic_v1_<jobtag>.txt": one line per coarse sample of the
// orbit with six numbers, time (s, from the epoch), orbital frequency (1/M), r (M), p_r, phi less
// the alignment shift (rad) and p_phi, each "%.16e" with '.' as the decimal point whatever locale
// the calling program chose, no header. Compiled into the library (for the C entries that take a
// jobtag) and into the program (which writes the file beside its own output), so that both write
// the same bytes under the same file rules (core/output_file.h).
#ifndef ZIVERER_CORE_DYNAMICS_TEXT_H
#define ZIVERER_CORE_DYNAMICS_TEXT_H

#include <cstddef>
#include <cstdio>

#include "core/output_file.h"

namespace zv {

constexpr int DYNAMICS_COLUMNS = 6;

// The orbit as the file holds it: DYNAMICS_COLUMNS columns of `length` numbers each, in the
// order of the file.
struct DynamicsColumns {
    size_t length = 0;
    const double *column[DYNAMICS_COLUMNS] = {};
};

// Whether a jobtag asks for a dynamics file: present and not "None".
bool jobtag_writes_dynamics(const char *jobtag);

// "dynamic_v1_<jobtag>.txt" into name[256]: 0, or -1 with a message on err when it would not
// fit in 255 characters (name is then empty).
int dynamics_file_name(const char *jobtag, char name[256], FILE *err);

// A cheap look, before the computation, at whether the file can be placed at all (see
// output_place_problem): 0, or -1 with a message on err. The write itself still checks
// everything.
int check_dynamics_file_place(const char *name, FILE *err);

// The orbit's text into a new temporary file beside name (write_file_pending), left complete in
// *pending for the caller to commit: 0, or -1 after a message on err with nothing left behind
// and an old file untouched.
int write_dynamics_file_pending(const char *name, const DynamicsColumns &orbit,
                                PendingFile *pending, FILE *err);

} // namespace zv

#endif
