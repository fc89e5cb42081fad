#include "ext/lua_limits.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <lua.hpp>
#include <vector>

#include "kernel/interrupts.h"

namespace qor::ext {

namespace {

// The hook runs every this many instructions of every thread.
constexpr int kHookInterval = 1000;

uint64_t g_in_use = 0;
uint64_t g_memory_limit = 0;

// The states made here and not yet closed (the block of a state is the
// first one it allocates and the last one it frees).
std::vector<void *> g_states;

int g_depth = 0;  // steps running, nested ones included
StepLimits g_limits;
uint64_t g_instructions = 0;
double g_deadline = 0;

void *limited_alloc(void *, void *block, size_t old_size, size_t new_size) {
    if (!block) old_size = 0;  // then old_size tells the kind of object
    if (new_size == 0) {
        if (block)
            for (size_t i = 0; i < g_states.size(); ++i)
                if (g_states[i] == block) g_states.erase(g_states.begin() + static_cast<long>(i));
        std::free(block);
        g_in_use -= old_size;
        return nullptr;
    }
    if (g_memory_limit && new_size > old_size && g_in_use - old_size + new_size > g_memory_limit)
        return nullptr;
    void *moved = std::realloc(block, new_size);
    if (moved) g_in_use = g_in_use - old_size + new_size;
    return moved;
}

int panic(lua_State *L) {
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n",
                 lua_tostring(L, -1) ? lua_tostring(L, -1) : "no message");
    return 0;
}

double now_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void limit_hook(lua_State *L, lua_Debug *) {
    if (g_depth == 0) return;
    if (kernel::interrupt_ended_session()) {
        // The session ends: the error is raised again at every instruction,
        // so code that catches errors cannot hold the step.
        kernel::take_step_interrupt();
        lua_sethook(L, limit_hook, LUA_MASKCOUNT, 1);
        luaL_error(L, "interrupted");
    }
    if (kernel::take_step_interrupt()) {
        // Back to the ordinary interval after a hook set by the signal.
        lua_sethook(L, limit_hook, LUA_MASKCOUNT, kHookInterval);
        luaL_error(L, "interrupted");
    }
    char why[128];
    why[0] = 0;
    if (g_limits.instructions) {
        g_instructions += kHookInterval;
        if (g_instructions > g_limits.instructions)
            std::snprintf(why, sizeof why,
                          "the step ran more than %llu Lua instructions (option LUASTEPINSTR)",
                          static_cast<unsigned long long>(g_limits.instructions));
    }
    if (!why[0] && g_limits.seconds && now_seconds() > g_deadline)
        std::snprintf(why, sizeof why, "the step ran longer than %llu seconds (option LUASTEPTIME)",
                      static_cast<unsigned long long>(g_limits.seconds));
    if (why[0]) luaL_error(L, "%s", why);
}

}  // namespace

lua_State *new_limited_state() {
    lua_State *L = lua_newstate(limited_alloc, nullptr);
    if (!L) return nullptr;
    lua_atpanic(L, panic);
    // Threads made later inherit the hook.
    lua_sethook(L, limit_hook, LUA_MASKCOUNT, kHookInterval);
    g_states.push_back(L);
    return L;
}

StepLimitScope::StepLimitScope(const StepLimits &limits) : outermost_(g_depth == 0) {
    ++g_depth;
    if (!outermost_) return;
    g_limits = limits;
    g_memory_limit = limits.memory_bytes;
    g_instructions = 0;
    g_deadline = now_seconds() + static_cast<double>(limits.seconds);
    // A hook cleared since (the module's own unwinding clears it) comes back.
    for (void *state : g_states) {
        auto *L = static_cast<lua_State *>(state);
        if (!lua_gethook(L)) lua_sethook(L, limit_hook, LUA_MASKCOUNT, kHookInterval);
    }
    kernel::set_interruptible_step(true);
}

StepLimitScope::~StepLimitScope() {
    --g_depth;
    if (!outermost_) return;
    kernel::set_interruptible_step(false);
}

uint64_t lua_memory_in_use() {
    return g_in_use;
}

}  // namespace qor::ext
