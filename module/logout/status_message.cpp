/*
 * Fetches the host's text for a return code into a fixed buffer, trims it and hands it to Lua as a
 * result or as an error. The trimmed view points into that buffer, so it is pushed as a Lua string
 * before the function ends.
 */
#include "logout/status_message.h"

#include <cstring>
#include <string_view>

#include "driver/step_record.h"
#include "host/log.h"

namespace qor::logout {

namespace {

constexpr size_t kTextSize = 200;

// Drops a leading severity word, then blanks on both sides.
std::string_view clean_status_text(char *text, size_t n) {
    std::string_view view(text, n);
    // A text that is nothing but the severity word is kept, since the size must exceed the word's
    // length.
    if (view.size() > 8 && view.substr(0, 8) == "WARNING:") {
        view.remove_prefix(8);
    } else if (view.size() > 6 && view.substr(0, 6) == "ERROR:") {
        view.remove_prefix(6);
    }
    while (!view.empty() && view.front() == ' ') view.remove_prefix(1);
    while (!view.empty() && view.back() == ' ') view.remove_suffix(1);
    return view;
}

}  // namespace

qor_session *top_level_handle(lua_State *L) {
    return driver::top_level_session(L);
}

void push_status_message(lua_State *L, qor_status status) {
    char text[kTextSize];
    size_t n = host::host_message_text(top_level_handle(L), text, status, kTextSize);
    if (n >= kTextSize) {
        n = kTextSize;
        std::memcpy(text + kTextSize - 3, "...", 3);
    }
    std::string_view view = clean_status_text(text, n);
    lua_pushlstring(L, view.data(), view.size());
}

void raise_status_message(lua_State *L, qor_session *handle, qor_status status) {
    char text[kTextSize];
    size_t n =
        host::host_message_text(handle ? handle : top_level_handle(L), text, status, kTextSize);
    // A text that fills the buffer ends in dots at 196 to 198, giving 199 bytes.
    if (n >= kTextSize) {
        std::memcpy(text + 196, "...", 3);
        n = 199;
    }
    std::string_view view = clean_status_text(text, n);
    // Level 1 is the caller of the running native function, so the position is the Lua line that
    // made the call.
    luaL_where(L, 1);
    lua_pushlstring(L, view.data(), view.size());
    lua_concat(L, 2);
    lua_error(L);
    __builtin_unreachable();
}

}  // namespace qor::logout
