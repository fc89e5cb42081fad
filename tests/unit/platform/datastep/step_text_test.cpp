// Reading DATA-step statement texts: data set lists, options taken out of
// an option text, name ranges, and the rewriting of forms the expression
// parser does not know. Malformed texts give errors, never a crash.
#include "datastep/step_text.h"

#include <gtest/gtest.h>

namespace qor::datastep {
namespace {

// Options in brackets stay with their data set as one text, outer brackets and nested ones
// included. Options outside brackets go to the second list with the name in upper case, whether or
// not blanks surround the equals sign.
TEST(StepText, ParsesDataSetLists) {
    std::vector<DataSetSpec> sets;
    std::vector<std::pair<std::string, std::string>> options;
    std::string error;
    ASSERT_TRUE(parse_data_set_list(" a lib.b(where=(x in (1,2)) keep=x) c end=last nobs = n", sets, options, error));
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].name, "a");
    EXPECT_EQ(sets[1].name, "lib.b");
    EXPECT_EQ(sets[1].options, "(where=(x in (1,2)) keep=x)");
    EXPECT_EQ(sets[2].options, "");
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0], (std::pair<std::string, std::string>{"END", "last"}));
    EXPECT_EQ(options[1], (std::pair<std::string, std::string>{"NOBS", "n"}));
    // In the last text the bracket inside quotes does not count, so the third closing one after it
    // has no partner. Outputs and error are emptied each time, so a message found afterwards comes
    // from this call.
    for (const char *bad : {"a(keep=x", "a end=", "(x)", "a ,b", "a(where=(s=')'))) ("}) {
        sets.clear();
        options.clear();
        error.clear();
        EXPECT_FALSE(parse_data_set_list(bad, sets, options, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// An option is taken only at the top level: in=x inside quotes and in=out inside rename's brackets
// are left alone. Names match in either case, and what remains keeps its blanks.
TEST(StepText, TakesOptionsOutOfAnOptionText) {
    std::string options = "(in=flag where=(name='in=x') keep=a)";
    EXPECT_EQ(take_option(options, "IN"), std::optional<std::string>("flag"));
    EXPECT_EQ(options, "( where=(name='in=x') keep=a)");
    EXPECT_EQ(take_option(options, "IN"), std::nullopt);
    std::string only = "(IN = seen)";
    EXPECT_EQ(take_option(only, "in"), std::optional<std::string>("seen"));
    // When the last option is taken the brackets go too, leaving an empty text and not a bare
    // pair.
    EXPECT_EQ(only, "");
    std::string empty;
    EXPECT_EQ(take_option(empty, "IN"), std::nullopt);
    std::string within = "(rename=(in=out))";
    EXPECT_EQ(take_option(within, "IN"), std::nullopt);
}

// The stems are compared without regard to case and the results are spelled like the first name,
// so Q9 to q10 gives Q10. A falling range, different stems, a missing number or a huge range gives
// an empty list.
TEST(StepText, ExpandsNumberedRanges) {
    EXPECT_EQ(expand_range("x1", "x3"), (std::vector<std::string>{"x1", "x2", "x3"}));
    EXPECT_EQ(expand_range("Q9", "q10"), (std::vector<std::string>{"Q9", "Q10"}));
    EXPECT_TRUE(expand_range("x3", "x1").empty());
    EXPECT_TRUE(expand_range("x1", "y3").empty());
    EXPECT_TRUE(expand_range("x", "x3").empty());
    EXPECT_TRUE(expand_range("x1", "x99999999").empty());
}

// Only names in the arrays list are rewritten, so b{1} and dim(other) pass through. Quoted text is
// left alone, and unfinished forms come back unchanged. An input with a $ format becomes _INPUTC,
// other inputs INPUT.
TEST(StepText, RewritesWhatTheExpressionParserDoesNotRead) {
    const std::vector<std::pair<std::string, int>> arrays = {{"A", 3}, {"names", 2}};
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"if first.id and not last.Region then x = 1", "if 'FIRST.ID'n and not 'LAST.REGION'n then x = 1"},
        {"a{i} = a[i + 1] + a(2)", "_ELEMENT_A(i) = _ELEMENT_A(i + 1) + _ELEMENT_A(2)"},
        {"n = dim(a) + dim(other)", "n = 3 + dim(other)"},
        {"s = put(x, comma10.2)", "s = PUT(x, 'comma10.2')"},
        {"v = input(t, $char5.) || input(u, 8.)", "v = _INPUTC(t, '$char5.') || INPUT(u, '8.')"},
        {"s = put(x, 'best12.')", "s = PUT(x, 'best12.')"},
        {"t = 'first.x a{1}'", "t = 'first.x a{1}'"},
        {"b{1} = x.first", "b{1} = x.first"},
        {"names{a{1}} = 'x'", "_ELEMENT_NAMES(_ELEMENT_A(1)) = 'x'"},
        {"x = a{1", "x = a{1"},
        {"x = put(", "x = put("},
        {"'unterminated", "'unterminated"},
    };
    for (const auto &c : cases) EXPECT_EQ(rewrite_expression_text(c.in, arrays), c.out) << c.in;
    // The flag is true for a format used by input and false for one used by put. The inner call is
    // recorded first, so comma9. precedes date9. here.
    std::vector<std::pair<std::string, bool>> formats;
    rewrite_expression_text("x = put(input(t, comma9.), 'date9.') || input(u, $char3.)", arrays, &formats);
    EXPECT_EQ(formats, (std::vector<std::pair<std::string, bool>>{{"comma9.", true}, {"date9.", false}, {"$char3.", true}}));
}

}  // namespace
}  // namespace qor::datastep
