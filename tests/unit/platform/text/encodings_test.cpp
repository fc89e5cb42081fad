// The character models of the string extension, driven through the
// routines of its handles as a procedure module sees them. Texts are kept in
// buffers of their exact size, so the sanitizer build catches any read past
// the end.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ext/builtin_extensions.h"
#include "qorhost/string.h"

namespace {

// The entry table holds untyped routines, so the cast must name the exact signature, and at()
// throws if the entry is missing. A refused encoding comes back as null, which lets tests check
// refusals and valid handles through the same call.
qor_string_handle *handle_for(const char *encoding) {
    auto create = reinterpret_cast<qor_string_handle_create>(
        qor::ext::vnstring_entries().at("string_handle_create"));
    qor_string_handle *h = nullptr;
    if (create(nullptr, encoding, 0, &h) != 0) return nullptr;
    return h;
}

// Owns one handle for the length of a test. The pointer is null when the encoding was refused, so
// tests assert on h before they use it, and the destructor has to check it as well.
struct Handle {
    explicit Handle(const char *encoding) : h(handle_for(encoding)) {}
    ~Handle() {
        if (h) h->ops->release(h);
    }
    qor_string_handle *h;
};

// A text in a heap buffer of exactly its size (no terminator).
struct ExactText {
    explicit ExactText(const std::string &s) : bytes(s.begin(), s.end()) {}
    // An empty text gives a null pointer, so the empty cases also require position to accept null
    // together with size 0.
    const char *data() const { return bytes.empty() ? nullptr : bytes.data(); }
    std::vector<char> bytes;
};

// Characters found by stepping, with the width of each.
std::vector<size_t> widths(qor_string_handle *h, const std::string &s) {
    // The buffer must outlive pos, which is all that the later calls are given to reach the text.
    ExactText text(s);
    qor_string_position pos;
    h->ops->position(h, &pos, text.data(), s.size());
    std::vector<size_t> out;
    // The offset turns negative once no character is left. A text of nothing but escapes is at its
    // end right away and gives an empty list.
    while (pos.offset >= 0) {
        out.push_back(h->ops->char_width(h, &pos));
        // The result is dropped. The call is made for its reads, which stay within the exact
        // buffer even when the character is cut short, and it must leave pos where next can go on
        // from it.
        h->ops->char_classes(h, &pos);
        h->ops->next(h, &pos);
    }
    // Running off the end must give this particular negative value, with no bytes remaining and an
    // index equal to the number of steps taken.
    EXPECT_EQ(pos.offset, QOR_STRING_AT_END);
    EXPECT_EQ(pos.remaining, 0u);
    EXPECT_EQ(h->ops->char_index(h, &pos), out.size());
    return out;
}

// The widths count only the bytes of the characters themselves. In ISO-2022-JP the escapes belong
// to no character: the ten bytes of A, escape, 24 22, escape, b give 1, 2, 1.
struct CountCase {
    const char *encoding;
    std::string text;
    std::vector<size_t> widths;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failing case would be printed as raw bytes of the struct.
void PrintTo(const CountCase &c, std::ostream *os) {
    *os << c.encoding;
}

class CharacterWidths : public ::testing::TestWithParam<CountCase> {};

// Counts the characters in three ways, by stepping, by char_count and by advance, and expects one
// answer, so that a fast path in one routine cannot drift away from the others.
TEST_P(CharacterWidths, StepCountAndAdvanceAgree) {
    const CountCase &c = GetParam();
    Handle handle(c.encoding);
    ASSERT_NE(handle.h, nullptr) << c.encoding;
    EXPECT_EQ(widths(handle.h, c.text), c.widths);
    std::string terminated = c.text;  // the count stops at a zero byte
    EXPECT_EQ(handle.h->ops->char_count(handle.h, terminated.c_str()), c.widths.size());
    ExactText text(c.text);
    qor_string_position pos;
    handle.h->ops->position(handle.h, &pos, text.data(), c.text.size());
    // Asks for five characters more than there are. The move has to stop at the end, and the index
    // must hold the characters really passed: for a text of three, advancing by 8 leaves index 3.
    handle.h->ops->advance(handle.h, &pos, c.widths.size() + 5);
    EXPECT_EQ(pos.offset, QOR_STRING_AT_END);
    EXPECT_EQ(pos.index, c.widths.size());
}

// Each byte of a malformed sequence counts as a character of its own, so E2 82 gives 1, 1 and
// stepping still reaches the end. The long UTF-8 case puts a two-byte character right after
// sixteen ASCII bytes, where code that works in blocks has to switch over. In Shift_JIS the second
// byte 5C equals a backslash and must stay with its first byte. Some literals are split before b
// because a hex escape would otherwise take the b as another digit.
INSTANTIATE_TEST_SUITE_P(
    Encodings, CharacterWidths,
    ::testing::Values(CountCase{"UTF-8",
                                "a\xC3\xA9"
                                "b",
                                {1, 2, 1}},
                      CountCase{"UTF-8", "\xF0\x9F\x98\x80", {4}}, CountCase{"UTF-8", "", {}},
                      CountCase{"UTF-8", "\xC3", {1}},                // truncated
                      CountCase{"UTF-8", "\xE2\x82", {1, 1}},         // truncated
                      CountCase{"UTF-8", "\xF0\x9F\x98", {1, 1, 1}},  // truncated
                      CountCase{"UTF-8", "\xC0\xAF", {1, 1}},         // overlong
                      CountCase{"UTF-8", "\xE0\x80\xAF", {1, 1, 1}},  // overlong
                      CountCase{"UTF-8", "\x80\xBF", {1, 1}},         // lone continuation bytes
                      CountCase{"UTF-8", "\xED\xA0\x80", {1, 1, 1}},  // surrogate
                      CountCase{"UTF-8", "\xF4\x90\x80\x80", {1, 1, 1, 1}},  // beyond U+10FFFF
                      CountCase{"UTF-8",
                                "abcdefghijklmnop\xC3\xA9q",
                                {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1}},
                      CountCase{"ISO-8859-1", "a\xE9\xFF", {1, 1, 1}},
                      CountCase{"Shift_JIS",
                                "a\x83\x5C"
                                "b",
                                {1, 2, 1}},
                      CountCase{"Shift_JIS", "\x81", {1}},         // first byte alone
                      CountCase{"Shift_JIS", "\xB1\xB2", {1, 1}},  // half-width katakana
                      CountCase{"GBK", "\xC4\xE3x\x81\x40", {2, 1, 2}},
                      CountCase{"GBK", "\xC4", {1}},
                      CountCase{"ISO-2022-JP", "A\x1B$B\x24\x22\x1B(Bb", {1, 2, 1}},
                      CountCase{"ISO-2022-JP", "\x1B$B\x24", {1}},   // half a two-byte character
                      CountCase{"ISO-2022-JP", "\x1B$B\x1B(B", {}},  // escapes only
                      CountCase{"ISO-2022-JP", "\x1B$", {1, 1}}));   // an unfinished escape

}  // namespace

namespace {

struct CaseCase {
    const char *encoding;
    std::string text, upper, lower;
};

void PrintTo(const CaseCase &c, std::ostream *os) {
    *os << c.encoding;
}

class CaseConversion : public ::testing::TestWithParam<CaseCase> {};

// The conversion happens in place in a buffer with no spare room, so a partner of another length
// cannot be written. Each direction gets its own copy, because the first call would alter the
// input of the second.
TEST_P(CaseConversion, KeepsTheByteLength) {
    const CaseCase &c = GetParam();
    Handle handle(c.encoding);
    ASSERT_NE(handle.h, nullptr);
    ExactText up(c.text), down(c.text);
    handle.h->ops->upper(handle.h, up.bytes.data(), up.bytes.size(), 4);
    handle.h->ops->lower(handle.h, down.bytes.data(), down.bytes.size(), 4);
    EXPECT_EQ(std::string(up.bytes.begin(), up.bytes.end()), c.upper);
    EXPECT_EQ(std::string(down.bytes.begin(), down.bytes.end()), c.lower);
}

// A character whose partner is missing from the encoding stays as it is: FF has no capital in
// ISO-8859-1 but becomes 9F in windows-1252. In ISO-2022-JP only the characters change, 23 61 to
// 23 41. The letter B inside an escape must survive lower, or the text after it would be read in
// the wrong state.
INSTANTIATE_TEST_SUITE_P(
    Encodings, CaseConversion,
    ::testing::Values(
        CaseCase{"UTF-8", "a\xC3\xA9Z", "A\xC3\x89Z", "a\xC3\xA9z"},
        CaseCase{"UTF-8", "\xC4\xB1", "\xC4\xB1", "\xC4\xB1"},  // dotless i: partner I is shorter
        CaseCase{"UTF-8", "\xC3\x80\xC3", "\xC3\x80\xC3", "\xC3\xA0\xC3"},  // truncated tail kept
        CaseCase{"ISO-8859-1", "a\xE9\xFF", "A\xC9\xFF", "a\xE9\xFF"},
        CaseCase{"windows-1252", "\xFF\x9A", "\x9F\x8A", "\xFF\x9A"},
        CaseCase{"Shift_JIS", "a\x82\x81", "A\x82\x60", "a\x82\x81"},
        CaseCase{"GBK", "\xA3\xE1", "\xA3\xC1", "\xA3\xE1"},
        CaseCase{"ISO-2022-JP", "a\x1B$B\x23\x61\x1B(B", "A\x1B$B\x23\x41\x1B(B",
                 "a\x1B$B\x23\x61\x1B(B"}));

// All bits of present must be set and all bits of absent clear. A bit named in neither is not
// checked, so a case states only what matters for its character.
struct ClassCase {
    const char *encoding;
    std::string character;
    uint32_t present, absent;
};

void PrintTo(const ClassCase &c, std::ostream *os) {
    *os << c.encoding;
}

class CharacterClasses : public ::testing::TestWithParam<ClassCase> {};

TEST_P(CharacterClasses, FollowUnicodeProperties) {
    const ClassCase &c = GetParam();
    Handle handle(c.encoding);
    ASSERT_NE(handle.h, nullptr);
    ExactText text(c.character);
    qor_string_position pos;
    // Classes are asked for without a step first. For the ISO-2022-JP case this means the leading
    // escape has to be taken into account before the first character is classified.
    handle.h->ops->position(handle.h, &pos, text.data(), c.character.size());
    uint32_t classes = handle.h->ops->char_classes(handle.h, &pos);
    EXPECT_EQ(classes & c.present, c.present) << c.encoding;
    EXPECT_EQ(classes & c.absent, 0u) << c.encoding;
}

constexpr uint32_t kLetter = QOR_CLASS_ALPHA;
// Covers the nine lowest bits. As the absent mask with present 0, it demands that an invalid
// character has none of these classes.
constexpr uint32_t kAll = 0x1FF;

// Symbols count as punctuation here: D7 is a mathematical sign in Unicode, yet QOR_CLASS_PUNCT is
// expected. Ideographs are letters with neither case.
INSTANTIATE_TEST_SUITE_P(
    Encodings, CharacterClasses,
    ::testing::Values(
        ClassCase{"UTF-8", "\xC3\xA9", kLetter | QOR_CLASS_LOWER,
                  QOR_CLASS_UPPER | QOR_CLASS_DIGIT},
        ClassCase{"UTF-8", "\xC3\x89", kLetter | QOR_CLASS_UPPER, QOR_CLASS_LOWER},
        ClassCase{"UTF-8", "\xE3\x80\x80", QOR_CLASS_SPACE, kLetter},  // ideographic space
        ClassCase{"UTF-8", "\xD9\xA3", QOR_CLASS_DIGIT, kLetter},      // Arabic-Indic three
        ClassCase{"UTF-8", "\xC2\xAB", QOR_CLASS_PUNCT, kLetter},
        ClassCase{"UTF-8", "\xC2\x85", QOR_CLASS_CONTROL, kLetter},
        ClassCase{"UTF-8", "\xE6\x97\xA5", kLetter, QOR_CLASS_UPPER | QOR_CLASS_LOWER},
        ClassCase{"UTF-8", "\xC3", 0, kAll},  // invalid: no class
        ClassCase{"UTF-8", "7", QOR_CLASS_DIGIT | QOR_CLASS_XDIGIT, kLetter},
        ClassCase{"ISO-8859-1", "\xE9", kLetter | QOR_CLASS_LOWER, QOR_CLASS_PUNCT},
        ClassCase{"ISO-8859-1", "\xD7", QOR_CLASS_PUNCT, kLetter},  // multiplication sign
        ClassCase{"ISO-8859-1", "\xA0", QOR_CLASS_SPACE, kLetter},
        ClassCase{"Shift_JIS", "\x82\xA0", kLetter, QOR_CLASS_PUNCT},
        ClassCase{"Shift_JIS", "\x82\x4F", QOR_CLASS_DIGIT, kLetter},
        ClassCase{"GBK", "\xC4\xE3", kLetter, QOR_CLASS_DIGIT},
        ClassCase{"ISO-2022-JP", "\x1B$B\x23\x41\x1B(B", kLetter | QOR_CLASS_UPPER,
                  QOR_CLASS_LOWER}));

// The index counts characters from 0, not bytes, and is -1 when nothing is found. In the first
// case b is at byte 4 but at index 3.
struct FindCase {
    const char *encoding;
    std::string text, pattern;
    ptrdiff_t index;
};

void PrintTo(const FindCase &c, std::ostream *os) {
    *os << c.encoding;
}

class PlainFind : public ::testing::TestWithParam<FindCase> {};

// A plain byte search would fail here, because the bytes of the pattern also turn up inside longer
// characters. A match has to begin at a character boundary.
TEST_P(PlainFind, FindsOnlyWholeCharacters) {
    const FindCase &c = GetParam();
    Handle handle(c.encoding);
    ASSERT_NE(handle.h, nullptr);
    ExactText text(c.text), pattern(c.pattern);
    qor_string_position t, p;
    handle.h->ops->position(handle.h, &t, text.data(), c.text.size());
    handle.h->ops->position(handle.h, &p, pattern.data(), c.pattern.size());
    EXPECT_EQ(handle.h->ops->find(handle.h, &t, &p), c.index);
}

// A9 is not found in C3 A9, where it is the second half of a character, but a further A9 behind it
// is a character of its own at index 1. Likewise the backslash after 83 5C and the @ after 81 40
// match only at their second occurrence. In ISO-2022-JP the $ inside the escape is passed over.
INSTANTIATE_TEST_SUITE_P(Encodings, PlainFind,
                         ::testing::Values(FindCase{"UTF-8", "a\xC3\xA9 b", "b", 3},
                                           FindCase{"UTF-8", "\xC3\xA9", "\xA9", -1},
                                           FindCase{"UTF-8", "\xC3\xA9\xA9", "\xA9", 1},
                                           FindCase{"UTF-8", "abc", "abcd", -1},
                                           FindCase{"ISO-8859-1", "x\xE9y", "\xE9y", 1},
                                           FindCase{"Shift_JIS", "\x83\x5C\\", "\\", 1},
                                           FindCase{"GBK", "\x81\x40@", "@", 1},
                                           FindCase{"ISO-2022-JP", "\x1B$B\x24\x22\x1B(B$", "$",
                                                    1}));

// The limit is 0 for ISO-2022-JP because there the same byte may be a letter or half of a two-byte
// character, depending on the escape before it. The class table must be filled in even so, as the
// check on 'a' runs for every row.
TEST(StringHandles, ReportTheirKindAndTables) {
    struct {
        const char *encoding;
        int32_t kind;
        uint32_t limit;
    } rows[] = {{"UTF-8", QOR_STRING_UTF8, 128},
                {"latin1", QOR_STRING_FIXED_WIDTH, 256},
                {"WLATIN1", QOR_STRING_FIXED_WIDTH, 256},
                {"Shift_JIS", QOR_STRING_MULTI_BYTE, 128},
                {"ISO-2022-JP", QOR_STRING_SHIFT_STATES, 0}};
    for (const auto &row : rows) {
        Handle handle(row.encoding);
        ASSERT_NE(handle.h, nullptr) << row.encoding;
        EXPECT_EQ(handle.h->kind, row.kind) << row.encoding;
        EXPECT_EQ(handle.h->single_byte_limit, row.limit) << row.encoding;
        EXPECT_EQ(handle.h->byte_classes[static_cast<unsigned char>('a')],
                  QOR_CLASS_ALPHA | QOR_CLASS_LOWER | QOR_CLASS_XDIGIT);
    }
    // EUC-JP and UTF-16 are real encodings, so a refusal does not only mean an unknown name.
    for (const char *refused : {"no-such-encoding", "EUC-JP", "UTF-16", ""})
        EXPECT_EQ(handle_for(refused), nullptr) << refused;
}

TEST(StringHandles, StatefulCopiesAndReversalsAreCompleteTexts) {
    Handle handle("ISO-2022-JP");
    ASSERT_NE(handle.h, nullptr);
    const std::string text = "A\x1B$B\x24\x22\x24\x24\x1B(Bb";
    ExactText source_text(text);
    qor_string_position source;
    handle.h->ops->position(handle.h, &source, source_text.data(), text.size());
    // Passes the A, which leaves the source at 24 22, inside the two-byte run and behind the
    // escape that opened it.
    handle.h->ops->advance(handle.h, &source, 1);
    std::vector<char> buffer(text.size() + 10);
    // Filled in by hand, since the target is room to write into and not a text for position to
    // examine.
    qor_string_position target{buffer.data(), buffer.size(), buffer.size(), 0, 0, 0, 0};
    size_t n = handle.h->ops->copy_chars(handle.h, &source, &target, 1);
    // The copy brings its own opening escape and returns to ASCII, although the source run goes on
    // with 24 24. Eight bytes come out for one two-byte character.
    EXPECT_EQ(std::string(buffer.data(), n), "\x1B$B\x24\x22\x1B(B");
    EXPECT_EQ(source.index, 2u);

    std::vector<char> reversed(text.begin(), text.end());
    // Makes room beyond the text, 4 * 12 + 10 = 58 bytes, because a reversed text may need other
    // escapes than the original. This must come before position, as resizing can move the buffer,
    // and position is still told only the 12 bytes of text.
    reversed.resize(4 * text.size() + 10);
    qor_string_position pos;
    handle.h->ops->position(handle.h, &pos, reversed.data(), text.size());
    handle.h->ops->reverse(handle.h, &pos);
    // The length is taken from pos after the reversal, so reverse must leave pos describing the
    // new text. Characters change places but keep their inner byte order: 24 22 24 24 becomes 24
    // 24 24 22, still between an opening and a closing escape.
    EXPECT_EQ(std::string(reversed.data(), handle.h->ops->byte_length(handle.h, &pos)),
              "b\x1B$B\x24\x24\x24\x22\x1B(BA");
}

}  // namespace
