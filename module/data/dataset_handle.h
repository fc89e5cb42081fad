// The data set handle: the full userdata that qor.open returns, with the
// metatable "qorcore.dataset". The handle owns its open member until
// `close`, or until it is collected while still open.
#pragma once

#include <cstddef>

#include <lua.hpp>

#include "data/variable_cache.h"
#include "qorhost/data.h"
#include "state/session_record.h"

namespace qor::data {

struct DatasetHandle {
    const void *tag;                  // handle_tag(): marks the memory as a handle
    qor_member *member;               // null once the handle is closed, for good
    qor_observation_request request;  // the cursor handed to the record routines
    char *scratch;                    // the state's scratch buffer, for text values
    state::SessionRecord *session;    // whose list records the open member
    state::OpenMember *tracked;       // that record, or null
    VariableCache variables;          // of the names and numbers read last
};

// The address a handle's `tag` holds; set once the userdata is made.
const void *handle_tag();

// Argument `index` as a data set handle; the standard argument error otherwise.
DatasetHandle &check_dataset(lua_State *L, int index);

// An open handle at `index`; a Lua error for a closed one.
DatasetHandle &check_open_dataset(lua_State *L, int index);

// The state's scratch buffer (registry "qor.lua.buffer.pointer"), or null.
char *state_scratch_buffer(lua_State *L);

// Room for "LIBREF.MEMBER" and its terminating zero.
inline constexpr size_t kDisplayNameSize = QOR_LIBREF_WIDTH + 1 + QOR_MEMBER_NAME_WIDTH + 1;

// Writes LIBREF.MEMBER of an open member, as the host reports them, into
// `out`; returns its length.
size_t member_display_name(qor_member *member, char (&out)[kDisplayNameSize]);

// Raises "Variable index out of range" (no position) unless 1 <= number <= count.
void check_variable_number(lua_State *L, qor_member *member, lua_Integer number);

// The variable descriptor of a checked number; a Lua error with the host's
// text if the host cannot describe it.
void describe_variable(lua_State *L, qor_member *member, int32_t number, qor_variable &out);

// Character variables: type code 2, also with bit 0x4 set (code 6).
inline bool is_character(const qor_variable &v) {
    return (v.type & ~0x4) == QOR_TYPE_CHARACTER;
}

// Length of a host text field without its trailing blanks.
inline size_t trimmed_length(const char *text, size_t length) {
    while (length > 0 && text[length - 1] == ' ') --length;
    return length;
}

}  // namespace qor::data
