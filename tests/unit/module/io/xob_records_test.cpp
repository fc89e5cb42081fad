// Record arrays and in-out copies of object method calls come from the
// state's pool and go back to it after the call, whether it succeeds, is
// refused by the host or raises a Lua error.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "kernel/pool.h"
#include "support/fake_kernel.h"

namespace {

size_t state_pool_blocks(fake::Kernel &k) {
    auto *L = static_cast<lua_State *>(k.math_handler_data());
    lua_getglobal(L, "qor.lua.pool");
    auto *pool = static_cast<qor::kernel::Pool *>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return pool ? pool->block_count() : 0;
}

}  // namespace

TEST(XobRecords, PoolBlocksOfACallAreReleased) {
    fake::Kernel k;
    ASSERT_EQ(k.run_step(fake::block("host = require 'hostobjects'\n"
                                     "store = xob:new(host.store())\n"
                                     "print(store:put{key = 'k', value = 'v'})\n")),
              0);
    const size_t before = state_pool_blocks(k);
    ASSERT_GT(before, 0u);
    struct Case {
        const char *code;
        const char *line;
    } cases[] = {
        // Eleven positional records and one named: a pool array.
        {"local t = {['<out>total'] = 0}\n"
         "print(store:sum(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, t), t['<out>total'])",
         "true    66"},
        // In-out texts are pool copies.
        {"local t = {['<inout>label'] = 'abc'}\n"
         "print(store:upcase(t), t['<inout>label'])",
         "true    ABC"},
        // Refused by the host after the records were made.
        {"print(store:get(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, {['<inout>value'] = 'x', key = 'nokey'}))",
         "nil    The key is not in the store."},
        // A Lua error while the records are filled.
        {"print(pcall(store.sum, store, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, "
         "{['<inout>label'] = 'x', [true] = 1}))",
         "false    invalid table key type (expected string or number, got boolean)"},
        // Functions get registry references that are released again.
        {"local before = #debug.getregistry()\n"
         "store:sum(print, {['<out>total'] = 0})\n"
         "print(#debug.getregistry() == before)",
         "true"},
    };
    for (const Case &c : cases) {
        k.log.clear();
        ASSERT_EQ(k.run_step(fake::block(c.code)), 0) << c.code;
        EXPECT_GE(fake::find_line(k.log, c.line), 0) << c.code;
        EXPECT_EQ(state_pool_blocks(k), before) << c.code;
    }
}
