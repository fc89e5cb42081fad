/*
 * Checks how a text such as comma10.2 is split into name, width and decimals. The parse helper
 * builds the request, calls parse_format_spec through the routine table and gathers the outputs in
 * Parsed for the tests to compare. Width and decimals are preset by the caller and change only as
 * far as the text gives them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "qorhost/status.h"
#include "routine_caller.h"

namespace qor::funcs::testing {
namespace {

// The name and flags are filled in only when status is 0. After a refusal they stay empty and 0.
struct Parsed {
    qor_status status;
    std::string name;  // trailing blanks dropped
    int32_t width, decimals;
    uint32_t flags;
};

Parsed parse(std::string_view text) {
    qor_format_spec_request request{};
    // The request only points at the text, so the caller's string has to live through the call. A
    // temporary argument does, up to the end of the full expression.
    request.text = text.data();
    request.length = static_cast<uint16_t>(text.size());
    char name[QOR_FORMAT_NAME_SIZE];
    // The filler shows up in the name if the routine leaves part of the field without blanks.
    std::memset(name, '#', sizeof name);
    Parsed p{0, "", -1, 0, 0};  // presets as a caller makes them
    p.status = routines().parse_format_spec(&request, name, &p.width, &p.decimals);
    if (p.status == 0) {
        std::string field(name, sizeof name);
        // For a blank field the search returns npos, and adding 1 wraps to 0, which gives the
        // empty name expected for 8.2.
        p.name = field.substr(0, field.find_last_not_of(' ') + 1);
        EXPECT_EQ(request.name_length, static_cast<int32_t>(p.name.size()));
        p.flags = request.spec_flags;
    }
    return p;
}

// A width without decimals sets decimals to -1, as in best12, whereas best alone leaves the preset
// 0. The dollar sign stays in the name and also sets the character flag.
TEST(FormatSpec, SplitsNameWidthAndDecimals) {
    struct Case {
        const char *text;
        const char *name;
        int32_t width, decimals;
        bool character;
    } cases[] = {
        {"comma10.2", "comma", 10, 2, false},
        {"$char12.", "$char", 12, -1, true},
        {"best12", "best", 12, -1, false},
        {"best.", "best", -1, 0, false},  // no width: presets stay
        {"best", "best", -1, 0, false},
        {"8.2", "", 8, 2, false},
        {".3", "", -1, 3, false},
        {"$.", "$", -1, 0, true},
        {"$5.", "$", 5, -1, true},
        {"  date9.  ", "date", 9, -1, false},
        {"yymmdd10.", "yymmdd", 10, -1, false},
        {"e_x32767.", "e_x", 32767, -1, false},
    };
    for (const auto &c : cases) {
        Parsed p = parse(c.text);
        ASSERT_EQ(p.status, QOR_OK) << c.text;
        EXPECT_EQ(p.name, c.name) << c.text;
        EXPECT_EQ(p.width, c.width) << c.text;
        EXPECT_EQ(p.decimals, c.decimals) << c.text;
        EXPECT_EQ(p.flags == QOR_FORMAT_CHARACTER, c.character) << c.text;
    }
}

// The limits are met from both sides: a name of 32 letters passes and 33 fail, and width 32768 is
// refused where 32767 is accepted above.
TEST(FormatSpec, RefusesWhatIsNoSpecification) {
    for (const char *text : {"", "   ", "comma10.2.", "com ma", "10comma", "comma1x", "best32768.",
                             "best123456.", "comma10.2x", "$$char", "a-b", "best.100000"})
        EXPECT_EQ(parse(text).status, QOR_ERR_BAD_FORMAT_SPEC) << "'" << text << "'";
    EXPECT_EQ(parse(std::string(33, 'a') + ".").status, QOR_ERR_BAD_FORMAT_SPEC);
    EXPECT_EQ(parse(std::string(32, 'a') + ".").status, QOR_OK);
    int32_t w = 0, dec = 0;
    char name[QOR_FORMAT_NAME_SIZE];
    EXPECT_EQ(routines().parse_format_spec(nullptr, name, &w, &dec), QOR_ERR_BAD_ARGUMENT);
    qor_format_spec_request bad{};
    bad.length = 5;  // a length without a text
    EXPECT_EQ(routines().parse_format_spec(&bad, name, &w, &dec), QOR_ERR_BAD_ARGUMENT);
}

}  // namespace
}  // namespace qor::funcs::testing
