/*
 * Creates, resumes and ends the Lua state that successive steps share. start_step finds the
 * session through the slot of a run level, creates one if there is none, and prepares it for the
 * step; end_step either terminates it or collects garbage and leaves it for the next step. The
 * session record lives in its own pool, so closing the pool is the last use of the record. The
 * nesting level in the registry guards shared things: a nested step can neither end the state nor
 * open or close the compiler context.
 */
#include "state/session_lifecycle.h"

#include "driver/math_recovery.h"
#include "driver/protected_call.h"
#include "driver/running_thread.h"
#include "driver/session_exit.h"
#include "host/extension.h"
#include "host/log.h"
#include "host/metadata.h"
#include "host/pool.h"
#include "host/step.h"
#include "host/submit.h"
#include "host/zunc.h"
#include "io/live_sockets.h"
#include "logout/debug_log.h"
#include "state/closing_collection.h"
#include "state/module_path.h"
#include "state/native_libraries.h"
#include "state/open_members.h"
#include "state/registry_access.h"
#include "state/registry_keys.h"
#include "state/searchers.h"

namespace qor::state {

namespace {

constexpr size_t kPoolSize = 262144;
constexpr uint32_t kStatePoolFlags = 256;
constexpr char kHandleName[] = "CMPSUBM";

using NewState = lua_State *(*)(int);

// Writes a record of the registered logger to the host log.
void logger_writer(const char *text, size_t length) {
    host::host_log_message("%*s", static_cast<int>(length), text);
}

// A submission handle under `parent`: the current run level for the
// top-level handle, the current handle for a deeper level.
qor_session *new_submit_handle(const void *parent) {
    qor_run_level *level = host::host_current_task()->run_level;
    void *owner = level ? level->owner : nullptr;
    return host::host_create_submit_handle(owner, parent, kHandleName, sizeof kHandleName - 1,
                                           1024);
}

void set_registry_integer(lua_State *L, const char *key, lua_Integer value) {
    lua_pushinteger(L, value);
    raw_set_registry(L, key);
}

void set_global_pointer(lua_State *L, const char *name, void *value) {
    lua_pushlightuserdata(L, value);
    lua_setglobal(L, name);
}

// Steps of creation that fill a fresh state (the state exists here).
void fill_state(SessionRecord &s, qor_session *top_handle) {
    // Runs under driver::protect, so a Lua error in any step makes create_lua_session give up the
    // session. luaL_openlibs has to come first: later steps need package and replace print.
    lua_State *L = s.state;
    luaL_openlibs(L);
    driver::record_running_coroutines(L);
    s.top_handle = top_handle;
    set_global_pointer(L, keys::kTopHandle, top_handle);
    set_global_pointer(L, keys::kFunctionExtension, s.function_extension);
    set_global_pointer(L, keys::kPool, s.pool);
    add_searchers(L);
    open_native_libraries(L);
    set_print_and_missing(L);
    driver::install_session_exit(L);
    allocate_scratch_buffer(L, s);
    set_module_path(L, top_handle, s.pool);
    // Without this entry nesting_level would return 0, and start_step would open no compiler
    // context.
    set_registry_integer(L, keys::kNestingLevel, 1);
    lua_createtable(L, 1, 0);
    lua_pushlightuserdata(L, top_handle);
    lua_rawseti(L, -2, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, keys::kHandleStack);
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, keys::kCompiledFunctions);
}

// At the end of the host session a live state is ended as TERMINATE would
// end it, so that objects still open (data sets among them) are finalised.
void end_of_host_session(void *) {
    void **slot = find_session_slot();
    // terminate_lua_session empties the slot, so a state that has already ended is not ended
    // again.
    if (slot && *slot) terminate_lua_session(static_cast<SessionRecord *>(*slot));
}

}  // namespace

