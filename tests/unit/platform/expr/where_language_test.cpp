/*
 * Checks the where-clause language from text to selected rows, along with the missing values and
 * dates it rests on. A clause is parsed into an Expression, bound to a row layout and functions as
 * a Program, and run on rows encoded as 24 bytes. The main test compares the row numbers a clause
 * selects from one shared table with those picked by a C++ predicate. Others expect a particular
 * refusal, limit how tall an expression may grow, or feed in random text. The layout and the
 * encoder describe the same bytes and have to be changed together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

#include "expr/dates.h"
#include "expr/missing.h"
#include "expr/parser.h"
#include "expr/program.h"
#include "qorhost/status.h"

using namespace qor::expr;

namespace {

// Rows of three variables: age (number), name (text 8), born (a date).
struct Row {
    double age;
    std::string name;
    double born;
};

// Gives type, offset and width for each variable: age at byte 0, eight bytes of text at 8, born at
// 16. Names are lowered first, so a clause may write them in either case, as 'Name'n does.
class RowOfThree : public RowLayout {
public:
    std::optional<Column> find(std::string_view name) const override {
        std::string n(name);
        for (char &c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (n == "age") return Column{false, 0, 8};
        if (n == "name") return Column{true, 8, 8};
        if (n == "born") return Column{false, 16, 8};
        return std::nullopt;
    }
};

// The buffer starts as blanks, so a short name is padded on the right, and a name over 8 bytes is
// cut. The numbers are copied bit for bit, which keeps the payload that tells one missing value
// from another.
std::vector<unsigned char> encode(const Row &r) {
    std::vector<unsigned char> bytes(24, ' ');
    std::memcpy(bytes.data(), &r.age, 8);
    std::memcpy(bytes.data() + 8, r.name.data(), std::min<size_t>(8, r.name.size()));
    std::memcpy(bytes.data() + 16, &r.born, 8);
    return bytes;
}

// Two functions of the tests' own: UPCASE(text) and ROUND(number).
class Upcase : public Callable {
public:
    bool returns_text() const override { return true; }
    size_t min_arguments() const override { return 1; }
    size_t max_arguments() const override { return 1; }
    // The text is built in scratch, which belongs to the caller and so still exists after the
    // return.
    Value call(const Value *args, size_t, std::string &scratch) const override {
        scratch.assign(args[0].text);
        // The cast to unsigned char matters because toupper is undefined for negative values,
        // which a plain char can hold.
        for (char &c : scratch) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return Value::of_text(scratch);
    }
};

class Round : public Callable {
public:
    bool returns_text() const override { return false; }
    size_t min_arguments() const override { return 1; }
    size_t max_arguments() const override { return 1; }
    Value call(const Value *args, size_t, std::string &) const override {
        // std::round takes halves away from zero and passes a NaN through, so a missing argument
        // gives a missing result.
        return Value::of_number(std::round(args[0].number));
    }
};

class TestFunctions : public FunctionResolver {
public:
    const Callable *find(std::string_view name) const override {
        std::string n(name);
        for (char &c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (n == "UPCASE") return &upcase_;
        if (n == "ROUND") return &round_;
        return nullptr;
    }

private:
    Upcase upcase_;
    Round round_;
};

// These constants stand above kRows because globals in one file are initialised in order, and the
// table copies their values.
const double kMissing = ordinary_missing();
const double kMissingA = special_missing('A');
const double kMissingZ = special_missing('Z');
const double kMissingU = special_missing('_');
const double kJan2020 = *parse_date_text("01jan2020");

// Nine rows, numbered from 0 in the results. Ages include all four kinds of missing value used
// here, zero and a negative number; names include an empty one, three starting with al in
// differing case, and one with a percent sign.
const std::vector<Row> kRows = {
    {30, "Alice", kJan2020},     {45.5, "bob", kJan2020 + 40}, {kMissing, "Carla", kJan2020 - 1},
    {kMissingA, "", kMissing},   {0, "al", 0},                  {-2, "ALAN", kJan2020 + 366},
    {kMissingZ, "zed", 1},       {kMissingU, "under", 2},       {12, "50% off", 3},
};

// An independent reference: what each clause should select, as C++.
bool missing(double d) { return std::isnan(d); }
// Missing values are NaNs, and a NaN is unequal even to itself, so two of them can only be told
// apart or matched by their bits.
bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }
// Brings a name to what the row can hold, at most 8 characters with trailing blanks dropped, so
// the predicates see the same text as the clause does.
std::string trimmed(const std::string &s) {
    std::string t = s.substr(0, 8);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

// reference takes the plain Row and not its encoded bytes, so it shares nothing with the code
// under test.
struct Case {
    const char *clause;
    std::function<bool(const Row &)> reference;
};

// Both overloads return row numbers in rising order, so their results can be compared directly and
// a mismatch prints which rows differ.
std::vector<size_t> select(const Program &p) {
    std::vector<size_t> out;
    for (size_t i = 0; i < kRows.size(); ++i)
        if (p.test(encode(kRows[i]).data())) out.push_back(i);
    return out;
}

std::vector<size_t> select(const std::function<bool(const Row &)> &f) {
    std::vector<size_t> out;
    for (size_t i = 0; i < kRows.size(); ++i)
        if (f(kRows[i])) out.push_back(i);
    return out;
}

}  // namespace

// Some clauses pin down a reading. 0 < age < 40 must select just 30 and 12; read as (0 < age) < 40
// it would select every row. -2 ** 2 is -4, so the power binds before the minus. Dividing by 0
// gives the ordinary missing value in each row, even where age is a special one. name || 'x' keeps
// the padding, so bob is followed by five blanks, while a plain comparison ignores trailing
// blanks.
TEST(WhereLanguageTest, ClausesSelectWhatAnIndependentReferenceSelects) {
    // Missing values order below every number: comparisons with them are
    // plain comparisons, never "unknown".
    const Case cases[] = {
        {"age > 20", [](const Row &r) { return !missing(r.age) && r.age > 20; }},
        {"age GT 20", [](const Row &r) { return !missing(r.age) && r.age > 20; }},
        {"age < 1", [](const Row &r) { return missing(r.age) || r.age < 1; }},
        {"age = .", [](const Row &r) { return same_bits(r.age, kMissing); }},
        {"age ^= 30", [](const Row &r) { return missing(r.age) || r.age != 30; }},
        {"age ~= 30 and age ne 0", [](const Row &r) { return missing(r.age) || (r.age != 30 && r.age != 0); }},
        {"age <= .A", [](const Row &r) { return missing(r.age) && !same_bits(r.age, kMissingZ); }},
        {"age > .z", [](const Row &r) { return !missing(r.age); }},
        {"age < ._ ", [](const Row &) { return false; }},
        {"age >= ._ and age < .", [](const Row &r) { return same_bits(r.age, kMissingU); }},
        {"age is missing", [](const Row &r) { return missing(r.age); }},
        {"age is not null", [](const Row &r) { return !missing(r.age); }},
        {"name is missing", [](const Row &r) { return trimmed(r.name).empty(); }},
        {"age in (30, 0, -2)", [](const Row &r) { return r.age == 30 || r.age == 0 || r.age == -2; }},
        {"age not in (30 0)", [](const Row &r) { return !(r.age == 30 || r.age == 0); }},
        {"name in ('bob', 'al')", [](const Row &r) { return trimmed(r.name) == "bob" || trimmed(r.name) == "al"; }},
        {"age between 0 and 30", [](const Row &r) { return !missing(r.age) && r.age >= 0 && r.age <= 30; }},
        {"age not between 0 and 30", [](const Row &r) { return missing(r.age) || r.age < 0 || r.age > 30; }},
        {"name like 'A%'", [](const Row &r) { return !r.name.empty() && r.name[0] == 'A'; }},
        {"name like '_l%'", [](const Row &r) { return r.name.size() >= 2 && r.name[1] == 'l'; }},
        {"name like '%a'", [](const Row &r) { return !trimmed(r.name).empty() && trimmed(r.name).back() == 'a'; }},
        {"name like 'al'", [](const Row &r) { return trimmed(r.name) == "al"; }},
        {"name not like '%l%'", [](const Row &r) { return trimmed(r.name).find('l') == std::string::npos; }},
        {"name like '50\% off'", [](const Row &r) { return trimmed(r.name) == "50% off"; }},
        {"name contains 'l'", [](const Row &r) { return r.name.find('l') != std::string::npos; }},
        {"name ? 'ar'", [](const Row &r) { return r.name.find("ar") != std::string::npos; }},
        {"name = 'al      '", [](const Row &r) { return trimmed(r.name) == "al"; }},
        {"name > 'a'", [](const Row &r) { return trimmed(r.name) > "a"; }},
        {"name < 'B'", [](const Row &r) { return trimmed(r.name) < "B"; }},
        {"upcase(name) = 'ALAN' or upcase(name) = 'AL'", [](const Row &r) { return trimmed(r.name) == "ALAN" || trimmed(r.name) == "al"; }},
        {"born = '01jan2020'd", [](const Row &r) { return r.born == kJan2020; }},
        {"born > '01JAN20'd", [](const Row &r) { return !missing(r.born) && r.born > kJan2020; }},
        {"born - '01jan2020'd >= 40", [](const Row &r) { return !missing(r.born) && r.born - kJan2020 >= 40; }},
        {"age * 2 + 1 > 60", [](const Row &r) { return !missing(r.age) && r.age * 2 + 1 > 60; }},
        {"-age > 1", [](const Row &r) { return !missing(r.age) && -r.age > 1; }},
        {"age / 0 = .", [](const Row &) { return true; }},
        {"age + . = .", [](const Row &) { return true; }},
        {"2 ** 3 = 8 and -2 ** 2 = -4", [](const Row &) { return true; }},
        {"round(age / 10) = 5", [](const Row &r) { return !missing(r.age) && std::round(r.age / 10) == 5; }},
        {"not (age > 20) & age > -5", [](const Row &r) { return missing(r.age) ? false : !(r.age > 20) && r.age > -5; }},
        {"age > 40 | name = 'al'", [](const Row &r) { return (!missing(r.age) && r.age > 40) || trimmed(r.name) == "al"; }},
        {"0 < age < 40", [](const Row &r) { return !missing(r.age) && r.age > 0 && r.age < 40; }},
        {"age", [](const Row &r) { return !missing(r.age) && r.age != 0; }},
        {"name || 'x' = 'bob     x'", [](const Row &r) { return trimmed(r.name) == "bob"; }},
        {"'Name'n = 'zed'", [](const Row &r) { return trimmed(r.name) == "zed"; }},
        {"'10:00't = 36000 and '01jan1960:00:01:00'dt = 60", [](const Row &) { return true; }},
        {"1e3 = 1000 and .5 = 0.5", [](const Row &) { return true; }},
    };
    RowOfThree layout;
    TestFunctions functions;
    for (const Case &c : cases) {
        Expression e;
        ParseError error = parse_expression(c.clause, e);
        // Stops the whole test at the first clause that is refused, because selecting rows needs a
        // bound program. A wrong selection below is only noted, and the remaining clauses still
        // run.
        ASSERT_EQ(error.status, 0) << c.clause << ": " << error.message;
        Program p;
        BindError bind = p.bind(e, layout, &functions);
        ASSERT_EQ(bind.status, 0) << c.clause << ": " << bind.message;
        EXPECT_EQ(select(p), select(c.reference)) << c.clause;
    }
}

// The status tells what kind of mistake was made. An impossible date such as 31feb2020 counts as
// syntax, and so does a list that is empty or not closed. An unknown function and a wrong number
// of arguments share one status, as round(age, 1) shows.
TEST(WhereLanguageTest, BadClausesAreRefusedWithTheirStatus) {
    struct Bad {
        const char *clause;
        int32_t status;
    };
    const Bad cases[] = {
        {"", QOR_ERR_WHERE_SYNTAX},
        {"age >", QOR_ERR_WHERE_SYNTAX},
        {"age > 1 and", QOR_ERR_WHERE_SYNTAX},
        {"(age > 1", QOR_ERR_WHERE_SYNTAX},
        {"age > 1)", QOR_ERR_WHERE_SYNTAX},
        {"age in ()", QOR_ERR_WHERE_SYNTAX},
        {"age in (1, 2", QOR_ERR_WHERE_SYNTAX},
        {"age between 1", QOR_ERR_WHERE_SYNTAX},
        {"age is 3", QOR_ERR_WHERE_SYNTAX},
        {"name = 'open", QOR_ERR_WHERE_SYNTAX},
        {"born = '31feb2020'd", QOR_ERR_WHERE_SYNTAX},
        {"age = 12abc", QOR_ERR_WHERE_SYNTAX},
        {"age # 1", QOR_ERR_WHERE_SYNTAX},
        {"round(age,)", QOR_ERR_WHERE_SYNTAX},
        {"age not 3", QOR_ERR_WHERE_SYNTAX},
        {"and", QOR_ERR_WHERE_SYNTAX},
        {"height > 1", QOR_ERR_WHERE_VARIABLE},
        {"age = 'x'", QOR_ERR_WHERE_TYPE},
        {"name > 3", QOR_ERR_WHERE_TYPE},
        {"name + 1 > 0", QOR_ERR_WHERE_TYPE},
        {"age like 'a%'", QOR_ERR_WHERE_TYPE},
        {"age in (1, 'a')", QOR_ERR_WHERE_TYPE},
        {"name and age", QOR_ERR_WHERE_TYPE},
        {"nosuch(age) > 1", QOR_ERR_WHERE_FUNCTION},
        {"round(age, 1) > 1", QOR_ERR_WHERE_FUNCTION},
    };
    RowOfThree layout;
    TestFunctions functions;
    for (const Bad &c : cases) {
        Expression e;
        ParseError error = parse_expression(c.clause, e);
        // The first step that refuses gives the status: bind runs only on a clause that parsed,
        // since there is no whole expression to bind otherwise.
        int32_t status = error.status;
        if (status == 0) {
            Program p;
            status = p.bind(e, layout, &functions).status;
        }
        EXPECT_EQ(status, c.status) << c.clause;
    }
}

// Whatever walks an expression by recursion uses stack in proportion to its height, so the parser
// has to refuse tall ones with a status before the stack runs out. Each way of growing tall is
// tried on its own.
TEST(WhereLanguageTest, DeepNestingIsRefusedNotOverflowed) {
    // The brackets are left open, so the text is wrong in any case; what matters is that 100000 of
    // them bring back a status and not a crash.
    std::string deep(100000, '(');
    deep += "1";
    Expression e;
    EXPECT_EQ(parse_expression(deep, e).status, QOR_ERR_WHERE_SYNTAX);
    std::string nots;
    for (int i = 0; i < 100000; ++i) nots += "not ";
    nots += "1";
    EXPECT_EQ(parse_expression(nots, e).status, QOR_ERR_WHERE_SYNTAX);
    // A chain of additions has no brackets, yet each link puts one more level on top of the tree,
    // so it must be limited as well. The same goes for the chain of or below.
    std::string chain = "1";
    for (int i = 0; i < 100000; ++i) chain += "+1";
    EXPECT_EQ(parse_expression(chain, e).status, QOR_ERR_WHERE_SYNTAX);
    std::string ors = "age = 1";
    for (int i = 0; i < 100000; ++i) ors += " or age = 1";
    EXPECT_EQ(parse_expression(ors, e).status, QOR_ERR_WHERE_SYNTAX);
    // 500 links must still be accepted, which keeps the limit from being set too low. The sum is 1
    // + 500 = 501.
    std::string fine = "1";
    for (int i = 0; i < 500; ++i) fine += "+1";
    ASSERT_EQ(parse_expression(fine, e).status, 0);
    RowOfThree layout;
    Program p;
    ASSERT_EQ(p.bind(e, layout, nullptr).status, 0);
    // No row is needed because the expression reads no variable.
    EXPECT_EQ(p.evaluate(nullptr).number, 501);
    std::string big_in = "age in (";
    for (int i = 0; i < 20000; ++i) big_in += std::to_string(i) + " ";
    big_in += ")";
    EXPECT_EQ(parse_expression(big_in, e).status, 0);  // wide is fine, only height is limited
    // 1200 links, well over the 500 accepted above, must also be refused when the tall part stands
    // before is missing or not in, or is a function's argument. These forms build their own nodes
    // on top of it.
    std::string tall = "age";
    for (int i = 0; i < 1200; ++i) tall += "+1";
    EXPECT_EQ(parse_expression(tall + " is missing", e).status, QOR_ERR_WHERE_SYNTAX);
    EXPECT_EQ(parse_expression("round(" + tall + ")", e).status, QOR_ERR_WHERE_SYNTAX);
    EXPECT_EQ(parse_expression(tall + " not in (1)", e).status, QOR_ERR_WHERE_SYNTAX);
    // A run of signs nests like brackets do, one level for each minus.
    std::string minus(100000, '-');
    minus += "1";
    EXPECT_EQ(parse_expression(minus, e).status, QOR_ERR_WHERE_SYNTAX);
}

// 200 wildcards can be spread over 5000 letters in a vast number of ways. A matcher that tried
// them all would not finish, so this test fails by hanging and not just by a wrong answer.
TEST(WhereLanguageTest, LikePatternsNeverBacktrackExponentially) {
    std::string value(5000, 'a');
    std::string pattern;
    for (int i = 0; i < 200; ++i) pattern += "%a";
    pattern += "%b";
    // The value has no b, so the match can only fail at the last piece, which is the worst case
    // for a matcher that goes back.
    EXPECT_FALSE(like_match(value, pattern));
    EXPECT_TRUE(like_match(value + "b", pattern));
    // A percent sign matches no characters at all, while an underscore needs exactly one.
    EXPECT_TRUE(like_match("", "%"));
    EXPECT_FALSE(like_match("", "_"));
}

// The kinds differ in one byte of the NaN: D0 for the underscore, D1 for the ordinary value, D2
// for A and on to D2 + 25 = EB for Z. A small z gives the same bits as a capital one. Stored data
// depends on such patterns, so they are compared exactly.
TEST(MissingValuesTest, PayloadsOrderAndLetters) {
    EXPECT_EQ(std::bit_cast<uint64_t>(ordinary_missing()), 0xFFFFD10000000000ull);
    EXPECT_EQ(std::bit_cast<uint64_t>(special_missing('A')), 0xFFFFD20000000000ull);
    EXPECT_EQ(std::bit_cast<uint64_t>(special_missing('z')), 0xFFFFEB0000000000ull);
    EXPECT_EQ(std::bit_cast<uint64_t>(special_missing('_')), 0xFFFFD00000000000ull);
    // Listed from lowest to highest: the underscore comes below the ordinary missing value, the
    // letters above it, and even -1e308 lies above Z.
    std::vector<double> ordered = {special_missing('_'), ordinary_missing(), special_missing('A'),
                                   special_missing('B'), special_missing('Z'), -1e308, 0, 1};
    // Each neighbouring pair is compared both ways, so a comparison that ignored the order of its
    // arguments would be caught.
    for (size_t i = 0; i + 1 < ordered.size(); ++i) {
        EXPECT_LT(compare_numbers(ordered[i], ordered[i + 1]), 0) << i;
        EXPECT_GT(compare_numbers(ordered[i + 1], ordered[i]), 0) << i;
        EXPECT_EQ(compare_numbers(ordered[i], ordered[i]), 0) << i;
    }
    EXPECT_EQ(compare_numbers(std::nan(""), ordinary_missing()), 0);  // any other NaN reads as "."
    EXPECT_EQ(missing_letter(special_missing('Q')), 'Q');
    // The ordinary missing value has no letter and gives 0, not a dot.
    EXPECT_EQ(missing_letter(ordinary_missing()), 0);
    EXPECT_EQ(missing_letter(special_missing('_')), '_');
}

// Days count from 1 January 1960 as 0, with negative numbers before it. 2020 starts at 60 * 365 +
// 15 leap days = 21915.
TEST(DatesTest, CivilDatesRoundTripAroundTheEpoch) {
    EXPECT_EQ(days_from_civil({1960, 1, 1}), 0);
    EXPECT_EQ(days_from_civil({2020, 1, 1}), 21915);
    EXPECT_EQ(days_from_civil({1959, 12, 31}), -1);
    // Days 59 and 60 are 29 February and 1 March 1960, the two sides of a leap day. The far values
    // at both ends check the calendar sums well away from the start.
    for (int64_t d : {-800000, -1, 0, 59, 60, 21915, 2932896}) {
        CivilDate c = civil_from_days(d);
        EXPECT_TRUE(valid_civil(c)) << d;
        EXPECT_EQ(days_from_civil(c), d);
    }
    // 2021 has no 29 February and is refused; 2000 has one, since a century year divisible by 400
    // is a leap year.
    EXPECT_FALSE(parse_date_text("29feb2021"));
    EXPECT_EQ(*parse_date_text("29FEB2000"), days_from_civil({2000, 2, 29}));
    // 1 * 3600 + 2 * 60 + 3.5 = 3723.5 seconds. Minutes over 59 are refused and not carried into
    // the hours.
    EXPECT_EQ(*parse_time_text("1:02:03.5"), 3723.5);
    EXPECT_FALSE(parse_time_text("10:61"));
}

TEST(WhereLanguageTest, RandomTextIsParsedOrRefusedNeverMisread) {
    // Texts made of the language's own pieces, shuffled: every one either
    // parses, binds and evaluates, or is refused with a where status.
    const char *pieces[] = {"age", "name", "born", "(", ")", "'a'", "'x%'", "1", ".", ".A", "-",
                            "+", "*", "/", "**", "=", "^=", "<", ">=", "and", "or", "not", "in",
                            "between", "is", "missing", "like", "contains", ",", "upcase",
                            "round", "'01jan2020'd", "||", "'", "\"", "eq", " "};
    RowOfThree layout;
    TestFunctions functions;
    std::vector<unsigned char> row = encode(kRows[0]);
    // The seed is fixed, so each run makes the same 5000 texts and a failure can be repeated.
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps at 32 bits by definition, and the generator relies on that.
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    size_t parsed = 0;
    for (int i = 0; i < 5000; ++i) {
        std::string text;
        size_t count = 1 + next() % 9;
        for (size_t k = 0; k < count; ++k) {
            // The low bits of such a generator repeat after a few steps, so they are shifted out
            // before a piece is chosen.
            text += pieces[(next() >> 8) % std::size(pieces)];
            // The blank keeps neighbours from running together into another token, such as 1 and .
            // into one number.
            text += ' ';
        }
        Expression e;
        ParseError error = parse_expression(text, e);
        if (error.status) {
            EXPECT_EQ(error.status, QOR_ERR_WHERE_SYNTAX) << text;
            // An offset equal to the length is allowed, for a text that ends too early.
            EXPECT_LE(error.offset, text.size()) << text;
            continue;
        }
        ++parsed;
        Program p;
        BindError bind = p.bind(e, layout, &functions);
        if (bind.status) {
            // Once a text has parsed, syntax is no longer a valid reason; bind may only object to
            // a variable, a type or a function.
            EXPECT_TRUE(bind.status == QOR_ERR_WHERE_VARIABLE || bind.status == QOR_ERR_WHERE_TYPE ||
                        bind.status == QOR_ERR_WHERE_FUNCTION)
                << text;
            continue;
        }
        // The answer is not checked, since nothing says what a random clause should select. The
        // evaluation only has to come back.
        p.test(row.data());
    }
    // Guards the test itself: if nearly all texts were refused by the parser, bind and evaluation
    // would hardly be tried.
    EXPECT_GT(parsed, 100u);
}
