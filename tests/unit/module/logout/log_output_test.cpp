// print and qorxp inside a step, against the fake kernel's log.
#include <gtest/gtest.h>

#include "support/fake_kernel.h"

namespace {

// Runs one block and returns the log lines it wrote after the state's creation.
std::vector<std::string> lines_of(const std::string &code, int32_t expected_code = 0) {
    // A new kernel for every call keeps globals and log lines of one block away from the next.
    fake::Kernel k;
    fake::StepInput in;
    in.block = code;
    in.has_block = true;
    EXPECT_EQ(k.run_step(in), expected_code) << code;
    EXPECT_FALSE(k.log.empty());
    // The first line is the note about the state's creation, so it is left out of the comparison.
    return std::vector<std::string>(k.log.begin() + 1, k.log.end());
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(GlobalPrint, ValuesAreSeparatedByFourBlanksAndNumbersUseTheHostRendering) {
    EXPECT_EQ(lines_of("print(1, nil, 'a')"), (Lines{"1    nil    a"}));
    EXPECT_EQ(lines_of("print(2.5, MISSING, true)"), (Lines{"2.5    .    true"}));
    // A line feed inside a value ends the record, so one at the very end leaves an empty record
    // behind it.
    EXPECT_EQ(lines_of("print('one\\ntwo\\nthree')"), (Lines{"one", "two", "three"}));
    EXPECT_EQ(lines_of("print('ends\\n')"), (Lines{"ends", ""}));
    EXPECT_EQ(lines_of("print()"), (Lines{""}));
    EXPECT_EQ(lines_of("print(setmetatable({}, {__tostring = function() return 'T' end}))"),
              (Lines{"T"}));
}

// The first value and its four blanks are already written when the second one raises. The begun
// line must be ended there, or the output of the outer print would be joined to it.
TEST(GlobalPrint, AFailingTostringLeavesNoHalfLine) {
    Lines lines = lines_of(
        "local bad = setmetatable({}, {__tostring = function() error('no text') end})\n"
        "print(pcall(print, 'a', bad))\n",
        0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "a    ");
    EXPECT_NE(lines[1].find("false"), std::string::npos);
    EXPECT_NE(lines[1].find("no text"), std::string::npos);
}

TEST(Qorxp, FormatsAndRefusals) {
    // The cases show the limits of the format calls. Numbers for %d are cut towards zero, so -7.5
    // gives -7. The format counts among the ten arguments allowed, which leaves nine values: the
    // tenth %d finds none and shows 0, as a %s without a value shows nothing. A result of 300
    // characters is cut to 256, and an empty one comes back as nil. A nil message group stands for
    // 926.
    struct Case {
        const char *code;
        Lines lines;
    } cases[] = {
        {"qorxp.logf('%d', 3.9)", {"3"}},
        {"qorxp.logf('%1zbad %s', 'thing')", {"ERROR: bad thing"}},
        {"qor.print('%s and %d', 'x', -7.5)", {"x and -7"}},
        {"assert(qor.print(5) == nil)",
         {"NOTE: Format specification string expected as first argument from Lua."}},
        {"qorxp.logf('%lld', 1)",
         {"NOTE: Lua does not allow 64 bit values in format specification string."}},
        {"qorxp.logf('%s@s', 'x')",
         {"NOTE: Lua does not allow pointers in format specification string."}},
        {"qorxp.logf('%s @s', 'x')", {"x @s"}},
        {"qorxp.logf('%s %s', 'only one')", {"only one "}},
        {"qorxp.logf('%d %d %d %d %d %d %d %d %d %d', 1,2,3,4,5,6,7,8,9,10,11)",
         {"WARNING: Too many arguments for qorxp call in Lua. Limiting to 10.",
          "1 2 3 4 5 6 7 8 9 0"}},
        {"print(qorxp.getf('<%5s>', 'ab'))", {"<   ab>"}},
        {"print(qorxp.getf(''))", {"nil"}},
        {"print(#qorxp.getf(string.rep('x', 300)))", {"256"}},
        {"qorxp.logfmsg(5)", {"NOTE: Only a Lua message group allowed."}},
        {"qorxp.logfmsg('926')", {"NOTE: Expecting a Message Group Number from Lua."}},
        {"qorxp.logfmsg(nil, 4, 'x')", {"group 926 message 4"}},
        {"print(qorxp.getfmsg(nil, 2))", {"group 926 message 2"}},
    };
    for (const Case &c : cases) EXPECT_EQ(lines_of(c.code), c.lines) << c.code;
}
