#include "driver/running_thread.h"

#include <atomic>

#include "driver/math_recovery.h"

namespace qor::driver {

namespace {

std::atomic<ThreadActivation *> innermost{nullptr};

// The library's own functions, called directly so that their checks,
// messages and results stay exactly theirs: resume, create, and the
// function a wrap hands out (it finds its coroutine in upvalue 1).
lua_CFunction library_resume = nullptr;
lua_CFunction library_create = nullptr;
lua_CFunction library_wrapped_call = nullptr;

// Records `thread` as running for the lifetime of the object, which spans
// one resume: until the coroutine yields, returns or fails.
class Activation {
  public:
    Activation(lua_State *thread, lua_State *resumer)
        : node_{thread, resumer, innermost.load(std::memory_order_relaxed)} {
        innermost.store(&node_, std::memory_order_release);
    }
    ~Activation() {
        innermost.store(node_.outer, std::memory_order_release);
        coroutine_returned(node_.thread, node_.resumer);
    }
    Activation(const Activation &) = delete;
    Activation &operator=(const Activation &) = delete;

  private:
    ThreadActivation node_;
};

int recording_resume(lua_State *L) {
    lua_State *co = lua_tothread(L, 1);
    if (!co) return library_resume(L);  // the library reports the argument
    Activation running(co, L);
    return library_resume(L);
}

int recording_wrapped_call(lua_State *L) {
    Activation running(lua_tothread(L, lua_upvalueindex(1)), L);
    return library_wrapped_call(L);
}

int recording_wrap(lua_State *L) {
    library_create(L);  // checks the argument and pushes the new coroutine
    lua_pushcclosure(L, recording_wrapped_call, 1);
    return 1;
}

lua_CFunction field_function(lua_State *L, int table, const char *name) {
    lua_getfield(L, table, name);
    lua_CFunction f = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    return f;
}

int replace_library_functions(lua_State *L) {
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, -1, LUA_COLIBNAME);
    if (!lua_istable(L, -1)) return 0;
    const int library = lua_gettop(L);
    lua_CFunction resume = field_function(L, library, "resume");
    lua_CFunction create = field_function(L, library, "create");
    if (!resume || !create || resume == recording_resume) return 0;

    // The function a wrap hands out, learned from a wrap that never runs.
    lua_getfield(L, library, "wrap");
    lua_pushvalue(L, -1);
    lua_call(L, 1, 1);
    lua_CFunction wrapped_call = lua_tocfunction(L, -1);
    bool holds_coroutine = lua_getupvalue(L, -1, 1) && lua_isthread(L, -1);
    if (!wrapped_call || !holds_coroutine) return 0;

    library_resume = resume;
    library_create = create;
    library_wrapped_call = wrapped_call;
    lua_pushcfunction(L, recording_resume);
    lua_setfield(L, library, "resume");
    lua_pushcfunction(L, recording_wrap);
    lua_setfield(L, library, "wrap");
    return 0;
}

}  // namespace

ThreadActivation *innermost_activation() {
    return innermost.load(std::memory_order_acquire);
}

ThreadActivation *begin_activation_chain() {
    return innermost.exchange(nullptr, std::memory_order_acq_rel);
}

void restore_activation_chain(ThreadActivation *chain) {
    innermost.store(chain, std::memory_order_release);
}

void record_running_coroutines(lua_State *L) {
    lua_pushcfunction(L, replace_library_functions);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) lua_pop(L, 1);
}

}  // namespace qor::driver
