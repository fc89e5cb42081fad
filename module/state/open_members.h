// The members that data set handles hold open, tracked beside the state.
// A handle that the state never finalizes (one made by a finalizer while
// the state closes) would otherwise keep its member open and locked for
// the rest of the session.
#pragma once

#include "state/session_record.h"

namespace qor::state {

// Records an open member; null when the pool has no room (the member is
// then only closed by its handle).
OpenMember *track_open_member(SessionRecord &session, qor_member *member);

// Drops the record of a member its handle closed.
void forget_open_member(SessionRecord &session, OpenMember *entry);

// After the state is closed: closes every member still open, with the
// warning a collected handle writes.
void close_abandoned_members(SessionRecord &session);

}  // namespace qor::state
