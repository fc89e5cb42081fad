// Library and member utilities: library and file references, member lists,
// existence, deletion and locks, without opening a data set. Every function
// answers with the host's status; only the reference functions also write
// the text of a failing status to the log.
#include "data/library_utilities.h"

#include <cstring>
#include <string_view>

#include "driver/step_record.h"
#include "host/data.h"
#include "host/library.h"
#include "host/log.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

// Exactly 8 bytes with no terminating zero, so these are copied by width and must not be treated
// as C strings.
constexpr char kDataType[QOR_MEMBER_TYPE_WIDTH] = {'D', 'A', 'T', 'A', ' ', ' ', ' ', ' '};
constexpr char kViewType[QOR_MEMBER_TYPE_WIDTH] = {'V', 'I', 'E', 'W', ' ', ' ', ' ', ' '};

// A blank-padded fixed-width name field.
template <size_t N>
struct Field {
    // Not zero-terminated. "work" becomes those four letters and four blanks in a field of 8; a
    // longer value is cut silently, which is why callers check the length of a reference first.
    char text[N];
    explicit Field(std::string_view value = {}) {
        std::memset(text, ' ', N);
        if (!value.empty()) std::memcpy(text, value.data(), value.size() < N ? value.size() : N);
    }
};

// Argument `index` as text; a non-string (numbers included) is refused with
// the standard argument error, absent arguments are empty.
std::string_view optional_text(lua_State *L, int index) {
    if (lua_isnoneornil(L, index)) return std::string_view("", 0);
    if (lua_type(L, index) != LUA_TSTRING) luaL_checktype(L, index, LUA_TSTRING);
    size_t length = 0;
    const char *text = lua_tolstring(L, index, &length);
    return {text, length};
}

// Unlike `optional_text`, this accepts a number, which Lua converts to a string in place. The view
// points into the Lua string and holds while the argument stays on the stack.
std::string_view required_text(lua_State *L, int index) {
    size_t length = 0;
    const char *text = luaL_checklstring(L, index, &length);
    return {text, length};
}

// A reference, device or type name the host's 8-character fields hold.
bool fits_field(std::string_view name) { return name.size() <= QOR_LIBREF_WIDTH; }

// The library reference and member name of "lib.member" fit their fields.
bool member_name_fits(std::string_view name) {
    // Blanks and tabs around either part do not count towards its width. The trimming serves the
    // measurement alone; the host still receives the name as given.
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    };
    // The first dot divides the name: "work.sales" is measured as 4 and 5 characters, while
    // "sales" has an empty library reference and is all member name.
    size_t dot = name.find('.');
    std::string_view libref = dot == std::string_view::npos ? std::string_view{} : name.substr(0, dot);
    std::string_view member = dot == std::string_view::npos ? name : name.substr(dot + 1);
    return trim(libref).size() <= QOR_LIBREF_WIDTH && trim(member).size() <= QOR_MEMBER_NAME_WIDTH;
}

int push_status(lua_State *L, qor_status status) {
    lua_pushinteger(L, status);
    return 1;
}

// Refuses a name that does not fit before it reaches the host.
int refuse_long_name(lua_State *L, bool log) {
    // The reference functions ask for the log line; the lock functions pass false and just return
    // the status.
    if (log) host::host_log_return_code(nullptr, QOR_ERR_NAME_TOO_LONG);
    return push_status(L, QOR_ERR_NAME_TOO_LONG);
}

int logged_status(lua_State *L, qor_status status) {
    if (status != QOR_OK) host::host_log_return_code(nullptr, status);
    return push_status(L, status);
}

// The library reference and member name of `name`, split by the host.
qor_status split_name(std::string_view name, char (&libref)[QOR_LIBREF_WIDTH],
                      qor_member_name &member) {
    int32_t kind = 0;
    qor_member_name lib{};
    member = qor_member_name{};
    qor_status status = host::host_split_member_name(3, name.data(), static_cast<ptrdiff_t>(name.size()),
                                                     &kind, 2, &lib, &member);
    // A negative length counts as 0 and a long one is cut to the field, so the copy stays within
    // bounds. The fields are filled even when the split fails, so callers must look at the status.
    size_t n = lib.length > 0 ? static_cast<size_t>(lib.length) : 0;
    Field<QOR_LIBREF_WIDTH> field(std::string_view(lib.text, n < QOR_LIBREF_WIDTH ? n : QOR_LIBREF_WIDTH));
    std::memcpy(libref, field.text, sizeof libref);
    return status;
}

