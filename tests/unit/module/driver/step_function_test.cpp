// The step function end to end against a fake kernel: the Lua state's
// lifecycle, running the pieces of user code, and the exact log lines.
#include <gtest/gtest.h>

#include "driver/procedure_grammar.h"
#include "support/fake_kernel.h"

using fake::Kernel;
using fake::block;
using fake::StepInput;
using namespace qor::driver;

namespace {

// A step with options but no code, so that what the log shows comes from the flags alone.
StepInput flags_only(uint32_t flags) {
    StepInput in;
    in.flags = flags;
    return in;
}

// Asserts that `lines` appear in the log in this order.
void expect_in_order(const std::vector<std::string> &log, std::initializer_list<std::string> lines) {
    size_t from = 0;
    for (const std::string &line : lines) {
        // Searches from just past the previous match. Other lines may stand in between, and a line
        // listed twice must occur twice in the log.
        int at = fake::find_line(log, line, from);
        ASSERT_GE(at, 0) << "missing or out of order: " << line;
        from = static_cast<size_t>(at) + 1;
    }
}

}  // namespace

TEST(StepFunction, FirstStepCreatesTheStateAndTheNextResumesIt) {
    Kernel k;
    // The global lives in the Lua state, so the second step can print 42 only if it runs in the
    // same state as this one.
    EXPECT_EQ(k.run_step(block("shared = 41")), 0);
    EXPECT_EQ(k.log.front(), "NOTE: Lua initialized.");
    EXPECT_EQ(k.run_step(block("print(shared + 1)")), 0);
    expect_in_order(k.log, {"NOTE: Lua initialized.",
                            "NOTE: Resuming Lua state from previous PROC LUA invocation.", "42"});
}

TEST(StepFunction, TerminateAloneCreatesAndDestroys) {
    Kernel k;
    EXPECT_EQ(k.run_step(flags_only(kFlagTerminate)), 0);
    // The whole log is compared: a state is created even though the step has nothing to run and
    // ends by destroying it.
    EXPECT_EQ(k.log, (std::vector<std::string>{"NOTE: Lua initialized.", "NOTE: VNLua terminated."}));
    // The next step starts from nothing again.
    EXPECT_EQ(k.run_step(block("assert(shared == nil)")), 0);
    // The creation note as the last line shows both that no old state was resumed and that the
    // assert raised nothing.
    EXPECT_EQ(k.log.back(), "NOTE: Lua initialized.");
}

// The first restart finds no state and must not claim to have destroyed one. The second finds the
// state holding x, and must destroy it before creating the new one in which x is nil.
TEST(StepFunction, RestartDestroysOnlyALiveState) {
    Kernel k;
    EXPECT_EQ(k.run_step(block("x = 1", kFlagRestart)), 0);
    EXPECT_EQ(fake::find_line(k.log, "NOTE: Previous Lua state destroyed."), -1);
    EXPECT_EQ(k.run_step(block("assert(x == nil)", kFlagRestart)), 0);
    expect_in_order(k.log, {"NOTE: Lua initialized.", "NOTE: VNLua terminated.",
                            "NOTE: Previous Lua state destroyed.", "NOTE: Lua initialized."});
}

TEST(StepFunction, CreationFailuresEndTheStepWith1012) {
    struct Case {
        const char *name;
        // Sets the one switch that makes a stage of state creation fail; the captureless lambdas
        // convert to this plain function pointer.
        void (*set)(fake::Switches &);
        std::vector<std::string> lines;
    } cases[] = {
        {"vnlua", [](fake::Switches &s) { s.vnlua_missing = true; },
         {"ERROR: Could not load vnlua extension", "NOTE: VNLua terminated.",
          "ERROR: Failed to initialize Lua"}},
        {"no state", [](fake::Switches &s) { s.state_refused = true; },
         {"ERROR: Could not acquire new lua state", "NOTE: VNLua terminated.",
          "ERROR: Failed to initialize Lua"}},
        {"vnefnc", [](fake::Switches &s) { s.vnefnc_missing = true; },
         {"ERROR: Can't load Qor extension load module", "NOTE: VNLua terminated."}},
        {"state pool", [](fake::Switches &s) { s.pool_open_failures_after = 1; },
         {"ERROR: Out of memory - could not allocate pool"}},
    };
    for (const Case &c : cases) {
        Kernel k;
        c.set(k.switches);
        EXPECT_EQ(k.run_step(block("x = 1")), 1012) << c.name;
        // Comparing the full log also proves that the note of a successful initialization was not
        // written.
        EXPECT_EQ(k.log, c.lines) << c.name;
        EXPECT_EQ(k.open_pools, 0u) << c.name << ": every pool is closed again";
        // The same kernel runs again with its services restored. Had a half-built state been kept,
        // the last line would not be the creation note.
        k.switches = {};
        EXPECT_EQ(k.run_step(block("x = 1")), 0) << c.name << ": the slot stayed empty";
        EXPECT_EQ(k.log.back(), "NOTE: Lua initialized.") << c.name;
    }
}