// Walks from the current run level outwards and returns the address of the first slot found, so
// that callers can fill or clear it. The slot itself may hold null; a null result means that no
// level has a slot.
void **find_session_slot() {
    for (qor_run_level *level = host::host_current_task()->run_level; level; level = level->parent)
        if (level->session_slot) return level->session_slot;
    return nullptr;
}

// A missing or non-numeric entry counts as level 0, which is neither the outermost step's 1 nor a
// nested level.
lua_Integer nesting_level(lua_State *L) {
    raw_get_registry(L, keys::kNestingLevel);
    lua_Integer level = lua_isnumber(L, -1) ? lua_tointeger(L, -1) : 0;
    lua_pop(L, 1);
    return level;
}

// Builds the session in the order handle, pool, record, extensions, state. Until the record exists
// a failure is undone by hand; from then on terminate_lua_session cleans up, which accepts a
// record without a state. The caller stores the result in the slot.
SessionRecord *create_lua_session(driver::StepRecord &step) {
    qor_task *task = host::host_current_task();
    qor_session *handle = new_submit_handle(task->run_level);
    if (!handle) {
        host::host_log_message("%1zCould not create new reb");
        return nullptr;
    }
    qor_pool *pool = nullptr;
    if (host::host_pool_open(&pool, kPoolSize, kPoolSize, kStatePoolFlags, handle) != 0 || !pool) {
        host::host_free_submit_handle(handle);
        host::host_log_message("%1zOut of memory - could not allocate pool");
        return nullptr;
    }
    auto *s = host::host_pool_new<SessionRecord>(pool);
    if (!s) {
        host::host_free_submit_handle(handle);
        host::host_pool_close(pool);
        host::host_log_message("%1zOut of memory - could not allocate lua context");
        return nullptr;
    }
    // Set before the extensions are loaded, because terminate_lua_session needs the pool if that
    // fails.
    s->current_handle = handle;
    s->pool = pool;
    s->print_target = task->session;

    s->function_extension = host::host_load_extension("vnefnc");
    if (!s->function_extension) {
        host::host_log_message("%1zCan't load Qor extension load module");
        terminate_lua_session(s);
        return nullptr;
    }
    step.session = s;

    host::WideName logger;
    if (host::host_to_wide("wisp.qor.log", logger))
        host::binding().loader->register_logger(logger.text, logger.length, 1, 5, logger_writer, 4,
                                                0, 0);

    s->runtime_extension = host::host_load_extension("vnlua");
    if (!s->runtime_extension) {
        host::host_log_message("%1ZCould not load vnlua extension");
    } else {
        auto new_state = reinterpret_cast<NewState>(
            host::host_extension_entry(s->runtime_extension, "new_state"));
        s->state = new_state ? new_state(0) : nullptr;
        if (!s->state) host::host_log_message("%1zCould not acquire new lua state");
    }
    if (!s->state) {
        step.session = nullptr;
        terminate_lua_session(s);
        host::host_log_message("%1zFailed to initialize Lua");
        return nullptr;
    }
    // The handler is given the state's address, so terminate_lua_session removes it before
    // lua_close.
    host::host_set_math_handler(driver::math_exception_handler, s->state);
    host::host_at_session_end(end_of_host_session, nullptr);
    if (!driver::protect(s->state, [s, handle](lua_State *) { fill_state(*s, handle); })) {
        step.session = nullptr;
        terminate_lua_session(s);
        host::host_log_message("%1zFailed to initialize Lua");
        return nullptr;
    }
    host::host_log_message("%3zLua initialized.");
    return s;
}

