// Data set handles: the checks every function makes, sequential reading,
// rewinding, counts, deleting, where clauses, closing, collection and
// printing.
#include "data/dataset_handle.h"

#include <cstring>

#include "data/dataset_library.h"
#include "host/data.h"
#include "host/log.h"
#include "logout/argument_error.h"
#include "logout/status_message.h"
#include "qorhost/status.h"
#include "state/open_members.h"
#include "state/registry_keys.h"

namespace qor::data {

namespace {

// Keeps the sign bit and the low 22 bits of a status and drops bits 22 to 30, so ds_next
// recognizes the end of data whatever those bits hold.
constexpr qor_status kConditionMask = QOR_STATUS(0x803FFFFFu);

// The member of an open handle; the handle is left alone when closed. The
// host's status: negative when the member could not be written.
qor_status close_handle(DatasetHandle &h) {
    // Makes closing repeatable: a second close does nothing and reports QOR_OK.
    if (!h.member) return QOR_OK;
    // Must come before the host closes the member, so that the session's record of open members
    // does not outlive it.
    if (h.session) state::forget_open_member(*h.session, h.tracked);
    h.tracked = nullptr;
    qor_status status = host::host_close_member(h.member, 0);
    // A null member is what marks the handle as closed for the other functions. It is cleared even
    // when the host reports a failure, so the close is not tried again; the request's pointers go
    // too, since they refer to the closed member.
    h.member = nullptr;
    h.variables.clear();
    h.request.member = nullptr;
    h.request.record = nullptr;
    return status;
}

}  // namespace

namespace {
// Only the address matters, not the value: a handle whose `tag` holds this address passes the
// quick test in check_dataset.
const char kHandleTag = 0;
}  // namespace

const void *handle_tag() { return &kHandleTag; }

// Accepts closed handles as well, which is why ds_close, ds_next, ds_gc and ds_tostring call it
// directly and test `member` themselves. Anything that is not a data set handle raises a Lua
// error, so the reference returned can be used at once.
DatasetHandle &check_dataset(lua_State *L, int index) {
    // A full userdata of a handle's size whose tag is ours was made by
    // qor.open (Lua code cannot write into a userdata): no metatable lookup.
    void *p = lua_touserdata(L, index);
    // The order matters: light userdata is ruled out first, since its pointer may lead anywhere,
    // and the size is checked before `tag` is read from the block.
    if (p && lua_type(L, index) == LUA_TUSERDATA && lua_rawlen(L, index) == sizeof(DatasetHandle) &&
        static_cast<DatasetHandle *>(p)->tag == &kHandleTag)
        return *static_cast<DatasetHandle *>(p);
    // Otherwise the functions carry the metatable as their upvalue: one
    // comparison instead of a registry lookup by name.
    if (p && lua_getmetatable(L, index)) {
        bool same = lua_rawequal(L, -1, lua_upvalueindex(1));
        lua_pop(L, 1);
        if (same) return *static_cast<DatasetHandle *>(p);
    }
    return *static_cast<DatasetHandle *>(luaL_checkudata(L, index, state::keys::kDatasetMetatable));
}

DatasetHandle &check_open_dataset(lua_State *L, int index) {
    DatasetHandle &h = check_dataset(L, index);
    if (!h.member) logout::raise_argument_error(L, index, "the data set handle is closed");
    return h;
}

char *state_scratch_buffer(lua_State *L) {
    lua_getfield(L, LUA_REGISTRYINDEX, state::keys::kScratchBuffer);
    // The registry value is a userdata cell that holds the buffer's address, hence the second
    // dereference. Popping it is harmless because the registry still refers to the cell.
    auto **cell = static_cast<char **>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return cell ? *cell : nullptr;
}

// Builds "libref.member" and returns its length without the final zero: libref "WORK" padded with
// blanks and member "CLASS" give "WORK.CLASS" and 10. The buffer must have room for both full
// widths, the dot and the zero.
size_t member_display_name(qor_member *member, char (&out)[kDisplayNameSize]) {
    char libref[QOR_LIBREF_WIDTH];
    std::memset(libref, ' ', sizeof libref);
    qor_member_name name{};
    host::host_member_info(member, QOR_INFO_LIBREF, libref);
    host::host_member_info(member, QOR_INFO_MEMBER, &name);
    size_t n = trimmed_length(libref, sizeof libref);
    std::memcpy(out, libref, n);
    out[n++] = '.';
    size_t name_length = name.length > 0 && name.length <= QOR_MEMBER_NAME_WIDTH
                             ? static_cast<size_t>(name.length)
                             : 0;
    std::memcpy(out + n, name.text, name_length);
    n += name_length;
    out[n] = '\0';
    return n;
}

void check_variable_number(lua_State *L, qor_member *member, lua_Integer number) {
    int32_t count = 0;
    host::host_member_info(member, QOR_INFO_NVARS, &count);
    // Variable numbers start at 1. The comparison uses the full lua_Integer, so a number that
    // passes also fits the int32_t the host calls take. If the query leaves the count at 0, every
    // number is refused.
    if (number < 1 || number > count) {
        lua_pushliteral(L, "Variable index out of range");
        lua_error(L);
    }
}

// Returns only when `out` was filled; a host failure becomes a Lua error.
void describe_variable(lua_State *L, qor_member *member, int32_t number, qor_variable &out) {
    qor_status status = host::host_variable_info(member, number, &out);
    if (status != QOR_OK) logout::raise_status_message(L, nullptr, status);
}

int ds_close(lua_State *L) {
    lua_pushinteger(L, close_handle(check_dataset(L, 1)));
    return 1;
}

// Returns 1 when an observation was read, otherwise nil. A closed handle, the end of the data and
// a read failure all look alike to the script; only the failure also leaves a return code in the
// log.
int ds_next(lua_State *L) {
    DatasetHandle &h = check_dataset(L, 1);
    if (!h.member) {
        lua_pushnil(L);
        return 1;
    }
    qor_observation_request &rq = h.request;
    rq.operation = QOR_OPERATION_READ_NEXT;
    rq.flags |= QOR_REQUEST_SEQUENTIAL;
    qor_status status = host::host_member_read(&rq);
    bool read = false;
    if (status == QOR_OK && !(h.member->flags & QOR_MEMBER_NO_READ)) {
        // The flag was set before the read, so this second test matters only if the host cleared
        // it meanwhile.
        if (rq.flags & QOR_REQUEST_SEQUENTIAL) ++h.member->observations_read;
        h.member->current_record = rq.record;
        read = true;
    } else if (rq.flags & QOR_REQUEST_SEQUENTIAL) {
        // The recovery call's status replaces the first one, so QOR_OK from it still counts as a
        // successful read.
        status = host::host_read_recover(&rq, status, 1);
        read = status == QOR_OK;
    }
    if (read) {
        lua_pushinteger(L, 1);
        return 1;
    }
    // The end of the data is no failure.
    if ((status & kConditionMask) != QOR_END_OF_DATA) host::host_log_return_code(nullptr, status);
    lua_pushnil(L);
    return 1;
}

int ds_rewind(lua_State *L) {
    qor_observation_request &rq = check_open_dataset(L, 1).request;
    // Assigned, not or-ed: this drops the sequential flag, which ds_next sets again before its
    // next read.
    rq.flags = QOR_REQUEST_REWOUND;
    rq.operation = QOR_OPERATION_OPEN;
    lua_pushinteger(L, host::host_rewind(&rq));
    return 1;
}

int ds_nobs(lua_State *L) {
    int64_t count = 0;
    host::host_member_info(check_open_dataset(L, 1).member, QOR_INFO_NOBS, &count);
    lua_pushnumber(L, static_cast<lua_Number>(count));
    return 1;
}

int ds_nvars(lua_State *L) {
    int32_t count = 0;
    host::host_member_nvars(check_open_dataset(L, 1).member, &count);
    lua_pushinteger(L, count);
    return 1;
}

int ds_delobs(lua_State *L) {
    lua_pushinteger(L, host::host_delete_observation(check_open_dataset(L, 1).member));
    return 1;
}

int ds_where(lua_State *L) {
    qor_member *member = check_open_dataset(L, 1).member;
    size_t length = 0;
    const char *text = luaL_checklstring(L, 2, &length);
    qor_where *where = nullptr;
    qor_status status = host::host_compile_where(text, length, &where);
    // A clause that does not compile is never applied, so the one in force stays, and the compile
    // status goes back to the script.
    if (status == QOR_OK) status = host::host_apply_where(member, where, QOR_WHERE_REPLACE);
    lua_pushinteger(L, status);
    return 1;
}

int ds_gc(lua_State *L) {
    DatasetHandle &h = check_dataset(L, 1);
    if (!h.member) return 0;
    char name[kDisplayNameSize];
    // The name is fetched from the member, so the note has to be written before the close. A
    // handle closed earlier is collected without a note.
    member_display_name(h.member, name);
    host::host_log_message("%2zClosing %s - handle has gone out of scope.", name);
    close_handle(h);
    return 0;
}

int ds_tostring(lua_State *L) {
    DatasetHandle &h = check_dataset(L, 1);
    if (!h.member) {
        lua_pushliteral(L, "No associated Qor table");
        return 1;
    }
    char name[kDisplayNameSize];
    size_t n = member_display_name(h.member, name);
    lua_pushliteral(L, "<");
    lua_pushlstring(L, name, n);
    lua_pushliteral(L, ">");
    lua_concat(L, 3);
    return 1;
}

}  // namespace qor::data