// Each case lists the lines that directly follow the creation note. Traceback lines after them may
// vary, so only the final line is checked as well. In the second case two line breaks precede the
// call, hence block:3, and a message that ends in a break yields an empty log line after its text.
TEST(StepFunction, ErrorsInUserCodeAreWrittenAsLogLines) {
    struct Case {
        const char *code;
        std::vector<std::string> lines;
    } cases[] = {
        {"x = = 1", {"SUBMIT block:1: unexpected symbol near '='",
                     "ERROR: There was an error submitting the provided code"}},
        {"\n\nerror('boom')", {"ERROR: SUBMIT block:3: boom", "stack traceback:"}},
        {"error(setmetatable({}, {}))", {"ERROR: (no error message)"}},
        {"error(setmetatable({}, {__tostring = function() return 'mine' end}))", {"ERROR: mine"}},
        {"error('ends with a break\\n', 0)", {"ERROR: ends with a break", ""}},
        {"error(42, 0)", {"ERROR: 42"}},
    };
    for (const Case &c : cases) {
        Kernel k;
        EXPECT_EQ(k.run_step(block(c.code)), 1012) << c.code;
        // Drops the creation note, so that index 0 is the first line of the failure.
        std::vector<std::string> after_init(k.log.begin() + 1, k.log.end());
        // Must stop the test when lines are lacking, since the loop below indexes after_init by
        // the expected count.
        ASSERT_GE(after_init.size(), c.lines.size()) << c.code;
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(after_init[i], c.lines[i]) << c.code;
        EXPECT_EQ(k.log.back(), "ERROR: There was an error submitting the provided code") << c.code;
        // The state survives the failure.
        EXPECT_EQ(k.run_step(block("y = 1")), 0) << c.code;
    }
}

TEST(StepFunction, AssignmentsRunFirstAndTheirFailureStopsTheBlock) {
    Kernel k;
    // The block prints a, which only the assignments set, so the value 5 in the output proves that
    // they ran first.
    StepInput in = block("print('block ran', a)");
    in.assignments = "a = 5";
    in.has_assignments = true;
    EXPECT_EQ(k.run_step(in), 0);
    EXPECT_EQ(k.log.back(), "block ran    5");

    // An incomplete assignment fails to compile. The global a still holds 5 from the first step,
    // so the block would print the same line again if it ran.
    in.assignments = "a = ";
    EXPECT_EQ(k.run_step(in), 1012);
    // Both steps write to one log; starting at index 2 skips the first step's creation note and
    // its output.
    EXPECT_EQ(fake::find_line(k.log, "block ran    5", 2), -1);
    EXPECT_EQ(k.log.back(), "ERROR: There was an error submitting the assignments");
}

TEST(StepFunction, VerboseWritesProgressEvenWithoutCode) {
    Kernel k;
    EXPECT_EQ(k.run_step(flags_only(kFlagVerbose)), 0);
    expect_in_order(k.log, {"NOTE: Lua initialized.", "processing inline code..."});
}

TEST(StepFunction, DebugWithoutADebuggerGoesOn) {
    {
        Kernel k;
        // A module of that name that defines no function stands in for a
        // missing debugger (the shipped one is always found).
        EXPECT_EQ(k.run_step(block("package.preload.luadebug = function() end")), 0);
        // Uses the same kernel, because the stub module lives in the state's package table.
        // Failing to get a debugger is logged as an error, yet the step returns 0 and the block
        // still prints.
        EXPECT_EQ(k.run_step(block("print('after')", kFlagDebug | kFlagVerbose)), 0);
        expect_in_order(k.log, {"Debugger will be enabled",
                                "ERROR: Expected a function, got a nil",
                                "ERROR: Failed to acquire luadebug function", "after"});
    }
    // DEBUGPRINTALL alone starts no debugger.
    Kernel quiet;
    EXPECT_EQ(quiet.run_step(block("x = 1", kFlagDebugPrint | kFlagDebugFlow)), 0);
    EXPECT_EQ(fake::find_line(quiet.log, "ERROR: Failed to acquire luadebug function"), -1);
}

TEST(StepFunction, AParseFailureEndsWithItsStatusAndTouchesNoState) {
    Kernel k;
    StepInput in;
    in.parse_status = 7;
    // The parser's own status comes back unchanged and not as 1012. The empty log also shows that
    // no state was created, since creation writes a note.
    EXPECT_EQ(k.run_step(in), 7);
    EXPECT_TRUE(k.log.empty());
}

TEST(StepFunction, GlobalsOfANewState) {
    Kernel k;
    // The checks run inside Lua, so a failed assert turns into a nonzero step result. MISSING
    // differs from itself, as a NaN does. Standard Lua has four package searchers, so six or more
    // means that at least two were added.
    EXPECT_EQ(k.run_step(block(R"(
        assert(type(_G['qor.lua.reb']) == 'userdata')
        assert(type(_G['qor.lua.fncext']) == 'userdata')
        assert(type(_G['qor.lua.pool']) == 'userdata')
        assert(MISSING ~= MISSING)
        assert(type(qorcore) == 'table' and type(qor) == 'table' and type(vupacore) == 'table')
        assert(package.loaded.qorcore == qorcore and package.loaded['mime.core'] ~= nil)
        assert(qor.print == qorxp.logf)
        local n = #package.searchers
        assert(n >= 6)
    )")), 0) << k.log.back();
}

TEST(StepFunction, AHostFailureBeneathLuaCodeFailsOnlyThatStep) {
    Kernel k;
    // Makes the fake kernel's print service throw a C++ exception while Lua code is running. The
    // second snippet adds a Lua function between the block and print, so the exception has a
    // deeper call to unwind.
    k.switches.print_throws = true;
    for (const char *code : {"print('lost')", "local function f() print('deep') end f()"}) {
        SCOPED_TRACE(code);
        // Clears the lines of the previous pass, which would otherwise satisfy the search below.
        k.log.clear();
        EXPECT_EQ(k.run_step(block(code)), 1012);
        expect_in_order(k.log, {"ERROR: A host service failed beneath Lua code.",
                                "ERROR: There was an error submitting the provided code"});
    }
    k.switches.print_throws = false;
    // The state went through two failures; a clean result here shows that it can still run code.
    EXPECT_EQ(k.run_step(block("print('next step runs')")), 0);
    EXPECT_GE(fake::find_line(k.log, "next step runs"), 0);
}