namespace {

// Removes every compiled-function name from `qor` and from the registry
// table. Raw access throughout: user code may have set metamethods on both.
void forget_compiled_functions(lua_State *L, void *) {
    raw_get_registry(L, keys::kCompiledFunctions);
    push_globals(L);
    lua_pushliteral(L, "qor");
    lua_rawget(L, -2);
    lua_remove(L, -2);
    // The bridge caches callers in its metatable: they go too, so that a
    // later step resolves the names afresh.
    lua_getfield(L, LUA_REGISTRYINDEX, "qormeta");
    // Absolute indices, because the traversal below pushes and pops. Starting from an empty stack
    // they are 1, 2 and 3.
    int funcs = lua_gettop(L) - 2, qor = lua_gettop(L) - 1, meta = lua_gettop(L);
    if (lua_istable(L, funcs)) {
        lua_pushnil(L);
        while (lua_next(L, funcs)) {
            // Only the key is needed; it stays on top for the next lua_next.
            lua_pop(L, 1);
            for (int table : {qor, meta}) {
                if (!lua_istable(L, table)) continue;
                // lua_rawset pops the key it is given, so it works on a copy.
                lua_pushvalue(L, -1);
                lua_pushnil(L);
                lua_rawset(L, table);
            }
            // Assigning nil to an existing field during the traversal is allowed.
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, funcs);
        }
    }
    lua_pop(L, 3);
}

}  // namespace

// Does nothing unless the step is at level 1 with an open compiler context, so a nested step
// leaves the outer step's functions alone. Clearing the pointer makes a later call, such as the
// one from terminate_lua_session after end_step, return at once.
void release_compiled_functions(SessionRecord *s) {
    if (!s || !s->state || !s->compiler_context) return;
    lua_State *L = s->state;
    if (nesting_level(L) != 1) return;
    host::host_zunc_context_close(s->compiler_context);
    s->compiler_context = nullptr;
    driver::protected_call(L, forget_compiled_functions, nullptr);
}

// Returns true once the record is freed; the caller must then drop its pointer. False means that
// the state is left to live on or to finish closing, because a nested step asked or closing has
// already begun. housekeeping_failed may be null and is only ever set to true, so it keeps a
// failure noted earlier.
bool terminate_lua_session(SessionRecord *s, bool *housekeeping_failed) {
    lua_State *L = s->state;
    if (L && nesting_level(L) > 1) {
        host::host_log_message("%2zCannot destroy Lua from within child PROC session.");
        if (!collect_garbage(L) && housekeeping_failed) *housekeeping_failed = true;
        return false;
    }
    if (s->closing) return false;  // a finalizer of the closing state asked again
    // Set before the finalizers below run, so that a request from one of them to terminate or to
    // start a step is turned away.
    s->closing = true;
    release_compiled_functions(s);
    logout::close_debug_log_stream(*s);
    if (L) {
        // Finalizers run here and in lua_close; what they may use (the
        // scratch buffer, the extension modules that hold their code) is
        // released only once the state is gone.
        if (driver::session_exit_requested(s)) driver::stop_unwinding(L);
        if (!finalize_user_objects(L) && housekeeping_failed) *housekeeping_failed = true;
        host::host_set_math_handler(nullptr, nullptr);
        lua_close(L);
        s->state = nullptr;
    }
    close_abandoned_members(*s);
    free_scratch_buffer(*s);
    host::host_release_extension(s->function_extension);
    s->function_extension = nullptr;
    io::close_session_sockets(*s);
    host::host_release_extension(s->tcp_extension);
    s->tcp_extension = nullptr;
    if (s->metadata_connection) host::host_metadata_close(s->metadata_connection);
    s->metadata_connection = nullptr;
    for (ExtensionNode *node = s->extensions; node;) {
        ExtensionNode *next = node->next;
        host::host_release_extension(node->module);
        host::host_pool_free(s->pool, node);
        node = next;
    }
    s->extensions = nullptr;
    host::host_release_extension(s->runtime_extension);
    // A session that failed during creation is not in the slot yet, and the slot is then left as
    // it is.
    if (void **slot = find_session_slot(); slot && *slot == s) *slot = nullptr;
    host::host_pool_close(s->pool);  // frees the record itself
    host::host_log_message("%3zVNLua terminated.");
    return true;
}

