#include "state/session_lifecycle.h"

#include "driver/math_recovery.h"
#include "driver/running_thread.h"
#include "host/extension.h"
#include "host/log.h"
#include "host/pool.h"
#include "host/step.h"
#include "host/submit.h"
#include "host/zunc.h"
#include "state/module_path.h"
#include "state/native_libraries.h"
#include "state/searchers.h"
#include "state/registry_keys.h"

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
    return host::host_create_submit_handle(owner, parent, kHandleName, sizeof kHandleName - 1, 1024);
}

void set_registry_integer(lua_State *L, const char *key, lua_Integer value) {
    lua_pushinteger(L, value);
    lua_setfield(L, LUA_REGISTRYINDEX, key);
}

void set_global_pointer(lua_State *L, const char *name, void *value) {
    lua_pushlightuserdata(L, value);
    lua_setglobal(L, name);
}

// Steps of creation that fill a fresh state (the state exists here).
void fill_state(SessionRecord &s, qor_session *top_handle) {
    lua_State *L = s.state;
    luaL_openlibs(L);
    driver::record_running_coroutines(L);
    set_global_pointer(L, keys::kTopHandle, top_handle);
    set_global_pointer(L, keys::kFunctionExtension, s.function_extension);
    set_global_pointer(L, keys::kPool, s.pool);
    add_searchers(L);
    open_native_libraries(L);
    set_print_and_missing(L);
    allocate_scratch_buffer(L, s.pool);
    set_module_path(L, top_handle, s.pool);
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
    if (slot && *slot) terminate_lua_session(static_cast<SessionRecord *>(*slot));
}

}  // namespace

void **find_session_slot() {
    for (qor_run_level *level = host::host_current_task()->run_level; level; level = level->parent)
        if (level->session_slot) return level->session_slot;
    return nullptr;
}

lua_Integer nesting_level(lua_State *L) {
    lua_getfield(L, LUA_REGISTRYINDEX, keys::kNestingLevel);
    lua_Integer level = lua_isnumber(L, -1) ? lua_tointeger(L, -1) : 0;
    lua_pop(L, 1);
    return level;
}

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
    host::host_set_math_handler(driver::math_exception_handler, s->state);
    host::host_at_session_end(end_of_host_session, nullptr);
    fill_state(*s, handle);
    host::host_log_message("%3zLua initialized.");
    return s;
}

void release_compiled_functions(SessionRecord *s) {
    if (!s || !s->state || !s->compiler_context) return;
    lua_State *L = s->state;
    if (nesting_level(L) != 1) return;
    host::host_zunc_context_close(s->compiler_context);
    s->compiler_context = nullptr;
    lua_getfield(L, LUA_REGISTRYINDEX, keys::kCompiledFunctions);
    lua_getglobal(L, "qor");
    int funcs = lua_gettop(L) - 1, qor = lua_gettop(L);
    if (lua_istable(L, funcs)) {
        lua_pushnil(L);
        while (lua_next(L, funcs)) {
            lua_pop(L, 1);
            if (lua_istable(L, qor)) {
                lua_pushvalue(L, -1);
                lua_pushnil(L);
                lua_rawset(L, qor);
            }
            // Assigning nil to an existing field during the traversal is allowed.
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, funcs);
        }
    }
    lua_pop(L, 2);
}

bool terminate_lua_session(SessionRecord *s) {
    lua_State *L = s->state;
    if (L && nesting_level(L) > 1) {
        host::host_log_message("%2zCannot destroy Lua from within child PROC session.");
        lua_gc(L, LUA_GCCOLLECT, 0);
        return false;
    }
    release_compiled_functions(s);
    host::host_release_extension(s->function_extension);
    s->function_extension = nullptr;
    host::host_release_extension(s->tcp_extension);
    s->tcp_extension = nullptr;
    if (L) free_scratch_buffer(L, s->pool);
    for (ExtensionNode *node = s->extensions; node;) {
        ExtensionNode *next = node->next;
        host::host_release_extension(node->module);
        host::host_pool_free(s->pool, node);
        node = next;
    }
    s->extensions = nullptr;
    if (L) {
        host::host_set_math_handler(nullptr, nullptr);
        lua_close(L);
        s->state = nullptr;
    }
    host::host_release_extension(s->runtime_extension);
    if (void **slot = find_session_slot(); slot && *slot == s) *slot = nullptr;
    host::host_pool_close(s->pool);  // frees the record itself
    host::host_log_message("%3zVNLua terminated.");
    return true;
}

bool start_step(driver::StepRecord &step) {
    void **slot = find_session_slot();
    auto *s = slot ? static_cast<SessionRecord *>(*slot) : nullptr;
    if (s && step.restart) {
        if (terminate_lua_session(s)) {
            host::host_log_message("%3zPrevious Lua state destroyed.");
            s = nullptr;
        }
    }
    if (s) {
        host::host_log_message("%3zResuming Lua state from previous PROC LUA invocation.");
        step.resumed = true;
        if (lua_State *L = s->state) {
            lua_Integer level = nesting_level(L);
            if (level >= 2) {
                lua_getfield(L, LUA_REGISTRYINDEX, keys::kHandleStack);
                lua_rawgeti(L, -1, static_cast<int>(level));
                auto *handle = static_cast<qor_session *>(lua_touserdata(L, -1));
                lua_pop(L, 1);
                if (!handle) {
                    handle = new_submit_handle(s->current_handle);
                    lua_pushlightuserdata(L, handle);
                    lua_rawseti(L, -2, static_cast<int>(level));
                }
                lua_pop(L, 1);
                if (handle) s->current_handle = handle;
            }
        }
    } else {
        s = create_lua_session(step);
        if (s && slot) *slot = s;
    }
    if (!s) return false;
    step.session = s;
    lua_State *L = s->state;
    if (L && nesting_level(L) == 1) {
        s->compiler_context = host::host_zunc_context_open(s->current_handle);
        lua_pushlightuserdata(L, s->compiler_context);
        lua_setfield(L, LUA_REGISTRYINDEX, keys::kCompilerContext);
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
        lua_pushboolean(L, !step.quiet);
        lua_setfield(L, LUA_REGISTRYINDEX, keys::kVerbose);
    }
    return true;
}

void end_step(driver::StepRecord &step) {
    SessionRecord *s = step.session;
    if (!s) return;
    if (step.terminate) {
        if (terminate_lua_session(s)) step.session = nullptr;
        return;
    }
    if (s->state) {
        release_compiled_functions(s);
        lua_gc(s->state, LUA_GCCOLLECT, 0);
    }
}

}  // namespace qor::state
