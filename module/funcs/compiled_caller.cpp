/*
 * Makes Lua closures that call functions compiled by the host. push_compiled_caller looks a name
 * up in the compiler context, checks the signature and builds a closure over two userdata: a copy
 * of the name and a holder that points to a CallBlock in the state's pool. A call of
 * compiled_caller turns the Lua arguments into slots of the function's argument vector, runs its
 * entry, copies output arrays back into the caller's tables and returns one value. The CallBlock
 * keeps array storage and the last lookup between calls.
 */
#include "funcs/compiled_caller.h"

#include <cstring>

#include "driver/step_record.h"
#include "funcs/call_support.h"
#include "host/log.h"
#include "host/pool.h"
#include "host/zunc.h"
#include "logout/status_message.h"
#include "qorhost/func.h"
#include "state/registry_keys.h"
#include "state/session_lifecycle.h"
#include "state/session_record.h"

namespace qor::funcs {

namespace {

constexpr int kMaxArrays = 50;
constexpr int kMaxOutputs = 20;
// Argument slots, counted by position.
constexpr int kMaxNumeric = 10;
constexpr int kMaxCharacter = 10;
constexpr size_t kTextResultSize = 32767;

// What one caller keeps between calls, in one block of the state's pool.
struct CallBlock {
    // Array arguments are numbered among themselves, while numbers and texts go by position. With
    // the arguments number, array, number, array, the arrays use entries 0 and 1 here and the
    // numbers use entries 0 and 2 of theirs.
    qor_zunc_array arrays[kMaxArrays];
    int32_t capacities[kMaxArrays];  // elements allocated per array
    // The Lua stack index of each output argument, counted from 1; output_array holds the matching
    // index into arrays, counted from 0.
    int32_t output_position[kMaxOutputs];
    int32_t output_array[kMaxOutputs];
    int32_t output_count;
    // Values of scalar arguments, by position.
    double numbers[kMaxArrays];
    qor_char_arg texts[kMaxArrays];
    char *text_result;  // kTextResultSize bytes, for a character result
    qor_pool *pool;
    size_t name_length;
    // The function as last found by name, and the context epoch then: the
    // same context gives the same descriptor, so the name is looked up
    // again only after a context was opened or closed.
    const qor_zunc_function *found;
    qor_zunc_context *found_in;
    uint64_t found_epoch;
};

qor_zunc_context *registry_context(lua_State *L) {
    lua_getfield(L, LUA_REGISTRYINDEX, state::keys::kCompilerContext);
    auto *context = static_cast<qor_zunc_context *>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return context;
}

// The context to look names up in: a stale one is replaced by a new one,
// so a function compiled during this step is found.
qor_zunc_context *fresh_context(lua_State *L) {
    qor_zunc_context *context = registry_context(L);
    // A null context is returned as it is, so the caller must have ruled it out or be ready for
    // it.
    if (!context || host::host_zunc_is_current(context)) return context;
    state::SessionRecord *s = driver::current_session();
    // Only the running session's own context may be replaced; one that the registry holds from
    // elsewhere is used even when stale.
    if (!s || s->compiler_context != context) return context;
    state::release_compiled_functions(s);
    if (s->compiler_context) return context;  // a nested step keeps the context it has
    s->compiler_context = host::host_zunc_context_open(s->current_handle);
    // The registry must follow the session record: calls read the context from the registry alone,
    // and the comparison above needs both to agree.
    lua_pushlightuserdata(L, s->compiler_context);
    lua_setfield(L, LUA_REGISTRYINDEX, state::keys::kCompilerContext);
    return s->compiler_context;
}

[[noreturn]] void cannot_compile(lua_State *L, const char *name, size_t length) {
    host::host_log_message("%1zCan't compile the ZUNC function %*s", static_cast<int>(length),
                           name);
    luaL_error(L, "can't compile ZUNC function %s", name);
    __builtin_unreachable();
}

void prepare_or_raise(lua_State *L, qor_zunc_context *context, const char *name, size_t length) {
    qor_status error = 0;
    if (host::host_zunc_prepare(context, 0, &error) != 0) cannot_compile(L, name, length);
}

// Fills the array descriptor `index` from the table at `arg`; its storage
// grows only when a larger table arrives.
void fill_array(lua_State *L, CallBlock &block, int index, int arg) {
    if (!lua_istable(L, arg)) luaL_argerror(L, arg, "expecting an array");
    int count = static_cast<int>(lua_rawlen(L, arg));
    qor_zunc_array &a = block.arrays[index];
    // The new storage is allocated before the old is freed, so a failed allocation leaves the
    // descriptor and its capacity valid. With room for 3, a table of 5 moves to storage for 5, and
    // a later table of 2 reuses that with count 2.
    if (count > block.capacities[index]) {
        auto *grown = static_cast<double *>(
            host::host_pool_alloc(block.pool, static_cast<size_t>(count) * sizeof(double), 0x3002));
        if (!grown) luaL_error(L, "Memory Allocation error");
        if (a.elements) host::host_pool_free(block.pool, a.elements);
        a.elements = grown;
        block.capacities[index] = count;
    }
    for (int j = 1; j <= count; ++j) {
        lua_rawgeti(L, arg, j);
        int ok = 0;
        // Numeric strings are converted, so "12" becomes 12; an element that cannot be converted
        // becomes the missing value instead of raising an error.
        lua_Number v = lua_tonumberx(L, -1, &ok);
        a.elements[j - 1] = ok ? v : missing_value();
        lua_pop(L, 1);
    }
    a.count = count;
    a.one = 1;
    a.element = 'n';
}

// Upvalues: the name (a full userdata, zero-terminated), the call block holder.
int compiled_caller(lua_State *L) {
    const auto *name = static_cast<const char *>(lua_touserdata(L, lua_upvalueindex(1)));
    auto &block = **static_cast<CallBlock **>(lua_touserdata(L, lua_upvalueindex(2)));
    const size_t length = block.name_length;
    qor_zunc_context *context = block.found_in;
    const qor_zunc_function *f = block.found;
    // The first call gets here with a null function. A failed lookup stores null again, so the
    // next call repeats the search even if the epoch has not moved.
    if (!f || block.found_epoch != host::zunc_context_epoch()) {
        context = registry_context(L);
        f = host::host_zunc_find(context, name, length);
        block.found = f;
        block.found_in = context;
        block.found_epoch = host::zunc_context_epoch();
        if (!f) luaL_error(L, "function %s not found", name);
    }
    const qor_zunc_definition &d = *f->definition;
    int n = lua_gettop(L);
    if (n != f->arg_count && !(d.flags & QOR_ZUNC_VARIABLE))
        luaL_error(L, "%%1zwrong number of arguments (expected %d, got %d)", f->arg_count, n);
    prepare_or_raise(L, context, name, length);
    qor_arg_vector *vector = *f->args;
    qor_arg_slot *slots = qor_arg_slots(vector);
    int arrays = 0, numeric = 0, character = 0;
    // Arguments beyond the definition's count get no slot, which matters for functions that accept
    // a varying number.
    for (int i = 1; i <= n && i <= d.arg_count && i <= kMaxArrays; ++i) {
        const qor_zunc_argument &a = d.args[i - 1];
        qor_arg_slot &slot = slots[i - 1];
        if (a.kind == 'm') {
            fill_array(L, block, arrays, i);
            slot.kind = QOR_ARG_NUMERIC;
            slot.flags = QOR_ZUNC_SLOT_ARRAY;
            slot.value = &block.arrays[arrays++];
        } else if (a.element == 'n') {
            // Only scalars count towards this limit; arrays are numbered separately. The eleventh
            // numeric scalar raises an error before its slot is written.
            if (++numeric > kMaxNumeric)
                luaL_error(L, "%%1zwrong number of arguments (expected %d, got %d)", f->arg_count,
                           n);
            double &v = block.numbers[i - 1];
            int ok = 0;
            if (lua_isnil(L, i))
                v = missing_value();
            else if (v = lua_tonumberx(L, i, &ok), !ok)
                luaL_argerror(L, i, "expecting number");
            slot.kind = QOR_ARG_NUMERIC;
            slot.flags = 0;
            slot.value = &v;
        } else {
            if (++character > kMaxCharacter)
                luaL_error(L, "%%1zwrong number of arguments (expected %d, got %d)", f->arg_count,
                           n);
            qor_char_arg &t = block.texts[i - 1];
            // Clearing the entry removes the text of an earlier call, so nil is passed as a null
            // text of length 0.
            t = {};
            // The type is tested first because lua_tolstring would turn a number on the stack into
            // a string. Numbers are therefore refused here, although numeric arguments accept
            // numeric strings.
            if (lua_type(L, i) == LUA_TSTRING) {
                size_t len = 0;
                // The slot borrows Lua's own bytes; they stay valid through the call because the
                // argument remains on the stack.
                t.text = const_cast<char *>(lua_tolstring(L, i, &len));
                t.capacity = t.length = len;
            } else if (!lua_isnil(L, i)) {
                luaL_argerror(L, i, "expecting string");
            }
            slot.kind = QOR_ARG_CHARACTER;
            slot.flags = 0;
            slot.value = &t;
        }
    }
    // If the entry stores no number, the caller gets the missing value.
    double number = missing_value();
    char local[QOR_FUNC_RESULT_SIZE];
    qor_char_arg text{};
    const bool character_result = f->result_kind == QOR_ZUNC_RESULT_CHARACTER;
    if (character_result) {
        text.text = block.text_result ? block.text_result : local;
        text.capacity = block.text_result ? kTextResultSize : sizeof local;
    }
    qor_status status = f->entry(
        vector, character_result ? static_cast<void *>(&text) : static_cast<void *>(&number));
    // A failing status raises no Lua error: the outputs and the result are still handed back, and
    // only a VERBOSE step logs the calling line and the code.
    if (status != 0 && verbose_calls(L)) {
        luaL_where(L, 1);
        host::host_log_message("%s", lua_tostring(L, -1));
        lua_pop(L, 1);
        host::host_log_return_code(logout::top_level_handle(L), status);
    }
    for (int k = 0; k < block.output_count; ++k) {
        int arg = block.output_position[k];
        // A function with a varying argument count may be called without some of its output
        // arrays.
        if (arg > n || !lua_istable(L, arg)) continue;
        const qor_zunc_array &a = block.arrays[block.output_array[k]];
        int count = static_cast<int>(lua_rawlen(L, arg));
        // The copy stops at the shorter of the table's length and the array's count, so the table
        // never grows: the caller has to pass one as long as the output it wants, and a table of 3
        // receives at most elements 0 to 2.
        for (int j = 1; j <= count && j <= a.count; ++j) {
            lua_pushnumber(L, a.elements[j - 1]);
            lua_rawseti(L, arg, j);
        }
    }
    // The reported length is capped at the buffer's capacity: with 32767 bytes of room, a length
    // of 40000 pushes 32767.
    if (character_result)
        lua_pushlstring(L, text.text, text.length < text.capacity ? text.length : text.capacity);
    else if (f->result_kind == QOR_ZUNC_RESULT_NUMERIC)
        lua_pushnumber(L, number);
    else
        lua_pushnil(L);
    return 1;
}

}  // namespace

// Takes the function name from stack index 2. Returns true with the closure on top of the stack,
// or false with nothing pushed when the context does not know the name; other failures raise a Lua
// error.
bool push_compiled_caller(lua_State *L) {
    size_t length = 0;
    const char *name = luaL_checklstring(L, 2, &length);
    qor_zunc_context *context = registry_context(L);
    if (!context) {
        host::host_log_message("%1zCan't find Qor function %*s", static_cast<int>(length), name);
        luaL_error(L, "function %s not found", name);
    }
    // A stale context is replaced only here, when a caller is made; a call takes whatever context
    // the registry holds.
    context = fresh_context(L);
    const qor_zunc_function *f = host::host_zunc_find(context, name, length);
    if (!f) return false;
    prepare_or_raise(L, context, name, length);

    lua_getfield(L, LUA_REGISTRYINDEX, state::keys::kCompiledFunctions);
    if (lua_istable(L, -1)) {
        // The table serves as a set keyed by name, so making a second caller for the same function
        // only sets the same entry again.
        lua_pushvalue(L, 2);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);

    // The signature is checked before anything is allocated.
    const qor_zunc_definition &d = *f->definition;
    int32_t output_position[kMaxOutputs], output_array[kMaxOutputs];
    int outputs = 0, arrays = 0;
    for (int i = 0; i < d.arg_count; ++i) {
        const qor_zunc_argument &a = d.args[i];
        int array_number = -1;
        if (a.kind == 'm') {
            if (arrays == kMaxArrays) luaL_argerror(L, i + 1, "too many arrays");
            array_number = arrays++;
        }
        // This test comes after the numbering because input arrays take a number too. For an input
        // array followed by an output array, the output gets position 2 and array number 1, just
        // as compiled_caller counts them.
        if (!(a.flags & QOR_ZUNC_OUTPUT)) continue;
        if (a.kind != 'm' || a.element != 'n') {
            host::host_log_message("%1zOnly numeric array output variables are supported %*s",
                                   static_cast<int>(length), name);
            luaL_error(L, "only numeric output variables are supported");
        }
        if (outputs == kMaxOutputs)
            luaL_error(L, "function %s has more than %d output arrays", name, kMaxOutputs);
        output_position[outputs] = i + 1;
        output_array[outputs++] = array_number;
    }

    // Both userdata are made before the pool block, so a Lua memory error at either of them leaves
    // no block behind. Their order on the stack makes them upvalues 1 and 2.
    auto *name_copy = static_cast<char *>(lua_newuserdata(L, length + 1));
    std::memcpy(name_copy, name, length);
    name_copy[length] = 0;
    auto **holder = static_cast<CallBlock **>(lua_newuserdata(L, sizeof(CallBlock *)));
    *holder = nullptr;
    qor_pool *pool = driver::state_pool(L);
    auto *block =
        pool ? static_cast<CallBlock *>(host::host_pool_alloc(pool, sizeof(CallBlock), 0x2002))
             : nullptr;
    if (!block) luaL_error(L, "Memory Allocation error");
    // The zeros are the starting state the calls depend on: a null function forces the first
    // lookup, and capacities of 0 make the first non-empty table allocate its storage.
    std::memset(block, 0, sizeof *block);
    block->pool = pool;
    block->name_length = length;
    *holder = block;
    block->output_count = outputs;
    std::memcpy(block->output_position, output_position,
                sizeof(int32_t) * static_cast<size_t>(outputs));
    std::memcpy(block->output_array, output_array, sizeof(int32_t) * static_cast<size_t>(outputs));
    // A failed allocation is tolerated here: the pointer stays null and each call then uses its
    // local buffer of QOR_FUNC_RESULT_SIZE bytes.
    if (f->result_kind == QOR_ZUNC_RESULT_CHARACTER)
        block->text_result =
            static_cast<char *>(host::host_pool_alloc(pool, kTextResultSize, 0x2006));
    lua_pushcclosure(L, compiled_caller, 2);
    return true;
}

}  // namespace qor::funcs
