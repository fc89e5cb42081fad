#include "driver/lua_errors.h"

#include <string>
#include <string_view>

#include "host/log.h"

namespace qor::driver {

int traceback_handler(lua_State *L) {
    if (const char *message = lua_tostring(L, 1)) {
        luaL_traceback(L, L, message, 1);
    } else if (!lua_isnoneornil(L, 1)) {
        if (!luaL_callmeta(L, 1, "__tostring")) lua_pushliteral(L, "(no error message)");
    }
    return 1;
}

int call_with_traceback(lua_State *L, int nargs, int nresults) {
    int base = lua_gettop(L) - nargs;
    lua_pushcfunction(L, traceback_handler);
    lua_insert(L, base);
    int status = lua_pcall(L, nargs, nresults, base);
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
        size_t nl = rest.find('\n');
        std::string line(rest.substr(0, nl));
        host::host_log_message(first ? "%1z%s" : "%s", line.c_str());
        first = false;
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    lua_pop(L, 1);
}

}  // namespace qor::driver
