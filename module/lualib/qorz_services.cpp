// qorz functions that ask the host: the log, the clock, the release, the
// environment, identities, message texts, the native stack and the abort.
#include <algorithm>
#include <cstring>

#include "host/message.h"
#include "host/system.h"
#include "logout/log_record.h"
#include "logout/status_message.h"
#include "lualib/qorz_functions.h"
#include "qorhost/status.h"

namespace qor::lualib {

namespace {

constexpr size_t kEnvironmentBuffer = 256;
constexpr size_t kTracebackArea = 3000;
// Frames of this library's own that a traceback passes over: the host's
// walker and qorz.traceback itself.
constexpr int32_t kOwnFrames = 2;
// A unique identifier made with a warning that the host accepts.
constexpr qor_status kUuidAcceptedWarning = 0x202e;

// The results nil and the host's text for a failing status.
int fail_with_status(lua_State *L, qor_status status) {
    lua_pushnil(L);
    logout::push_status_message(L, status);
    return 2;
}

// The text area a traceback fills: frames one to a line, cut when full.
struct TracebackArea {
    char text[kTracebackArea];
    size_t used = 0;
    bool any = false;
    bool full = false;
};

void add_frame(void *context, const char *text, size_t length) {
    auto &area = *static_cast<TracebackArea *>(context);
    if (area.full || length == 0) return;
    if (area.any) {
        // A line feed only when some of the frame's text fits after it.
        if (sizeof area.text - area.used < 2) {
            area.full = true;
            return;
        }
        area.text[area.used++] = '\n';
    }
    const size_t n = std::min(length, sizeof area.text - area.used);
    std::memcpy(area.text + area.used, text, n);
    area.used += n;
    area.any = true;
    if (area.used == sizeof area.text) area.full = true;
}

}  // namespace

int qorz_putlog(lua_State *L) {
    return logout::write_log_record(L, logout::top_level_handle(L), {});
}

int qorz_date(lua_State *L) {
    int32_t parts[3] = {0, 0, 0};
    host::host_date_parts(&parts[0], &parts[1], &parts[2]);
    for (int32_t part : parts) lua_pushinteger(L, part);
    return 3;
}

int qorz_time(lua_State *L) {
    lua_pushinteger(L, static_cast<lua_Integer>(host::host_time_value()));
    return 1;
}

int qorz_today(lua_State *L) {
    lua_pushnumber(L, host::host_today());
    return 1;
}

int qorz_qorver(lua_State *L) {
    char text[QOR_RELEASE_TEXT_SIZE];
    std::memset(text, ' ', sizeof text);
    host::host_release_text(text);
    size_t length = sizeof text;
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
    lua_pushlstring(L, text, length);
    return 1;
}

int qorz_getenv(lua_State *L) {
    size_t name_length = 0;
    const char *name = luaL_checklstring(L, 1, &name_length);
    char small[kEnvironmentBuffer];
    const char *value = small;
    size_t capacity = sizeof small;
    size_t length = 0;
    qor_status status = host::host_getenv(name, name_length, small, capacity, &length);
    if (host::status_is(status, QOR_ERR_BUFFER_TOO_SMALL)) {
        // The full length, in a block the garbage collector frees.
        capacity = length;
        char *large = static_cast<char *>(lua_newuserdata(L, capacity));
        status = host::host_getenv(name, name_length, large, capacity, &length);
        value = large;
    }
    if (status != QOR_OK) return fail_with_status(L, status);
    lua_pushlstring(L, value, std::min(length, capacity));
    return 1;
}

int qorz_getuid(lua_State *L) {
    uint8_t identity[QOR_IDENTITY_SIZE] = {};
    host::host_user_identity(identity);
    char text[QOR_IDENTITY_TEXT_SIZE];
    qor_status status = host::host_identity_to_text(identity, text, sizeof text);
    if (status != QOR_OK) return fail_with_status(L, status);
    lua_pushlstring(L, text, sizeof text);
    return 1;
}

int qorz_getuuid(lua_State *L) {
    uint8_t uuid[QOR_UUID_SIZE] = {};
    qor_status status = host::host_uuid_create(uuid);
    if (status != QOR_OK && !host::status_is(status, kUuidAcceptedWarning))
        return fail_with_status(L, status);
    char text[QOR_UUID_TEXT_SIZE];
    status = host::host_uuid_to_text(uuid, text);
    if (status != QOR_OK) return fail_with_status(L, status);
    lua_pushlstring(L, text, sizeof text);
    return 1;
}

int qorz_getmessage(lua_State *L) {
    const int32_t group = clamp_to_int32(luaL_optinteger(L, 1, QOR_LUA_MESSAGE_GROUP));
    const int32_t number = clamp_to_int32(luaL_checkinteger(L, 2));
    const char *text = nullptr;
    size_t length = 0;
    qor_status status =
        host::host_group_message_text(group, number, &text, &length, logout::top_level_handle(L));
    if (status != QOR_OK) return fail_with_status(L, status);
    lua_pushlstring(L, text ? text : "", text ? length : 0);
    return 1;
}

int qorz_traceback(lua_State *L) {
    // A negative skip still passes over this library's own frames.
    const lua_Integer skip = std::max<lua_Integer>(luaL_optinteger(L, 1, 0), 0);
    const int32_t depth = clamp_to_int32(luaL_optinteger(L, 2, 50));
    TracebackArea area;
    host::host_walk_native_stack(depth, clamp_to_int32(skip + kOwnFrames), add_frame, &area);
    lua_pushlstring(L, area.text, area.used);
    return 1;
}

int qorz_abort(lua_State *L) {
    const int32_t code = clamp_to_int32(luaL_optinteger(L, 1, 3));
    const int32_t flag = clamp_to_int32(luaL_optinteger(L, 2, 1));
    host::host_abort(code, flag);
    return 0;
}

}  // namespace qor::lualib
