// The open requests of files and record files: mode and format letters to
// flags and back, and dotted record-file names to their request fields.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "host/kernel_access.h"
#include "io/open_specifiers.h"
#include "io/record_file_names.h"
#include "support/fake_kernel.h"

namespace {

using qor::io::SpecifierError;

// Points the global binding at its own fake kernel for as long as it lives. The destructor's body
// runs before the members are destroyed, so the binding never points at a dead kernel. It cannot
// be copied, since a second destructor would restore the pointer again.
class Bound {
  public:
    Bound() : saved_(qor::host::binding().kernel) { qor::host::binding().kernel = &kernel_.kernel; }
    ~Bound() { qor::host::binding().kernel = saved_; }
    Bound(const Bound &) = delete;
    Bound &operator=(const Bound &) = delete;

  private:
    fake::Kernel kernel_;
    qor_kernel *saved_;
};

struct FlagCase {
    const char *text;
    uint32_t flags;
    const char *letters;  // rebuilt from the flags
};

// The letters that come back spell out the defaults, so r returns as r-o. Where letters compete
// the last one wins: rl gives 0x0211, but rlo gives 0x1011, the same as plain r. A plus swaps bit
// 0x10 for 0x20, which turns 0x1011 into 0x1021.
TEST(FileOpenSpecifiers, ModeLettersGiveFlagsAndComeBack) {
    const FlagCase cases[] = {
        {"r", 0x1011, "r-o"},  {"w", 0x1012, "w-o"},   {"a", 0x1014, "a-o"},
        {"u", 0x1018, "u-o"},  {"W", 0x1012, "w-o"},   {"r+", 0x1021, "r+o"},
        {"r+-", 0x1011, "r-o"}, {"rb", 0x1091, "r-bo"}, {"rbf", 0x1111, "r-fo"},
        {"rl", 0x0211, "r-l"}, {"rp", 0x0411, "r-p"},  {"rs", 0x0811, "r-s"},
        {"rlo", 0x1011, "r-o"},
    };
    for (const FlagCase &c : cases) {
        qor::io::ParsedSpecifier parsed = qor::io::parse_mode(c.text);
        EXPECT_EQ(parsed.error, SpecifierError::none) << c.text;
        EXPECT_EQ(parsed.flags, c.flags) << c.text;
        EXPECT_EQ(qor::io::mode_letters(parsed.flags), c.letters) << c.text;
    }
}

// Several spellings share one set of flags, so the way back yields a single form: n and p- are
// both 0x201 and return as d-. A later sign or letter replaces an earlier one, as fbc ends with
// the flags of fc.
TEST(FileOpenSpecifiers, FormatLettersGiveFlagsAndComeBack) {
    const FlagCase cases[] = {
        {"n", 0x201, "d-"}, {"d", 0x001, "d"},   {"e", 0x001, "d"},   {"p", 0x011, "d+"},
        {"f", 0x008, "f"},  {"fy", 0x048, "fy"}, {"fr", 0x088, "fr"}, {"fb", 0x408, "fb"},
        {"fc", 0x808, "fc"}, {"v", 0x020, "v"},  {"b", 0x002, "b"},   {"n+", 0x011, "d+"},
        {"p-", 0x201, "d-"}, {"fbc", 0x808, "fc"}, {"F", 0x008, "f"},
    };
    for (const FlagCase &c : cases) {
        qor::io::ParsedSpecifier parsed = qor::io::parse_format(c.text);
        EXPECT_EQ(parsed.error, SpecifierError::none) << c.text;
        EXPECT_EQ(parsed.flags, c.flags) << c.text;
        EXPECT_EQ(qor::io::format_letters(parsed.flags), c.letters) << c.text;
    }
    // Flags that name no format still give a printable answer.
    EXPECT_EQ(qor::io::format_letters(0), "?");
}

// Letters match in either case, yet the bad character is reported in the case it was typed. A plus
// needs a letter before it, so alone it is unknown. Empty text has an error of its own and no bad
// character.
TEST(FileOpenSpecifiers, BadSpecifiersNameTheCharacterAsWritten) {
    struct Case {
        bool mode;
        const char *text;
        SpecifierError error;
        char bad;
    };
    const Case cases[] = {
        {true, "", SpecifierError::empty, 0},   {true, "wx", SpecifierError::unknown, 'x'},
        {true, "+", SpecifierError::unknown, '+'}, {true, "rX", SpecifierError::unknown, 'X'},
        {false, "", SpecifierError::empty, 0},  {false, "+", SpecifierError::unknown, '+'},
        {false, "nQ", SpecifierError::unknown, 'Q'}, {false, "x", SpecifierError::unknown, 'x'},
    };
    for (const Case &c : cases) {
        qor::io::ParsedSpecifier parsed =
            c.mode ? qor::io::parse_mode(c.text) : qor::io::parse_format(c.text);
        EXPECT_EQ(parsed.error, c.error) << c.text;
        EXPECT_EQ(parsed.bad, c.bad) << c.text;
    }
}

// Of r and w the last one wins, so rw is 0x2 and wr is 0x1, while u combines with either: ur is
// 0x10000008, the same as r+. Empty text is not zero but 0x02000008. Unlike the file modes,
// capitals are refused here.
TEST(RecordFileRequest, ModeLettersGiveModeBits) {
    struct Case {
        const char *text;
        uint32_t mode;
    };
    const Case cases[] = {
        {"", 0x02000008},  {"r", 0x1},          {"w", 0x2},
        {"u", 0x8},        {"ur", 0x10000008},  {"r+", 0x10000008},
        {"uw", 0x80000008}, {"w+", 0x80000008}, {"+", 0x8},
        {"sd", 0x04000000}, {"k", 0x04400000},  {"rs", 0x02000001},
        {"rw", 0x2},       {"wr", 0x1},
    };
    for (const Case &c : cases) {
        uint32_t mode = 0;
        char bad = 0;
        EXPECT_TRUE(qor::io::parse_record_mode(c.text, mode, bad)) << c.text;
        EXPECT_EQ(mode, c.mode) << c.text;
    }
    for (const char *text : {"R", "x", "r q"}) {
        uint32_t mode = 0;
        char bad = 0;
        // Only requires that some character is reported, not which one.
        EXPECT_FALSE(qor::io::parse_record_mode(text, mode, bad)) << text;
        EXPECT_NE(bad, 0) << text;
    }
}

// One part is a member, two are library and member, and a third is the type, which is upper-cased
// while the others keep their case. A dot at the start of a part belongs to that part: lib..x has
// the member .x, and a.b..c has the type .C.
TEST(RecordFileRequest, DottedNamesFillTheRequestAndItsDisplayName) {
    Bound bound;
    struct Case {
        const char *text;
        const char *library;  // 8 bytes
        const char *member;   // its bytes
        const char *type;     // 8 bytes
        const char *display;
    };
    const Case cases[] = {
        {"work.abc.cat", "work    ", "abc", "CAT     ", "work.abc.CAT"},
        {"abc", "        ", "abc", "        ", ".abc"},
        {"lib.member", "lib     ", "member", "        ", "lib.member"},
        {".abc", "        ", ".abc", "        ", "..abc"},
        {"lib..x", "lib     ", ".x", "        ", "lib..x"},
        {"", "        ", "", "        ", "."},
        {"eightlib.m.typeis8c", "eightlib", "m", "TYPEIS8C", "eightlib.m.TYPEIS8C"},
        {"a.b..c", "a       ", "b", ".C      ", "a.b..C"},
    };
    for (const Case &c : cases) {
        qor_recfile_request request;
        // The request starts as zero bytes, so the blanks expected in an absent library or type
        // must be written by the split itself.
        std::memset(&request, 0, sizeof request);
        ASSERT_TRUE(qor::io::split_record_name(c.text, request)) << c.text;
        EXPECT_EQ(std::string(request.library, 8), c.library) << c.text;
        // The member is read by its length, while library and type are blank-padded to a fixed 8
        // bytes.
        EXPECT_EQ(std::string(request.member, request.member_length), c.member) << c.text;
        EXPECT_EQ(std::string(request.type, 8), c.type) << c.text;
        // The longest name needs 8 + 1 + 32 + 1 + 8 = 50 characters and a terminator, so 52 bytes
        // are enough.
        char display[52];
        qor::io::record_display_name(request, display);
        EXPECT_STREQ(display, c.display) << c.text;
    }
    qor_recfile_request request;
    // A part longer than its field is refused, never cut to another name.
    ASSERT_TRUE(qor::io::split_record_name("l." + std::string(32, 'm'), request));
    // 32 characters fill the member field exactly; the loop below starts at 33.
    EXPECT_EQ(request.member_length, 32);
    for (const std::string &too_long :
         {"l." + std::string(33, 'm'), std::string(33, 'm'), std::string("longlibrary.m.txt"),
          std::string("lib.m.typeislong"), std::string("longlibrary.m")})
        EXPECT_FALSE(qor::io::split_record_name(too_long, request)) << too_long;
    // A fourth part is refused, even an empty one after a final dot.
    EXPECT_FALSE(qor::io::split_record_name("a.b.c.d", request));
    EXPECT_FALSE(qor::io::split_record_name("a.b.c.", request));
}

// Pins the layout byte by byte, so a field added, moved or resized fails here first. The member
// runs from 30 up to the type at 62, which gives its limit of 32 bytes.
TEST(RecordFileRequest, FieldsSitAtTheirOffsets) {
    EXPECT_EQ(sizeof(qor_recfile_request), 216u);
    EXPECT_EQ(offsetof(qor_recfile_request, member_length), 28u);
    EXPECT_EQ(offsetof(qor_recfile_request, member), 30u);
    EXPECT_EQ(offsetof(qor_recfile_request, type), 62u);
    EXPECT_EQ(offsetof(qor_recfile_request, mode), 84u);
    EXPECT_EQ(offsetof(qor_recfile_request, one), 88u);
    EXPECT_EQ(offsetof(qor_recfile_request, buffer_count), 156u);
    EXPECT_EQ(offsetof(qor_recfile_request, buffer_size), 160u);
    EXPECT_EQ(sizeof(qor_file_info), 592u);
}

}  // namespace
