// Message catalogue wrappers: numbered group messages and formatting with
// argument lists built at run time.
#pragma once

#include "host/kernel_access.h"

namespace qor::host {

// The session comes first here, which sets this apart from host_format_items in the log family;
// the remaining arguments have the same order.
inline size_t host_format_message(qor_session *session, char *buffer, size_t size,
                                  const char *format, const qor_message_item *items,
                                  size_t count) {
    return use(QOR_FAMILY_MESSAGE)->messages->format_message(session, buffer, size, format, items,
                                                             count);
}

// Just the group is passed, with no message number, so the choice within the group is not made by
// this call's arguments.
inline void host_log_group_message(qor_session *session, int32_t group,
                                   const qor_message_item *items, size_t count) {
    use(QOR_FAMILY_MESSAGE)->messages->log_group_message(session, group, items, count);
}

// Takes the same group and items as the logging version but writes to the caller's buffer, so the
// text can be used elsewhere.
inline size_t host_format_group_message(qor_session *session, char *buffer, size_t size,
                                        int32_t group, const qor_message_item *items,
                                        size_t count) {
    return use(QOR_FAMILY_MESSAGE)->messages->format_group_message(session, buffer, size, group,
                                                                   items, count);
}

// Unlike the overload in host/data.h, this one returns a status. Pass field_length as a size_t to
// be sure of reaching it.
inline qor_status host_set_message_parameter(int32_t number, size_t field_length, int32_t kind,
                                             const char *text, size_t length) {
    return use(QOR_FAMILY_MESSAGE)->messages->set_message_parameter(number, field_length, kind,
                                                                    text, length);
}

// The session comes last here but first in the other session wrappers above. The text is returned
// as a pointer, so its length has to be read with it.
inline qor_status host_group_message_text(int32_t group, int32_t number, const char **text,
                                          size_t *length, qor_session *session) {
    return use(QOR_FAMILY_MESSAGE)->messages->group_message_text(group, number, text, length,
                                                                 session);
}

}  // namespace qor::host
