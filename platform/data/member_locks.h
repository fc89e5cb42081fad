// Member locks: an exclusive lock that keeps other processes from opening
// the member for output or update, or deleting it, until it is released.
// The lock is an advisory file lock on a dot file beside the member, so it
// holds across processes; within the process that holds it, it is
// re-entrant for that process's own opens.
#pragma once

#include <string>

#include "qorhost/kernel.h"

namespace qor::data {

qor_status lock_member_path(const std::string &path);
qor_status unlock_member_path(const std::string &path);
// True when some other process holds the lock of this member.
bool member_locked_elsewhere(const std::string &path);
// Releases every lock this process holds (at the end of a session).
void release_all_member_locks();

}  // namespace qor::data
