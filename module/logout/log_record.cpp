/*
 * Renders the running function's Lua arguments as one record in a print target, switching the
 * target to log-record mode and back. Pieces go to the host in stack order, and the flag `first`
 * travels through the printing calls: 1 until a piece has been passed, then 0.
 */
#include "logout/log_record.h"

#include "host/print.h"

namespace qor::logout {

namespace {

// Writes a text cut at its line breaks: every piece before a break ends a line.
void write_text(qor_session *target, std::string_view text, int32_t &first) {
    // "a\nb" prints "a", ends the line and leaves "b" open for the next argument. An empty piece
    // still ends its line, so blank lines survive.
    while (true) {
        size_t nl = text.find('\n');
        if (nl == std::string_view::npos) break;
        host::host_print_text(target, text.data(), nl, first);
        first = 0;
        host::host_print_end_line(target);
        text.remove_prefix(nl + 1);
    }
    if (!text.empty()) {
        host::host_print_text(target, text.data(), text.size(), first);
        first = 0;
    }
}

// tostring(value) as a protected call, so that a failing __tostring cannot
// leave a half-written line behind in the print target.
int to_string(lua_State *L, int index) {
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, index);
    return lua_pcall(L, 1, 1, 0);
}

}  // namespace

int write_log_record(lua_State *L, qor_session *target, std::string_view separator) {
    int n = lua_gettop(L);
    int32_t first = 1;
    host::host_print_mode(target, QOR_PRINT_MODE_LOG_RECORD);
    for (int i = 1; i <= n; ++i) {
        if (i > 1 && !separator.empty()) {
            host::host_print_text(target, separator.data(), separator.size(), first);
            first = 0;
        }
        switch (lua_type(L, i)) {
            case LUA_TNIL:
                write_text(target, "nil", first);
                break;
            case LUA_TNUMBER:
                host::host_print_number(target, lua_tonumber(L, i), -32, 99, first);
                first = 0;
                break;
            default: {
                // The failed call leaves its error value on top of the stack, where lua_error
                // picks it up. Line and mode are restored first because lua_error does not return.
                if (to_string(L, i) != LUA_OK) {
                    host::host_print_end_line(target);
                    host::host_print_mode(target, QOR_PRINT_MODE_NORMAL);
                    return lua_error(L);
                }
                size_t length = 0;
                const char *text = lua_tolstring(L, -1, &length);
                // The pointer is null if a replaced tostring returns neither string nor number;
                // the argument then prints as nothing.
                if (text) write_text(target, std::string_view(text, length), first);
                lua_pop(L, 1);
            }
        }
    }
    host::host_print_end_line(target);
    host::host_print_mode(target, QOR_PRINT_MODE_NORMAL);
    return 0;
}

}  // namespace qor::logout
