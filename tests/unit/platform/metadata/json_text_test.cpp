// The JSON of metadata requests: string members read with their escapes,
// other values told apart and skipped, malformed texts refused with the
// byte where they go wrong; strings written back with escapes.
#include "metadata/json_text.h"

#include <gtest/gtest.h>

namespace qor::metadata {
namespace {

TEST(JsonText, StringMembersAreReadWithTheirEscapes) {
    JsonObject o;
    std::string error;
    ASSERT_TRUE(parse_json_object(
        R"( { "a" : "x\"\\\/\b\f\n\r\t" , "b":"\u00e9\u20ac\ud83d\ude00", "n": -1.5e3,
              "t": true, "z": null, "list": [1, "two", {"deep": [false]}], "o": {} } )",
        o, error))
        << error;
    EXPECT_EQ(o.strings.at("a"), "x\"\\/\b\f\n\r\t");
    EXPECT_EQ(o.strings.at("b"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(
        o.others,
        (std::map<std::string, std::string>{
            {"n", "number"}, {"t", "boolean"}, {"z", "null"}, {"list", "array"}, {"o", "object"}}));
}

// Bytes count from 1. An error inside a string is placed one past the character that caused it: in
// {"a":"\q"} the q is byte 8 and the message says 9. A missing ':' is placed at the byte found
// instead. In the nested case the brackets start at byte 6, so byte 22 is the seventeenth of them.
TEST(JsonText, MalformedTextsAreRefusedWithTheirPlace) {
    const struct {
        std::string text;
        const char *error;
    } cases[] = {
        {R"({"a":"\ud800"})", "a lone surrogate at byte 13"},
        {R"({"a":"\udc00"})", "a lone surrogate at byte 13"},
        {R"({"a":"\u12g4"})", "a bad \\u escape at byte 12"},
        {R"({"a":"\q"})", "a bad escape at byte 9"},
        {"{\"a\":\"\x01\"}", "a control character in a string at byte 8"},
        {R"({"a":"open)", "an unterminated string at byte 11"},
        {R"({"a" "b"})", "expected ':' at byte 6"},
        {R"({"a":01x})", "expected ',' or '}' at byte 8"},
        {R"({"a":-})", "a bad number at byte 7"},
        {R"({"a":tru})", "unexpected text at byte 6"},
        {R"({a:1})", "expected a string at byte 2"},
        {std::string(20, '['), "expected a JSON object at byte 1"},
        {"{\"a\":" + std::string(20, '[') + std::string(20, ']') + "}",
         "values nested too deeply at byte 22"},
    };
    for (const auto &c : cases) {
        JsonObject o;
        std::string error;
        EXPECT_FALSE(parse_json_object(c.text, o, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(JsonText, StringsAreWrittenWithEscapesAndValidUtf8Only) {
    const struct {
        std::string text;
        const char *json;
    } cases[] = {
        {"plain", R"("plain")"},
        {"q\"b\\", R"("q\"b\\")"},
        {"\n\x01\x1f", R"("\u000a\u0001\u001f")"},
        {"\xC3\xA9", "\"\xC3\xA9\""},
        {"\xE9t\xC3", R"("\u00e9t\u00c3")"},  // Latin-1 bytes, a cut sequence
        {"\xC0\xAF", R"("\u00c0\u00af")"},    // an overlong form
    };
    for (const auto &c : cases) {
        std::string out;
        append_json_string(out, c.text);
        EXPECT_EQ(out, c.json);
    }
}

}  // namespace
}  // namespace qor::metadata
