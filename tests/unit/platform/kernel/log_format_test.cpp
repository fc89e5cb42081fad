/*
 * Tests the log's printf-like formatter and the Log class that writes prefixed lines. The same
 * format_into is driven from two argument sources, an array of tagged items and a C variadic list,
 * while take_severity strips a leading severity code from a format. Log output is caught by a
 * handler that collects the finished lines.
 */
#include "kernel/log_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/host.h"

using namespace qor::kernel;

namespace {

std::string format_items(std::string_view format, std::initializer_list<qor_message_item> items) {
    std::vector<qor_message_item> list(items);
    ItemFormatArgs args(list.data(), list.size());
    std::string out;
    format_into(out, format, args);
    return out;
}

// The first field tells the kinds apart: 1 for text, 0 for an integer.
qor_message_item text(const char *t) { return {1, 0, t}; }
qor_message_item integer(int32_t i) { return {0, i, nullptr}; }

struct SeverityCase {
    const char *format;
    Severity severity;
    const char *rest;
};

}  // namespace

TEST(LogFormat, SeverityCodesAreTakenWithTheBlanksAfterThem) {
    const SeverityCase cases[] = {
        {"%1zboom", Severity::error, "boom"},      {"%1Z  boom", Severity::error, "boom"},
        {"%2z warn", Severity::warning, "warn"},   {"%3z   note", Severity::note, "note"},
        {"%4zplain", Severity::plain, "%4zplain"}, {"plain %1z", Severity::plain, "plain %1z"},
        {"%1", Severity::plain, "%1"},
    };
    for (const SeverityCase &c : cases) {
        // take_severity moves the start of f past the code and its blanks, so f is made afresh for
        // each case. A code counts only at the very start, and %4z is left in the text.
        std::string_view f = c.format;
        EXPECT_EQ(take_severity(f), c.severity) << c.format;
        EXPECT_EQ(f, c.rest) << c.format;
    }
}

TEST(LogFormat, DirectivesOfTheDialect) {
    EXPECT_EQ(format_items("%s=%d", {text("x"), integer(-42)}), "x=-42");
    EXPECT_EQ(format_items("[%5s|%-4d]", {text("ab"), integer(7)}), "[   ab|7   ]");
    EXPECT_EQ(format_items("100%%", {}), "100%");
    EXPECT_EQ(format_items("%x %u", {integer(255), integer(3)}), "ff 3");
}

TEST(LogFormat, CountedTextTakesExactlyItsLength) {
    // Unlike in printf, the star gives the most bytes to take, not a least width: 3 cuts abcdef to
    // abc, and a zero or negative count gives nothing.
    EXPECT_EQ(format_items("<%*s>", {integer(3), text("abcdef")}), "<abc>");
    EXPECT_EQ(format_items("<%*s>", {integer(0), text("abc")}), "<>");
    EXPECT_EQ(format_items("<%*s>", {integer(-5), text("abc")}), "<>");
    // A zero byte before the length ends the text early.
    EXPECT_EQ(format_items("<%*s>", {integer(10), text("ab")}), "<ab>");
}

TEST(LogFormat, MissingArgumentsAndUnknownDirectivesNeverCrash) {
    EXPECT_EQ(format_items("%s and %d and %*s", {}), " and 0 and ");
    EXPECT_EQ(format_items("%q %", {}), "%q %");
    EXPECT_EQ(format_items("%", {}), "%");
    // An item of the other kind is converted rather than refused.
    EXPECT_EQ(format_items("%d", {text("12")}), "12");
    EXPECT_EQ(format_items("%s", {integer(5)}), "5");
    // Huge widths are clamped rather than honoured.
    EXPECT_LE(format_items("%999999999d", {integer(1)}).size(), 4096u);
}

namespace {

// va_end runs before the formatting, so VaFormatArgs must keep its own copy of the argument list.
std::string format_va(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    VaFormatArgs args(ap);
    va_end(ap);
    std::string out;
    format_into(out, format, args);
    return out;
}

}  // namespace

TEST(LogFormat, VariadicArgumentsHonourLengthModifiers) {
    // 1L << 40 needs a 64-bit long; read as a 32-bit int it would print as 0, since its low 32
    // bits are all zero.
    EXPECT_EQ(format_va("%ld|%lld|%zu|%d", 1L << 40, 5LL, size_t{9}, 3),
              "1099511627776|5|9|3");
    EXPECT_EQ(format_va("%.2f", 2.345), "2.35");
    EXPECT_EQ(format_va("%*s!", 2, "hello"), "he!");
}

TEST(Log, LinesCarryTheirPrefixesAndAreCounted) {
    std::vector<std::string> lines;
    Log log(nullptr);
    log.push_handler([&](std::string_view l) { lines.emplace_back(l); });
    log.error("bad");
    log.warning("careful");
    log.note("fyi");
    log.plain("just text");
    log.write(Severity::error, "two\nlines");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "ERROR: bad");
    EXPECT_EQ(lines[1], "WARNING: careful");
    EXPECT_EQ(lines[2], "NOTE: fyi");
    EXPECT_EQ(lines[3], "just text");
    EXPECT_EQ(lines[4], "ERROR: two");
    // The continuation line is indented by seven blanks, the length of the ERROR prefix with its
    // colon and blank.
    EXPECT_EQ(lines[5], "       lines");
    // The message of two lines counts once, which together with the first error makes two.
    EXPECT_EQ(log.error_count(), 2u);
    EXPECT_EQ(log.warning_count(), 1u);
}
