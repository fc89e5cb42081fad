#include "cli/work_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "cli/signal_cleanup.h"
#include "system/session_abort.h"

namespace qor::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "qorwork-";
constexpr const char *kOwnerLock = "/.owner.lock";

void remove_temporary_directory(void *path) {
    std::error_code ec;
    fs::remove_all(*static_cast<std::string *>(path), ec);
}

// A temporary WORK directory is held by its session through a lock on a
// file in it, taken before the file gets its name: a directory whose lock
// can be taken belongs to a session that ended without removing it (a
// killed qor). Those of this user are removed; directories without the
// file (just being made, or not ours) are left alone.
void remove_abandoned_directories(const std::string &parent) {
    std::error_code ec;
    for (const fs::directory_entry &entry : fs::directory_iterator(parent, ec)) {
        std::string name = entry.path().filename().string();
        if (name.compare(0, kPrefix.size(), kPrefix) != 0) continue;
        struct stat st;
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::getuid())
            continue;
        std::string lock = entry.path().string() + kOwnerLock;
        int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (abandoned) fs::remove_all(entry.path(), ec);
    }
}

// Takes the lock of a new WORK directory for as long as the process
// lives: the descriptor stays open (and is not inherited by children).
void hold_directory(const std::string &path) {
    std::string made = path + "/.owner.lock.new";
    int fd = ::open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(made.c_str(), (path + kOwnerLock).c_str()) != 0) {
        ::close(fd);
        ::unlink(made.c_str());
    }
}

}  // namespace

WorkDirectory::WorkDirectory(const std::string &given, std::string &error) {
    std::error_code ec;
    if (!given.empty()) {
        fs::create_directories(given, ec);
        if (ec || !fs::is_directory(given)) {
            error = "cannot use " + given + " as the WORK directory" +
                    (ec ? ": " + ec.message() : std::string());
            return;
        }
        path_ = fs::absolute(given).string();
        return;
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string parent = tmp && *tmp ? tmp : "/tmp";
    remove_abandoned_directories(parent);
    std::string pattern = parent + "/qorwork-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        error = "cannot create a temporary WORK directory in " + pattern;
        return;
    }
    path_ = pattern;
    temporary_ = true;
    hold_directory(path_);
    // A session that ends by an abort removes it as well.
    system::add_abort_cleanup(remove_temporary_directory, &path_);
    // And one ended by a signal.
    remove_on_signal(path_);
}

WorkDirectory::~WorkDirectory() {
    if (!temporary_) return;
    stop_removing_on_signal();
    system::remove_abort_cleanup(remove_temporary_directory, &path_);
    remove_temporary_directory(&path_);
}

}  // namespace qor::cli
