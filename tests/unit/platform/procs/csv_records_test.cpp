// Records of delimited text: RFC 4180 quoting on the way in and out, line
// numbers of records that span lines, and the errors of a malformed file.
#include "procs/csv_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qor::procs {
namespace {

struct Read {
    std::vector<std::vector<std::string>> records;
    std::vector<size_t> lines;
    std::string error;
};

Read read_all(const std::string &text, char delimiter = ',') {
    Read out;
    std::FILE *f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    CsvReader reader(f, delimiter);
    std::vector<std::string> fields;
    size_t count = 0;
    while (reader.next(fields, count)) {
        out.records.emplace_back(fields.begin(), fields.begin() + static_cast<long>(count));
        out.lines.push_back(reader.line());
    }
    out.error = reader.error();
    std::fclose(f);
    return out;
}

using Records = std::vector<std::vector<std::string>>;

TEST(CsvRecords, FieldsAreReadAsQuotedOrPlain) {
    const struct {
        std::string text;
        Records records;
        std::vector<size_t> lines;
    } cases[] = {
        {"a,b\r\n1,2\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"a,b", {{"a", "b"}}, {1}},
        {"\"x,y\",\"say \"\"hi\"\"\"\n", {{"x,y", "say \"hi\""}}, {1}},
        {"\"two\nlines\",z\r\nnext,1\r\n", {{"two\nlines", "z"}, {"next", "1"}}, {1, 3}},
        {"\"\",,\"\"\r\n", {{"", "", ""}}, {1}},
        {"\n\na\n", {{""}, {""}, {"a"}}, {1, 2, 3}},
        {"in \"quotes\" later,x\n", {{"in \"quotes\" later", "x"}}, {1}},
        {"\"cr\r\ninside\"\r\n", {{"cr\r\ninside"}}, {1}},
    };
    for (const auto &c : cases) {
        Read r = read_all(c.text);
        EXPECT_EQ(r.error, "") << c.text;
        EXPECT_EQ(r.records, c.records) << c.text;
        EXPECT_EQ(r.lines, c.lines) << c.text;
    }
    Read tabs = read_all("a\tb,c\n", '\t');
    EXPECT_EQ(tabs.records, (Records{{"a", "b,c"}}));
}

TEST(CsvRecords, MalformedQuotingIsAnErrorWithItsLine) {
    const struct {
        std::string text;
        const char *error;
        size_t good_records;
    } cases[] = {
        {"a\n\"open,b\nc\n", "a quoted field that starts on line 2 does not end", 1},
        {"a\n\"closed\"x,b\n", "line 2 has text after the closing quote of a field", 1},
        {"\"closed\"\rx\n", "line 1 has text after the closing quote of a field", 0},
    };
    for (const auto &c : cases) {
        Read r = read_all(c.text);
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_EQ(r.records.size(), c.good_records) << c.text;
    }
}

TEST(CsvRecords, FieldsAreQuotedOnlyWhenTheyMustBe) {
    const struct {
        const char *text;
        const char *field;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {"in side", "in side"},
        {"a;b", "a;b"},
    };
    for (const auto &c : cases) {
        std::string out;
        append_csv_field(out, c.text, ',');
        EXPECT_EQ(out, c.field) << c.text;
    }
    std::string semicolon;
    append_csv_field(semicolon, "a;b", ';');
    EXPECT_EQ(semicolon, "\"a;b\"");
}

}  // namespace
}  // namespace qor::procs
