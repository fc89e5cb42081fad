/*
 * Makes Lua closures that apply a host format, read text through an informat, or call a host
 * function. The constructors look the routine up once and settle its width and decimals, which
 * travel with the handle as upvalues to formatter or reader. Those closures let a width or
 * decimals given at the call override the stored values, fill a request for the host, and push the
 * result without surrounding blanks. Functions are handed to push_variable_caller instead. A
 * negative host status becomes a Lua error throughout.
 */
#include "funcs/qorf.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "funcs/function_caller.h"
#include "host/func.h"
#include "host/message.h"
#include "host/parse.h"
#include "logout/status_message.h"
#include "qorhost/status.h"

namespace qor::funcs {

namespace {

constexpr size_t kSpecMax = QOR_FORMAT_SPEC_MAX;
constexpr size_t kOutputSize = QOR_FORMAT_OUTPUT_SIZE;
constexpr size_t kTextResult = QOR_FUNC_RESULT_SIZE;

// What find_by_spec learns about a routine. A negative width or decimals means that the
// specification gave none.
struct Routine {
    qor_routine_handle handle = 0;
    qor_format_info limits{};
    int32_t width = -1;
    int32_t decimals = 0;
};

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Looks a format (kind 70) or informat (kind 73) up by its format text:
// the name, width and decimals it gives, the name upper-cased.
Routine find_by_spec(lua_State *L, int32_t kind) {
    size_t length = 0;
    const char *spec = luaL_checklstring(L, 1, &length);
    // The limit leaves room in the copy for an added period and the closing zero byte.
    if (length > kSpecMax) luaL_argerror(L, 1, "format specification too long");
    char copy[kSpecMax + 2] = {};
    std::memcpy(copy, spec, length);
    const char *dot = std::strchr(copy, '.');
    // Adds the closing period where it is missing: "best12" becomes "best12." and ".5" becomes
    // ".5.", while "8.2" stays as it is.
    if (!dot || (dot == copy && !std::strchr(copy + 1, '.'))) copy[length++] = '.';

    qor_format_spec_request request{};
    request.length = static_cast<uint16_t>(length);
    request.text = copy;
    char name[QOR_FORMAT_NAME_SIZE + 1] = {};
    Routine r;
    qor_status status = host::host_parse_format_spec(&request, name, &r.width, &r.decimals);
    if (status < 0) logout::raise_status_message(L, nullptr, status);
    // A width without decimals means zero decimals, not the routine's default: 12 and -1 become 12
    // and 0.
    if (r.width >= 0 && r.decimals == -1) r.decimals = 0;

    size_t name_length = trim_blanks(std::string_view(name, QOR_FORMAT_NAME_SIZE)).size();
    host::host_upcase(name, name_length);
    qor_routine_info info{};
    // An empty name is passed with length 1, not 0.
    status = host::host_find_routine(logout::top_level_handle(L), name,
                                     name_length ? name_length : 1, kind, &info, &r.handle);
    if (status < 0) logout::raise_status_message(L, nullptr, status);
    r.limits = info.format;
    return r;
}

// std::clamp is undefined when the upper bound lies below the lower one. Raising it to lo makes
// that case yield lo, so limits 1 and 0 give 1.
int32_t clamp(int32_t v, int16_t lo, int16_t hi) { return std::clamp<int32_t>(v, lo, std::max(lo, hi)); }

// With a width or decimals given at the call, they are clamped to the
// routine's limits, read again through its name.
void clamp_call_values(lua_State *L, qor_routine_handle handle, int32_t kind, lua_Integer &width,
                       lua_Integer &decimals) {
    // Zero stands for a value not given, so there is nothing to clamp and the lookup is saved.
    if (width == 0 && decimals == 0) return;
    qor_session *top = logout::top_level_handle(L);
    // The closures keep the handle but not the limits, so these are fetched through the name.
    // Without a name, or with a positive lookup status, the values stay as given.
    const char *field = host::host_routine_name(top, handle);
    if (!field) return;
    std::string_view name = trim_blanks(std::string_view(field, QOR_FORMAT_NAME_SIZE));
    qor_routine_info info{};
    qor_routine_handle again = 0;
    qor_status status =
        host::host_find_routine(top, name.data(), name.size(), kind, &info, &again);
    if (status < 0) logout::raise_status_message(L, nullptr, status);
    if (status > 0) return;
    // A zero stays zero so that the closure can still put in its stored value. A width of 50
    // against a maximum of 32 becomes 32.
    if (width != 0) width = clamp(static_cast<int32_t>(width), info.format.min_width, info.format.max_width);
    if (decimals != 0)
        decimals = clamp(static_cast<int32_t>(decimals), info.format.min_decimals, info.format.max_decimals);
}

// Pushes text without its leading and trailing blanks.
void push_justified(lua_State *L, const char *text, size_t length) {
    // The view only narrows over the caller's buffer, and Lua copies what is left. Text of nothing
    // but blanks gives an empty string.
    std::string_view view(text, length);
    while (!view.empty() && view.front() == ' ') view.remove_prefix(1);
    lua_pushlstring(L, view.data(), trim_blanks(view).size());
}

// Upvalues: routine handle, width, decimals.
int formatter(lua_State *L) {
    auto handle = static_cast<qor_routine_handle>(lua_tointeger(L, lua_upvalueindex(1)));
    lua_Integer width = luaL_optinteger(L, 2, 0);
    lua_Integer decimals = luaL_optinteger(L, 3, 0);
    clamp_call_values(L, handle, QOR_ROUTINE_FORMAT, width, decimals);
    // An explicit 0 counts as not given: a closure that stores 2 decimals still uses 2 when called
    // with decimals 0.
    if (width == 0) width = lua_tointeger(L, lua_upvalueindex(2));
    if (decimals == 0) decimals = lua_tointeger(L, lua_upvalueindex(3));

    char output[kOutputSize];
    // Whatever the host leaves unwritten stays blank, so the whole buffer can be trimmed
    // afterwards without knowing the length of the output.
    std::memset(output, ' ', sizeof output);
    qor_format_request request{};
    request.width = static_cast<int32_t>(width);
    request.decimals = static_cast<int32_t>(decimals);
    request.output = output;
    request.output_size = kOutputSize;
    request.handle = logout::top_level_handle(L);
    double number = 0;
    qor_status status;
    // True for numeric strings as well, so "12" is formatted as the number 12. Values that are
    // neither number nor string go to the host as empty text.
    if (lua_isnumber(L, 1)) {
        number = lua_tonumber(L, 1);
        request.value = &number;
        request.value_length = sizeof number;
        status = host::host_apply_format_number(&request, handle);
    } else {
        size_t length = 0;
        const char *text = lua_tolstring(L, 1, &length);
        request.value = text ? text : "";
        request.value_length = text ? length : 0;
        status = host::host_apply_format_text(&request, handle);
    }
    if (status < 0) logout::raise_status_message(L, nullptr, status);
    push_justified(L, output, kOutputSize);
    return 1;
}

// Upvalues: routine handle, width, decimals, numeric flag.
int reader(lua_State *L) {
    auto handle = static_cast<qor_routine_handle>(lua_tointeger(L, lua_upvalueindex(1)));
    size_t length = 0;
    const char *text = luaL_checklstring(L, 1, &length);
    lua_Integer width = luaL_optinteger(L, 2, 0);
    lua_Integer decimals = luaL_optinteger(L, 3, 0);
    clamp_call_values(L, handle, QOR_ROUTINE_INFORMAT, width, decimals);
    if (width == 0) width = lua_tointeger(L, lua_upvalueindex(2));
    // With no positive width from the call or the closure, the whole text is read: "12345" gets
    // width 5.
    if (width <= 0) width = static_cast<lua_Integer>(length);
    if (decimals == 0) decimals = lua_tointeger(L, lua_upvalueindex(3));

    qor_informat_request request{};
    request.width = static_cast<int32_t>(width);
    request.decimals = static_cast<int32_t>(decimals);
    request.input = text;
    request.input_length = length;
    request.handle = logout::top_level_handle(L);
    if (lua_toboolean(L, lua_upvalueindex(4))) {
        double number = 0;
        request.output = &number;
        request.output_size = sizeof number;
        qor_status status = host::host_apply_informat_number(&request, handle);
        if (status < 0) logout::raise_status_message(L, nullptr, status);
        lua_pushnumber(L, number);
        return 1;
    }
    char small[kTextResult];
    size_t size = static_cast<size_t>(width) > kTextResult ? static_cast<size_t>(width) : kTextResult;
    // The buffer holds at least the width in use. A larger one is a userdata, which Lua can still
    // collect when the error below is raised.
    char *output = size > kTextResult ? static_cast<char *>(lua_newuserdata(L, size)) : small;
    request.output = output;
    request.output_size = size;
    qor_status status = host::host_apply_informat_text(&request, handle);
    if (status < 0) logout::raise_status_message(L, nullptr, status);
    // The length comes back from the host; the cap keeps the read inside the buffer.
    push_justified(L, output, std::min(request.output_length, size));
    return 1;
}

// Settles width and decimals once for the closure: a value from the specification is clamped to
// the routine's limits, a missing one takes the routine's default.
int new_format(lua_State *L) {
    Routine r = find_by_spec(L, QOR_ROUTINE_FORMAT);
    const qor_format_info &f = r.limits;
    int32_t width = r.width >= 0 ? clamp(r.width, f.min_width, f.max_width) : f.default_width;
    int32_t decimals =
        r.decimals >= 0 ? clamp(r.decimals, f.min_decimals, f.max_decimals) : f.default_decimals;
    lua_pushinteger(L, r.handle);
    lua_pushinteger(L, width);
    lua_pushinteger(L, decimals);
    lua_pushcclosure(L, formatter, 3);
    return 1;
}

int new_informat(lua_State *L) {
    // A leading dollar sign selects the character path; the flag decides which host call the
    // reader makes.
    bool numeric = lua_type(L, 1) == LUA_TSTRING && lua_tostring(L, 1)[0] != '$';
    Routine r = find_by_spec(L, QOR_ROUTINE_INFORMAT);
    const qor_format_info &f = r.limits;
    // Unlike new_format, a missing width is not replaced by the default. Zero or less is kept,
    // which makes the reader fall back to the length of its text.
    int32_t width = r.width > 0 ? clamp(r.width, f.min_width, f.max_width) : r.width;
    int32_t decimals =
        r.decimals >= 0 ? clamp(r.decimals, f.min_decimals, f.max_decimals) : f.default_decimals;
    lua_pushinteger(L, r.handle);
    lua_pushinteger(L, width);
    lua_pushinteger(L, decimals);
    lua_pushboolean(L, numeric);
    lua_pushcclosure(L, reader, 4);
    return 1;
}

// The name is looked up here, but the pushed caller resolves the entry point again on each call.
int new_function(lua_State *L) {
    size_t length = 0;
    const char *name = luaL_checklstring(L, 1, &length);
    qor_routine_info info{};
    qor_routine_handle routine = 0;
    qor_session *top = logout::top_level_handle(L);
    qor_status status =
        host::host_find_routine(top, name, length, QOR_ROUTINE_FUNCTION, &info, &routine);
    if (status < 0) logout::raise_status_message(L, nullptr, status);
    qor_function_info function = info.function;
    if (function.flags & QOR_FUNC_NOT_DYNAMIC) {
        // Only the host's compiled code can call it: refused with its name.
        qor_status attach = host::host_set_message_parameter(2, length, 4, name, length);
        // If attaching the name fails, that status is raised in place of the refusal.
        logout::raise_status_message(L, top, attach < 0 ? attach : QOR_ERR_NOT_CALLABLE_HERE);
    }
    // A minimum without a maximum means an open-ended list: 2 and 0 become 2 to 32767, of which
    // variable_caller accepts up to 100.
    if (function.max_args <= 0 && function.min_args > 0) function.max_args = 32767;
    push_variable_caller(L, routine, function);
    return 1;
}

const luaL_Reg kFunctions[] = {
    {"newformat", new_format},
    {"newinformat", new_informat},
    {"newfunction", new_function},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_qorf(lua_State *L) {
    luaL_newlib(L, kFunctions);
    return 1;
}

}  // namespace qor::funcs
