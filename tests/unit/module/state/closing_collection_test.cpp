// Collections whose finalizers fail, and the finalizers run before a
// state is closed.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "qorhost/module.h"
#include "state/closing_collection.h"
#include "support/fake_kernel.h"

// Called straight from these tests, without a step, so that the module has the fake kernel's
// tables and its error lines reach k.log.
extern "C" const qor_version_record *mcn_main(qor_kernel *kernel, void *module_token);

namespace {

// Shared by the tests and set back to 0 by new_state, so it must be read before the next state is
// made.
int finalized = 0;

int count_finalization(lua_State *) {
    ++finalized;
    return 0;
}

// A state with `count()` that counts finalizer runs.
lua_State *new_state() {
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "count", count_finalization);
    finalized = 0;
    return L;
}

// Counts lines, not occurrences: a line holding the text twice adds 1.
int lines_with(const std::vector<std::string> &log, const std::string &text) {
    int n = 0;
    for (const std::string &line : log) n += line.find(text) != std::string::npos;
    return n;
}

}  // namespace

// Level 0 in error() keeps the source position out of the message, so the texts can be matched
// exactly as "(fin 1)" and so on.
TEST(CollectGarbage, EveryPendingFailureIsWrittenThenTheStateIsClean) {
    fake::Kernel k;
    mcn_main(&k.kernel, &k);
    lua_State *L = new_state();
    ASSERT_EQ(luaL_dostring(L,
                            "for i = 1, 3 do setmetatable({}, {__gc = function() count() "
                            "error('fin ' .. i, 0) end}) end"),
              LUA_OK);
    // One failing finalizer must not stop the others: the result is false, yet the three of them
    // have run.
    EXPECT_FALSE(qor::state::collect_garbage(L));
    EXPECT_EQ(finalized, 3);
    for (const char *text : {"(fin 1)", "(fin 2)", "(fin 3)"})
        EXPECT_EQ(lines_with(k.log, text), 1);
    // Nothing is left pending for a later step to trip over.
    k.log.clear();
    EXPECT_TRUE(qor::state::collect_garbage(L));
    EXPECT_TRUE(k.log.empty());
    lua_close(L);
}

// Each case keeps its object reachable from a different place, where an ordinary collection would
// leave it alone.
TEST(FinalizeUserObjects, ReachableObjectsAreFinalizedOnceWithTheirErrors) {
    struct Case {
        const char *name;
        const char *code;
        int failures;  // finalizers expected to fail
    };
    const Case cases[] = {
        {"global", "g = setmetatable({}, {__gc = function() count() error('in global') end})", 1},
        {"nested table", "t = {{setmetatable({}, {__gc = function() count() end})}}", 0},
        {"upvalue",
         "local o = setmetatable({}, {__gc = function() count() error('up') end}) "
         "function f() return o end",
         1},
        {"loaded module", "package.loaded.m = {setmetatable({}, {__gc = function() count() end})}",
         0},
        {"registry", "debug.getregistry().r = setmetatable({}, {__gc = function() count() end})",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake::Kernel k;
        mcn_main(&k.kernel, &k);
        lua_State *L = new_state();
        ASSERT_EQ(luaL_dostring(L, c.code), LUA_OK);
        EXPECT_EQ(qor::state::finalize_user_objects(L), c.failures == 0);
        EXPECT_EQ(finalized, 1);
        // The traceback heading appears once per failed finalizer, so the number of such lines
        // equals the failures of the case.
        EXPECT_EQ(lines_with(k.log, "stack traceback:"), c.failures);
        // lua_close runs finalizers still pending; the count staying at 1 shows that the object
        // was no longer marked for finalization.
        lua_close(L);
        EXPECT_EQ(finalized, 1) << "run again by lua_close";
    }
}

// Both finalizers call a global function, so a count of 2 with an empty log shows that helper was
// still usable for whichever ran second.
TEST(FinalizeUserObjects, AFinalizerSeesTheGlobalsAndTheOthersStillOpen) {
    fake::Kernel k;
    mcn_main(&k.kernel, &k);
    lua_State *L = new_state();
    ASSERT_EQ(luaL_dostring(L,
                            "helper = function() count() end "
                            "a = setmetatable({}, {__gc = function() helper() end}) "
                            "b = setmetatable({}, {__gc = function() helper() end})"),
              LUA_OK);
    EXPECT_TRUE(qor::state::finalize_user_objects(L));
    EXPECT_EQ(finalized, 2);
    EXPECT_TRUE(k.log.empty());
    lua_close(L);
}
