#include "funcs/function_caller.h"

#include <cstring>

#include "host/func.h"
#include "host/log.h"
#include "host/pool.h"
#include "logout/status_message.h"
#include "state/registry_keys.h"

namespace qor::funcs {

namespace {

constexpr int kMaxVariableArguments = 100;
// Argument slots of a caller with a preallocated vector, counted by position.
constexpr int kMaxNumericSlots = 16;
constexpr int kMaxCharacterSlots = 10;

// One block holds the vector, its slots, and the values they point at.
struct CallFrame {
    qor_arg_vector *vector;
    double *numbers;
    qor_char_arg *texts;
};

size_t frame_size(int count) {
    return QOR_ARG_VECTOR_SIZE(count) + static_cast<size_t>(count) * (sizeof(double) + sizeof(qor_char_arg));
}

CallFrame frame_in(void *block, int count) {
    auto *vector = static_cast<qor_arg_vector *>(block);
    auto *numbers = reinterpret_cast<double *>(qor_arg_slots(vector) + count);
    return {vector, numbers, reinterpret_cast<qor_char_arg *>(numbers + count)};
}

double missing_value() {
    const uint64_t bits = QOR_MISSING_BITS;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool verbose(lua_State *L) {
    lua_getfield(L, LUA_REGISTRYINDEX, state::keys::kVerbose);
    bool on = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return on;
}

[[noreturn]] void count_error(lua_State *L, const qor_function_info &info, int n) {
    if (info.min_args == info.max_args)
        luaL_error(L, "wrong number of arguments (expected %d, got %d)", info.min_args, n);
    luaL_error(L, "wrong number of arguments (expected %d to %d, got %d)", info.min_args,
               info.max_args, n);
    __builtin_unreachable();
}

// The preallocated caller takes at most 16 numeric and 10 character arguments.
void check_slot_limits(lua_State *L, const qor_function_info &info, int n) {
    int numeric = 0, character = 0;
    for (int i = 1; i <= n; ++i)
        ++(qor_argument_type(info.arg_types, i) == QOR_ARGTYPE_CHARACTER ? character : numeric);
    if (numeric > kMaxNumericSlots || character > kMaxCharacterSlots) count_error(L, info, n);
}

void check_count(lua_State *L, const qor_function_info &info, int n) {
    if (n < info.min_args || n > info.max_args) count_error(L, info, n);
    if ((info.flags & QOR_FUNC_EVEN_ARGS) && n % 2 != 0)
        luaL_argerror(L, n, "function must have an even number of arguments");
    if ((info.flags & QOR_FUNC_ODD_ARGS) && n % 2 == 0)
        luaL_argerror(L, n, "function must have an odd number of arguments");
}

// Clears what a call with n arguments uses of a frame.
void clear_frame(CallFrame &f, int n) {
    std::memset(f.vector, 0, QOR_ARG_VECTOR_SIZE(n));
    std::memset(f.numbers, 0, sizeof(double) * static_cast<size_t>(n));
    std::memset(f.texts, 0, sizeof(qor_char_arg) * static_cast<size_t>(n));
}

// Fills a cleared frame from the Lua arguments 1..n.
void fill_arguments(lua_State *L, const qor_function_info &info, CallFrame &f, int n) {
    f.vector->handle = logout::top_level_handle(L);
    f.vector->mode = 1;
    f.vector->count = n;
    qor_arg_slot *slots = qor_arg_slots(f.vector);
    const uint8_t mark = (info.flags & QOR_FUNC_MARK_ARGS) ? QOR_ARG_MARKED : 0;
    for (int i = 1; i <= n; ++i) {
        int type = qor_argument_type(info.arg_types, i);
        int lua_kind = lua_type(L, i);
        if (type == QOR_ARGTYPE_EITHER)
            type = lua_kind == LUA_TNIL || lua_isnumber(L, i) ? QOR_ARGTYPE_NUMERIC
                                                              : QOR_ARGTYPE_CHARACTER;
        qor_arg_slot &slot = slots[i - 1];
        if (type == QOR_ARGTYPE_NUMERIC) {
            if (lua_kind == LUA_TNIL) {
                f.numbers[i - 1] = missing_value();
            } else if (lua_isnumber(L, i)) {
                f.numbers[i - 1] = lua_tonumber(L, i);
            } else {
                luaL_argerror(L, i, "expecting number");
            }
            slot.kind = QOR_ARG_NUMERIC | mark;
            slot.value = &f.numbers[i - 1];
            continue;
        }
        qor_char_arg &text = f.texts[i - 1];
        if (lua_kind == LUA_TSTRING) {
            size_t length = 0;
            text.text = const_cast<char *>(lua_tolstring(L, i, &length));
            text.capacity = text.length = length;
        } else if (!(lua_kind == LUA_TNIL && (info.flags & QOR_FUNC_NIL_AS_EMPTY))) {
            luaL_argerror(L, i, "expecting string");
        }
        slot.kind = QOR_ARG_CHARACTER | mark;
        slot.value = &text;
    }
}

// Calls the entry point over a filled frame and pushes the result.
int call_entry(lua_State *L, qor_routine_entry entry, const qor_function_info &info, CallFrame &f,
               int n, bool log_failures) {
    double number = 0;
    char buffer[QOR_FUNC_RESULT_SIZE];
    qor_char_arg text{QOR_FUNC_RESULT_SIZE, QOR_FUNC_RESULT_SIZE, buffer, {}};
    const bool character = info.flags & QOR_FUNC_CHAR_RESULT;
    void *result = character ? static_cast<void *>(&text) : static_cast<void *>(&number);
    const void *input = f.vector;
    if (info.flags & QOR_FUNC_BY_VALUE) {
        input = n > 0 ? qor_arg_slots(f.vector)[0].value : nullptr;
    } else if (info.flags & QOR_FUNC_BY_TEXT) {
        input = n > 0 && f.texts[0].text ? f.texts[0].text : "";
    }
    qor_status status = entry(input, result);
    if (status != 0 && log_failures) {
        luaL_where(L, 1);
        host::host_log_message("%s", lua_tostring(L, -1));
        lua_pop(L, 1);
        host::host_log_return_code(logout::top_level_handle(L), status);
    }
    if (character) {
        size_t length = text.length < QOR_FUNC_RESULT_SIZE ? text.length : QOR_FUNC_RESULT_SIZE;
        lua_pushlstring(L, buffer, length);
    } else {
        lua_pushnumber(L, number);
    }
    return 1;
}

const qor_function_info &info_upvalue(lua_State *L, int index) {
    return *static_cast<const qor_function_info *>(lua_touserdata(L, lua_upvalueindex(index)));
}

// Upvalues: entry point, frame block, routine information.
int function_caller(lua_State *L) {
    auto entry = reinterpret_cast<qor_routine_entry>(lua_touserdata(L, lua_upvalueindex(1)));
    void *block = lua_touserdata(L, lua_upvalueindex(2));
    const qor_function_info &info = info_upvalue(L, 3);
    bool log_failures = verbose(L);
    int n = lua_gettop(L);
    check_count(L, info, n);
    check_slot_limits(L, info, n);
    CallFrame frame = frame_in(block, info.max_args);
    clear_frame(frame, n);
    fill_arguments(L, info, frame, n);
    return call_entry(L, entry, info, frame, n, log_failures);
}

// Upvalues: routine handle, routine information.
int variable_caller(lua_State *L) {
    auto routine = static_cast<qor_routine_handle>(lua_tointeger(L, lua_upvalueindex(1)));
    const qor_function_info &info = info_upvalue(L, 2);
    bool log_failures = verbose(L);
    int n = lua_gettop(L);
    if (n > kMaxVariableArguments)
        luaL_error(L, "more than 100 arguments specified (got %d)", n);
    qor_routine_entry entry = nullptr;
    qor_status status = host::host_routine_entry(logout::top_level_handle(L), routine, &entry);
    if (status < 0) logout::raise_status_message(L, nullptr, status);
    check_count(L, info, n);
    // The frame stays on the stack, above the arguments, for the whole call.
    CallFrame frame = frame_in(lua_newuserdata(L, frame_size(n)), n);
    clear_frame(frame, n);
    fill_arguments(L, info, frame, n);
    return call_entry(L, entry, info, frame, n, log_failures);
}

void push_info(lua_State *L, const qor_function_info &info) {
    auto *copy = static_cast<qor_function_info *>(lua_newuserdata(L, sizeof info));
    *copy = info;
}

}  // namespace

bool push_function_caller(lua_State *L, qor_routine_entry entry, const qor_function_info &info) {
    lua_getglobal(L, state::keys::kPool);
    auto *pool = static_cast<qor_pool *>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    int count = info.max_args > 0 ? info.max_args : 0;
    void *block = pool ? host::host_pool_alloc(pool, frame_size(count), 0x2002) : nullptr;
    if (!block) return false;
    lua_pushlightuserdata(L, reinterpret_cast<void *>(entry));
    lua_pushlightuserdata(L, block);
    push_info(L, info);
    lua_pushcclosure(L, function_caller, 3);
    return true;
}

void push_variable_caller(lua_State *L, qor_routine_handle routine, const qor_function_info &info) {
    lua_pushinteger(L, routine);
    push_info(L, info);
    lua_pushcclosure(L, variable_caller, 2);
}

}  // namespace qor::funcs
