// One run of the qor program: set up the host, load the procedure module,
// run the programs, and answer the exit status.
#pragma once

#include "cli/command_line.h"

namespace qor::cli {

// Exit statuses of qor.
constexpr int kExitClean = 0;       // every step ended with 0, no error line
constexpr int kExitFailures = 1;    // a step failed or an error line was written
constexpr int kExitCannotStart = 2; // bad arguments, or the module cannot be loaded

int run_application(const CommandLine &command_line, const char *argv0);

}  // namespace qor::cli