// A member request for `name`; a negative status when the host cannot split it.
qor_status member_request(std::string_view name, void *handle, const char *type,
                          qor_member_request &request) {
    // Cleared first, so that members not set below reach the host as zero.
    std::memset(&request, 0, sizeof request);
    qor_status status = split_name(name, request.libref, request.member);
    request.handle = handle;
    // `type` must point at a full blank-padded field, since its whole width is copied.
    std::memcpy(request.member_type, type, sizeof request.member_type);
    return status;
}

// Shared body of lock_ds and unlock_ds.
int lock_with_mode(lua_State *L, int32_t mode) {
    state::SessionRecord &session = driver::require_session(L);
    std::string_view name = required_text(L, 1);
    if (!member_name_fits(name)) return refuse_long_name(L, false);
    qor_member_request request;
    qor_status status = member_request(name, session.print_target, kDataType, request);
    // A negative status stops here; a positive one from the split lets the request go on.
    if (status < 0) return push_status(L, status);
    return push_status(L, host::host_lock_member(&request, 0, 0, mode, 0, session.print_target));
}

}  // namespace

// Assigns a library reference, or clears it when the path is absent or empty. Either way the one
// result is the host's status, logged if it is not QOR_OK.
int qorcore_libname(lua_State *L) {
    state::SessionRecord &session = driver::require_session(L);
    // `optional_text` lets nil through, so the required first argument is checked here before it
    // is read.
    if (lua_type(L, 1) != LUA_TSTRING) luaL_checktype(L, 1, LUA_TSTRING);
    std::string_view libref = optional_text(L, 1);
    std::string_view path = optional_text(L, 2);
    std::string_view options = optional_text(L, 3);
    if (!fits_field(libref)) return refuse_long_name(L, true);
    Field<QOR_LIBREF_WIDTH> ref(libref);
    if (path.empty()) return logged_status(L, host::host_libref_clear(session.print_target, ref.text));

    qor_scanner *scanner = host::host_scanner_open(host::kernel()->task->session);
    // Loads the options and moves to their first token, where the assignment finds the scanner. If
    // the reset fails, the scanner is closed and the assignment gets null.
    if (scanner && host::host_scanner_reset(scanner) == QOR_OK) {
        host::host_scanner_set_text(scanner, options.data(), options.size());
        host::host_scanner_next(scanner);
    } else if (scanner) {
        host::host_scanner_close(scanner);
        scanner = nullptr;
    }
    const Field<8> engine;
    // An empty path has already returned, so `front()` has a character to read; a path starting
    // with "(" sets the flag to 1. The scanner is handed to this call and must stay open until it
    // returns.
    qor_status status =
        host::host_libref_assign(session.print_target, ref.text, engine.text, path.data(), path.size(),
                                 path.front() == '(' ? 1 : 0, scanner);
    if (scanner) host::host_scanner_close(scanner);
    return logged_status(L, status);
}

// Works as `qorcore_libname` does for file references: no path removes the reference, a path
// assigns it, and a third argument may name a device.
int qor_gfilename(lua_State *L) {
    state::SessionRecord &session = driver::require_session(L);
    if (lua_type(L, 1) != LUA_TSTRING) luaL_checktype(L, 1, LUA_TSTRING);
    std::string_view fileref = optional_text(L, 1);
    std::string_view path = optional_text(L, 2);
    std::string_view device = optional_text(L, 3);
    if (!fits_field(fileref) || !fits_field(device)) return refuse_long_name(L, true);
    Field<QOR_LIBREF_WIDTH> ref(fileref);
    if (path.empty()) return logged_status(L, host::host_fileref_deassign(ref.text, session.print_target));
    Field<8> device_field(device);
    // Without a device the host gets a null pointer, not a field of blanks.
    qor_status status = host::host_fileref_assign(ref.text, session.print_target,
                                                  device.empty() ? nullptr : device_field.text,
                                                  path.data(), path.size(), 0);
    return logged_status(L, status);
}

