// Member locks. Each member has a lock file beside it (a dot file, never
// listed as a member); a process that holds an advisory exclusive lock on
// it owns the member's writing:
//   - an open for output, update or V holds the lock until it is closed,
//     so there is at most one writer of a member at a time, across
//     processes and within one;
//   - an explicit lock (lock_member) holds it until released, keeping
//     other processes from writing or deleting the member; the holding
//     process may still open one writer itself.
// Readers never wait for or take the lock. The lock file is removed when
// the last hold of the member is let go, and at the session's end.
#pragma once

#include <string>

#include "qorhost/kernel.h"

namespace qor::data {

qor_status lock_member_path(const std::string &path);
qor_status unlock_member_path(const std::string &path);
qor_status acquire_writer(const std::string &path);
void release_writer(const std::string &path);
// QOR_ERR_MEMBER_LOCKED when another process holds the member's lock,
// QOR_ERR_MEMBER_IN_USE when a writer of this process has it open, else 0.
qor_status member_busy(const std::string &path);
// Lets go of every hold of this process (the session ends); a writer's
// hold let go later is no longer there.
void release_member_locks();

// The writer's hold of an open member, let go when the member is destroyed.
class WriterHold {
public:
    WriterHold() = default;
    ~WriterHold() {
        if (held_) release_writer(path_);
    }
    WriterHold(const WriterHold &) = delete;
    WriterHold &operator=(const WriterHold &) = delete;

    qor_status take(const std::string &path) {
        qor_status status = acquire_writer(path);
        if (status == 0) {
            path_ = path;
            held_ = true;
        }
        return status;
    }

private:
    std::string path_;
    bool held_ = false;
};

}  // namespace qor::data
