// Removing the temporary WORK directory when qor is ended by SIGPIPE,
// SIGTERM, SIGINT or SIGHUP: the handler removes the directory with
// async-signal-safe calls only, then ends the process by the same signal
// (so its exit status still tells how it ended). A signal that was ignored
// when qor started stays ignored.
#pragma once

#include <string>

namespace qor::cli {

// Installs the handlers for `directory`; false when the path is too long to keep.
bool remove_on_signal(const std::string &directory);

// Removes the directory now, from a signal handler of another signal's
// owner (async-signal-safe).
void remove_directory_in_signal_handler();

// Puts back the dispositions the handlers replaced.
void stop_removing_on_signal();

}  // namespace qor::cli
