#include "logout/qorxp.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/log.h"
#include "host/message.h"
#include "logout/status_message.h"
#include "qorhost/status.h"

namespace qor::logout {

namespace {

constexpr int kMaxArguments = 10;
constexpr size_t kResultSize = 256;

// The arguments handed to the host as items. Texts stay on the Lua stack
// (converted in place above the arguments) for as long as the items live.
struct Items {
    qor_message_item list[kMaxArguments];
    size_t count = 0;
};

int32_t truncate_to_int32(lua_Number v) {
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Number of arguments in use, after the warning for too many.
int argument_count(lua_State *L) {
    int n = lua_gettop(L);
    if (n > kMaxArguments) {
        host::host_log_message("%2z Too many arguments for qorxp call in Lua. Limiting to %d.",
                               kMaxArguments);
        lua_settop(L, kMaxArguments);
        n = kMaxArguments;
    }
    return n;
}

// Items of arguments first..n; texts come from the global tostring.
void collect_items(lua_State *L, int first, int n, Items &items) {
    luaL_checkstack(L, kMaxArguments + 2, "qorxp arguments");
    for (int i = first; i <= n; ++i) {
        qor_message_item &item = items.list[items.count++];
        if (lua_type(L, i) == LUA_TNUMBER) {
            item = {0, truncate_to_int32(lua_tonumber(L, i)), nullptr};
            continue;
        }
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        const char *text = lua_tostring(L, -1);
        item = {1, 0, text ? text : ""};
        // The converted text stays on the stack above the arguments.
    }
}

// The format must be a Lua string without 64-bit or pointer directives.
const char *checked_format(lua_State *L) {
    if (lua_type(L, 1) != LUA_TSTRING) {
        host::host_log_message("%3z Format specification string expected as first argument from Lua.");
        return nullptr;
    }
    size_t length = 0;
    const char *format = lua_tolstring(L, 1, &length);
    bool in_directive = false;
    for (size_t i = 0; i < length; ++i) {
        char c = format[i];
        if (c == '%') {
            in_directive = true;
            if (format[i + 1] == 'l' && format[i + 2] == 'l') {  // the text is zero-terminated
                host::host_log_message("%3z Lua does not allow 64 bit values in format specification string.");
                return nullptr;
            }
        } else if (c == ' ') {
            in_directive = false;
        } else if (in_directive && c == '@' && format[i + 1] != '\0' &&
                   std::strchr("*dils", format[i + 1])) {
            host::host_log_message("%3z Lua does not allow pointers in format specification string.");
            return nullptr;
        }
    }
    return format;
}

// The first argument of the message functions must be nil.
bool checked_group(lua_State *L) {
    if (lua_type(L, 1) == LUA_TNIL) return true;
    if (lua_type(L, 1) == LUA_TNUMBER) {
        host::host_log_message("%3z Only a Lua message group allowed.");
    } else {
        host::host_log_message("%3z Expecting a Message Group Number from Lua.");
    }
    return false;
}

int push_result(lua_State *L, const char *buffer, size_t length) {
    if (length == 0) {
        lua_pushnil(L);
    } else {
        lua_pushlstring(L, buffer, length < kResultSize ? length : kResultSize);
    }
    return 1;
}

const luaL_Reg kFunctions[] = {
    {"logf", qorxp_logf},
    {"logfmsg", qorxp_logfmsg},
    {"getf", qorxp_getf},
    {"getfmsg", qorxp_getfmsg},
    {nullptr, nullptr},
};

// The checks every qorxp function makes, then its items: false (with nil
// pushed) when the call is refused.
bool prepare(lua_State *L, bool group, const char *&format, Items &items) {
    int n = argument_count(L);
    format = nullptr;
    bool accepted = group ? checked_group(L) : (format = checked_format(L)) != nullptr;
    if (!accepted) {
        lua_pushnil(L);
        return false;
    }
    collect_items(L, 2, n, items);
    return true;
}

}  // namespace

int qorxp_logf(lua_State *L) {
    const char *format;
    Items items;
    if (!prepare(L, false, format, items)) return 1;
    host::host_log_items(format, items.list, items.count);
    lua_pushnil(L);
    return 1;
}

int qorxp_getf(lua_State *L) {
    const char *format;
    Items items;
    if (!prepare(L, false, format, items)) return 1;
    char buffer[kResultSize] = {};
    size_t length = host::host_format_message(top_level_handle(L), buffer, kResultSize, format,
                                              items.list, items.count);
    return push_result(L, buffer, length);
}

int qorxp_logfmsg(lua_State *L) {
    const char *format;
    Items items;
    if (!prepare(L, true, format, items)) return 1;
    host::host_log_group_message(top_level_handle(L), QOR_LUA_MESSAGE_GROUP, items.list,
                                 items.count);
    lua_pushnil(L);
    return 1;
}

int qorxp_getfmsg(lua_State *L) {
    const char *format;
    Items items;
    if (!prepare(L, true, format, items)) return 1;
    char buffer[kResultSize] = {};
    size_t length = host::host_format_group_message(top_level_handle(L), buffer, kResultSize,
                                                    QOR_LUA_MESSAGE_GROUP, items.list, items.count);
    return push_result(L, buffer, length);
}

int luaopen_qorxp(lua_State *L) {
    luaL_newlib(L, kFunctions);
    return 1;
}

}  // namespace qor::logout
