/*
 * Splits names of the form library.member and checks the status, the kind and the upper-cased
 * parts, then tries the helpers for comparing without case and for parsing integers.
 */
#include "data/names.h"

#include <gtest/gtest.h>

#include "data/data_routines.h"
#include "qorhost/status.h"

namespace {

struct Split {
    const char *text;
    qor_status status;
    int32_t kind;
    const char *libref;
    const char *member;
};

}  // namespace

TEST(MemberNamesTest, SplitValidatesAndUpperCases) {
    // Both sides of the length limits are here: a libref of 8 letters passes and 9 fails, a member
    // name of 32 passes and 33 fails. The kind is 2 with both parts, 1 for a lone member name,
    // which gets WORK, and 0 on failure.
    const Split cases[] = {
        {"work.a", QOR_OK, 2, "WORK", "A"},
        {"  Lib.Member_1 ", QOR_OK, 2, "LIB", "MEMBER_1"},
        {"alone", QOR_OK, 1, "WORK", "ALONE"},
        {"_x._y", QOR_OK, 2, "_X", "_Y"},
        {"abcdefgh.a", QOR_OK, 2, "ABCDEFGH", "A"},
        {"abcdefghi.a", QOR_ERR_NAME_TOO_LONG, 0, "", ""},
        {"a.abcdefghijabcdefghijabcdefghij12", QOR_OK, 2, "A", "ABCDEFGHIJABCDEFGHIJABCDEFGHIJ12"},
        {"a.abcdefghijabcdefghijabcdefghij123", QOR_ERR_NAME_TOO_LONG, 0, "", ""},
        {"../etc.passwd", QOR_ERR_BAD_NAME, 0, "", ""},
        {"a./b", QOR_ERR_BAD_NAME, 0, "", ""},
        {"a.b.c", QOR_ERR_BAD_NAME, 0, "", ""},
        {"1a.b", QOR_ERR_BAD_NAME, 0, "", ""},
        {".b", QOR_ERR_BAD_NAME, 0, "", ""},
        {"", QOR_ERR_BAD_NAME, 0, "", ""},
        {"a.", QOR_ERR_BAD_NAME, 0, "", ""},
    };
    const qor_data_routines *R = qor::data::data_routines();
    for (const Split &c : cases) {
        qor_member_name lib{}, mem{};
        // Starts at -1 so that the 0 expected on failure proves that the call wrote it.
        int32_t kind = -1;
        EXPECT_EQ(R->split_member_name(3, c.text, -1, &kind, 2, &lib, &mem), c.status) << c.text;
        EXPECT_EQ(kind, c.kind) << c.text;
        EXPECT_EQ(std::string(lib.text, lib.length), c.libref) << c.text;
        EXPECT_EQ(std::string(mem.text, mem.length), c.member) << c.text;
    }
}

TEST(MemberNamesTest, SmallHelpersOfTheFamily) {
    const qor_data_routines *R = qor::data::data_routines();
    EXPECT_EQ(R->compare_ci("V", "v", 1), 0);
    EXPECT_EQ(R->compare_ci("LABEL", "lab", 3), 0);
    EXPECT_NE(R->compare_ci("TYPE", "lab", 3), 0);
    size_t used = 0;
    int64_t value = 0;
    // Parsing stops at the first character that is no digit and reports how many were used, so
    // 12.2 gives 12 with 2 used. Without a leading digit, or beyond the int64_t range, it fails.
    EXPECT_EQ(R->parse_integer("12.2", 4, 0, &used, &value), QOR_OK);
    EXPECT_EQ(used, 2u);
    EXPECT_EQ(value, 12);
    EXPECT_NE(R->parse_integer(".2", 2, 0, &used, &value), QOR_OK);
    EXPECT_NE(R->parse_integer("99999999999999999999", 20, 0, &used, &value), QOR_OK);
}
