// The pattern functions: find, match, gmatch, gsub. Positions given and
// returned count characters of the subject; the pattern must consist of
// single-byte characters.

#include <cstring>

#include "host/string.h"
#include "lualib/pattern_matcher.h"
#include "lualib/qorstr.h"
#include "lualib/string_library.h"

namespace qor::lualib {

namespace {

// Only find uses this list: a pattern with none of these characters is searched for as plain text.
// A closing ) or ] is absent, so "a)" is plain.
constexpr const char kSpecials[] = "^$*+?.([%-";

// Refuses a pattern that holds a multibyte character or a zero byte.
void check_pattern(lua_State *L, qor_string_handle *h, const char *p, size_t length) {
    // The scan is a shortcut that avoids a host call. Otherwise the character count must equal the
    // byte count: "a", a zero byte and "b" have length 3, but the count stops at the zero byte
    // with 1, so the pattern is refused.
    bool table_bytes = true;
    for (size_t i = 0; i < length && table_bytes; ++i) {
        auto b = static_cast<unsigned char>(p[i]);
        table_bytes = b != 0 && b < h->single_byte_limit;
    }
    if (table_bytes) return;
    if (host::host_str_char_count(h, p) != length)
        luaL_error(L,
                   "Pattern strings containing multi-byte characters and zeroes are not "
                   "supported");
}

// The pattern holds no zero byte (it was checked), so it reads as a C string.
bool has_specials(const char *p) {
    return std::strpbrk(p, kSpecials) != nullptr;
}

// The state points into the pattern, so that string must stay on the Lua stack or in an upvalue
// while `ms` is in use.
void init_state(MatchState &ms, lua_State *L, const StringLibrary &lib, const char *p,
                size_t length) {
    ms.L = L;
    ms.handle = lib.handle;
    ms.pool = lib.pool;
    ms.pattern_end = p + length;
}

// The subject position `init` names, as a count of characters to skip:
// at most the character count before the first zero byte.
qor_string_position start_position(lua_State *L, qor_string_handle *h, const char *s, size_t length,
                                   lua_Integer init) {
    qor_string_position pos;
    host::host_str_position(h, &pos, s, length);
    if (init >= 0 && init <= 1) return pos;
    if (init > 1) {
        // Advances without counting the whole subject. When the skipped bytes hold a zero byte,
        // the limit below applies instead: for "ab", a zero byte, "cd" and init 5, n is 2 and k is
        // 4, so 2 characters are skipped.
        host::host_str_advance(h, &pos, static_cast<size_t>(init - 1));
        if (std::memchr(s, 0, byte_offset(pos)) == nullptr) return pos;
        host::host_str_position(h, &pos, s, length);
    }
    size_t n = host::host_str_char_count(h, s);
    // A negative value counts from the end: with n 5, -1 becomes 5 and skips 4 characters, while
    // -9 becomes -3 and skips none.
    if (init < 0) init = static_cast<lua_Integer>(n) + init + 1;
    size_t k = init <= 1 ? 0 : static_cast<size_t>(init - 1);
    host::host_str_advance(h, &pos, k < n ? k : n);
    return pos;
}

// host_str_find counts from `from`, so k is added back: k 2, i 3 and lp 4 give 6 and 9. The byte
// length lp serves as a character count because check_pattern ran first.
int find_plain(lua_State *L, qor_string_handle *h, const qor_string_position &from, const char *p,
               size_t lp) {
    lua_Integer k = static_cast<lua_Integer>(from.index);
    if (lp == 0) {
        lua_pushinteger(L, k + 1);
        lua_pushinteger(L, k);
        return 2;
    }
    if (lp > from.total_length) {
        lua_pushnil(L);
        return 1;
    }
    qor_string_position pattern;
    host::host_str_position(h, &pattern, p, lp);
    ptrdiff_t i = host::host_str_find(h, &from, &pattern);
    if (i < 0) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, k + i + 1);
    lua_pushinteger(L, k + i + static_cast<lua_Integer>(lp));
    return 2;
}

int find_or_match(lua_State *L, bool find) {
    size_t ls, lp;
    const char *s = luaL_checklstring(L, 1, &ls);
    const char *p = luaL_checklstring(L, 2, &lp);
    lua_Integer init = luaL_optinteger(L, 3, 1);
    const StringLibrary &lib = string_library(L);
    qor_string_handle *h = lib.handle;
    check_pattern(L, h, p, lp);
    qor_string_position pos = start_position(L, h, s, ls, init);
    // This comes before '^' is stripped, so with a true fourth argument '^' is an ordinary
    // character. has_specials relies on check_pattern having run.
    if (find && (lua_toboolean(L, 4) || !has_specials(p))) return find_plain(L, h, pos, p, lp);
    bool anchor = lp > 0 && *p == '^';
    if (anchor) {
        ++p;
        --lp;
    }
    MatchState ms;
    init_state(ms, L, lib, p, lp);
    for (;;) {
        begin_try(ms);
        qor_string_position e;
        if (match_here(ms, pos, p, &e)) {
            if (!find) return push_captures(ms, &pos, &e);
            // Indexes count from zero and `e` lies just past the match, so 2 and 5 become 3 and 5.
            // An empty match ends one below its start.
            lua_pushinteger(L, static_cast<lua_Integer>(host::host_str_char_index(h, &pos)) + 1);
            lua_pushinteger(L, static_cast<lua_Integer>(host::host_str_char_index(h, &e)));
            return push_captures(ms, nullptr, nullptr) + 2;
        }
        // A negative offset marks the end of the subject. Testing it after the try lets a pattern
        // such as "$" match there.
        if (pos.offset < 0 || anchor) break;
        host::host_str_next(h, &pos);
    }
    lua_pushnil(L);
    return 1;
}

// The resume point of a gmatch iterator lives in its upvalues 3 to 6.
void save_resume(lua_State *L, const qor_string_position &pos) {
    lua_pushinteger(L, static_cast<lua_Integer>(pos.index));
    lua_replace(L, lua_upvalueindex(3));
    lua_pushinteger(L, static_cast<lua_Integer>(pos.offset));
    lua_replace(L, lua_upvalueindex(4));
    lua_pushinteger(L, pos.shift_state);
    lua_replace(L, lua_upvalueindex(5));
    lua_pushinteger(L, pos.shift_set);
    lua_replace(L, lua_upvalueindex(6));
}

qor_string_position load_resume(lua_State *L, qor_string_handle *h, const char *s, size_t ls) {
    qor_string_position pos;
    host::host_str_position(h, &pos, s, ls);
    lua_Integer index = lua_tointeger(L, lua_upvalueindex(3));
    // Index 0 is what qorstr_gmatch stores, so the first step uses the fresh position.
    if (index == 0) return pos;
    pos.index = static_cast<size_t>(index);
    pos.offset = static_cast<ptrdiff_t>(lua_tointeger(L, lua_upvalueindex(4)));
    // With ls 10 and offset 4, 6 bytes remain; at the end none do.
    pos.remaining = pos.offset < 0 ? 0 : ls - static_cast<size_t>(pos.offset);
    pos.shift_state = static_cast<int32_t>(lua_tointeger(L, lua_upvalueindex(5)));
    pos.shift_set = static_cast<int32_t>(lua_tointeger(L, lua_upvalueindex(6)));
    return pos;
}

int gmatch_step(lua_State *L) {
    size_t ls, lp;
    const char *s = lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char *p = lua_tolstring(L, lua_upvalueindex(2), &lp);
    const StringLibrary &lib = string_library(L);
    qor_string_handle *h = lib.handle;
    // qorstr_gmatch checks only the argument types, so an unsupported pattern raises its error
    // here, when the iterator is called.
    check_pattern(L, h, p, lp);
    MatchState ms;
    init_state(ms, L, lib, p, lp);
    qor_string_position pos = load_resume(L, h, s, ls);
    while (pos.offset >= 0) {
        begin_try(ms);
        qor_string_position e;
        if (match_here(ms, pos, p, &e)) {
            qor_string_position resume = e;
            // After an empty match the resume point moves on one character; otherwise the next
            // step would find the same empty match again, without end.
            if (byte_offset(e) == byte_offset(pos)) host::host_str_next(h, &resume);
            save_resume(L, resume);
            return push_captures(ms, &pos, &e);
        }
        host::host_str_next(h, &pos);
    }
    // With the end position saved, further calls skip the loop and again return no values, which
    // ends a generic for.
    save_resume(L, pos);
    return 0;
}

// Adds the replacement of the match [s, e) to the result.
void add_replacement(MatchState &ms, luaL_Buffer *b, const qor_string_position &s,
                     const qor_string_position &e) {
    lua_State *L = ms.L;
    switch (lua_type(L, 3)) {
        case LUA_TNUMBER:
        case LUA_TSTRING: {
            size_t l;
            const char *text = lua_tolstring(L, 3, &l);
            for (size_t i = 0; i < l; ++i) {
                if (text[i] != '%') {
                    luaL_addchar(b, text[i]);
                    continue;
                }
                ++i;  // the text ends in a zero byte, which a final "%" adds
                auto c = static_cast<unsigned char>(text[i]);
                // After '%', a non-digit stands for itself, so "%%" adds one '%'. "%0" adds the
                // whole match, and "%2" asks push_capture for index 1.
                if (c < '0' || c > '9') {
                    luaL_addchar(b, text[i]);
                } else if (c == '0') {
                    push_span(ms, s, e);
                    luaL_addvalue(b);
                } else {
                    push_capture(ms, c - '1', &s, &e);
                    luaL_addvalue(b);
                }
            }
            return;
        }
        case LUA_TFUNCTION: {
            lua_pushvalue(L, 3);
            int n = push_captures(ms, &s, &e);
            lua_call(L, n, 1);
            break;
        }
        default:  // a table
            push_capture(ms, 0, &s, &e);
            lua_gettable(L, 3);
            break;
    }
    // Nil or false keeps the matched text. Either way one value is left on top for luaL_addvalue,
    // which pops it; numbers pass lua_isstring.
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        push_span(ms, s, e);
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(b);
}

// Adds the subject's text between two positions.
void add_span(MatchState &ms, luaL_Buffer *b, const qor_string_position &from,
              const qor_string_position &to) {
    // Without shift states a byte's meaning does not depend on what came before it, so the bytes
    // can be copied directly.
    if (ms.handle->kind != QOR_STRING_SHIFT_STATES) {
        size_t a = byte_offset(from), n = byte_offset(to) - a;
        if (n == 1)
            luaL_addchar(b, from.text[a]);
        else
            luaL_addlstring(b, from.text + a, n);
        return;
    }
    push_span(ms, from, to);
    luaL_addvalue(b);
}

}  // namespace

