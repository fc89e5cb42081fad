/*
 * Builds the Lua table that describes a file from a single host query for all items.
 * push_file_info accepts an open file or a logical name, turns the format and mode flags into
 * letters, and has the host's own DATETIME format write the modification time. The table is made
 * only after the query succeeds, so a failure leaves just push_failure's results.
 */
#include "io/file_info_table.h"

#include <cstring>

#include "host/file.h"
#include "host/func.h"
#include "io/io_objects.h"
#include "io/open_specifiers.h"

namespace qor::io {

namespace {

constexpr size_t kDateTimeWidth = 21;

// Returns 0 for a field of nothing but blanks and nulls, which then becomes an empty Lua string.
size_t trimmed_length(const char *field, size_t width) {
    while (width > 0 && (field[width - 1] == ' ' || field[width - 1] == '\0')) --width;
    return width;
}

// The modification time as the host's DATETIME21.2 text, lower case; 21
// blanks when the host has no such format.
void push_last_modified(lua_State *L, double modified) {
    // There is no room for a terminator, so the text is always pushed with its explicit size.
    char text[kDateTimeWidth];
    std::memset(text, ' ', sizeof text);
    qor_routine_handle routine = 0;
    void *session = host::kernel()->task ? host::kernel()->task->session : nullptr;
    // The function table is tested first because the lookup goes to it.
    if (host::kernel()->func &&
        host::host_find_routine(session, "DATETIME", 8, QOR_ROUTINE_FORMAT, nullptr, &routine) >=
            0) {
        qor_format_request request;
        std::memset(&request, 0, sizeof request);
        request.width = static_cast<int32_t>(kDateTimeWidth);
        request.decimals = 2;
        // The request holds only a pointer, so `modified` must stay alive until the format has
        // been applied.
        request.value = &modified;
        request.value_length = 8;
        request.output = text;
        request.output_size = kDateTimeWidth;
        request.handle = const_cast<void *>(submission_handle(L));
        host::host_apply_format_number(&request, routine);
        // Digits and punctuation stay as they are; 'M' (77) becomes 77 - 65 + 97 = 109, 'm'.
        for (char &c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    lua_pushlstring(L, text, sizeof text);
}

}  // namespace

int push_file_info(lua_State *L, qor_file *file, const char *name) {
    qor_file_info info;
    std::memset(&info, 0, sizeof info);
    // An open file takes precedence over the name, which may then be null.
    qor_status status = host::host_file_info(file, file ? nullptr : name, submission_handle(L),
                                             QOR_INFO_ALL, &info);
    if (status < 0) return push_failure(L, status);
    lua_createtable(L, 0, 7);
    lua_pushlstring(L, info.path ? info.path : "", info.path ? info.path_length : 0);
    lua_setfield(L, -2, "path");
    std::string recfm = format_letters(info.format_flags);
    lua_pushlstring(L, recfm.data(), recfm.size());
    lua_setfield(L, -2, "recfm");
    lua_pushnumber(L, info.record_length);
    lua_setfield(L, -2, "datalen");
    lua_pushlstring(L, info.device, trimmed_length(info.device, 8));
    lua_setfield(L, -2, "devtype");
    lua_pushnumber(L, info.size);
    lua_setfield(L, -2, "filesize");
    std::string mode = mode_letters(info.mode_flags);
    lua_pushlstring(L, mode.data(), mode.size());
    lua_setfield(L, -2, "mode");
    push_last_modified(L, info.modified);
    lua_setfield(L, -2, "lastmod");
    return 1;
}

}  // namespace qor::io