// Returns an array of tables with `member` and `type`. Arguments that are too long raise an
// argument error here, where the other functions return a status.
int qorcore_memlist(lua_State *L) {
    driver::require_session(L);
    std::string_view libref = required_text(L, 1);
    std::string_view type = required_text(L, 2);
    luaL_argcheck(L, fits_field(libref), 1, "library reference longer than 8 characters");
    luaL_argcheck(L, fits_field(type), 2, "member type longer than 8 characters");
    Field<QOR_LIBREF_WIDTH> ref(libref);
    Field<QOR_MEMBER_TYPE_WIDTH> selection(type);
    qor_member_list *list = nullptr;
    qor_status status =
        host::host_member_list(host::kernel()->task->session, ref.text, selection.text, 0, &list);
    // A negative status gives an empty table, the same answer as a library without matching
    // members; the status itself is not returned.
    lua_createtable(L, list && status >= 0 ? static_cast<int>(list->count) : 0, 0);
    if (!list) return 1;
    // Copied into Lua first and released before anything can raise.
    for (uint32_t i = 0; status >= 0 && i < list->count; ++i) {
        const qor_member_entry &entry = list->entries[i];
        lua_createtable(L, 0, 2);
        // The name carries its own length, which is held between 0 and the field width. The type
        // has none, so its end is found by dropping trailing blanks.
        size_t n = entry.name.length > 0 ? static_cast<size_t>(entry.name.length) : 0;
        lua_pushlstring(L, entry.name.text, n < QOR_MEMBER_NAME_WIDTH ? n : QOR_MEMBER_NAME_WIDTH);
        lua_setfield(L, -2, "member");
        size_t t = sizeof entry.type;
        while (t > 0 && entry.type[t - 1] == ' ') --t;
        lua_pushlstring(L, entry.type, t);
        lua_setfield(L, -2, "type");
        // Host entries count from 0 and Lua arrays from 1. The call also pops the entry, leaving
        // the result table on top for the next round.
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    // The list belongs to this function once the host has filled it in, and it is released for a
    // negative status too.
    host::host_free_member_list(list);
    return 1;
}

// Asks for a data set first and, unless that gives QOR_OK, for a view of the same name. The result
// is then the status of the second question.
int qorcore_exist(lua_State *L) {
    state::SessionRecord &session = driver::require_session(L);
    std::string_view name = required_text(L, 1);
    if (!member_name_fits(name)) return push_status(L, QOR_ERR_NAME_TOO_LONG);
    qor_open_request request{};
    request.mode = QOR_OPEN_OUTPUT;
    request.buffer_kib = -1;
    request.reserved = -1;
    request.passes = 1;
    request.submission = session.current_handle;
    qor_status status = split_name(name, request.libref, request.member);
    if (status < 0) return push_status(L, status);
    std::memcpy(request.member_type, kDataType, sizeof request.member_type);
    status = host::host_member_exists(session.current_handle, &request);
    if (status == QOR_OK) return push_status(L, status);
    // The request is reused with just its type replaced, so both questions concern the same
    // library and member.
    std::memcpy(request.member_type, kViewType, sizeof request.member_type);
    return push_status(L, host::host_member_exists(host::kernel()->task->session, &request));
}

int qor_delete(lua_State *L) {
    state::SessionRecord &session = driver::require_session(L);
    std::string_view name = required_text(L, 1);
    // The length is given explicitly because `kDataType` has no terminating zero to stop at.
    Field<QOR_MEMBER_TYPE_WIDTH> type(std::string_view(kDataType, sizeof kDataType));
    // The type is read when there are exactly two arguments; with any other count the member type
    // stays DATA.
    if (lua_gettop(L) == 2) {
        std::string_view given = required_text(L, 2);
        Field<QOR_MEMBER_TYPE_WIDTH> upper(given);  // cut to the field
        // Raises ASCII letters alone, so "view" becomes "VIEW" and the padding blanks stay as they
        // are.
        for (char &c : upper.text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        type = upper;
    }
    if (!member_name_fits(name)) return push_status(L, QOR_ERR_NAME_TOO_LONG);
    qor_member_request request;
    qor_status status = member_request(name, session.current_handle, type.text, request);
    if (status < 0) return push_status(L, status);
    return push_status(L, host::host_delete_member(host::kernel()->task->session, &request, 0, 0.0, -1000));
}

// Locking and unlocking differ in the mode alone, so both apply the same name checks and address
// data sets, not views.
int qor_lock_ds(lua_State *L) { return lock_with_mode(L, QOR_LOCK_ACQUIRE); }

int qor_unlock_ds(lua_State *L) { return lock_with_mode(L, QOR_LOCK_RELEASE); }

}  // namespace qor::data
