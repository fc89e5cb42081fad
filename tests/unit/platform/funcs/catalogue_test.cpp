/*
 * Checks the table of functions, call routines, formats and informats that the host offers. A
 * routine is looked up by name and kind, which yields a handle and, on request, a description; the
 * handle is then what the other entry points take to name, enter or apply the routine. A lookup
 * returns zero on success and a negative status on refusal. Two of the tests skip the lookup and
 * walk the catalogue's own list, so that a rule is checked for every routine in it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "funcs/catalogue.h"
#include "qorhost/status.h"
#include "routine_caller.h"

namespace qor::funcs::testing {
namespace {

// The name is passed by pointer and length, so it needs no terminator. When the caller wants no
// handle a local one takes it, so the routine still has somewhere to store its result.
qor_status find(std::string_view name, int32_t kind, qor_routine_info *info = nullptr,
                qor_routine_handle *handle = nullptr) {
    qor_routine_handle h = 0;
    return routines().find_routine(nullptr, name.data(), name.size(), kind, info,
                                   handle ? handle : &h);
}

TEST(Catalogue, EveryListedRoutineIsFoundUnderItsKind) {
    const char *functions[] = {
        "ABS",     "SQRT",     "EXP",      "LOG",    "LOG10",     "LOG2",     "SIN",
        "COS",     "TAN",      "ARSIN",    "ARCOS",  "ATAN",      "ATAN2",    "SINH",
        "COSH",    "TANH",     "CEIL",     "FLOOR",  "INT",       "ROUND",    "MOD",
        "SIGN",    "FACT",     "COMB",     "PERM",   "GAMMA",     "LGAMMA",   "MAX",
        "MIN",     "SUM",      "MEAN",     "N",      "NMISS",     "STD",      "VAR",
        "RANGE",   "MISSING",  "PUTN",     "PUTC",   "INPUTN",    "INPUTC",   "UPCASE",
        "LOWCASE", "PROPCASE", "SUBSTR",   "LENGTH", "LENGTHN",   "TRIM",     "STRIP",
        "LEFT",    "RIGHT",    "COMPRESS", "INDEX",  "FIND",      "SCAN",     "COUNTW",
        "CAT",     "CATS",     "CATT",     "CATX",   "REPEAT",    "REVERSE",  "TRANSLATE",
        "TRANWRD", "QUOTE",    "DEQUOTE",  "TODAY",  "DATE",      "DATETIME", "TIME",
        "MDY",     "YEAR",     "MONTH",    "DAY",    "WEEKDAY",   "QTR",      "HMS",
        "DHMS",    "DATEPART", "TIMEPART", "HOUR",   "MINUTE",    "SECOND",   "INTCK",
        "INTNX",   "RAND",     "RANUNI",   "EXIST",  "FILEEXIST", "FEXIST",   "GETOPTION",
        "SYMGET",  "SLEEP"};
    for (const char *name : functions) EXPECT_EQ(find(name, QOR_ROUTINE_FUNCTION), 0) << name;
    // The single blank and the lone "$" are real names here: they stand for the formats used when
    // no name is written, numeric and character.
    const char *formats[] = {"BEST",    " ",       "F",      "COMMA",    "DOLLAR",   "E",
                             "Z",       "PERCENT", "HEX",    "DATE",     "DATETIME", "TIME",
                             "MMDDYY",  "DDMMYY",  "YYMMDD", "WEEKDATE", "$CHAR",    "$",
                             "$UPCASE", "$HEX",    "$QUOTE"};
    for (const char *name : formats) EXPECT_EQ(find(name, QOR_ROUTINE_FORMAT), 0) << name;
    const char *informats[] = {" ",      "BEST",     "COMMA", "E",       "HEX",
                               "DATE",   "DATETIME", "TIME",  "MMDDYY",  "DDMMYY",
                               "YYMMDD", "$CHAR",    "$",     "$UPCASE", "$HEX"};
    for (const char *name : informats) EXPECT_EQ(find(name, QOR_ROUTINE_INFORMAT), 0) << name;
    EXPECT_EQ(find("STREAMINIT", QOR_ROUTINE_CALL), 0);
}

// Equal handles show that all three spellings reach the same entry, not merely that each of them
// is found.
TEST(Catalogue, NamesAreCaseInsensitiveAndIgnoreTrailingBlanks) {
    qor_routine_handle a = 0, b = 0, c = 0;
    ASSERT_EQ(find("sqrt", QOR_ROUTINE_FUNCTION, nullptr, &a), 0);
    ASSERT_EQ(find("SqRt", QOR_ROUTINE_FUNCTION, nullptr, &b), 0);
    ASSERT_EQ(find("SQRT    ", QOR_ROUTINE_FUNCTION, nullptr, &c), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_GT(a, 0);
}

TEST(Catalogue, KindsAreSeparate) {
    // DATE is a function and a format and an informat: three routines.
    qor_routine_handle f = 0, fmt = 0, inf = 0;
    ASSERT_EQ(find("date", QOR_ROUTINE_FUNCTION, nullptr, &f), 0);
    ASSERT_EQ(find("date", QOR_ROUTINE_FORMAT, nullptr, &fmt), 0);
    ASSERT_EQ(find("date", QOR_ROUTINE_INFORMAT, nullptr, &inf), 0);
    // The three handles differ, so a handle alone identifies both the routine and its kind.
    EXPECT_EQ(std::set<int>({f, fmt, inf}).size(), 3u);
    // These names do exist, but under another kind, and a lookup never falls back to that one.
    EXPECT_LT(find("STREAMINIT", QOR_ROUTINE_FUNCTION), 0);
    EXPECT_LT(find("SQRT", QOR_ROUTINE_CALL), 0);
    EXPECT_LT(find("WEEKDATE", QOR_ROUTINE_INFORMAT), 0);
}

TEST(Catalogue, UnknownNamesAndBadArgumentsAreRefused) {
    EXPECT_EQ(find("NOSUCHFUNCTION", QOR_ROUTINE_FUNCTION), QOR_ERR_ROUTINE_NOT_FOUND);
    EXPECT_EQ(find("SQRT", 12345), QOR_ERR_ROUTINE_NOT_FOUND);
    // A name of 40 characters is simply not found; its length is no separate error.
    EXPECT_EQ(find(std::string(40, 'A'), QOR_ROUTINE_FUNCTION), QOR_ERR_ROUTINE_NOT_FOUND);
    EXPECT_EQ(find("", QOR_ROUTINE_FUNCTION), QOR_ERR_ROUTINE_NOT_FOUND);
    // Set to a value that isn't zero, so that a failed lookup which left the handle untouched
    // would be noticed below.
    qor_routine_handle h = 77;
    // A null name with a length of 3 is a bad argument, unlike the empty name above, which is only
    // not found.
    EXPECT_EQ(routines().find_routine(nullptr, nullptr, 3, QOR_ROUTINE_FUNCTION, nullptr, &h),
              QOR_ERR_BAD_ARGUMENT);
    EXPECT_LT(routines().find_routine(nullptr, "NOPE", 4, QOR_ROUTINE_FUNCTION, nullptr, &h), 0);
    EXPECT_EQ(h, 0);  // no stale handle is left behind
}

TEST(Catalogue, HandlesAreCheckedOnEveryUse) {
    qor_routine_entry entry = nullptr;
    // Zero, a negative number and one far beyond the end of the table cover both sides of the
    // valid range.
    for (qor_routine_handle bad : {0, -1, 1 << 30}) {
        EXPECT_EQ(routines().routine_entry(nullptr, bad, &entry), QOR_ERR_BAD_ROUTINE);
        // This call has no status to return, so it reports a bad handle with a null pointer.
        EXPECT_EQ(routines().routine_name(nullptr, bad), nullptr);
        char out[8];
        double v = 1;
        // The request points to a real value and a real buffer, so the handle is what gets it
        // refused.
        qor_format_request request{0, 0, &v, 8, out, sizeof out, 0, nullptr, nullptr};
        EXPECT_EQ(routines().apply_format_number(&request, bad), QOR_ERR_BAD_ROUTINE);
    }
    // A format's handle is no function and no informat.
    qor_routine_handle fmt = 0;
    ASSERT_EQ(find("COMMA", QOR_ROUTINE_FORMAT, nullptr, &fmt), 0);
    EXPECT_EQ(routines().routine_entry(nullptr, fmt, &entry), QOR_ERR_BAD_ROUTINE);
    double out = 0;
    qor_informat_request request{0, 0, "1", 1, &out, sizeof out, 0, nullptr, nullptr};
    EXPECT_EQ(routines().apply_informat_number(&request, fmt), QOR_ERR_BAD_ROUTINE);
}

TEST(Catalogue, RoutineNameIsABlankPaddedField) {
    qor_routine_handle h = 0;
    ASSERT_EQ(find("comma", QOR_ROUTINE_FORMAT, nullptr, &h), 0);
    const char *name = routines().routine_name(nullptr, h);
    ASSERT_NE(name, nullptr);
    // "COMMA" and 27 blanks make 32 characters. The name comes back in capitals although it was
    // looked up in lower case.
    EXPECT_EQ(std::string(name, QOR_FORMAT_NAME_SIZE), "COMMA" + std::string(27, ' '));
    // The terminator sits just behind the field, so the name can be used as a C string with its
    // blanks or as a field of fixed size.
    EXPECT_EQ(name[QOR_FORMAT_NAME_SIZE], '\0');
}

// MAX, TRANSLATE and WMEAN have a maximum of 0 below their minimum, so a 0 there can't be taken as
// a plain upper limit. TODAY has 0 for both.
TEST(Catalogue, FunctionInformationDescribesTheCall) {
    struct Case {
        const char *name;
        int min, max;
        uint32_t flags_set;
    } cases[] = {
        {"SQRT", 1, 1, QOR_FUNC_BY_VALUE},
        {"ATAN2", 2, 2, 0},
        {"ROUND", 1, 2, 0},
        {"MAX", 1, 0, 0},
        {"UPCASE", 1, 1, QOR_FUNC_CHAR_RESULT | QOR_FUNC_NIL_AS_EMPTY},
        {"TRANSLATE", 3, 0, QOR_FUNC_ODD_ARGS | QOR_FUNC_CHAR_RESULT},
        {"WMEAN", 2, 0, QOR_FUNC_EVEN_ARGS},
        {"FILEEXIST", 1, 1, QOR_FUNC_BY_TEXT},
        {"LENGTHC", 1, 1, QOR_FUNC_MARK_ARGS},
        {"LAG", 1, 1, QOR_FUNC_NOT_DYNAMIC},
        {"TODAY", 0, 0, 0},
    };
    for (const Case &c : cases) {
        qor_routine_info info{};
        ASSERT_EQ(find(c.name, QOR_ROUTINE_FUNCTION, &info), 0) << c.name;
        EXPECT_EQ(info.function.kind, QOR_ROUTINE_FUNCTION);
        EXPECT_EQ(info.function.min_args, c.min) << c.name;
        EXPECT_EQ(info.function.max_args, c.max) << c.name;
        // Only the listed flags must be present; a routine may carry others, and a case listing 0
        // demands none.
        EXPECT_EQ(info.function.flags & c.flags_set, c.flags_set) << c.name;
    }
}

TEST(Catalogue, EveryFlagIsCarriedByARoutine) {
    uint32_t seen = 0;
    for (const Routine &r : Catalogue::instance().routines())
        if (r.function) seen |= r.function->flags;
    for (uint32_t flag : {0x2u, 0x20u, 0x40u, 0x200u, 0x800u, 0x1000u, 0x8000u, 0x10000u})
        EXPECT_TRUE(seen & flag) << std::hex << flag;
}

TEST(Catalogue, ArgumentTypesFollowTheFieldRules) {
    // Fields: 1 numeric, 2 character, 3 either, 0 inherit from the one before.
    uint32_t bits = 1u | (2u << 3) | (3u << 6);
    EXPECT_EQ(qor_argument_type(bits, 1), QOR_ARGTYPE_NUMERIC);
    EXPECT_EQ(qor_argument_type(bits, 2), QOR_ARGTYPE_CHARACTER);
    EXPECT_EQ(qor_argument_type(bits, 3), QOR_ARGTYPE_EITHER);
    EXPECT_EQ(qor_argument_type(bits, 4), QOR_ARGTYPE_EITHER);
    // Argument 50 would start at bit 147, far outside the 32-bit word, so it must take the type of
    // the last field instead of being shifted for.
    EXPECT_EQ(qor_argument_type(bits, 50), QOR_ARGTYPE_EITHER);
    // With no field before it to inherit from, a zero first field means numeric.
    EXPECT_EQ(qor_argument_type(0, 1), QOR_ARGTYPE_NUMERIC);
    EXPECT_EQ(qor_argument_type(6u, 1), QOR_ARGTYPE_CHARACTER);  // other values with bit 1 set
    EXPECT_EQ(qor_argument_type(5u, 1), QOR_ARGTYPE_CHARACTER);  // ... or bit 0
    // A zero field stops the fields after it from counting.
    uint32_t gap = 2u | (0u << 3) | (1u << 6);
    // The value is 2 + 64 = 66. The third field says numeric, but the empty second one ends the
    // list, so the third argument takes the character type of the first.
    EXPECT_EQ(qor_argument_type(gap, 3), QOR_ARGTYPE_CHARACTER);
}

// A default width of 0, as for $CHAR and the DATE informat, lies below the minimum and means that
// no default is fixed. The blank format shares its width limits with BEST but defaults to 8
// instead of 12 and accepts decimals.
TEST(Catalogue, FormatInformationGivesLimitsAndDefaults) {
    struct Case {
        const char *name;
        int32_t kind;
        int min_w, max_w, def_w, min_d, max_d, def_d;
        bool character;
    } cases[] = {
        {"BEST", QOR_ROUTINE_FORMAT, 1, 32, 12, 0, 0, 0, false},
        {" ", QOR_ROUTINE_FORMAT, 1, 32, 8, 0, 31, 0, false},
        {"COMMA", QOR_ROUTINE_FORMAT, 1, 32, 6, 0, 31, 0, false},
        {"DATE", QOR_ROUTINE_FORMAT, 5, 11, 7, 0, 0, 0, false},
        {"$CHAR", QOR_ROUTINE_FORMAT, 1, 32767, 0, 0, 0, 0, true},
        {"DATE", QOR_ROUTINE_INFORMAT, 7, 32, 0, 0, 0, 0, false},
        {"$", QOR_ROUTINE_INFORMAT, 1, 32767, 0, 0, 0, 0, true},
    };
    for (const Case &c : cases) {
        qor_routine_info info{};
        ASSERT_EQ(find(c.name, c.kind, &info), 0) << c.name;
        EXPECT_EQ(info.format.min_width, c.min_w) << c.name;
        EXPECT_EQ(info.format.max_width, c.max_w) << c.name;
        EXPECT_EQ(info.format.default_width, c.def_w) << c.name;
        EXPECT_EQ(info.format.min_decimals, c.min_d) << c.name;
        EXPECT_EQ(info.format.max_decimals, c.max_d) << c.name;
        EXPECT_EQ(info.format.default_decimals, c.def_d) << c.name;
        EXPECT_EQ((info.format.flags & QOR_FORMAT_CHARACTER) != 0, c.character) << c.name;
    }
}

TEST(Catalogue, EveryFormatLimitIsConsistent) {
    for (const Routine &r : Catalogue::instance().routines()) {
        // Functions and call routines have no widths or decimals to compare.
        if (r.kind != QOR_ROUTINE_FORMAT && r.kind != QOR_ROUTINE_INFORMAT) continue;
        qor_routine_info info{};
        Catalogue::instance().describe(r, info);
        const qor_format_info &f = info.format;
        EXPECT_GE(f.min_width, 1) << r.name;
        EXPECT_LE(f.min_width, f.max_width) << r.name;
        // Zero is allowed here as the mark for no default, so it is exempt from the range. Default
        // decimals have no such exemption and must lie within their limits.
        EXPECT_TRUE(f.default_width == 0 ||
                    (f.default_width >= f.min_width && f.default_width <= f.max_width))
            << r.name;
        EXPECT_LE(f.min_decimals, f.max_decimals) << r.name;
        EXPECT_TRUE(f.default_decimals >= f.min_decimals && f.default_decimals <= f.max_decimals)
            << r.name;
        // Comparing the two tests with != demands exactly one handler, for numbers or for text:
        // having both or neither makes the sides equal and fails. An entry without a format record
        // is an informat, so its informat record is used instead.
        EXPECT_EQ(r.format ? (r.format->number != nullptr) != (r.format->text != nullptr)
                           : (r.informat->number != nullptr) != (r.informat->text != nullptr),
                  true)
            << r.name;
    }
}

}  // namespace
}  // namespace qor::funcs::testing
