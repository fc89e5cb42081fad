/*
 * Gives Lua scripts file and member objects that read and write host records. logical_open and
 * directory_open share open_object, which parses the specifiers, opens the host handle and only
 * then sets the metatable; the shared methods fetch the object with check_file. A non-null handle
 * means open, and close_handle clears it before calling the host, so an explicit close and a later
 * collection do not both close it. Files and members differ in close and __gc, which call
 * different host routines. Host failures return push_failure's results, while wrong arguments and
 * closed objects raise Lua errors.
 */
#include "io/file_objects.h"

#include <algorithm>
#include <cstring>

#include "host/file.h"
#include "host/log.h"
#include "io/file_info_table.h"
#include "io/io_objects.h"
#include "io/open_specifiers.h"
#include "qorhost/status.h"

namespace qor::io {

namespace {

constexpr int32_t kDefaultReadLength = 1024;
// Upper limit both for the record length given at open and for the length asked of a read.
constexpr int32_t kLongestRecord = 32767;
// Indexed by the carriage number the host returns: 0 gives ' ', 3 gives '1'.
constexpr char kCarriageCharacters[] = {' ', '0', '-', '1', '+'};
// The index found here goes to the host as the carriage number, so the order matters: "-" is sent
// as 2, "P" as 5. The first five match kCarriageCharacters, and the null ends the list.
const char *const kCarriageOptions[] = {" ", "0", "-", "1", "+", "P", "=", nullptr};

uint32_t specifier(lua_State *L, int index, const char *fallback, bool mode) {
    size_t length = 0;
    const char *text = luaL_optlstring(L, index, fallback, &length);
    ParsedSpecifier parsed = mode ? parse_mode(std::string_view(text, length))
                                  : parse_format(std::string_view(text, length));
    const char *what = mode ? "mode" : "format";
    if (parsed.error == SpecifierError::empty)
        luaL_error(L, "in function 'open': no %s specifier", what);
    if (parsed.error == SpecifierError::unknown)
        luaL_error(L, "in function 'open': unknown %s specifier '%c'", what, parsed.bad);
    return parsed.flags;
}

// Opens a file (dir null) or a member; the object is at the top on success.
int open_object(lua_State *L, int owner, DirectoryObject *dir, int first) {
    size_t member_length = 0;
    const char *member = dir ? luaL_checklstring(L, 2, &member_length) : nullptr;
    // `first` is 2 for a logical object and 3 for a directory, where argument 2 is the member
    // name.
    uint32_t mode = specifier(L, first, "r-o", true);
    uint32_t format = specifier(L, first + 1, "n", false);
    lua_Integer lrecl = luaL_optinteger(L, first + 2, 0);
    // 0 is accepted and is the default; 32768 or a negative length raises an error.
    if (lrecl < 0 || lrecl > kLongestRecord) luaL_argerror(L, first + 2, "record length out of range");
    if (dir && !dir->handle) luaL_error(L, "directory not open");
    auto *object = static_cast<FileObject *>(lua_newuserdata(L, sizeof(FileObject)));
    // Later code relies on these zeros: a null handle means closed, a null record_buffer means no
    // padding, and a position_size of 0 means not yet asked.
    std::memset(object, 0, sizeof *object);
    std::memcpy(object->name, kBlankName, 8);
    int32_t params[7] = {static_cast<int32_t>(mode), static_cast<int32_t>(format),
                         static_cast<int32_t>(lrecl), 0, 0, 0, 0};
    const char *owner_name = dir ? dir->name : static_cast<LogicalObject *>(lua_touserdata(L, owner))->name;
    qor_status status =
        dir ? host::host_member_open(&object->handle, dir->handle, member, member_length, params)
            : host::host_file_open(&object->handle, owner_name, submission_handle(L), params);
    // Without a metatable the failed object has no finalizer, so nothing tries to close it.
    if (status < 0) return push_failure(L, status);
    std::memcpy(object->name, owner_name, 8);
    object->format_flags = format;
    object->record_length = static_cast<int32_t>(lrecl);
    object->mode_flags = mode;
    // From here on collection closes the handle, whatever fails below.
    set_metatable(L, dir ? kMemberMeta : kFileMeta);
    // The user value keeps the logical name (and directory) alive while open.
    lua_createtable(L, 3, 0);
    if (dir) {
        // Copies the logical object out of the directory's user value. With that value and the
        // logical object pushed, the new table sits at -3, and the pop leaves it on top again.
        lua_getuservalue(L, owner);
        lua_rawgeti(L, -1, 1);
        lua_rawseti(L, -3, 1);
        lua_pop(L, 1);
        lua_pushvalue(L, owner);
        lua_rawseti(L, -2, 2);
    } else {
        lua_pushvalue(L, owner);
        lua_rawseti(L, -2, 1);
    }
    // Only fixed-length output with a known record length needs a buffer for padding or cutting.
    // It is a Lua userdata kept in the user value, in slot 3 for a member because slot 2 holds the
    // directory, so Lua frees it and the object's pointer is valid only while that table holds it.
    if ((format & kFormatFixed) && (mode & kModeOutput) && lrecl > 0) {
        void *buffer = lua_newuserdata(L, static_cast<size_t>(lrecl));
        lua_rawseti(L, -2, dir ? 3 : 2);
        object->record_buffer = static_cast<char *>(buffer);
    }
    lua_setuservalue(L, -2);
    return 1;
}

// A file or member object at argument 1 (any other value is an argument
// error); raises "file not open" for a closed one unless `closed_ok`.
FileObject *check_file(lua_State *L, bool *is_member = nullptr, bool closed_ok = false) {
    void *data = lua_touserdata(L, 1);
    bool member = false;
    // Two metatables are acceptable, and luaL_checkudata can test for only one, so they are
    // compared by hand.
    if (data && lua_getmetatable(L, 1)) {
        luaL_getmetatable(L, kFileMeta);
        bool file = lua_rawequal(L, -1, -2);
        lua_pop(L, 1);
        if (!file) {
            luaL_getmetatable(L, kMemberMeta);
            member = lua_rawequal(L, -1, -2);
            lua_pop(L, 1);
            if (!member) data = nullptr;
        }
        lua_pop(L, 1);
    } else {
        data = nullptr;
    }
    if (!data) luaL_checkudata(L, 1, kFileMeta);  // raises the standard argument error
    auto *object = static_cast<FileObject *>(data);
    if (!object->handle && !closed_ok) luaL_error(L, "file not open");
    if (is_member) *is_member = member;
    return object;
}

int push_record(lua_State *L, FileObject *object, int32_t maximum) {
    const char *data = nullptr;
    // Goes in as the most to read and comes back as the length of the record.
    int32_t length = maximum;
    int32_t carriage = 0;
    qor_status status = host::host_record_read(object->handle, &data, &length, &carriage);
    // A masked 0x801 is not negative but is returned like a failure; in a lines loop the nil ends
    // the iteration.
    if (status < 0 || (status & QOR_STATUS_CONDITION_MASK) == 0x801)
        return push_failure(L, status);
    // Other positive statuses still come with a record, so they are only logged.
    if (status > 0) host::host_log_return_code(nullptr, status);
    // Lua copies the bytes, so the host's record memory need not outlive this call.
    lua_pushlstring(L, data, static_cast<size_t>(length));
    if (!(object->format_flags & kFormatCarriage)) return 1;
    // A carriage number outside 0 to 4 gives a blank.
    char cc = carriage >= 0 && carriage < 5 ? kCarriageCharacters[carriage] : ' ';
    lua_pushlstring(L, &cc, 1);
    return 2;
}

int file_read(lua_State *L) {
    FileObject *object = check_file(L);
    lua_Integer maximum = kDefaultReadLength;
    // Anything that is not a number is ignored. So 50000 becomes 32767, while 0, -5 and "abc" all
    // become 1024.
    if (!lua_isnoneornil(L, 2) && lua_isnumber(L, 2)) maximum = lua_tointeger(L, 2);
    if (maximum > kLongestRecord) maximum = kLongestRecord;
    if (maximum <= 0) maximum = kDefaultReadLength;
    return push_record(L, object, static_cast<int32_t>(maximum));
}

int lines_iterator(lua_State *L) {
    // Checked again on each step, so closing the file inside the loop raises an error at the next
    // one.
    FileObject *object = check_file(L);
    return push_record(L, object, kDefaultReadLength);
}

int file_lines(lua_State *L) {
    check_file(L);
    lua_pushcfunction(L, lines_iterator);
    lua_pushvalue(L, 1);
    lua_pushboolean(L, 1);
    return 3;
}

int file_write(lua_State *L) {
    FileObject *object = check_file(L);
    size_t length = 0;
    const char *data = luaL_checklstring(L, 2, &length);
    int carriage = luaL_checkoption(L, 3, " ", kCarriageOptions);
    // A text of the wrong length is fitted to the record. With a record length of 80, 5 bytes are
    // copied and 75 padded, while 100 bytes are cut to 80 with no padding. A text that already
    // fits is written straight from the Lua string.
    if ((object->format_flags & kFormatFixed) && object->record_buffer &&
        length != static_cast<size_t>(object->record_length)) {
        size_t record = static_cast<size_t>(object->record_length);
        size_t kept = std::min(record, length);
        std::memcpy(object->record_buffer, data, kept);
        std::memset(object->record_buffer + kept,
                    (object->format_flags & kFormatZeroPadding) ? 0 : ' ', record - kept);
        data = object->record_buffer;
        length = record;
    }
    // The host takes a 32-bit length, so a longer text must be stopped before the cast.
    if (length > static_cast<size_t>(INT32_MAX)) luaL_argerror(L, 2, "record too long");
    qor_status status =
        host::host_record_write(object->handle, data, static_cast<int32_t>(length), carriage);
    if (status < 0) return push_failure(L, status);
    lua_pushboolean(L, 1);
    return 1;
}

int file_note(lua_State *L) {
    FileObject *object = check_file(L);
    // The size is asked of the host once per object and then kept.
    if (object->position_size == 0) {
        qor_file_info info;
        std::memset(&info, 0, sizeof info);
        qor_status status = host::host_file_info(object->handle, object->name, submission_handle(L),
                                                 QOR_INFO_POSITION_SIZE, &info);
        if (status < 0) return push_failure(L, status);
        // The host may succeed and still report size 0, which counts as positions not being
        // supported.
        if (info.position_size == 0) return push_failure(L, QOR_ERR_NOT_SUPPORTED);
        object->position_size = info.position_size;
    }
    void *position = lua_newuserdata(L, object->position_size);
    qor_status status = host::host_record_note(object->handle, position);
    if (status < 0) return push_failure(L, status);
    // Set only after the note succeeded, so file_point never accepts a block that was not filled
    // in.
    set_metatable(L, kPositionMeta);
    return 1;
}

int file_point(lua_State *L) {
    FileObject *object = check_file(L);
    void *position = luaL_checkudata(L, 2, kPositionMeta);
    // The size is known only after a note on this object, so until then every position is refused.
    if (lua_rawlen(L, 2) < object->position_size || object->position_size == 0)
        luaL_argerror(L, 2, "position of another file");
    qor_status status = host::host_record_point(object->handle, position);
    if (status < 0) return push_failure(L, status);
    lua_pushboolean(L, 1);
    return 1;
}

int file_path(lua_State *L) {
    FileObject *object = check_file(L);
    qor_file_info info;
    std::memset(&info, 0, sizeof info);
    qor_status status = host::host_file_info(object->handle, object->name, submission_handle(L),
                                             QOR_INFO_PATH, &info);
    if (status < 0) return push_failure(L, status);
    lua_pushlstring(L, info.path ? info.path : "", info.path ? info.path_length : 0);
    return 1;
}

int file_flush(lua_State *L) {
    FileObject *object = check_file(L);
    qor_status status = host::host_file_flush(object->handle);
    if (status < 0) return push_failure(L, status);
    lua_pushboolean(L, 1);
    return 1;
}

int file_info(lua_State *L) {
    FileObject *object = check_file(L);
    return push_file_info(L, object->handle, nullptr);
}

qor_status close_handle(FileObject *object, bool member) {
    qor_file *handle = object->handle;
    object->handle = nullptr;
    // Only the pointer is dropped here; the buffer itself belongs to the user value.
    object->record_buffer = nullptr;
    return member ? host::host_member_close(handle) : host::host_file_close(handle);
}

// `Member` picks both the expected metatable and the host routine. Unlike a directory, a file that
// is already closed raises an error.
template <bool Member>
int file_close(lua_State *L) {
    auto *object = static_cast<FileObject *>(luaL_checkudata(L, 1, Member ? kMemberMeta : kFileMeta));
    if (!object->handle) luaL_error(L, "file not open");
    qor_status status = close_handle(object, Member);
    // Replacing the user value releases the logical object, the directory and the record buffer,
    // even when the host reported a failure.
    lua_newtable(L);
    lua_setuservalue(L, 1);
    std::memcpy(object->name, kBlankName, 8);
    if (status < 0) return push_failure(L, status);
    lua_pushboolean(L, 1);
    return 1;
}

template <bool Member>
int file_gc(lua_State *L) {
    auto *object =
        static_cast<FileObject *>(luaL_testudata(L, 1, Member ? kMemberMeta : kFileMeta));
    if (object && object->handle) {
        qor_status status = close_handle(object, Member);
        // Collection cannot return a status to the script, so a failure is logged.
        if (status < 0) host::host_log_return_code(nullptr, status);
    }
    return 0;
}

int file_tostring(lua_State *L) {
    // A closed object is accepted here, so printing one does not raise an error; its name is blank
    // by then.
    FileObject *object = check_file(L, nullptr, true);
    return push_object_text(L, object->name, "file");
}

// close and __gc are absent because register_file_methods adds the version for each kind.
constexpr luaL_Reg kSharedMethods[] = {
    {"read", file_read},   {"lines", file_lines}, {"write", file_write},
    {"note", file_note},   {"point", file_point}, {"path", file_path},
    {"flush", file_flush}, {"info", file_info},   {"__tostring", file_tostring},
    {nullptr, nullptr},
};

}  // namespace

int logical_open(lua_State *L) {
    luaL_checkudata(L, 1, kLogicalMeta);
    return open_object(L, 1, nullptr, 2);
}

int directory_open(lua_State *L) {
    auto *dir = static_cast<DirectoryObject *>(luaL_checkudata(L, 1, kDirectoryMeta));
    return open_object(L, 1, dir, 3);
}

// Expects the metatable at the top of the stack; it is at -2 once a function has been pushed.
void register_file_methods(lua_State *L, bool member) {
    luaL_setfuncs(L, kSharedMethods, 0);
    lua_pushcfunction(L, member ? file_close<true> : file_close<false>);
    lua_setfield(L, -2, "close");
    lua_pushcfunction(L, member ? file_gc<true> : file_gc<false>);
    lua_setfield(L, -2, "__gc");
}

}  // namespace qor::io
