/*
 * Keeps one directory path in static storage and deletes that directory tree when one of four
 * signals arrives. remove_on_signal stores the path before it installs on_signal, so the handler
 * finds it complete; stop_removing_on_signal puts the old dispositions back first and clears the
 * path last. The deletion works with system calls and fixed buffers, without heap memory or
 * opendir, because a signal can interrupt the program inside malloc. An empty path means that
 * there is nothing to remove.
 */
#include "cli/signal_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qor::cli {

namespace {

constexpr int kSignals[] = {SIGPIPE, SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
// Subdirectories deeper than this are left (WORK holds files and shallow folders).
constexpr int kDeepest = 8;

char directory_path[4096];
struct sigaction previous[kSignalCount];
bool installed[kSignalCount];

// The kernel's directory entry, as getdents64 returns it.
struct Entry64 {
    uint64_t inode;
    int64_t offset;
    // Size of the whole record with its name and padding, and so the distance to the next entry.
    unsigned short length;
    unsigned char type;
    char name[1];
};

bool is_dot(const char *name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes everything in the open directory `fd` (async-signal-safe).
void empty_directory(int fd, int depth) {
    alignas(8) char buffer[2048];
    for (;;) {
        long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0) return;
        bool removed_any = false;
        for (long at = 0; at < n;) {
            auto *e = reinterpret_cast<Entry64 *>(buffer + at);
            at += e->length;
            if (is_dot(e->name)) continue;
            // A file system may report no type, so a failed unlink falls through and tries the
            // entry as a directory. O_NOFOLLOW below keeps a symbolic link from leading out of the
            // tree.
            if (e->type != DT_DIR && unlinkat(fd, e->name, 0) == 0) {
                removed_any = true;
                continue;
            }
            if (depth >= kDeepest) continue;
            int sub = openat(fd, e->name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            empty_directory(sub, depth + 1);
            close(sub);
            if (unlinkat(fd, e->name, AT_REMOVEDIR) == 0) removed_any = true;
        }
        // Entries removed while reading may shift the listing: read it again.
        if (removed_any) lseek(fd, 0, SEEK_SET);
        else if (n < static_cast<long>(sizeof buffer) / 2) return;
    }
}

void remove_directory_now() {
    if (!directory_path[0]) return;
    int fd = open(directory_path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        empty_directory(fd, 0);
        close(fd);
    }
    rmdir(directory_path);
}

void on_signal(int signal) {
    int saved = errno;
    remove_directory_now();
    // Ended by the same signal, with its default action.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // The signal is blocked while its own handler runs; without unblocking it, raise would only
    // leave it pending.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    errno = saved;
}

}  // namespace

bool remove_on_signal(const std::string &directory) {
    if (directory.empty() || directory.size() >= sizeof directory_path) return false;
    std::memcpy(directory_path, directory.c_str(), directory.size() + 1);
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction current {};
        if (sigaction(kSignals[i], nullptr, &current) != 0) continue;
        if (current.sa_handler == SIG_IGN) continue;  // ignored by whoever started qor
        struct sigaction action {};
        action.sa_handler = on_signal;
        // Blocks the other signals during the handler, so a second one cannot start another
        // removal halfway through.
        sigfillset(&action.sa_mask);
        if (sigaction(kSignals[i], &action, &previous[i]) == 0) installed[i] = true;
    }
    return true;
}

void remove_directory_in_signal_handler() {
    remove_directory_now();
}

void stop_removing_on_signal() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (!installed[i]) continue;
        sigaction(kSignals[i], &previous[i], nullptr);
        installed[i] = false;
    }
    directory_path[0] = '\0';
}

}  // namespace qor::cli
