/*
 * Turns a Lua call into a call of a host entry point: the argument count is checked, the Lua
 * values are laid out as a vector of typed slots, the entry runs, and its one result is pushed. A
 * bounded function gets a block that is allocated once and refilled by later calls, with its entry
 * point fixed at creation. The variable caller builds its frame and resolves its entry anew per
 * call. Character slots point straight into Lua's strings, so the arguments must stay on the Lua
 * stack until the entry returns.
 */
#include "funcs/function_caller.h"

#include <cstddef>
#include <cstring>

#include "driver/step_record.h"
#include "funcs/call_support.h"
#include "host/func.h"
#include "host/log.h"
#include "host/pool.h"
#include "logout/argument_error.h"
#include "logout/status_message.h"

namespace qor::funcs {

namespace {

constexpr int kMaxVariableArguments = 100;
// Argument slots of a caller with a preallocated vector, counted by position.
constexpr int kMaxNumericSlots = 16;
constexpr int kMaxCharacterSlots = 10;

// The vector, its slots, and the values the slots point at, in one block.
struct CallFrame {
    qor_arg_vector *vector;
    double *numbers;
    qor_char_arg *texts;
};

// Each argument gets room for both a number and a text, because its type may depend on the value
// passed.
size_t frame_size(int count) {
    return QOR_ARG_VECTOR_SIZE(count) +
           static_cast<size_t>(count) * (sizeof(double) + sizeof(qor_char_arg));
}

// Splits the block into the vector with its slots, then the numbers, then the texts. The count
// must be the one the block was sized with, or the later parts land in the wrong place.
CallFrame frame_in(void *block, int count) {
    auto *vector = static_cast<qor_arg_vector *>(block);
    auto *numbers = reinterpret_cast<double *>(qor_arg_slots(vector) + count);
    return {vector, numbers, reinterpret_cast<qor_char_arg *>(numbers + count)};
}

// What a caller with a preallocated vector keeps, followed by its frame.
struct CallerState {
    qor_function_info info;
    qor_routine_entry entry;
    qor_session *top_handle;
    bool check_slots;  // whether some argument count could exceed the slot limits
    bool one_number;   // exactly one numeric argument, by value, and a numeric result
    // Only the first byte of the frame: the block is allocated longer than the struct. The
    // alignment lets the vector start here.
    alignas(std::max_align_t) unsigned char frame[1];
};

[[noreturn]] void count_error(lua_State *L, const qor_function_info &info, int n) {
    if (info.min_args == info.max_args)
        luaL_error(L, "wrong number of arguments (expected %d, got %d)", info.min_args, n);
    luaL_error(L, "wrong number of arguments (expected %d to %d, got %d)", info.min_args,
               info.max_args, n);
    // luaL_error does not return, but it is declared to return int, so the compiler has to be
    // told.
    __builtin_unreachable();
}

// A type other than character counts as numeric here, including one that may be either.
bool within_slot_limits(const qor_function_info &info, int n) {
    int numeric = 0, character = 0;
    for (int i = 1; i <= n; ++i)
        ++(qor_argument_type(info.arg_types, i) == QOR_ARGTYPE_CHARACTER ? character : numeric);
    return numeric <= kMaxNumericSlots && character <= kMaxCharacterSlots;
}

void check_count(lua_State *L, const qor_function_info &info, int n) {
    if (n < info.min_args || n > info.max_args) count_error(L, info, n);
    if ((info.flags & QOR_FUNC_EVEN_ARGS) && n % 2 != 0)
        logout::raise_argument_error(L, n, "function must have an even number of arguments");
    if ((info.flags & QOR_FUNC_ODD_ARGS) && n % 2 == 0)
        logout::raise_argument_error(L, n, "function must have an odd number of arguments");
}

// Fills a frame from the Lua arguments 1..n.
void fill_arguments(lua_State *L, const qor_function_info &info, CallFrame &f, int n,
                    qor_session *top_handle) {
    // Clears the header and slots only. Numbers and texts may still hold values from the call
    // before, so each is set below before its slot points at it.
    std::memset(f.vector, 0, QOR_ARG_VECTOR_SIZE(n));
    f.vector->handle = top_handle;
    f.vector->mode = 1;
    f.vector->count = n;
    qor_arg_slot *slots = qor_arg_slots(f.vector);
    const uint8_t mark = (info.flags & QOR_FUNC_MARK_ARGS) ? QOR_ARG_MARKED : 0;
    for (int i = 1; i <= n; ++i) {
        int type = qor_argument_type(info.arg_types, i);
        int lua_kind = lua_type(L, i);
        int is_number = 0;
        // Numeric strings convert too, so "3.5" is accepted as 3.5 for a numeric argument.
        lua_Number number = lua_kind == LUA_TNIL ? 0 : lua_tonumberx(L, i, &is_number);
        // Nil and whatever converts to a number go as numeric: "12" becomes 12, while "abc" goes
        // as text.
        if (type == QOR_ARGTYPE_EITHER)
            type = lua_kind == LUA_TNIL || is_number ? QOR_ARGTYPE_NUMERIC : QOR_ARGTYPE_CHARACTER;
        qor_arg_slot &slot = slots[i - 1];
        if (type == QOR_ARGTYPE_NUMERIC) {
            if (lua_kind == LUA_TNIL) {
                f.numbers[i - 1] = missing_value();
            } else if (is_number) {
                f.numbers[i - 1] = number;
            } else {
                logout::raise_argument_error(L, i, "expecting number");
            }
            slot.kind = QOR_ARG_NUMERIC | mark;
            slot.value = &f.numbers[i - 1];
            continue;
        }
        qor_char_arg &text = f.texts[i - 1];
        text = {};
        if (lua_kind == LUA_TSTRING) {
            size_t length = 0;
            // The slot borrows Lua's string without a copy. Numbers are not turned into text, so 5
            // for a character argument raises the error below.
            text.text = const_cast<char *>(lua_tolstring(L, i, &length));
            text.capacity = text.length = length;
        } else if (!(lua_kind == LUA_TNIL && (info.flags & QOR_FUNC_NIL_AS_EMPTY))) {
            logout::raise_argument_error(L, i, "expecting string");
        }
        slot.kind = QOR_ARG_CHARACTER | mark;
        slot.value = &text;
    }
}

// A call whose entry point returned `status`, told in the log under VERBOSE.
void report_failed_call(lua_State *L, qor_status status, qor_session *top_handle) {
    if (!verbose_calls(L)) return;
    // Level 1 is the function that called the closure, so the log shows where in the Lua code the
    // call was made.
    luaL_where(L, 1);
    host::host_log_message("%s", lua_tostring(L, -1));
    lua_pop(L, 1);
    host::host_log_return_code(top_handle, status);
}

// Calls the entry point over a filled frame and pushes the result.
int call_entry(lua_State *L, qor_routine_entry entry, const qor_function_info &info, CallFrame &f,
               int n, qor_session *top_handle) {
    double number = 0;
    char buffer[QOR_FUNC_RESULT_SIZE];
    qor_char_arg text{QOR_FUNC_RESULT_SIZE, QOR_FUNC_RESULT_SIZE, buffer, {}};
    const bool character = info.flags & QOR_FUNC_CHAR_RESULT;
    void *result = character ? static_cast<void *>(&text) : static_cast<void *>(&number);
    const void *input = f.vector;
    // By value, the entry receives a pointer to the first argument's number or text descriptor
    // instead of the vector. By text, it receives a bare character pointer, with "" standing in
    // for a missing one.
    if (info.flags & QOR_FUNC_BY_VALUE) {
        input = n > 0 ? qor_arg_slots(f.vector)[0].value : nullptr;
    } else if (info.flags & QOR_FUNC_BY_TEXT) {
        input = n > 0 && f.texts[0].text ? f.texts[0].text : "";
    }
    qor_status status = entry(input, result);
    // A nonzero status raises no Lua error and the result is pushed regardless, so a numeric call
    // that stored nothing returns 0.
    if (status != 0) report_failed_call(L, status, top_handle);
    if (character) {
        // The entry can change the length; the cap keeps the push inside the buffer.
        size_t length = text.length < QOR_FUNC_RESULT_SIZE ? text.length : QOR_FUNC_RESULT_SIZE;
        lua_pushlstring(L, buffer, length);
    } else {
        lua_pushnumber(L, number);
    }
    return 1;
}

// Upvalue: the caller's state block (from the state's pool).
int function_caller(lua_State *L) {
    auto *state = static_cast<CallerState *>(lua_touserdata(L, lua_upvalueindex(1)));
    const qor_function_info &info = state->info;
    int n = lua_gettop(L);
    check_count(L, info, n);
    // A count between min_args and max_args can still fail here: 17 numeric arguments are one too
    // many.
    if (state->check_slots && !within_slot_limits(info, n)) count_error(L, info, n);
    // Nil and numeric strings take the general path, which turns them into a missing value or a
    // number.
    if (state->one_number && lua_type(L, 1) == LUA_TNUMBER) {
        // One number in, one number out, by value: no frame to fill.
        double x = lua_tonumber(L, 1), result = 0;
        qor_status status = state->entry(&x, &result);
        if (status != 0) report_failed_call(L, status, state->top_handle);
        lua_pushnumber(L, result);
        return 1;
    }
    // The offsets follow max_args, as at allocation, and not n; check_count has made sure that n
    // fits.
    CallFrame frame = frame_in(state->frame, info.max_args);
    fill_arguments(L, info, frame, n, state->top_handle);
    return call_entry(L, state->entry, info, frame, n, state->top_handle);
}

// Upvalues: routine handle, routine information.
int variable_caller(lua_State *L) {
    auto routine = static_cast<qor_routine_handle>(lua_tointeger(L, lua_upvalueindex(1)));
    const auto &info =
        *static_cast<const qor_function_info *>(lua_touserdata(L, lua_upvalueindex(2)));
    int n = lua_gettop(L);
    // Tested before the frame is allocated and apart from max_args, which can be as high as 32767
    // for an open-ended function.
    if (n > kMaxVariableArguments) luaL_error(L, "more than 100 arguments specified (got %d)", n);
    qor_session *top = logout::top_level_handle(L);
    qor_routine_entry entry = nullptr;
    qor_status status = host::host_routine_entry(top, routine, &entry);
    if (status < 0) logout::raise_status_message(L, nullptr, status);
    check_count(L, info, n);
    // The frame stays on the stack, above the arguments, for the whole call.
    CallFrame frame = frame_in(lua_newuserdata(L, frame_size(n)), n);
    fill_arguments(L, info, frame, n, top);
    return call_entry(L, entry, info, frame, n, top);
}

}  // namespace

bool push_function_caller(lua_State *L, qor_routine_entry entry, const qor_function_info &info) {
    qor_pool *pool = driver::state_pool(L);
    int count = info.max_args > 0 ? info.max_args : 0;
    size_t size = offsetof(CallerState, frame) + frame_size(count);
    auto *state =
        pool ? static_cast<CallerState *>(host::host_pool_alloc(pool, size, 0x2002)) : nullptr;
    if (!state) return false;
    state->info = info;
    state->entry = entry;
    state->top_handle = logout::top_level_handle(L);
    // Slot counts only grow with the argument count, so if the maximum fits, every smaller count
    // fits too and calls can skip the test.
    state->check_slots = !within_slot_limits(info, count);
    state->one_number = info.min_args == 1 && info.max_args == 1 &&
                        (info.flags & QOR_FUNC_BY_VALUE) && !(info.flags & QOR_FUNC_CHAR_RESULT) &&
                        qor_argument_type(info.arg_types, 1) == QOR_ARGTYPE_NUMERIC;
    // Lua does not collect what a light userdata points at; the block belongs to the pool.
    lua_pushlightuserdata(L, state);
    lua_pushcclosure(L, function_caller, 1);
    return true;
}

void push_variable_caller(lua_State *L, qor_routine_handle routine, const qor_function_info &info) {
    lua_pushinteger(L, routine);
    // The copy is a full userdata held as an upvalue, so it lives as long as the closure and the
    // caller's structure may go away.
    auto *copy = static_cast<qor_function_info *>(lua_newuserdata(L, sizeof info));
    *copy = info;
    lua_pushcclosure(L, variable_caller, 2);
}

}  // namespace qor::funcs
