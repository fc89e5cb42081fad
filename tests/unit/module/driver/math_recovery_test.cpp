// A floating-point exception reported by the host interrupts the running
// piece, even through a pcall in user code and from inside coroutines, and
// the state stays usable. The fake kernel reports an exception the way the
// host's signal handler does, from wherever the test's C code runs.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "support/fake_kernel.h"

namespace {

using fake::block;

// Reports an exception from a C function: the code that faulted has no
// Lua position.
int trigger(lua_State *) {
    fake::Kernel::current().report_math_exception();
    return 0;
}

// Reports an exception while the first instruction of a Lua line runs,
// as a fault in the Lua code itself would.
int line_to_fault = 0;
void fault_at_line(lua_State *L, lua_Debug *ar) {
    if (ar->currentline != line_to_fault) return;
    lua_sethook(L, nullptr, 0, 0);
    fake::Kernel::current().report_math_exception();
}
int trigger_at_line(lua_State *L) {
    line_to_fault = static_cast<int>(luaL_checkinteger(L, 1));
    lua_sethook(L, fault_at_line, LUA_MASKLINE, 0);
    return 0;
}

// A kernel whose state has run one step and knows the triggers.
lua_State *prepared_state(fake::Kernel &k) {
    EXPECT_EQ(k.run_step(block("x = 1")), 0);
    auto *L = static_cast<lua_State *>(k.math_handler_data());
    if (L) {
        lua_register(L, "trigger", trigger);
        lua_register(L, "trigger_at_line", trigger_at_line);
    }
    return L;
}

std::vector<std::string> log_since(const fake::Kernel &k, size_t from) {
    return std::vector<std::string>(k.log.begin() + static_cast<long>(from), k.log.end());
}

}  // namespace

TEST(MathRecovery, AnExceptionFailsThePieceAndTheNextStepRuns) {
    fake::Kernel k;
    ASSERT_NE(prepared_state(k), nullptr);
    size_t from = k.log.size();
    EXPECT_EQ(k.run_step(block("after = false\n"
                               "pcall(function() trigger() end)\n"
                               "after = true\n")),
              1012);
    EXPECT_EQ(log_since(k, from), (std::vector<std::string>{
                                      "NOTE: Resuming Lua state from previous PROC LUA invocation.",
                                      "NOTE: Math exception occurred",
                                      "ERROR: There was an error submitting the provided code"}));

    EXPECT_EQ(k.run_step(block("assert(after == false); print('usable')")), 0);
    EXPECT_EQ(k.log.back(), "usable");
}

TEST(MathRecovery, TheNoteNamesTheLineThatFaulted) {
    // Each faulting line is followed by more code on a later line: the note
    // must not name the instruction that would have run next.
    struct Case {
        const char *code;
        const char *note;
    };
    const Case cases[] = {
        {"trigger_at_line(3)\nlocal a = 1\nfaulted = a\n\nprint('not reached')\n",
         "NOTE: SUBMIT block:3: Math exception occurred"},
        {"local function f(v)\n  local w = v * 2\n  return w\nend\ntrigger_at_line(2)\n"
         "print(pcall(f, 1))\nprint('not reached')\n",
         "NOTE: SUBMIT block:2: Math exception occurred"},
        {"trigger_at_line(4)\nlocal co = coroutine.wrap(function()\n  local v = 1\n  v = v + 1\n"
         "  coroutine.yield(v)\nend)\nco()\nprint('not reached')\n",
         "NOTE: SUBMIT block:4: Math exception occurred"},
        {"pcall(trigger)\nprint('not reached')\n", "NOTE: Math exception occurred"},
    };
    fake::Kernel k;
    ASSERT_NE(prepared_state(k), nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        size_t from = k.log.size();
        EXPECT_EQ(k.run_step(block(c.code)), 1012);
        std::vector<std::string> lines = log_since(k, from);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], c.note);
        EXPECT_EQ(lines[2], "ERROR: There was an error submitting the provided code");
    }
}

