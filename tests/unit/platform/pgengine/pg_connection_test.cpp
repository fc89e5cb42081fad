// What the POSTGRES engine shows of a connection string: every setting but
// the password, whatever form the string takes.
#include "pgengine/pg_connection.h"

#include <gtest/gtest.h>

namespace qor::pgengine {
namespace {

TEST(ShownConninfo, LeavesOutThePasswordOfEveryForm) {
    struct Case {
        const char *conninfo;
        const char *shown;
    };
    const Case cases[] = {
        {"dbname=sales password=hunter2", "dbname=sales"},
        {"host=/tmp/socket dbname=sales user=ann password='two words'",
         "user=ann dbname=sales host=/tmp/socket"},
        {"postgresql://ann:hunter2@localhost:5433/sales", "user=ann dbname=sales host=localhost port=5433"},
        {"postgresql:///sales?password=hunter2&sslmode=disable", "dbname=sales sslmode=disable"},
        {"dbname='my db'", "dbname='my db'"},
    };
    for (const Case &c : cases) {
        std::string shown = shown_conninfo(c.conninfo);
        EXPECT_EQ(shown, c.shown) << c.conninfo;
        EXPECT_EQ(shown.find("hunter2"), std::string::npos) << c.conninfo;
        EXPECT_EQ(shown.find("two words"), std::string::npos) << c.conninfo;
    }
}

TEST(ShownConninfo, IsEmptyForAStringThatDoesNotParse) {
    // The parser's own message would quote the string, password and all.
    EXPECT_EQ(shown_conninfo("nosuchkeyword=1 password=hunter2"), "");
    EXPECT_EQ(shown_conninfo("dbname='unclosed password=hunter2"), "");
}

TEST(QuotedIdentifier, DoublesInnerQuotes) {
    EXPECT_EQ(quoted("order"), "\"order\"");
    EXPECT_EQ(quoted("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(quoted("qor$missing"), "\"qor$missing\"");
}

}  // namespace
}  // namespace qor::pgengine
