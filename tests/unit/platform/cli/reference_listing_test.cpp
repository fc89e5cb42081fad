// qor --list: the reference pages come from the host's real catalogues.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "funcs/catalogue.h"
#include "lang/options.h"

namespace {

// Runs the real qor binary once per listing and searches the captured text for table rows. run()
// starts the process through a shell and hands back its exit status with its standard output;
// has_row() or a direct find then looks for the expected row. Two tests build their rows from the
// catalogue and option table linked into the test, so a newly added routine or option is checked
// without an edit here. The check goes from table to page: a row with no matching entry goes
// unnoticed.
struct Result {
    int status;
    std::string output;
};

// The arguments pass through a shell, so a caller that wants standard error in the output adds
// 2>&1. The status stays -1 when popen fails or the process did not exit normally.
Result run(const std::string &args) {
    std::string command = std::string(QOR_TEST_BIN_DIR) + "/qor " + args;
    Result r{-1, {}};
    FILE *p = popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The newline ties the match to the start of a line and the closing bar to the whole cell, so a
// row for SUBSTRN does not pass for SUBSTR.
bool has_row(const std::string &page, const std::string &first_cell) {
    return page.find("\n| " + first_cell + " |") != std::string::npos;
}

}  // namespace

// Every routine of the catalogue has its row on the page of its kind.
TEST(ReferenceListing, EveryRoutineOfTheCatalogueIsListed) {
    const Result functions = run("--list functions");
    const Result formats = run("--list formats");
    const Result informats = run("--list INFORMATS");
    ASSERT_EQ(functions.status, 0);
    ASSERT_EQ(formats.status, 0);
    ASSERT_EQ(informats.status, 0);
    size_t checked = 0;
    for (const qor::funcs::Routine &r : qor::funcs::Catalogue::instance().routines()) {
        std::string name(r.name);
        bool listed = false;
        if (r.kind == QOR_ROUTINE_FUNCTION || r.kind == QOR_ROUTINE_CALL) {
            listed = has_row(functions.output, name);
        } else {
            const std::string &page =
                r.kind == QOR_ROUTINE_FORMAT ? formats.output : informats.output;
            // The closing backquote is left off, so the DATE prefix matches `DATEw.` and the COMMA
            // prefix matches `COMMAw.d`. The nameless routine is shown as plain `w.d`.
            std::string shown = name.empty() ? "`w.d`" : "`" + name + "w.";
            listed = page.find("\n| " + shown) != std::string::npos;
        }
        EXPECT_TRUE(listed) << "kind " << r.kind << " routine " << name;
        ++checked;
    }
    // Without this an empty catalogue would pass, since the loop would check nothing.
    EXPECT_GT(checked, 100u);
}

// Rows that show what a reader looks for: a signature, limits, a status text.
TEST(ReferenceListing, RowsShowFormsLimitsAndTexts) {
    struct Case {
        const char *listing;
        const char *row;
    } cases[] = {
        {"functions", "| SUBSTR | `SUBSTR(c, n, [n])` | 2 to 3 | text |"},
        {"functions", "| MAX | `MAX(n, ...)` | 1 or more | number |"},
        {"functions", "| LAG | `LAG(n)` | 1 | number | not callable from Lua |"},
        {"functions", "| TODAY | `TODAY()` | none | number |"},
        {"functions", "| STREAMINIT | `STREAMINIT(n)` | 1 |  |"},
        {"formats", "| `DATEw.` | number | 5 to 11 (default 7) | none |"},
        {"formats", "| `$UPCASEw.` | text | 1 to 32767 (default the value's length) | none |"},
        {"informats",
         "| `COMMAw.d` | number | 1 to 32 (default the whole input) | 0 to 31 (default 0) |"},
        {"messages", "| -2147479548 | 0x80001004 | error | The member does not exist. |"},
        {"messages", "| 2049 | 0x00000801 | note | End of data. |"},
        {"messages", "| 926 | 4 | `%3zLua step %s completed with return code %d.` |"},
        {"options", "| LINESIZE (LS) | 32-bit integer | `132` | 64 to 256 |"},
        {"options", "| OBS | 64-bit integer | `MAX` | 0 to MAX |"},
        {"options", "| WORK | text, read-only | set when qor starts |"},
    };
    for (const Case &c : cases) {
        Result r = run(std::string("--list ") + c.listing);
        EXPECT_EQ(r.status, 0) << c.listing;
        EXPECT_NE(r.output.find(c.row), std::string::npos) << c.listing << ": " << c.row;
    }
}

TEST(ReferenceListing, EveryOptionIsListedOnce) {
    const Result options = run("--list options");
    ASSERT_EQ(options.status, 0);
    qor::lang::OptionTable table;
    for (const auto &o : table.all()) {
        // Ends in a space, not a bar, because an alias may follow the name, as in LINESIZE (LS).
        std::string row = std::string("\n| ") + o.spec->name + " ";
        size_t at = options.output.find(row);
        EXPECT_NE(at, std::string::npos) << o.spec->name;
        // If the first search failed, at + 1 wraps to 0 and this one finds nothing either, so only
        // the check above reports.
        EXPECT_EQ(options.output.find(row, at + 1), std::string::npos) << o.spec->name;
    }
}

TEST(ReferenceListing, UnknownListingOrUnwritableOutputFails) {
    Result unknown = run("--list everything 2>&1");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.output.find("unknown listing \"everything\""), std::string::npos);
    Result missing = run("--list 2>&1");
    EXPECT_EQ(missing.status, 2);
    // The order of redirections matters: standard error goes to the pipe first, then standard
    // output alone moves to /dev/full. Reversed, the message would be lost too.
    Result full = run("--list functions 2>&1 >/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.output.find("cannot write the functions listing"), std::string::npos);
}
