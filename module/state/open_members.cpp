/*
 * Keeps a doubly linked list of open members, headed in the session record and allocated from its
 * pool, so that whatever is left after the state has closed can be closed from here.
 */
#include "state/open_members.h"

#include "data/dataset_handle.h"
#include "host/data.h"
#include "host/log.h"
#include "host/pool.h"

namespace qor::state {

OpenMember *track_open_member(SessionRecord &session, qor_member *member) {
    auto *entry = host::host_pool_new<OpenMember>(session.pool);
    if (!entry) return nullptr;
    entry->member = member;
    entry->next = session.open_members;
    // The head's previous stays null; forget_open_member recognises the head by that.
    if (entry->next) entry->next->previous = entry;
    session.open_members = entry;
    return entry;
}

void forget_open_member(SessionRecord &session, OpenMember *entry) {
    if (!entry) return;
    if (entry->previous)
        entry->previous->next = entry->next;
    else
        session.open_members = entry->next;
    if (entry->next) entry->next->previous = entry->previous;
    host::host_pool_free(session.pool, entry);
}

void close_abandoned_members(SessionRecord &session) {
    while (OpenMember *entry = session.open_members) {
        char name[data::kDisplayNameSize];
        data::member_display_name(entry->member, name);
        host::host_log_message("%2zClosing %s - handle has gone out of scope.", name);
        host::host_close_member(entry->member, 0);
        // Unlinking the head moves the list on, which is what ends the loop.
        forget_open_member(session, entry);
    }
}

}  // namespace qor::state
