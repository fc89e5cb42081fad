#include "data/member_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "qorhost/status.h"

namespace qor::data {

namespace {

std::map<std::string, int> &held() {
    static std::map<std::string, int> locks;
    return locks;
}

std::string lock_path(const std::string &path) {
    size_t slash = path.rfind('/');
    return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".lock";
}

}  // namespace

qor_status lock_member_path(const std::string &path) {
    if (held().count(path)) return QOR_ERR_MEMBER_LOCKED;
    int fd = ::open(lock_path(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return QOR_ERR_IO;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return errno == EWOULDBLOCK ? QOR_ERR_MEMBER_LOCKED : QOR_ERR_IO;
    }
    held()[path] = fd;
    return QOR_OK;
}

qor_status unlock_member_path(const std::string &path) {
    auto it = held().find(path);
    if (it == held().end()) return QOR_ERR_NOT_LOCKED;
    ::flock(it->second, LOCK_UN);
    ::close(it->second);
    held().erase(it);
    return QOR_OK;
}

bool member_locked_elsewhere(const std::string &path) {
    if (held().count(path)) return false;
    int fd = ::open(lock_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // closing drops the shared lock taken for the test
    return locked;
}

void release_all_member_locks() {
    for (auto &entry : held()) {
        ::flock(entry.second, LOCK_UN);
        ::close(entry.second);
    }
    held().clear();
}

}  // namespace qor::data