TEST(MathRecovery, AnExceptionInACoroutineStopsThePiece) {
    // After the exception each coroutine would count up `ran`; none of them
    // may run on, nor the code that resumed them.
    const char *const cases[] = {
        // resumed, the fault in the coroutine's own code
        "local co = coroutine.create(function() trigger() for i = 1, 1000 do ran = ran + 1 end "
        "end)\n"
        "print(coroutine.resume(co))\nran = ran + 1\n",
        // wrapped, under a pcall in the coroutine and another outside it
        "local f = coroutine.wrap(function()\n"
        "  while true do pcall(trigger) ran = ran + 1 if ran > 1000 then return end end\n"
        "end)\npcall(f)\nran = ran + 1\n",
        // two levels deep, after both have yielded once
        "local inner = coroutine.wrap(function()\n"
        "  coroutine.yield() trigger() for i = 1, 1000 do ran = ran + 1 end end)\n"
        "local outer = coroutine.wrap(function()\n"
        "  inner() coroutine.yield() for i = 1, 1000 do pcall(inner) ran = ran + 1 end end)\n"
        "outer() outer()\nfor i = 1, 1000 do ran = ran + 1 end\n",
        // a coroutine whose body is the C function that faults
        "local f = coroutine.wrap(trigger)\npcall(f)\nfor i = 1, 1000 do ran = ran + 1 end\n",
        // the coroutine resumed by the code of a finished coroutine's caller
        "local a = coroutine.wrap(function() coroutine.yield(1) end)\na()\n"
        "local b = coroutine.create(function() a() trigger() ran = ran + 1 end)\n"
        "coroutine.resume(b)\nran = ran + 1\n",
    };
    fake::Kernel k;
    ASSERT_NE(prepared_state(k), nullptr);
    for (const char *code : cases) {
        SCOPED_TRACE(code);
        ASSERT_EQ(k.run_step(block("ran = 0")), 0);
        size_t from = k.log.size();
        EXPECT_EQ(k.run_step(block(code)), 1012);
        std::vector<std::string> lines = log_since(k, from);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], "NOTE: Math exception occurred");
        EXPECT_EQ(lines[2], "ERROR: There was an error submitting the provided code");
        EXPECT_EQ(k.run_step(block("print('ran', ran)")), 0);
        EXPECT_EQ(k.log.back(), "ran    0");
    }
    // Coroutines still work as the library defines them.
    EXPECT_EQ(
        k.run_step(block("local g = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) "
                         "return b * 2 end)\n"
                         "local co = coroutine.create(function() error('inner', 0) end)\n"
                         "local ok, e = coroutine.resume(co)\n"
                         "print(g(1), g(5), ok, e, coroutine.status(co), coroutine.resume(co))\n")),
        0);
    EXPECT_EQ(k.log.back(),
              "2    10    false    inner    dead    false    cannot resume dead coroutine");
}

TEST(MathRecovery, AnExceptionInTheClosingCollectionEndsWithItsStep) {
    // Hooks do not run in finalizers, so the exception is settled at the end
    // of the step that collected; the steps after it are not touched.
    fake::Kernel k;
    ASSERT_NE(prepared_state(k), nullptr);
    size_t from = k.log.size();
    EXPECT_EQ(k.run_step(block("setmetatable({}, {__gc = function() trigger() end})\n"
                               "print('block ends')\n")),
              1012);
    EXPECT_EQ(log_since(k, from), (std::vector<std::string>{
                                      "NOTE: Resuming Lua state from previous PROC LUA invocation.",
                                      "block ends", "NOTE: Math exception occurred"}));
    from = k.log.size();
    EXPECT_EQ(k.run_step(block("local n = 0\nfor i = 1, 100 do n = n + i end\nprint(n)\n")), 0);
    EXPECT_EQ(log_since(k, from),
              (std::vector<std::string>{
                  "NOTE: Resuming Lua state from previous PROC LUA invocation.", "5050"}));
}
