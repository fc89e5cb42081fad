/*
 * Checks how a marked key is split into direction, number type and name, and which keys count as
 * results. Both tests walk a table of keys and print the failing key. They share no state and need
 * no kernel.
 */
#include "io/marked_name.h"

#include <gtest/gtest.h>

using qor::io::Direction;
using qor::io::marks_result;
using qor::io::parse_marked_name;

// A valid key's rest keeps the type mark that its name drops, as in total <dbl>. Only the last
// type mark is taken off, so value<dbl><int> leaves the name value<dbl>. A bad name empties both
// fields, but the direction already read stays.
TEST(MarkedName, DirectionNumberTypeAndName) {
    struct Case {
        const char *key;
        Direction direction;
        bool float_numbers;
        const char *name;
        const char *rest;
    } cases[] = {
        {"total", Direction::in, false, "total", "total"},
        {"<out> total <dbl>", Direction::out, true, "total", "total <dbl>"},
        {"  <inout>label  ", Direction::in_out, false, "label", "label"},
        {"<out>count<int>", Direction::out, false, "count", "count<int>"},
        {"<inout><out>x", Direction::in_out, false, "", ""},
        {"<out>", Direction::out, false, "", ""},
        {"<dbl>", Direction::in, true, "", ""},
        {"<out><dbl>", Direction::out, true, "", ""},
        {"1st", Direction::in, false, "", ""},
        {"<out> _x", Direction::out, false, "", ""},
        {"value<dbl><int>", Direction::in, false, "value<dbl>", "value<dbl><int>"},
        {"<OUT>x", Direction::in, false, "", ""},
    };
    for (const Case &c : cases) {
        auto m = parse_marked_name(c.key);
        EXPECT_EQ(m.direction, c.direction) << c.key;
        EXPECT_EQ(m.float_numbers, c.float_numbers) << c.key;
        EXPECT_EQ(m.name, c.name) << c.key;
        EXPECT_EQ(m.rest, c.rest) << c.key;
    }
}

// Only blanks may come before the mark: a tab does not count, nor does a mark after the name.
TEST(MarkedName, ResultEntriesAreMarkedAfterLeadingBlanks) {
    struct Case {
        const char *key;
        bool result;
    } cases[] = {{"<out>a", true}, {"   <inout>a", true}, {"a<out>", false},
                 {"<in>a", false}, {"", false},           {"\t<out>a", false}};
    for (const Case &c : cases) EXPECT_EQ(marks_result(c.key), c.result) << c.key;
}
