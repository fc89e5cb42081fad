// The character-based basic functions: len, sub, reverse, lower, upper, bytes.

#include <cstring>

#include "host/string.h"
#include "lualib/qorstr.h"
#include "lualib/string_library.h"

namespace qor::lualib {

namespace {

// Bytes of the character at a position, as its lead byte or the handle's
// kind tells; never more than remain in the text.
size_t character_length(qor_string_handle *h, const qor_string_position &pos) {
    // At the end of the text there is no lead byte to read.
    if (pos.offset < 0) return 0;
    size_t length = 1;
    auto lead = static_cast<unsigned char>(pos.text[pos.offset]);
    switch (h->kind) {
        case QOR_STRING_FIXED_WIDTH:
            length = h->fixed_width > 0 ? h->fixed_width : 1;
            break;
        case QOR_STRING_UTF8:
            // The high bits of the lead byte give the length: 0xE2 masked with 0xF0 is 0xE0, so 3
            // bytes.
            length = lead < 0x80             ? 1
                     : (lead & 0xE0) == 0xC0 ? 2
                     : (lead & 0xF0) == 0xE0 ? 3
                     : (lead & 0xF8) == 0xF0 ? 4
                     : (lead & 0xFC) == 0xF8 ? 5
                                             : 6;
            break;
        case QOR_STRING_SHIFT_STATES:
            // In stateful text the bytes do not tell their width; the shift state at the position
            // does.
            length = pos.shift_state == QOR_SHIFT_TWO_BYTES     ? 2
                     : pos.shift_state == QOR_SHIFT_THREE_BYTES ? 3
                     : pos.shift_state == QOR_SHIFT_FOUR_BYTES  ? 4
                                                                : 1;
            break;
        default:
            length = host::host_str_char_width(h, &pos);
            break;
    }
    // A character cut off by the end of the text counts just the bytes present: a 3-byte lead with
    // 2 bytes remaining gives 2, so callers do not read past the end.
    return length < pos.remaining ? length : pos.remaining;
}

}  // namespace

int qorstr_len(lua_State *L) {
    const char *s = luaL_checkstring(L, 1);
    qor_string_handle *h = string_library(L).handle;
    // The host gets no length, so counting relies on the zero byte that ends the string, and an
    // embedded zero ends it early.
    lua_pushinteger(L, static_cast<lua_Integer>(host::host_str_char_count(h, s)));
    return 1;
}

// Finds the start by walking i - 1 characters, then takes j - i + 1 more. For characters 3 to 4 it
// advances 2 and takes 2. An end beyond the text is harmless, as the slice then runs to the end of
// the text.
int qorstr_sub(lua_State *L) {
    size_t length;
    const char *s = luaL_checklstring(L, 1, &length);
    lua_Integer i = luaL_checkinteger(L, 2);
    lua_Integer j = luaL_optinteger(L, 3, -1);
    const StringLibrary &lib = string_library(L);
    qor_string_handle *h = lib.handle;
    // A zero byte ends the text; the count is needed only for negative positions.
    size_t text_length = strnlen(s, length);
    // An omitted `j` is -1, so leaving it out also costs a count of the whole text.
    if (i < 0 || j < 0) {
        size_t n = host::host_str_char_count(h, s);
        i = relative_position(i, n);
        j = relative_position(j, n);
    }
    // Must come before the comparison with `j` and the subtraction below: from here on i - 1 is
    // not negative, and an end of 0 gives the empty string.
    if (i < 1) i = 1;
    if (i > j) {
        lua_pushliteral(L, "");
        return 1;
    }
    qor_string_position pos;
    host::host_str_position(h, &pos, s, text_length);
    host::host_str_advance(h, &pos, static_cast<size_t>(i - 1));
    size_t count = static_cast<size_t>(j - i) + 1;
    if (h->kind != QOR_STRING_SHIFT_STATES) {
        // The characters are the bytes between the two positions.
        size_t from = pos.offset < 0 ? text_length : static_cast<size_t>(pos.offset);
        host::host_str_advance(h, &pos, count);
        size_t to = pos.offset < 0 ? text_length : static_cast<size_t>(pos.offset);
        lua_pushlstring(L, s + from, to - from);
        return 1;
    }
    // A slice of stateful text may begin in the middle of a shifted run, so the host copies the
    // characters into a text of its own instead of cutting bytes.
    PoolBuffer buffer(L, lib.pool, length + 10);
    qor_string_position target{buffer.data(), length + 10, length + 10, 0, 0, 0, 0};
    size_t copied = host::host_str_copy_chars(h, &pos, &target, count);
    lua_pushlstring(L, buffer.data(), copied);
    return 1;
}

// The host reverses in place, and a Lua string must not be changed, so it works on a copy. The
// text to reverse ends at the first zero byte.
int qorstr_reverse(lua_State *L) {
    size_t length;
    const char *s = luaL_checklstring(L, 1, &length);
    const StringLibrary &lib = string_library(L);
    // Reordered stateful text may need an escape before every character.
    size_t room = lib.handle->kind == QOR_STRING_SHIFT_STATES ? 4 * length + 10 : length + 10;
    PoolBuffer buffer(L, lib.pool, room);
    std::memcpy(buffer.data(), s, length);
    qor_string_position pos;
    host::host_str_position(lib.handle, &pos, buffer.data(), strnlen(s, length));
    host::host_str_reverse(lib.handle, &pos);
    // The length is asked after reversing, because reordered stateful text may take a different
    // number of bytes than it did before.
    lua_pushlstring(L, buffer.data(), host::host_str_byte_length(lib.handle, &pos));
    return 1;
}

namespace {

// Changes a copy in place and returns as many bytes as came in. The full length is passed, so
// bytes after an embedded zero are kept in the result.
int convert_case(lua_State *L, bool upper) {
    size_t length;
    const char *s = luaL_checklstring(L, 1, &length);
    const StringLibrary &lib = string_library(L);
    PoolBuffer buffer(L, lib.pool, length);
    std::memcpy(buffer.data(), s, length);
    if (upper)
        host::host_str_upper(lib.handle, buffer.data(), length, 4);
    else
        host::host_str_lower(lib.handle, buffer.data(), length, 4);
    lua_pushlstring(L, buffer.data(), length);
    return 1;
}

}  // namespace

int qorstr_lower(lua_State *L) {
    return convert_case(L, false);
}

int qorstr_upper(lua_State *L) {
    return convert_case(L, true);
}

// Returns the bytes of one character as separate integers. A position outside the text is clamped
// to the nearest character: 9 in a text of four gives the fourth. An empty text gives no values.
int qorstr_bytes(lua_State *L) {
    size_t length;
    const char *s = luaL_checklstring(L, 1, &length);
    lua_Integer i = luaL_optinteger(L, 2, 1);
    qor_string_handle *h = string_library(L).handle;
    size_t n = host::host_str_char_count(h, s);
    if (n == 0) return 0;
    i = relative_position(i, n);
    if (i <= 0) i = 1;
    // `i` is at least 1 here, so the cast to unsigned does not turn a negative position into a
    // huge one.
    if (static_cast<size_t>(i) > n) i = static_cast<lua_Integer>(n);
    qor_string_position pos;
    host::host_str_position(h, &pos, s, strnlen(s, length));
    host::host_str_advance(h, &pos, static_cast<size_t>(i - 1));
    size_t width = character_length(h, pos);
    luaL_checkstack(L, static_cast<int>(width), "string slice too long");
    // With a width of 0 the loop does not run, so a negative offset is not used as an index.
    for (size_t k = 0; k < width; ++k)
        lua_pushinteger(L, static_cast<unsigned char>(pos.text[pos.offset + k]));
    return static_cast<int>(width);
}

}  // namespace qor::lualib
