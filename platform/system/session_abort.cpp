/*
 * Ends the process from the middle of a running step. Cleanups wait in one process-wide list as
 * pairs of a function and its data. An abort writes its closing line, flushes the log, empties the
 * list from the back, flushes the C streams and exits, and an exception on the way does not stop
 * the cleanups that remain.
 */
#include "system/session_abort.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/host.h"

namespace qor::system {

namespace {

struct Cleanup {
    AbortCleanup function;
    void *data;
};

// Built on first use, so a registration made during static initialization finds a live list.
std::vector<Cleanup> &cleanups() {
    static std::vector<Cleanup> list;
    return list;
}

}  // namespace

void add_abort_cleanup(AbortCleanup cleanup, void *data) {
    cleanups().push_back({cleanup, data});
}

// Both function and data must match. One call takes out the oldest such entry, so a pair added
// twice needs two removals; an unknown pair is ignored.
void remove_abort_cleanup(AbortCleanup cleanup, void *data) {
    std::vector<Cleanup> &list = cleanups();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->function == cleanup && it->data == data) {
            list.erase(it);
            return;
        }
    }
}

// A POSIX exit status keeps eight bits, so 256 would otherwise reach the parent as 0, a success.
int exit_status_of_abort(int32_t code) {
    return code < 0 || code > 255 ? 255 : code;
}

namespace {

void write_abort_line(int status, int32_t flag) {
    const std::string text =
        std::string(flag ? "The session was aborted" : "The session was ended") +
        " at the request of the running step, with exit code " + std::to_string(status) + ".";
    if (kernel::Host::exists()) {
        kernel::Log &log = kernel::Host::current().log();
        flag ? log.error(text) : log.note(text);
    } else {
        std::fprintf(stderr, "%s%s\n", flag ? "ERROR: " : "NOTE: ", text.c_str());
    }
}

}  // namespace

void abort_session(int32_t code, int32_t flag) {
    const int status = exit_status_of_abort(code);
    // Nothing may stop the end now: a failure to write the line (out of
    // memory, say) still ends the process.
    try {
        write_abort_line(status, flag);
    } catch (...) {
    }
    if (kernel::Host::exists()) kernel::Host::current().log().flush();
    std::vector<Cleanup> &list = cleanups();
    while (!list.empty()) {
        Cleanup last = list.back();
        // The entry leaves the list before it runs, so a cleanup that itself aborts the session is
        // not started again.
        list.pop_back();
        try {
            last.function(last.data);
        } catch (...) {
        }
    }
    std::fflush(nullptr);
    // Skips atexit handlers and static destructors, and need not flush streams, hence the fflush
    // before it.
    std::_Exit(status);
}

}  // namespace qor::system
