// The text macro functions and %SYSEVALF, on their arguments directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/macro_functions_text.h"
#include "lang/macro_sysevalf.h"

namespace qor::lang {

namespace {

// One call and its expected outcome. `ok` decides how `problem` is read: for a call that succeeds,
// an empty `problem` demands that there be no warning at all.
struct TextCase {
    const char *function;
    std::vector<std::string> args;
    bool ok;
    const char *value;    // when ok
    const char *problem;  // a part of the error, or of the warning when ok (may be empty)
};

// %SCAN counts words from 1, or from the end when the number is negative: in "a b c", -1 gives c
// and -3 gives a. Zero or a number past either end gives empty text without a warning. A run of
// delimiters counts as one, so word 2 of "  lead..dots  " is dots. The number is itself an
// expression: 1+1 picks the second word.
TEST(MacroTextFunctions, Cases) {
    // %SUBSTR positions start at 1 and must lie inside the text: of six characters, 6 is accepted
    // and 7 is an error. A length that is too long is only a warning: from position 5, a length of
    // 9 gives the two characters left. A length of 0 gives empty text, but a negative one is an
    // error. %INDEX gives 0 when nothing is found, also for an empty search text. %LOWCASE takes
    // extra arguments as text and puts the comma back between them.
    const TextCase cases[] = {
        {"SCAN", {"a b c", "1"}, true, "a", ""},
        {"SCAN", {"a b c", "3"}, true, "c", ""},
        {"SCAN", {"a b c", "-1"}, true, "c", ""},
        {"SCAN", {"a b c", "-3"}, true, "a", ""},
        {"SCAN", {"a b c", "4"}, true, "", ""},
        {"SCAN", {"a b c", "-4"}, true, "", ""},
        {"SCAN", {"a b c", "0"}, true, "", ""},
        {"SCAN", {"  lead..dots  ", "2"}, true, "dots", ""},
        {"SCAN", {"a,b;c", "1", ";"}, true, "a,b", ""},  // only ";" delimits
        {"SCAN", {"a,b;c", "2", ",;"}, true, "b", ""},
        {"SCAN", {"x", "1", ""}, true, "x", ""},
        {"SCAN", {"a b", "1+1"}, true, "b", ""},
        {"SCAN", {"", "1"}, true, "", ""},
        {"SCAN", {"a b"}, false, "", "takes 2 or 3"},
        {"SCAN", {"a b", "two"}, false, "", "Argument 2 of the macro function %SCAN"},
        {"SUBSTR", {"abcdef", "1"}, true, "abcdef", ""},
        {"SUBSTR", {"abcdef", "6"}, true, "f", ""},
        {"SUBSTR", {"abcdef", "2", "3"}, true, "bcd", ""},
        {"SUBSTR", {"abcdef", "2", "0"}, true, "", ""},
        {"SUBSTR", {"abcdef", "5", "9"}, true, "ef", "longer than the rest"},
        {"SUBSTR", {"abcdef", "7"}, false, "", "(7) is out of range"},
        {"SUBSTR", {"abcdef", "0"}, false, "", "(0) is out of range"},
        {"SUBSTR", {"", "1"}, false, "", "the text has 0 characters"},
        {"SUBSTR", {"abc", "1", "-2"}, false, "", "cannot be negative"},
        {"SUBSTR", {"abc", "x"}, false, "", "not an integer"},
        {"SUBSTR", {"abc"}, false, "", "takes 2 or 3"},
        {"INDEX", {"abcabc", "c"}, true, "3", ""},
        {"INDEX", {"abcabc", "ca"}, true, "3", ""},
        {"INDEX", {"abc", "abcd"}, true, "0", ""},
        {"INDEX", {"abc", ""}, true, "0", ""},
        {"INDEX", {"Abc", "a"}, true, "0", ""},  // case matters
        {"INDEX", {"abc"}, false, "", "takes 2"},
        {"LOWCASE", {"MiXeD 12_"}, true, "mixed 12_", ""},
        {"LOWCASE", {"A", "B"}, true, "a,b", ""},
    };
    for (const TextCase &c : cases) {
        std::string label = std::string(c.function) + "(" + ::testing::PrintToString(c.args) + ")";
        TextFunctionResult r = run_text_function(c.function, c.args);
        // Stops here on a mismatch, since the checks below read the value or the error according
        // to `ok`.
        ASSERT_EQ(r.ok, c.ok) << label << ": " << r.error;
        if (c.ok) {
            EXPECT_EQ(r.value, c.value) << label;
            if (*c.problem)
                EXPECT_NE(r.warning.find(c.problem), std::string::npos)
                    << label << ": " << r.warning;
            else
                EXPECT_TRUE(r.warning.empty()) << label << ": " << r.warning;
        } else {
            EXPECT_NE(r.error.find(c.problem), std::string::npos) << label << ": " << r.error;
        }
    }
}

TEST(MacroTextFunctions, Names) {
    for (const char *name : {"SCAN", "SUBSTR", "INDEX", "LOWCASE"})
        EXPECT_TRUE(is_text_function(name));
    // Names must already be in upper case, and functions handled elsewhere, such as EVAL, are not
    // claimed.
    for (const char *name : {"scan", "EVAL", "SYSFUNC", ""}) EXPECT_FALSE(is_text_function(name));
}

// An expression, the conversion applied to its result (empty for none) and the expected outcome.
struct FloatCase {
    const char *expression;
    const char *conversion;
    bool ok;
    const char *value;    // when ok
    const char *problem;  // a part of the error when !ok
};

// A leading sign binds tighter than a power, so -2 ** 2 is 4, and powers group from the right: 2
// ** 3 ** 2 is 2 ** 9, or 512, not 64. The conversions differ on negative values: -7/2 is -3.5,
// which gives -3 as integer or ceil and -4 as floor. Their names are accepted in either case.
TEST(MacroSysevalf, Cases) {
    // A lone "." is the missing value: arithmetic with it stays missing, even times 0 and
    // converted to integer, while boolean turns it into 0 and comparison puts it below -1e300.
    // Words may be compared as text but not used in arithmetic. A result too large for a double is
    // an error rather than an infinity.
    const FloatCase cases[] = {
        {"1.5 + 2.25", "", true, "3.75", ""},
        {"10 / 4", "", true, "2.5", ""},
        {"1/3", "", true, "0.3333333333333333", ""},
        {"-2 ** 2", "", true, "4", ""},
        {"2 ** 0.5 * 2 ** 0.5", "integer", true, "2", ""},
        {"2 ** 3 ** 2", "", true, "512", ""},
        {"1e3 + 1E-1", "", true, "1000.1", ""},
        {"2.5e+2", "", true, "250", ""},
        {"(1 + 2) * 3", "", true, "9", ""},
        {"7/2", "integer", true, "3", ""},
        {"-7/2", "INTEGER", true, "-3", ""},
        {"7/2", "ceil", true, "4", ""},
        {"-7/2", "ceil", true, "-3", ""},
        {"7/2", "floor", true, "3", ""},
        {"-7/2", "floor", true, "-4", ""},
        {"0.1", "boolean", true, "1", ""},
        {"0", "boolean", true, "0", ""},
        {".", "boolean", true, "0", ""},
        {". + 1", "", true, ".", ""},
        {". * 0", "integer", true, ".", ""},
        {"1.5 < 2", "", true, "1", ""},
        {"2.5 = 2.50", "", true, "1", ""},
        {"2.5 ne 2.5", "", true, "0", ""},
        {". < -1e300", "", true, "1", ""},
        {"abc = abc", "", true, "1", ""},
        {"abc < abd", "", true, "1", ""},
        {"1.5 and 0", "", true, "0", ""},
        {"0 or 0.5", "", true, "1", ""},
        {"not 0.0", "", true, "1", ""},
        {"1 + abc", "", false, "", "character operand"},
        {"1 / 0", "", false, "", "Division by zero"},
        {"1e300 * 1e300", "", false, "", "out of the range"},
        {"(1 + 2", "", false, "", "Unbalanced parentheses"},
        {"1 +", "", false, "", "operand is missing"},
        {"", "", false, "", "operand is missing"},
        {"1 2", "", false, "", "character operand"},
        {"1.5", "round", false, "", "ROUND of %SYSEVALF"},
    };
    for (const FloatCase &c : cases) {
        // The conversion is part of the label because the same expression appears with several of
        // them.
        std::string label = std::string(c.expression) + " [" + c.conversion + "]";
        FloatEvalResult r = evaluate_float(c.expression, c.conversion);
        ASSERT_EQ(r.ok, c.ok) << label << ": " << r.error;
        if (c.ok)
            EXPECT_EQ(r.value, c.value) << label;
        else
            EXPECT_NE(r.error.find(c.problem), std::string::npos) << label << ": " << r.error;
    }
}

}  // namespace

}  // namespace qor::lang