namespace {

// The submission handle of a resumed state's nesting level (levels from 2
// on get one made as a child of the current handle when they have none).
void take_level_handle(SessionRecord &s) {
    lua_State *L = s.state;
    lua_Integer level = nesting_level(L);
    if (level < 2) return;
    raw_get_registry(L, keys::kHandleStack);
    if (!lua_istable(L, -1)) return;
    lua_rawgeti(L, -1, static_cast<int>(level));
    auto *handle = static_cast<qor_session *>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (!handle) {
        // At level 3 with no entry 3, for example, the new handle becomes a child of the current
        // one and is stored under 3, where the next step at that level finds it.
        handle = new_submit_handle(s.current_handle);
        lua_pushlightuserdata(L, handle);
        lua_rawseti(L, -2, static_cast<int>(level));
    }
    lua_pop(L, 1);
    if (handle) s.current_handle = handle;
}

}  // namespace

bool start_step(driver::StepRecord &step) {
    void **slot = find_session_slot();
    auto *s = slot ? static_cast<SessionRecord *>(*slot) : nullptr;
    if (s && s->closing) {
        // A finalizer of the closing state submitted a step.
        host::host_log_message(
            "%1zThe Lua state is being closed; no PROC LUA step can run on it now.");
        return false;
    }
    if (s && step.restart) {
        // A refused restart leaves s set, and the step resumes the old state instead.
        if (terminate_lua_session(s, &step.housekeeping_failed)) {
            host::host_log_message("%3zPrevious Lua state destroyed.");
            s = nullptr;
        }
    }
    if (s) {
        host::host_log_message("%3zResuming Lua state from previous PROC LUA invocation.");
        step.resumed = true;
        if (s->state && !driver::protect(s->state, [s](lua_State *) { take_level_handle(*s); }))
            return false;
    } else {
        s = create_lua_session(step);
        if (s && slot) *slot = s;
    }
    if (!s) return false;
    step.session = s;
    lua_State *L = s->state;
    // Nested steps open no compiler context; the one opened here is closed by
    // release_compiled_functions at the same level.
    if (L && nesting_level(L) == 1) {
        s->compiler_context = host::host_zunc_context_open(s->current_handle);
        // Writing to the registry can raise a Lua error for lack of memory, hence the protected
        // call.
        if (!driver::protect(L, [s](lua_State *L) {
                lua_pushlightuserdata(L, s->compiler_context);
                raw_set_registry(L, keys::kCompilerContext);
            }))
            return false;
    }
    qor_status error = 0;
    s->current_handle_result = host::host_set_current_handle(1, s->current_handle, &error);
    if (error != 0) {
        host::host_log_message("%1zcall to xytrcst() failed");
        terminate_lua_session(s);
        step.session = nullptr;
        return false;
    }
    if (L) {
        // Written for each step, because a resumed state still holds the previous step's value.
        bool verbose = !step.quiet;
        if (!driver::protect(L, [verbose](lua_State *L) {
                lua_pushboolean(L, verbose);
                raw_set_registry(L, keys::kVerbose);
            }))
            return false;
    }
    return true;
}

// Returns false when a finalizer failure was noted. Without a session there is nothing to end and
// the result is true.
bool end_step(driver::StepRecord &step) {
    SessionRecord *s = step.session;
    if (!s) return true;
    bool clean = true;
    if (step.terminate) {
        // When termination is refused, as in a nested step, the record still exists and
        // step.session is kept.
        if (terminate_lua_session(s, &step.housekeeping_failed)) step.session = nullptr;
        return !step.housekeeping_failed;
    }
    if (s->state) {
        // The compiled functions are dropped first so that the collection can reclaim them.
        release_compiled_functions(s);
        s->collecting = true;
        clean = collect_garbage(s->state);
        s->collecting = false;
    }
    return clean;
}

}  // namespace qor::state
