// The listing's pages and tables, written into a string with a layout of
// the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/titles.h"
#include "procs/listing_page.h"
#include "procs/listing_table.h"

using qor::lang::Headings;
using qor::procs::ListingColumn;
using qor::procs::ListingLayout;
using qor::procs::ListingTable;
using qor::procs::ListingTableStyle;
using qor::procs::ListingWriter;

namespace {

// The date is off so that the expected text does not change from day to day. The page number is
// on, but shows only where the writer has headings.
ListingLayout layout(size_t line_size, size_t page_size, bool center) {
    ListingLayout l;
    l.line_size = line_size;
    l.page_size = page_size;
    l.center = center;
    l.date = false;
    l.number = true;
    return l;
}

// Gives the lines without their newlines. The text must end in a newline, because the position of
// the next one decides where the loop goes on.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

}  // namespace

TEST(ListingPages, HeaderTitlesFootnotesAndBreaksAfterThePageSize) {
    Headings headings;
    headings.set_title(1, "Report");
    headings.set_title(3, "third");
    headings.set_footnote(1, "end");
    std::string out;
    {
        // The block ends the writer before out is read: no call here closes the last page, yet its
        // blank line and footnote are expected.
        ListingWriter writer(out, layout(30, 10, true), &headings);
        // Five rows are one more than the 4 body lines a page has, so row 5 opens page 2. That
        // page is not padded: its footnote follows after one blank line.
        for (int i = 1; i <= 5; ++i) writer.line("row " + std::to_string(i));
    }
    // 4 header lines, 4 body lines, the closing blank and the footnote: 10.
    const std::vector<std::string> expected = {
        "            Report      Page 1", "", "            third", "",
        "            row 1", "            row 2", "            row 3", "            row 4", "",
        "             end",
        "            Report      Page 2", "", "            third", "",
        "            row 5", "", "             end"};
    EXPECT_EQ(lines_of(out), expected) << out;
    // The page count lives in the headings, not in the writer, so it can still be read after the
    // writer is gone.
    EXPECT_EQ(headings.page(), 2);
}

TEST(ListingPages, TitleLinesClearTheLinesAboveThem) {
    Headings h;
    h.set_title(1, "a");
    h.set_title(2, "b");
    h.set_title(3, "c");
    h.set_title(2, "B");
    EXPECT_EQ(h.title_count(), 2);
    EXPECT_EQ(h.titles()[1], "B");
    EXPECT_TRUE(h.titles()[2].empty());
    h.set_title(1, "");
    EXPECT_EQ(h.title_count(), 0);
}

TEST(ListingPages, AnEmptyPageBodyTakesNoBlankLineAndKeepTogetherBreaks) {
    std::string out;
    {
        ListingLayout l = layout(40, 15, false);
        // With no number, date or titles, the page has nothing to put in a header.
        l.number = false;
        Headings none;
        ListingWriter writer(out, l, &none);
        writer.blank();  // nothing: no header, so this starts the body
        writer.line("first");
        writer.keep_together(20);  // more than a page: a new page
        writer.line("second");
    }
    // A page closes with one blank line, hence the one after first and the one after second.
    EXPECT_EQ(out, "\nfirst\n\nsecond\n\n");
}

TEST(ListingTables, WideTablesSplitIntoPanelsThatRepeatTheFirstColumn) {
    std::string out;
    {
        // Without headings there is no page header, even though the layout asks for numbers, so
        // out begins with the column headings.
        ListingWriter writer(out, layout(30, 60, false), nullptr);
        // The first flag aligns a column to the right, the second repeats it at the start of each
        // panel.
        ListingTable table(writer, {{"Obs", true, true}, {"alpha", true}, {"beta", true}, {"gamma", true}});
        table.add_row({"1", "111111", "2", "3"});
        table.add_row({"2", "1", "222222222", "3"});
    }
    // Obs, alpha and beta take 3 + 4 + 6 + 4 + 9 = 26 of the 30 places. Gamma would need 4 + 5
    // more, 35 in all, so it moves to a second panel, which prints both rows again.
    EXPECT_EQ(out,
              "Obs     alpha         beta\n"
              "\n"
              "  1    111111            2\n"
              "  2         1    222222222\n"
              "\n"
              "Obs    gamma\n"
              "\n"
              "  1        3\n"
              "  2        3\n");
}

