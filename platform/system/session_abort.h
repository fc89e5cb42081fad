// Ending the host session at once, when a running step asks for it.
#pragma once

#include <cstdint>

namespace qor::system {

// Work to do before the process ends on an abort (removing a temporary
// WORK directory, for instance), done newest first.
using AbortCleanup = void (*)(void *data);
void add_abort_cleanup(AbortCleanup cleanup, void *data);
void remove_abort_cleanup(AbortCleanup cleanup, void *data);

// The exit status an abort with `code` ends the process with.
int exit_status_of_abort(int32_t code);

// Writes the line that says the session ends (an error when `flag` is
// non-zero, else a note), does the cleanups, flushes every output stream
// and ends the process with exit_status_of_abort(code). The rest of the
// program, the session-end work of modules and the destructors of the
// running frames are skipped.
[[noreturn]] void abort_session(int32_t code, int32_t flag);

}  // namespace qor::system
