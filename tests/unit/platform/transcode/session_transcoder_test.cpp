/*
 * Tests the conversion between text in a session encoding and UTF-16, in both directions. Two
 * helpers provide the output buffer, call the transcoder and turn the reported byte count into a
 * string that can be compared. The tests then separate input that is an error from input that is
 * merely replaced. Wide lengths are passed in bytes, hence the factors of two.
 */
#include "transcode/session_transcoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qorhost/status.h"

namespace qor::transcode {
namespace {

std::u16string to_wide(const SessionTranscoder &t, const std::string &text, qor_status *st) {
    // One unit per input byte is enough, since even a four-byte UTF-8 character makes only two
    // units. The extra one keeps the buffer from being empty for an empty text.
    std::vector<qor_wchar> out(text.size() + 1);
    size_t bytes = 0;
    *st = t.to_wide(text.data(), text.size(), out.data(), out.size() * 2, &bytes);
    // A failure also gives an empty string, so callers must look at st to tell it from an empty
    // text.
    return *st ? u"" : std::u16string(reinterpret_cast<char16_t *>(out.data()), bytes / 2);
}

std::string from_wide(const SessionTranscoder &t, const std::u16string &text) {
    // Four bytes per unit is ample: a single unit needs at most three in UTF-8.
    std::string out(text.size() * 4, '\0');
    size_t length = 0;
    qor_status st = t.from_wide(reinterpret_cast<const qor_wchar *>(text.data()), text.size() * 2,
                                out.data(), out.size(), &length);
    EXPECT_EQ(st, QOR_OK);
    out.resize(length);
    return out;
}

struct RoundTrip {
    const char *encoding;
    std::string session_text;
    std::u16string wide;
    SessionTranscoder::Kind kind;
};

TEST(SessionTranscoder, ConvertsBothWaysInEveryKindOfEncoding) {
    const RoundTrip cases[] = {
        {"UTF-8", "abc", u"abc", SessionTranscoder::Kind::utf8},
        {"utf8", "caf\xc3\xa9 \xe2\x82\xac", u"caf\u00e9 \u20ac", SessionTranscoder::Kind::utf8},
        {"UTF-8", "\xf0\x9f\x98\x80", u"\U0001F600", SessionTranscoder::Kind::utf8},
        {"latin1", "caf\xe9 \xff", u"caf\u00e9 \u00ff", SessionTranscoder::Kind::single_byte},
        {"windows-1252", "\x80", u"\u20ac", SessionTranscoder::Kind::single_byte},
        {"Shift_JIS", "\x82\xa0", u"\u3042", SessionTranscoder::Kind::other},
        {"UTF-8", "", u"", SessionTranscoder::Kind::utf8},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.encoding);
        auto t = SessionTranscoder::for_encoding(c.encoding);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->kind(), c.kind);
        qor_status st = 0;
        EXPECT_EQ(to_wide(*t, c.session_text, &st), c.wide);
        EXPECT_EQ(st, QOR_OK);
        EXPECT_EQ(from_wide(*t, c.wide), c.session_text);
    }
}

TEST(SessionTranscoder, RefusesTextThatIsNotInTheEncoding) {
    const std::string bad_utf8[] = {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "a\xe2\x82",
                                    "\xf4\x90\x80\x80"};
    auto t = SessionTranscoder::for_encoding("UTF-8");
    for (const std::string &text : bad_utf8) {
        qor_status st = 0;
        to_wide(*t, text, &st);
        EXPECT_NE(st, QOR_OK) << text;
    }
}

// Unlike malformed session text, this is no failure: from_wide expects QOR_OK while a question
// mark takes the character's place. A lone surrogate is treated the same way, even in UTF-8.
TEST(SessionTranscoder, SubstitutesCharactersTheEncodingCannotShow) {
    auto latin1 = SessionTranscoder::for_encoding("latin1");
    EXPECT_EQ(from_wide(*latin1, u"a\u20acb"), "a?b");
    auto utf8 = SessionTranscoder::for_encoding("UTF-8");
    EXPECT_EQ(from_wide(*utf8, std::u16string(1, u'\xd800')), "?");
}

TEST(SessionTranscoder, RefusesOutputThatDoesNotFit) {
    auto t = SessionTranscoder::for_encoding("UTF-8");
    qor_wchar out[2];
    size_t bytes = 0;
    // Three characters need 6 bytes, and out has 4.
    EXPECT_NE(t->to_wide("abc", 3, out, sizeof out, &bytes), QOR_OK);
    char narrow[2];
    const qor_wchar wide[] = {u'\u00e9', u'x'};
    // The first character fills both bytes of narrow, so it is the x that no longer fits.
    EXPECT_NE(t->from_wide(wide, sizeof wide, narrow, sizeof narrow, &bytes), QOR_OK);
}

TEST(SessionTranscoder, UnknownEncodingsAreRefused) {
    EXPECT_FALSE(SessionTranscoder::for_encoding("no-such-encoding"));
    EXPECT_FALSE(set_session_encoding("no-such-encoding"));
}

}  // namespace
}  // namespace qor::transcode
