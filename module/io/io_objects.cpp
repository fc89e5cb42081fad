/*
 * Moves names and statuses between Lua and the host. check_name and opt_name both end in
 * copy_name, so required and optional names get the same padding and cut. The push functions
 * return their number of results, so a library function can return their value directly.
 */
#include "io/io_objects.h"

#include <cstring>

#include "host/log.h"
#include "host/parse.h"
#include "host/step.h"
#include "logout/status_message.h"

namespace qor::io {

// Blanks go in first, so a short text leaves a padded tail: "ABC" becomes "ABC" and five blanks.
void copy_name(char out[8], std::string_view text) {
    std::memcpy(out, kBlankName, 8);
    std::memcpy(out, text.data(), text.size() < 8 ? text.size() : 8);
}

void check_name(lua_State *L, int index, char out[8]) {
    size_t length = 0;
    const char *text = luaL_checklstring(L, index, &length);
    copy_name(out, std::string_view(text, length));
}

void opt_name(lua_State *L, int index, char out[8]) {
    size_t length = 0;
    const char *text = luaL_optlstring(L, index, "        ", &length);
    copy_name(out, std::string_view(text, length));
}

void upcase_field(char *field, size_t length) {
    if (host::host_nls_upcase()) {
        host::host_upcase(field, length);
        return;
    }
    for (size_t i = 0; i < length; ++i)
        field[i] = static_cast<char>(host::host_upcase_byte(static_cast<unsigned char>(field[i])));
}

const void *submission_handle(lua_State *L) { return logout::top_level_handle(L); }

int push_failure(lua_State *L, qor_status status) {
    lua_pushnil(L);
    logout::push_status_message(L, status);
    return 2;
}

int push_object_text(lua_State *L, const char name[8], const char *kind) {
    if (!name_is_set(name)) {
        lua_pushfstring(L, "%s (%s)", "(closed/deassigned)", kind);
        return 1;
    }
    size_t n = 8;
    while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\0')) --n;
    // The trimmed name stays on the stack while lua_tostring's pointer into it is in use;
    // returning 1 hands back just the string built above it.
    lua_pushlstring(L, name, n);
    lua_pushfstring(L, "%s (%s)", lua_tostring(L, -1), kind);
    return 1;
}

void set_metatable(lua_State *L, const char *meta) {
    luaL_getmetatable(L, meta);
    lua_setmetatable(L, -2);
}

}  // namespace qor::io