TEST(ListingTables, CentringPlacesEachPanelAsOneBlock) {
    std::string out;
    {
        ListingWriter writer(out, layout(20, 60, true), nullptr);
        // Widths 2 and 6 with 4 blanks between them make the block 12 wide. Rows are not centred
        // one by one, or the columns would no longer line up.
        ListingTable table(writer, {{"n", true}, {"name"}});
        table.add_row({"10", "ab"});
        table.add_row({"2", "abcdef"});
    }
    // The block is 12 wide: 4 blanks put it in the middle of 20.
    EXPECT_EQ(out,
              "     n    name\n"
              "\n"
              "    10    ab\n"
              "     2    abcdef\n");
}

TEST(ListingTables, PagesMeasureTheirOwnRowsUnlessTheWidthsAreFixed) {
    // Runs the same 12 rows with or without fixed widths, and splits the output once the writer
    // has finished.
    auto run = [](bool fixed) {
        Headings headings;
        std::string out;
        {
            ListingWriter writer(out, layout(40, 15, false), &headings);
            ListingTableStyle style;
            // When not fixed, the columns pass a width of 0 and each page is measured by its own
            // rows: v is 1 wide on page 1, which holds only x, and 9 wide on page 2.
            style.fixed_widths = fixed;
            // Fixed: as wide as the widest value of every page.
            ListingTable table(writer, {{"k", true, true, fixed ? 2u : 0u}, {"v", true, false, fixed ? 9u : 0u}},
                               style);
            // Ten rows fill page 1, so the long values begin exactly with page 2.
            for (int i = 1; i <= 12; ++i) table.add_row({std::to_string(i), i <= 10 ? "x" : "longvalue"});
        }
        return lines_of(out);
    };
    // A page of 15 lines: its header (2), the column heading and a blank
    // (2), 10 rows, the closing blank.
    const std::vector<std::string> measured = {
        "                                  Page 1", "", " k    v", "",
        " 1    x", " 2    x", " 3    x", " 4    x", " 5    x", " 6    x", " 7    x", " 8    x",
        " 9    x", "10    x", "",
        "                                  Page 2", "", " k            v", "",
        "11    longvalue", "12    longvalue", ""};
    EXPECT_EQ(run(false), measured);
    // Fixed widths change the spacing but not the paging. Page 1 already leaves 9 places for v,
    // and page 2 looks the same both ways because its widest value is 9 long.
    const std::vector<std::string> fixed = run(true);
    ASSERT_EQ(fixed.size(), measured.size());
    EXPECT_EQ(fixed[2], " k            v");
    EXPECT_EQ(fixed[4], " 1            x");
    EXPECT_EQ(fixed[19], "11    longvalue");
}

TEST(ListingTables, APageTooSmallForItsHeadingsStillShowsEveryRowUnderItsColumnHeading) {
    Headings headings;
    // Ten titles and six footnotes are 16 lines, already more than the page's 15, so no room is
    // left for a body.
    for (int n = 1; n <= 10; ++n) headings.set_title(n, "t" + std::to_string(n));
    for (int n = 1; n <= 6; ++n) headings.set_footnote(n, "f" + std::to_string(n));
    std::string out;
    {
        ListingWriter writer(out, layout(40, 15, false), &headings);
        ListingTable table(writer, {{"Obs", true, true}, {"x", true}});
        table.add_row({"1", "10"});
        table.add_row({"2", "20"});
    }
    const std::vector<std::string> lines = lines_of(out);
    std::vector<std::string> rows;
    // Looks for each column heading and collects the line two below it, past the blank. A row
    // printed without its own heading would be missing from the result.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "Obs     x") continue;
        ASSERT_LT(i + 2, lines.size());
        EXPECT_EQ(lines[i + 1], "");
        rows.push_back(lines[i + 2]);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"  1    10", "  2    20"})) << out;
    // Two rows make two pages: each page carries one row in spite of its size.
    EXPECT_EQ(headings.page(), 2);
}
