// How a variable definition's format text splits into name, width and
// decimals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/format_parsing.h"
#include "host/kernel_access.h"
#include "support/fake_kernel.h"

namespace {

// Points the module's host binding at a fake kernel for the test's length.
class Bound {
  public:
    // The binding is shared with the module, so the earlier kernel is remembered and put back by
    // the destructor. Copying is disabled because a copy would hold a kernel of its own while the
    // binding still pointed at the first one.
    Bound() : saved_(qor::host::binding().kernel) { qor::host::binding().kernel = &kernel_.kernel; }
    ~Bound() { qor::host::binding().kernel = saved_; }
    Bound(const Bound &) = delete;
    Bound &operator=(const Bound &) = delete;

  private:
    fake::Kernel kernel_;
    qor_kernel *saved_;
};

// One text and the expected parts. from_text is true in exactly the rows whose text contains a
// period; a missing number is expected as 0.
struct Case {
    const char *text;
    const char *name;
    int width;
    int decimals;
    bool from_text;
};

// A null result means success. Names come back in upper case and keep a leading dollar sign, so
// "$char12." gives "$CHAR" and width 12.
TEST(FormatSpec, TextsSplitIntoNameWidthAndDecimals) {
    Bound bound;
    const Case cases[] = {
        {"comma10.2", "COMMA", 10, 2, true},
        {"$char12.", "$CHAR", 12, 0, true},
        {"best.", "BEST", 0, 0, true},
        {"date9.", "DATE", 9, 0, true},
        {"f.3", "F", 0, 3, true},
        {"8.2", "", 8, 2, true},
        {"best", "BEST", 0, 0, false},
        {"$upcase", "$UPCASE", 0, 0, false},
        {"", "", 0, 0, false},
    };
    for (const Case &c : cases) {
        qor::data::FormatSpec spec;
        EXPECT_EQ(qor::data::parse_format_spec(c.text, std::strlen(c.text), spec), nullptr)
            << c.text;
        EXPECT_EQ(std::string(spec.name, static_cast<size_t>(spec.length)), c.name) << c.text;
        EXPECT_EQ(spec.name[spec.length], '\0') << c.text;
        EXPECT_EQ(spec.width, c.width) << c.text;
        EXPECT_EQ(spec.decimals, c.decimals) << c.text;
        EXPECT_EQ(spec.from_text, c.from_text) << c.text;
    }
}

// The limit is tried from both sides: a name of 32 characters passes and one of 33 is refused,
// with or without a period needed to end it. In the accepted text the digits count as width, not
// name, hence length 32 and width 12.
TEST(FormatSpec, NamesAndWidthsTheHostCannotHoldAreRefused) {
    Bound bound;
    const std::string long_name = std::string(33, 'f') + ".";
    const std::string longest = std::string(32, 'f') + "12.";
    for (const std::string &bad : {long_name, std::string(40, 'g'), std::string("w99999.")}) {
        qor::data::FormatSpec spec;
        EXPECT_NE(qor::data::parse_format_spec(bad.data(), bad.size(), spec), nullptr) << bad;
    }
    qor::data::FormatSpec spec;
    EXPECT_EQ(qor::data::parse_format_spec(longest.data(), longest.size(), spec), nullptr);
    EXPECT_EQ(spec.length, 32);
    EXPECT_EQ(spec.width, 12);
}

}  // namespace
