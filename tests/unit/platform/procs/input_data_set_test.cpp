/*
 * Checks how input_data_set picks the data set a PROC statement reads and what the _LAST_ option
 * accepts. The name comes from DATA= when the statement has it and from _LAST_ otherwise, so the
 * tests steer the fallback by setting that option through the fixture's language. A failed call
 * returns false and puts its reason into the error string.
 */
#include "procs/input_data_set.h"

#include "../lang/lang_fixture.h"
#include "qorhost/status.h"

namespace {

using qor::lang::testing::LangTest;

class InputDataSetTest : public LangTest {};

TEST_F(InputDataSetTest, DataNamesTheDataSetElseTheLastOneCreated) {
    std::string error;
    // The option stores WORK.MADE for work.made, so rows that fall back expect upper case, while
    // names written in a statement come back as typed.
    ASSERT_EQ(language().options().set("_LAST_", "work.made", error), QOR_OK) << error;
    // DATA= counts only as a whole word outside quotes, so TITLE='DATA=no' and METADATA=x are
    // passed over. Options in parentheses stay with the name, blanks before them are dropped, and
    // a quoted ')' does not close them.
    const struct {
        const char *statement;
        const char *data_set;  // null: refused
    } cases[] = {
        {"PRINT DATA=work.a", "work.a"},
        {"PRINT data = a (obs=2 where=(x > 1)) noobs", "a(obs=2 where=(x > 1))"},
        {"PRINT LABEL DATA=b(where=(s = 'a b)')) N", "b(where=(s = 'a b)'))"},
        {"PRINT TITLE='DATA=no' DATA=c", "c"},
        {"PRINT METADATA=x DATA=d", "d"},
        {"PRINT", "WORK.MADE"},
        {"PRINT NOOBS", "WORK.MADE"},
        {"PRINT DATA=_last_", "WORK.MADE"},
        {"PRINT DATA=_LAST_ (obs=1)", "WORK.MADE(obs=1)"},
        {"PRINT DATA=", nullptr},
        {"PRINT DATA=(obs=1)", nullptr},
        {"PRINT DATA=a(obs=1", nullptr},
    };
    for (const auto &c : cases) {
        std::string data_set;
        // Without this, the text left by one refused row would satisfy the check of the next.
        error.clear();
        bool ok = qor::procs::input_data_set(c.statement, data_set, error);
        if (!c.data_set) {
            EXPECT_FALSE(ok) << c.statement << " gave " << data_set;
            EXPECT_EQ(error, "DATA= names no data set.") << c.statement;
        } else {
            EXPECT_TRUE(ok) << c.statement << ": " << error;
            EXPECT_EQ(data_set, c.data_set) << c.statement;
        }
    }
}

TEST_F(InputDataSetTest, NothingCreatedYetIsRefusedWithItsReason) {
    EXPECT_EQ(language().options().text("_LAST_"), "_NULL_");
    std::string data_set, error;
    EXPECT_FALSE(qor::procs::input_data_set("CONTENTS", data_set, error));
    EXPECT_NE(error.find("_LAST_=_NULL_"), std::string::npos) << error;
    // Naming _LAST_ outright is no way round the refusal: it leads to the same _NULL_.
    EXPECT_FALSE(qor::procs::input_data_set("CONTENTS DATA=_LAST_", data_set, error));
}

TEST_F(InputDataSetTest, TheLastOptionTakesDataSetNamesOnly) {
    const struct {
        const char *value;
        const char *stored;  // null: refused, the option keeps its value
    } cases[] = {
        {"work.a", "WORK.A"},  {"Lib1.Member_2", "LIB1.MEMBER_2"},
        {"solo", "WORK.SOLO"}, {"_null_", "_NULL_"},
        {"9bad", nullptr},     {"toolonglib.a", nullptr},
        {"a.b.c", nullptr},    {"", nullptr},
        {"work.", nullptr},
    };
    for (const auto &c : cases) {
        std::string error;
        // Each row starts from a known value, so a refused one can be seen to leave WORK.BEFORE in
        // place.
        ASSERT_EQ(language().options().set("_LAST_", "work.before", error), QOR_OK);
        qor_status status = language().options().set("_LAST_", c.value, error);
        if (c.stored) {
            EXPECT_EQ(status, QOR_OK) << c.value << ": " << error;
            EXPECT_EQ(language().options().text("_LAST_"), c.stored) << c.value;
        } else {
            EXPECT_NE(status, QOR_OK) << c.value;
            EXPECT_EQ(language().options().text("_LAST_"), "WORK.BEFORE") << c.value;
        }
    }
}

}  // namespace
