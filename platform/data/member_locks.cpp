#include "data/member_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>

#include "qorhost/status.h"

namespace qor::data {

namespace {

struct Held {
    int fd = -1;          // holds LOCK_EX on the lock file
    bool explicit_lock = false;
    bool writer = false;
};

std::string lock_path(const std::string &path) {
    size_t slash = path.rfind('/');
    return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".lock";
}

// The lock file goes with the last hold: removed while still locked, so
// that a process that opened it meanwhile finds, once it has the lock,
// that its file is no longer the member's (see hold) and tries again.
void drop_lock_file(const std::string &path, int fd) {
    ::unlink(lock_path(path).c_str());
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

// The holds of this process. What is still held when the process ends (a
// writer never closed) is let go then, lock files and all. The table itself
// is never destroyed, so that a member closed late in the exit still finds it.
std::map<std::string, Held> &held() {
    static auto *locks = [] {
        auto *table = new std::map<std::string, Held>;
        std::atexit(release_member_locks);
        return table;
    }();
    return *locks;
}

// True when `fd` is still the file at `name`: the lock file may have been
// removed (by a holder letting go) between our open and our lock.
bool still_linked(int fd, const std::string &name) {
    struct stat opened, named;
    if (::fstat(fd, &opened) != 0 || ::stat(name.c_str(), &named) != 0) return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Takes the process's hold on a member: the file lock the first time.
qor_status hold(const std::string &path, bool Held::*kind) {
    auto it = held().find(path);
    if (it != held().end()) {
        if (it->second.*kind)
            return kind == &Held::writer ? QOR_ERR_MEMBER_IN_USE : QOR_ERR_MEMBER_LOCKED;
        it->second.*kind = true;
        return QOR_OK;
    }
    const std::string name = lock_path(path);
    int fd = -1;
    for (;;) {
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return QOR_ERR_IO;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? QOR_ERR_MEMBER_LOCKED : QOR_ERR_IO;
        }
        if (still_linked(fd, name)) break;
        ::close(fd);  // the holder let go and removed it: take a new one
    }
    Held entry;
    entry.fd = fd;
    entry.*kind = true;
    held().emplace(path, entry);
    return QOR_OK;
}

qor_status let_go(const std::string &path, bool Held::*kind) {
    auto it = held().find(path);
    if (it == held().end() || !(it->second.*kind)) return QOR_ERR_NOT_LOCKED;
    it->second.*kind = false;
    if (!it->second.explicit_lock && !it->second.writer) {
        drop_lock_file(path, it->second.fd);
        held().erase(it);
    }
    return QOR_OK;
}

}  // namespace

qor_status lock_member_path(const std::string &path) { return hold(path, &Held::explicit_lock); }
qor_status unlock_member_path(const std::string &path) { return let_go(path, &Held::explicit_lock); }
qor_status acquire_writer(const std::string &path) { return hold(path, &Held::writer); }
void release_writer(const std::string &path) { let_go(path, &Held::writer); }

void release_member_locks() {
    for (auto &[path, entry] : held()) drop_lock_file(path, entry.fd);
    held().clear();
}

qor_status member_busy(const std::string &path) {
    auto it = held().find(path);
    if (it != held().end()) return it->second.writer ? QOR_ERR_MEMBER_IN_USE : QOR_OK;
    int fd = ::open(lock_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return QOR_OK;
    bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // closing drops the shared lock taken for the test
    return locked ? QOR_ERR_MEMBER_LOCKED : QOR_OK;
}

}  // namespace qor::data
