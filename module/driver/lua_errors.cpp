/*
 * Turns Lua failures into host log lines. call_with_traceback puts traceback_handler beneath the
 * called function, so the trace is taken before the failed frames unwind. The status it returns
 * goes to write_failure, which completes the text where no handler ran and passes it to
 * write_lua_error.
 */
#include "driver/lua_errors.h"

#include <string_view>

#include "host/log.h"

namespace qor::driver {

int traceback_handler(lua_State *L) {
    if (const char *message = lua_tostring(L, 1)) {
        // Level 0 is this handler itself, so the trace starts one level up.
        luaL_traceback(L, L, message, 1);
    } else if (!lua_isnoneornil(L, 1)) {
        // Without a __tostring field luaL_callmeta pushes nothing, hence the literal.
        if (!luaL_callmeta(L, 1, "__tostring")) lua_pushliteral(L, "(no error message)");
    }
    return 1;
}

int call_with_traceback(lua_State *L, int nargs, int nresults) {
    // With the function at 5 and two arguments above it, base is 5; the insert puts the handler
    // there and moves the function to 6.
    int base = lua_gettop(L) - nargs;
    lua_pushcfunction(L, traceback_handler);
    lua_insert(L, base);
    int status = lua_pcall(L, nargs, nresults, base);
    // The results or the error value slide down into the function's old slot.
    lua_remove(L, base);
    return status;
}

void write_lua_error(lua_State *L) {
    size_t length = 0;
    const char *text = lua_tolstring(L, -1, &length);
    if (!text) {
        // Only a nil error value (or one whose __tostring gave no text) gets here.
        host::host_log_message("%1z%s", luaL_typename(L, -1)[0] == 'n'
                                            ? "(error object is a nil value)"
                                            : "(error object is not a string)");
        lua_pop(L, 1);
        return;
    }
    std::string_view rest(text, length);
    bool first = true;
    while (true) {
        // Without a further newline substr takes the remainder; "a\nb\n" gives "a", "b" and an
        // empty line.
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        host::host_log_message(first ? "%1z%*s" : "%*s", static_cast<int>(line.size()),
                               line.data());
        first = false;
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    lua_pop(L, 1);
}

void write_failure(lua_State *L, int status) {
    switch (status) {
        case LUA_ERRRUN:
        case LUA_ERRMEM:
        case LUA_ERRERR:
        case LUA_ERRSYNTAX:
            write_lua_error(L);
            return;
        case LUA_ERRGCMM:
            // The finalizer's own frames are gone: the traceback starts
            // at the collector and goes on with the frames still active.
            if (lua_tostring(L, -1)) {
                luaL_traceback(L, L, nullptr, 0);
                size_t length = 0;
                const char *frames = lua_tolstring(L, -1, &length);
                constexpr std::string_view kHeader = "stack traceback:";
                std::string_view rest(frames, length);
                if (rest.substr(0, kHeader.size()) == kHeader) rest.remove_prefix(kHeader.size());
                lua_pushliteral(L, "\nstack traceback:\n\t[C]: in the garbage collector");
                lua_pushlstring(L, rest.data(), rest.size());
                // The stack holds message, frames, header and trimmed frames. The untrimmed copy
                // goes, now that the bytes `rest` views have been pushed as a new string, and
                // three values remain to join.
                lua_remove(L, -3);
                lua_concat(L, 3);
            }
            write_lua_error(L);
            return;
        default:
            lua_pop(L, 1);
            host::host_log_message("%1z%s", kHostFailure);
    }
}

}  // namespace qor::driver