int qorstr_find(lua_State *L) {
    return find_or_match(L, true);
}

int qorstr_match(lua_State *L) {
    return find_or_match(L, false);
}

int qorstr_gmatch(lua_State *L) {
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    // Four zeros are the resume point of a fresh iterator; with the subject and the pattern they
    // make the six upvalues.
    for (int i = 0; i < 4; ++i) lua_pushinteger(L, 0);
    lua_pushcclosure(L, gmatch_step, 6);
    return 1;
}

int qorstr_gsub(lua_State *L) {
    size_t ls, lp;
    const char *s = luaL_checklstring(L, 1, &ls);
    const char *p = luaL_checklstring(L, 2, &lp);
    int type = lua_type(L, 3);
    // The default allows a match at each character and one at the end. A limit of 0 or less leaves
    // the subject unchanged.
    lua_Integer max = luaL_optinteger(L, 4, static_cast<lua_Integer>(ls) + 1);
    luaL_argcheck(
        L,
        type == LUA_TNUMBER || type == LUA_TSTRING || type == LUA_TFUNCTION || type == LUA_TTABLE,
        3, "string/function/table expected");
    const StringLibrary &lib = string_library(L);
    qor_string_handle *h = lib.handle;
    check_pattern(L, h, p, lp);
    bool anchor = lp > 0 && *p == '^';
    if (anchor) {
        ++p;
        --lp;
    }
    // Must come before luaL_buffinit: the buffer may use the stack above, and add_replacement
    // expects the replacement at index 3.
    lua_settop(L, 3);
    MatchState ms;
    init_state(ms, L, lib, p, lp);
    qor_string_position pos;
    host::host_str_position(h, &pos, s, ls);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    lua_Integer n = 0;
    while (n < max) {
        begin_try(ms);
        qor_string_position e;
        bool matched = match_here(ms, pos, p, &e);
        if (matched) {
            ++n;
            add_replacement(ms, &b, pos, e);
        }
        // An empty match adds its replacement and then copies one character, so the loop moves on.
        // Subject "abc", pattern "" and replacement "-" give "-a-b-c-" and 4; the last match is at
        // the end, where the loop breaks.
        if (matched && byte_offset(e) > byte_offset(pos)) {
            pos = e;
        } else if (pos.offset >= 0) {
            qor_string_position after = pos;
            host::host_str_next(h, &after);
            add_span(ms, &b, pos, after);
            pos = after;
        } else {
            break;
        }
        if (anchor) break;
    }
    // Copies what no try has consumed, as after an anchored try or a reached limit. Advancing by
    // SIZE_MAX characters stops at the subject's end.
    if (h->kind != QOR_STRING_SHIFT_STATES) {
        luaL_addlstring(&b, s + byte_offset(pos), ls - byte_offset(pos));
    } else {
        qor_string_position end = pos;
        host::host_str_advance(h, &end, SIZE_MAX);
        add_span(ms, &b, pos, end);
    }
    luaL_pushresult(&b);
    lua_pushinteger(L, n);
    return 2;
}

}  // namespace qor::lualib
