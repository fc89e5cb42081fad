// add_vars: defines the variables of a data set opened for output from a
// table of definitions, keyed by variable name or listed with a `name`
// field: type ("C" or "N"; guessed from the length when missing), length,
// label, format and informat.
#include <cstring>

#include "data/dataset_handle.h"
#include "data/dataset_library.h"
#include "data/format_parsing.h"
#include "host/data.h"
#include "host/log.h"
#include "logout/argument_error.h"
#include "logout/status_message.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

constexpr size_t kMaxTextLength = 32767;

// The definition context, ended however add_vars ends.
class Definitions {
  public:
    Definitions(qor_member *member, int32_t count) {
        status_ = host::host_vardef_begin(member, count, 32, &context_);
    }
    ~Definitions() {
        if (context_) host::host_vardef_end(context_);
    }
    Definitions(const Definitions &) = delete;
    Definitions &operator=(const Definitions &) = delete;
    qor_status status() const { return status_; }
    qor_vardef_context *get() const { return context_; }

  private:
    qor_vardef_context *context_ = nullptr;
    qor_status status_ = QOR_OK;
};

int16_t counted_length(size_t length) {
    return static_cast<int16_t>(length < static_cast<size_t>(INT16_MAX) ? length : INT16_MAX);
}

[[noreturn]] void field_error(lua_State *L, const char *key, const char *expected) {
    lua_pushfstring(L, "%s expected for field '%s', got %s", expected, key, luaL_typename(L, -1));
    logout::raise_argument_error(L, 2, lua_tostring(L, -1));
    __builtin_unreachable();
}

// A string field of the definition at `index`, or null when absent. The
// text stays valid while the definition table is on the stack.
const char *string_field(lua_State *L, int index, const char *key, size_t *length) {
    lua_getfield(L, index, key);
    const char *text = nullptr;
    if (lua_type(L, -1) == LUA_TSTRING) {
        text = lua_tolstring(L, -1, length);
    } else if (!lua_isnil(L, -1)) {
        field_error(L, key, "string");
    }
    lua_pop(L, 1);
    return text;
}

// An integer field; false when absent.
bool integer_field(lua_State *L, int index, const char *key, lua_Integer &out) {
    lua_getfield(L, index, key);
    bool present = !lua_isnil(L, -1);
    if (present && !lua_isnumber(L, -1)) field_error(L, key, "number");
    if (present) out = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return present;
}

// Counts the definitions; each must be a table.
int32_t count_definitions(lua_State *L) {
    int32_t count = 0;
    lua_pushnil(L);
    while (lua_next(L, 2)) {
        if (!lua_istable(L, -1))
            logout::raise_argument_error(L, 2, "each variable definition must be a table");
        lua_pop(L, 1);
        ++count;
    }
    return count;
}

// Reads a format or informat and its separate width and decimals fields.
void read_format(lua_State *L, int index, const char *key, const char *width_key,
                 const char *decimals_key, const char *variable, FormatSpec &out) {
    out = FormatSpec{};
    size_t length = 0;
    const char *text = string_field(L, index, key, &length);
    if (!text) return;
    if (const char *why = parse_format_spec(text, length, out))
        luaL_error(L, "Invalid %s for variable %s: %s", key, variable, why);
    if (out.from_text) return;
    lua_Integer value = 0;
    if (integer_field(L, index, width_key, value))
        out.width = counted_length(value > 0 ? value : 0);
    if (integer_field(L, index, decimals_key, value))
        out.decimals = counted_length(value > 0 ? value : 0);
}

// The variable name: the key when it is a string, else the `name` field.
const char *definition_name(lua_State *L, int key, int value, int position, size_t &length) {
    const char *name = nullptr;
    if (lua_type(L, key) == LUA_TSTRING) {
        name = lua_tolstring(L, key, &length);
    } else if (lua_type(L, key) == LUA_TNUMBER) {
        name = string_field(L, value, "name", &length);
    }
    if (!name || length == 0) {
        host::host_log_message("%1zVariable name not specified at index %d - aborting", position);
        luaL_error(L, "No variable name specified");
    }
    // The host takes the name as a C string: a zero byte would cut it short.
    if (std::memchr(name, '\0', length)) {
        host::host_log_message("%1zThe variable name at index %d holds a zero byte - aborting",
                               position);
        luaL_error(L, "Variable name holds a zero byte");
    }
    return name;
}

