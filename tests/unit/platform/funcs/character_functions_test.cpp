/*
 * Calls the character functions by name through the call helpers and compares text, number, status
 * and refusal. A refusal means that the argument list does not fit the function, by count, pairing
 * or type. A status reports a value outside the function's domain or a result cut to its buffer.
 * Tables cover ordinary results, and the later tests cover nil, bad positions, long results and
 * refusals.
 */
#include <gtest/gtest.h>

#include "funcs/missing.h"
#include "qorhost/status.h"
#include "routine_caller.h"

namespace qor::funcs::testing {
namespace {

using S = std::string;

struct TextCase {
    const char *name;
    std::vector<Value> args;
    std::string expected;
};

// Positions count from 1, and a length past the end is cut, so SUBSTR from 5 for 10 gives ef.
// REPEAT adds copies to the first one: 2 makes three. COMPRESS takes modifiers in its third
// argument: d adds the digits to the listed characters, k keeps the listed ones instead of
// removing them, i ignores case.
TEST(CharacterFunctions, TextResults) {
    // TRANSLATE takes pairs of to and from. With X for ab the b has no partner and becomes a
    // blank, hence X, blank, Y. TRANWRD replaces from the left without overlap, so aaa gives ba.
    // CATX leaves out the blank argument together with its separator.
    const TextCase cases[] = {
        {"UPCASE", {S("abc Xy1")}, "ABC XY1"},
        {"LOWCASE", {S("ABC xY1")}, "abc xy1"},
        {"PROPCASE", {S("the QUICK-brown fox")}, "The Quick-Brown Fox"},
        {"PROPCASE", {S("a,b c"), S(",")}, "A,B c"},
        {"SUBSTR", {S("abcdef"), 2.0, 3.0}, "bcd"},
        {"SUBSTR", {S("abcdef"), 4.0}, "def"},
        {"SUBSTR", {S("abcdef"), 5.0, 10.0}, "ef"},
        {"TRIM", {S("  ab  ")}, "  ab"},
        {"TRIM", {S("   ")}, ""},
        {"STRIP", {S("  ab  ")}, "ab"},
        {"LEFT", {S("  ab")}, "ab  "},
        {"RIGHT", {S("ab  ")}, "  ab"},
        {"COMPRESS", {S(" a b  c ")}, "abc"},
        {"COMPRESS", {S("a-b+c"), S("-+")}, "abc"},
        {"COMPRESS", {S("A1b2C3"), S(""), S("d")}, "AbC"},
        {"COMPRESS", {S("A1b2C3"), S(""), S("kd")}, "123"},
        {"COMPRESS", {S("aAbB"), S("a"), S("i")}, "bB"},
        {"REPEAT", {S("ab"), 2.0}, "ababab"},
        {"REPEAT", {S("ab"), 0.0}, "ab"},
        {"REVERSE", {S("abc ")}, " cba"},
        {"TRANSLATE", {S("a-b-c"), S("_"), S("-")}, "a_b_c"},
        {"TRANSLATE", {S("abc"), S("X"), S("ab"), S("Y"), S("c")}, "X Y"},
        {"TRANWRD", {S("a cat and a cat"), S("cat"), S("dog")}, "a dog and a dog"},
        {"TRANWRD", {S("aaa"), S("aa"), S("b")}, "ba"},
        {"QUOTE", {S("say \"hi\"  ")}, "\"say \"\"hi\"\"\""},
        {"QUOTE", {S("it's"), S("'")}, "'it''s'"},
        {"DEQUOTE", {S("\"a\"\"b\" rest")}, "a\"b"},
        {"DEQUOTE", {S("'x'")}, "x"},
        {"DEQUOTE", {S("plain")}, "plain"},
        {"SCAN", {S("one two  three"), 2.0}, "two"},
        {"SCAN", {S("one two  three"), -1.0}, "three"},
        {"SCAN", {S("a,b;c"), 3.0, S(",;")}, "c"},
        {"SCAN", {S("a b"), 3.0}, ""},
        {"CAT", {S(" a "), S("b "), 1.5}, " a b 1.5"},
        {"CATT", {S(" a "), S("b ")}, " ab"},
        {"CATS", {S(" a "), S(" b "), 12.0}, "ab12"},
        {"CATX", {S("-"), S(" a "), S("  "), S("b"), 3.0}, "a-b-3"},
        {"CATS", {S("x"), missing()}, "x."},
    };
    for (const TextCase &c : cases) {
        CallResult r = call(c.name, c.args);
        // A refused call has no result worth comparing, so the test ends at that row.
        ASSERT_EQ(r.refusal, Refusal::none) << c.name;
        ASSERT_TRUE(r.is_text) << c.name;
        EXPECT_EQ(r.text, c.expected) << c.name;
    }
}

// LENGTH never goes below 1 here, while LENGTHN gives 0 for blanks and LENGTHC counts trailing
// blanks. A negative start makes FIND search leftwards: from position 4 of abcabc the nearest b is
// at 2. An empty search text gives 0, the same as one that is not found.
TEST(CharacterFunctions, NumberResults) {
    struct Case {
        const char *name;
        std::vector<Value> args;
        double expected;
    } cases[] = {
        {"LENGTH", {S("ab  ")}, 2},
        {"LENGTH", {S("   ")}, 1},
        {"LENGTH", {S("")}, 1},
        {"LENGTHN", {S("   ")}, 0},
        {"LENGTHN", {S("ab ")}, 2},
        {"LENGTHC", {S("ab ")}, 3},
        {"LENGTHC", {S("")}, 0},  // exact text from a dynamic caller
        {"INDEX", {S("hello"), S("ll")}, 3},
        {"INDEX", {S("hello"), S("x")}, 0},
        {"INDEX", {S("hello"), S("")}, 0},
        {"FIND", {S("Hello"), S("l")}, 3},
        {"FIND", {S("Hello"), S("L"), S("i")}, 3},
        {"FIND", {S("abcabc"), S("b"), 3.0}, 5},
        {"FIND", {S("abcabc"), S("b"), -4.0}, 2},
        {"FIND", {S("abc  "), S("c  "), S("t")}, 3},
        {"FIND", {S("aXa"), S("x"), S("i"), 2.0}, 2},
        {"COUNTW", {S(" one, two;three ")}, 3},
        {"COUNTW", {S("a:b:c"), S(":")}, 3},
        {"COUNTW", {S("")}, 0},
    };
    for (const auto &c : cases) {
        CallResult r = call(c.name, c.args);
        ASSERT_EQ(r.refusal, Refusal::none) << c.name;
        EXPECT_EQ(r.number, c.expected) << c.name;
    }
}

// What nil becomes depends on the slot: empty text for UPCASE, a missing number printed as a point
// for CATS, and a refusal for SYMGET.
TEST(CharacterFunctions, NilTextsAreEmptyWhereTheFunctionAllowsIt) {
    EXPECT_EQ(text_of("UPCASE", {Nil{}}), "");
    EXPECT_EQ(text_of("CATS", {S("a"), Nil{}, S("b")}),
              "a.b");  // nil in an "either" slot is missing
    EXPECT_EQ(number_of("LENGTHN", {Nil{}}), 0);
    EXPECT_EQ(call("SYMGET", {Nil{}}).refusal, Refusal::expecting_string);
    EXPECT_EQ(call("UPCASE", {1.0}).refusal, Refusal::expecting_string);
}

TEST(CharacterFunctions, BadPositionsAreDomainErrors) {
    // The text has six characters, so 7 is the first position past its end.
    for (double position : {0.0, -1.0, 7.0}) {
        CallResult r = call("SUBSTR", {S("abcdef"), position, 2.0});
        EXPECT_EQ(r.text, "");
        EXPECT_EQ(r.status, QOR_INVALID_ARGUMENT_VALUE) << position;
    }
    EXPECT_EQ(call("SUBSTR", {S("abc"), 1.0, -1.0}).status, QOR_INVALID_ARGUMENT_VALUE);
    // A missing position is accepted without a condition, unlike the position 0 above.
    EXPECT_EQ(call("SUBSTR", {S("abc"), missing()}).status, QOR_OK);
    EXPECT_EQ(call("REPEAT", {S("a"), -1.0}).status, QOR_INVALID_ARGUMENT_VALUE);
    // With nothing to search for, the text comes back unchanged, but the status still reports the
    // argument.
    CallResult empty_target = call("TRANWRD", {S("abc"), S(""), S("x")});
    EXPECT_EQ(empty_target.text, "abc");
    EXPECT_EQ(empty_target.status, QOR_INVALID_ARGUMENT_VALUE);
}

TEST(CharacterFunctions, ResultsAreCutToTheBufferWithACondition) {
    // This asks for about 10 to the power 10 characters, more than a 32-bit count holds, so the
    // limit has to apply before the full result is built.
    CallResult r = call("REPEAT", {S("0123456789"), 1e9});
    EXPECT_EQ(r.text.size(), size_t{QOR_FUNC_RESULT_SIZE});
    EXPECT_EQ(r.status, QOR_RESULT_TRUNCATED);
    std::string long_text(300, 'x');
    CallResult up = call("UPCASE", {long_text});
    EXPECT_EQ(up.text, std::string(200, 'X'));
    EXPECT_EQ(up.status, QOR_RESULT_TRUNCATED);
    EXPECT_EQ(call("CAT", {long_text, S("y")}).text.size(), 200u);
}

TEST(CharacterFunctions, ParityAndCountRefusals) {
    // Two arguments are below the minimum of TRANSLATE. Four are enough, but the last one has no
    // partner, which is a parity refusal.
    EXPECT_EQ(call("TRANSLATE", {S("a"), S("b")}).refusal, Refusal::wrong_count);
    EXPECT_EQ(call("TRANSLATE", {S("a"), S("b"), S("c"), S("d")}).refusal, Refusal::parity);
    EXPECT_EQ(call("SUBSTR", {S("a")}).refusal, Refusal::wrong_count);
    // A text of digits is not converted for a numeric slot.
    EXPECT_EQ(call("SUBSTR", {S("a"), S("1")}).refusal, Refusal::expecting_number);
}

}  // namespace
}  // namespace qor::funcs::testing
