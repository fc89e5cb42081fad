/*
 * Scans one directory and unlinks the work files whose names carry the id of a process that is
 * gone; a directory that cannot be opened counts as nothing removed.
 */
#include "data/stale_temporaries.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace qor::data {

namespace {

// The process id in ".NAME.PID.N.tmp", or 0 when the name is not of that form.
long temporary_owner(std::string_view name) {
    if (name.size() < 8 || name[0] != '.' || name.substr(name.size() - 4) != ".tmp") return 0;
    std::string_view rest = name.substr(1, name.size() - 5);  // NAME.PID.N
    // The id is cut out from the right, because the member name may hold points itself:
    // a.qdat.4711.2 gives the count 2 and the id 4711.
    size_t last = rest.rfind('.');
    if (last == std::string_view::npos || last == 0) return 0;
    size_t before = rest.rfind('.', last - 1);
    if (before == std::string_view::npos) return 0;
    std::string_view pid = rest.substr(before + 1, last - before - 1);
    std::string_view count = rest.substr(last + 1);
    if (pid.empty() || count.empty() || pid.size() > 10) return 0;
    for (char c : pid)
        if (c < '0' || c > '9') return 0;
    for (char c : count)
        if (c < '0' || c > '9') return 0;
    return std::strtol(std::string(pid).c_str(), nullptr, 10);
}

}  // namespace

int remove_stale_temporaries_in(const std::string &directory) {
    DIR *d = ::opendir(directory.c_str());
    if (!d) return 0;
    int removed = 0;
    while (dirent *entry = ::readdir(d)) {
        long pid = temporary_owner(entry->d_name);
        if (pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 only tests for the process. A failure other than ESRCH, such as EPERM for
        // another user's process, means it still exists, so the file stays.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        if (::unlink((directory + "/" + entry->d_name).c_str()) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

}  // namespace qor::data
