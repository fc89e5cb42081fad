// qorstr.format: Lua's string.format, each conversion item rendered by the
// host's print formatter into the capture buffer of the top-level
// submission handle.

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "host/print.h"
#include "logout/status_message.h"
#include "lualib/qorstr.h"

namespace qor::lualib {

namespace {

constexpr const char kFlags[] = "-+ #0";
constexpr size_t kItemFormatSize = 20;
constexpr size_t kItemBufferSize = 512;  // any item with two-digit width and precision

// Truncation toward zero as the machine does it: a value out of range
// (or NaN) becomes the most negative integer.
int32_t to_int32(lua_Number v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int64_t to_int64(lua_Number v) {
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(v);
}

// Reads flags, width and precision after the "%" and copies the item,
// with its "%", into `form`; returns the conversion character's place.
const char *scan_item(lua_State *L, const char *p, char *form) {
    const char *start = p;
    while (*p != '\0' && std::strchr(kFlags, *p) != nullptr) ++p;
    if (static_cast<size_t>(p - start) >= sizeof kFlags)
        luaL_error(L, "invalid format (repeated flags)");
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (digit(*p)) ++p;
    if (digit(*p)) ++p;
    if (*p == '.') {
        ++p;
        if (digit(*p)) ++p;
        if (digit(*p)) ++p;
    }
    if (digit(*p)) luaL_error(L, "invalid format (width or precision too long)");
    *form++ = '%';
    std::memcpy(form, start, static_cast<size_t>(p - start) + 1);
    form[p - start + 1] = '\0';
    return p;
}

// Puts the length modifier "l" before the conversion character.
void add_long_modifier(char *form) {
    size_t n = std::strlen(form);
    char conversion = form[n - 1];
    form[n - 1] = 'l';
    form[n] = conversion;
    form[n + 1] = '\0';
}

// One item through the host formatter, added to the result.
void render(luaL_Buffer *b, qor_session *target, const char *form, ...) {
    va_list args;
    va_start(args, form);
    host::host_print_mode(target, QOR_PRINT_MODE_CAPTURE);
    host::host_print_reset(target);
    host::host_print_vformat(target, form, std::strlen(form), args);
    host::host_print_mode(target, QOR_PRINT_MODE_NORMAL);
    va_end(args);
    const qor_print_buffer *captured = host::host_print_buffer(target);
    size_t length = captured->length < kItemBufferSize ? captured->length : kItemBufferSize;
    char item[kItemBufferSize];
    std::memcpy(item, captured->data + 1, length);
    host::host_print_reset(target);
    luaL_addlstring(b, item, length);
}

void add_quoted(lua_State *L, luaL_Buffer *b, int arg) {
    size_t length;
    const char *s = luaL_checklstring(L, arg, &length);
    luaL_addchar(b, '"');
    for (size_t i = 0; i < length; ++i) {
        switch (s[i]) {
            case '"':
            case '\\':
            case '\n':
                luaL_addchar(b, '\\');
                luaL_addchar(b, s[i]);
                break;
            case '\r':
                luaL_addlstring(b, "\\r", 2);
                break;
            case '\0':
                luaL_addlstring(b, "\\000", 4);
                break;
            default:
                luaL_addchar(b, s[i]);
                break;
        }
    }
    luaL_addchar(b, '"');
}

}  // namespace

int qorstr_format(lua_State *L) {
    size_t length;
    const char *p = luaL_checklstring(L, 1, &length);
    const char *end = p + length;
    qor_session *target = logout::top_level_handle(L);
    int arg = 1;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (p < end) {
        if (*p != '%') {
            luaL_addchar(&b, *p++);
            continue;
        }
        if (*++p == '%') {
            luaL_addchar(&b, *p++);
            continue;
        }
        char form[kItemFormatSize];
        ++arg;
        p = scan_item(L, p, form);
        switch (*p++) {
            case 'c':
                render(&b, target, form, static_cast<int>(to_int32(luaL_checknumber(L, arg))));
                break;
            case 'd':
            case 'i':
                add_long_modifier(form);
                render(&b, target, form, static_cast<long>(to_int32(luaL_checknumber(L, arg))));
                break;
            case 'o':
            case 'u':
            case 'x':
            case 'X': {
                add_long_modifier(form);
                auto low = static_cast<uint32_t>(to_int64(luaL_checknumber(L, arg)));
                render(&b, target, form, static_cast<unsigned long>(low));
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'g':
            case 'G':
                render(&b, target, form, static_cast<double>(luaL_checknumber(L, arg)));
                break;
            case 'q':
                add_quoted(L, &b, arg);
                break;
            case 's': {
                size_t l;
                const char *s = luaL_checklstring(L, arg, &l);
                if (std::strchr(form, '.') == nullptr && l >= 100) {
                    // Long texts are added whole: no precision asks to cut them.
                    luaL_addlstring(&b, s, l);
                } else {
                    render(&b, target, form, s);
                }
                break;
            }
            default:
                return luaL_error(L, "invalid option '%%%c' to 'format'", *(p - 1));
        }
    }
    luaL_pushresult(&b);
    return 1;
}

}  // namespace qor::lualib
