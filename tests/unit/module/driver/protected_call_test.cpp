// The driver's protected calls: Lua errors and C++ exceptions of a body
// become log lines and a failure, the stack is left as found.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <new>
#include <stdexcept>
#include <string>

#include "driver/protected_call.h"
#include "qorhost/module.h"
#include "support/fake_kernel.h"

extern "C" const qor_version_record *mcn_main(qor_kernel *kernel, void *module_token);

namespace {

// A null first_line has two meanings: a body that succeeds must log nothing, while for a failing
// one the test looks for "undeclared missing" inside the first line.
struct Case {
    const char *name;
    void (*body)(lua_State *L);
    bool succeeds;
    const char *first_line;  // the first log line, or null for none
};

// Leaves two extra values, so the later check for a height of 1 holds only if protect drops them.
void pushes_and_returns(lua_State *L) {
    lua_pushinteger(L, 1);
    lua_pushinteger(L, 2);
}
void raises_text(lua_State *L) {
    luaL_error(L, "the body fails");
}
void raises_table(lua_State *L) {
    lua_newtable(L);
    lua_error(L);
}
void runs_out_of_memory(lua_State *) {
    throw std::bad_alloc();
}
void throws_other(lua_State *) {
    throw std::runtime_error("internal");
}
// Reading a missing global from C runs the __index function, which raises. error() puts the
// chunk's position before the text, so the log line is searched and not compared whole.
void indexes_strict_globals(lua_State *L) {
    luaL_dostring(L, "setmetatable(_G, {__index = function(_, n) error('undeclared ' .. n) end})");
    lua_getglobal(L, "missing");
}

const Case kCases[] = {
    {"success", pushes_and_returns, true, nullptr},
    {"Lua error", raises_text, false, "ERROR: the body fails"},
    {"error value without text", raises_table, false, "ERROR: (no error message)"},
    {"out of memory", runs_out_of_memory, false, "ERROR: The host is out of memory."},
    {"other exception", throws_other, false, "ERROR: A host service failed beneath Lua code."},
    {"metamethod", indexes_strict_globals, false, nullptr},
};

}  // namespace

TEST(ProtectedCall, FailuresAreWrittenAndTheStackIsLeftAsFound) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        fake::Kernel k;
        // Binds the fake kernel before the call, so that what protect writes lands in k.log.
        mcn_main(&k.kernel, &k);
        lua_State *L = luaL_newstate();
        luaL_openlibs(L);
        // Marks the stack below the call; afterwards it must still be in slot 1, with nothing
        // above it.
        lua_pushliteral(L, "below");
        bool ok = qor::driver::protect(L, [&c](lua_State *state) { c.body(state); });
        EXPECT_EQ(ok, c.succeeds);
        ASSERT_EQ(lua_gettop(L), 1);
        EXPECT_STREQ(lua_tostring(L, 1), "below");
        if (c.succeeds) {
            EXPECT_TRUE(k.log.empty());
        } else {
            // Stops here on an empty log, because front() needs at least one element.
            ASSERT_FALSE(k.log.empty());
            if (c.first_line)
                EXPECT_EQ(k.log.front(), c.first_line);
            else
                EXPECT_NE(k.log.front().find("undeclared missing"), std::string::npos);
        }
        lua_close(L);
    }
}

TEST(ProtectedCall, AFailingFinalizerInACollectionGetsATraceback) {
    fake::Kernel k;
    mcn_main(&k.kernel, &k);
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    // Nothing refers to the table once the chunk ends, so the full collection inside protect runs
    // its finalizer. Level 0 keeps the position out of the message, which lets the log line be
    // compared exactly.
    luaL_dostring(L, "setmetatable({}, {__gc = function() error('fin fails', 0) end})");
    bool ok = qor::driver::protect(L, [](lua_State *state) { lua_gc(state, LUA_GCCOLLECT, 0); });
    EXPECT_FALSE(ok);
    ASSERT_EQ(k.log.size(), 3u);
    EXPECT_EQ(k.log[0], "ERROR: error in __gc metamethod (fin fails)");
    EXPECT_EQ(k.log[1], "stack traceback:");
    EXPECT_EQ(k.log[2], "\t[C]: in the garbage collector");
    lua_close(L);
}
