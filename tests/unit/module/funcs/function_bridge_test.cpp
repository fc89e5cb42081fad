// Host functions, formats and informats called from Lua, on the host's own
// function library.
#include <gtest/gtest.h>

#include "support/fake_kernel.h"

namespace {

// Each call builds its own fake kernel, so nothing carries over from one Lua block to the next. A
// block passes when the step returns 0 and the kernel's log holds no error line.
void expect_block_passes(const std::string &code) {
    fake::Kernel k;
    fake::StepInput in;
    in.block = code;
    in.has_block = true;
    std::string log;
    for (const std::string &line : k.log) log += line + "\n";
    EXPECT_EQ(k.run_step(in), 0) << code;
    // rfind with position 0 can match only at the start, so ERROR: further along a line does not
    // count.
    for (size_t i = 0; i < k.log.size(); ++i)
        if (k.log[i].rfind("ERROR:", 0) == 0) ADD_FAILURE() << k.log[i];
}

}  // namespace

// Two lookups of sqrt must compare equal while rawget finds nothing in the table itself, so the
// closure has to be kept elsewhere. math.pow may be nil, since newer Lua versions leave it out.
TEST(FunctionBridge, NamesResolveOnceToCachedClosures) {
    expect_block_passes(R"(
        assert(qor.sqrt(16) == 4)
        assert(qor.sqrt == qor.sqrt and qor.SQRT ~= nil)
        assert(rawget(qor, 'sqrt') == nil)
        assert(qor.no_such_function == nil)
        assert(math.sqrt == qor.sqrt and math.acos == qor.arcos)
        assert(math.pow == nil or math.pow(2, 3) == 8)
        assert(qor.print == qorxp.logf)  -- a native function shadows the host's
    )");
}

// A nil argument goes over as a missing value, and a missing result comes back as NaN, the one
// value for which m ~= m holds. The 300 characters asked of repeat come back cut to 200.
TEST(FunctionBridge, ArgumentsResultsAndMissingValues) {
    expect_block_passes(R"(
        assert(qor.missing(nil) == 1)
        local m = qor.sqrt(nil)
        assert(m ~= m)
        assert(qor.mod(7, 3) == 1)
        assert(qor.max(1, 5, 3) == 5)
        assert(qor.substr('abcdef', 2, 3) == 'bcd')
        assert(qor.upcase('abc') == 'ABC')
        assert(#qor['repeat']('x', 300) == 200)
        assert(qor.sqrt('9') == 3)
    )");
}

// fails() searches with find's plain flag, because the parentheses in the messages are magic
// characters in a Lua pattern. The 101 arguments are one past the limit. For lag the lookup itself
// raises the error, so it is wrapped in a function that pcall can run.
TEST(FunctionBridge, Refusals) {
    expect_block_passes(R"(
        local function fails(pattern, f, ...)
            local ok, e = pcall(f, ...)
            assert(not ok, 'expected a failure')
            assert(tostring(e):find(pattern, 1, true), e)
        end
        fails('wrong number of arguments (expected 2, got 1)', qor.mod, 1)
        fails('wrong number of arguments (expected 1 to 2, got 3)', qor.round, 1, 2, 3)
        fails('expecting number', qor.sqrt, {})
        fails('expecting string', qor.upcase, 5)
        local args = {}
        for i = 1, 101 do args[i] = i end
        fails('more than 100 arguments specified (got 101)', qor.max, table.unpack(args))
        fails('cannot be called from here', function() return qor.lag end)
    )");
}

// The closures take an optional width and decimals after the value: comma10.2 gives 1,234.50, and
// a third argument of 1 gives 1,234.5.
TEST(FormatClosures, FormatsInformatsAndFunctions) {
    expect_block_passes(R"(
        local comma = qorf.newformat('comma10.2')
        assert(comma(1234.5) == '1,234.50', comma(1234.5))
        assert(comma(1234.5, 10, 1) == '1,234.5')
        assert(comma(1234.5, 10, 0) == '1,234.50')  -- 0 means the closure's decimals
        local best = qorf.newformat('best')
        assert(best(12) == '12')
        local read = qorf.newinformat('comma10.')
        assert(read('1,234') == 1234)
        local upper = qorf.newinformat('$upcase10.')
        assert(upper('abc') == 'ABC')
        local max = qorf.newfunction('max')
        assert(max(1, 9, 3) == 9)
        assert(not pcall(qorf.newformat, 'nosuchformat12.'))
        assert(not pcall(qorf.newformat, string.rep('x', 50)))
        -- A function only compiled code can call is refused, as in qor.
        local ok, e = pcall(qorf.newfunction, 'lag')
        assert(not ok and tostring(e):find('cannot be called from here', 1, true), e)
    )");
}