// Type and length; a missing type is guessed from the length, with a warning.
void type_and_length(lua_State *L, int value, const char *name, qor_variable &d) {
    const char *type = string_field(L, value, "type", nullptr);
    lua_Integer length = 0;
    if (!integer_field(L, value, "length", length)) integer_field(L, value, "len", length);
    if (!type) {
        type = static_cast<size_t>(length) > 8 ? "C" : "N";
        host::host_log_message("%2zType for variable %s not specified - assuming %s.", name, type);
    }
    bool character = type[0] == 'C' || type[0] == 'c';
    if (length == 0) length = character ? 200 : 8;
    // A length outside what the host can hold reaches it as -1, which it refuses.
    d.length = length > 0 && length <= static_cast<lua_Integer>(kMaxTextLength)
                   ? static_cast<int32_t>(length)
                   : -1;
    d.type = character ? QOR_TYPE_CHARACTER : QOR_TYPE_NUMERIC;
}

void set_formats(qor_variable &d, const FormatSpec &format, const FormatSpec &informat) {
    d.format = format.name;
    d.format_length = format.length;
    d.format_width = format.width;
    d.format_decimals = format.decimals;
    d.informat = informat.name;
    d.informat_length = informat.length;
    d.informat_width = informat.width;
    d.informat_decimals = informat.decimals;
}

// Defines one variable from the definition at the top of the stack (key
// below it); false when the host cannot prepare a descriptor.
bool define_variable(lua_State *L, qor_vardef_context *context, int position) {
    const int value = lua_gettop(L), key = value - 1;
    qor_variable d;
    if (host::host_vardef_init(&d) != QOR_OK) {
        host::host_log_message("xvnamei failed");
        return false;
    }
    size_t name_length = 0, label_length = 0;
    const char *name = definition_name(L, key, value, position, name_length);
    const char *label = string_field(L, value, "label", &label_length);
    FormatSpec format, informat;
    read_format(L, value, "format", "fmt_width", "fmt_dec", name, format);
    read_format(L, value, "informat", "infmt_width", "infmt_dec", name, informat);
    type_and_length(L, value, name, d);
    d.name = name;
    d.name_length = counted_length(name_length);
    if (label) {
        d.label = label;
        d.label_length = counted_length(label_length);
    }
    set_formats(d, format, informat);
    int32_t number = 0;
    if (host::host_vardef_add(context, &d, 0, name, 0, &number, 0) != QOR_OK) {
        host::host_log_message("%1zProblem encountered creating variable %s.", name);
        luaL_error(L, "xvputd failed");
    }
    return true;
}

}  // namespace

int ds_add_vars(lua_State *L) {
    DatasetHandle &handle = check_open_dataset(L, 1);
    handle.variables.clear();  // the numbers and lengths may change
    qor_member *member = handle.member;
    if (!lua_istable(L, 2)) logout::raise_type_error(L, 2, LUA_TTABLE);
    lua_settop(L, 2);
    Definitions definitions(member, count_definitions(L));
    if (definitions.status() != QOR_OK)
        logout::raise_status_message(L, nullptr, definitions.status());
    int position = 1;
    lua_pushnil(L);
    while (lua_next(L, 2)) {
        if (!define_variable(L, definitions.get(), position)) {
            lua_pushinteger(L, 1);
            return 1;
        }
        lua_pop(L, 1);
        ++position;
    }
    qor_status status = host::host_vardef_commit(definitions.get());
    if (status < 0) {
        host::host_log_message("%1zProblem encountered creating data set. xvpute failed, rc=%d.",
                               status);
        luaL_error(L, "xvpute failed");
    }
    lua_pushnil(L);
    return 1;
}

}  // namespace qor::data
