// The piecewise base64 codec of qorz.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lualib/base64_codec.h"

namespace {

namespace b64 = qor::lualib::base64;

std::string encode(const std::string &data) {
    std::string out(b64::encoded_length(data.size()), '\0');
    size_t n =
        b64::encode(reinterpret_cast<const unsigned char *>(data.data()), data.size(), out.data());
    EXPECT_EQ(n, out.size());
    return out;
}

// Decodes into a buffer of exactly the room the codec asks for, so that a
// write past it shows under the address sanitizer.
bool decode(const std::string &text, std::string &data) {
    std::vector<unsigned char> out(b64::decode_capacity(text.size()));
    size_t written = 0;
    bool ok = b64::decode(text.data(), text.size(), out.data(), written);
    EXPECT_LE(written, out.size());
    data.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written));
    return ok;
}

std::string decoded(const std::string &text) {
    std::string data;
    EXPECT_TRUE(decode(text, data)) << text;
    return data;
}

std::string random_bytes(std::mt19937 &random, size_t n) {
    std::string data(n, '\0');
    for (char &c : data) c = static_cast<char>(random() & 0xFF);
    return data;
}

}  // namespace

TEST(Base64Codec, StandardVectors) {
    struct Case {
        const char *data, *text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"abc", "YWJj"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(encode(c.data), c.text) << c.data;
        EXPECT_EQ(decoded(c.text), c.data) << c.text;
    }
    EXPECT_EQ(encode(std::string("\xFB\xFF\x00", 3)), "+/8A");
    EXPECT_EQ(decoded("+/8A"), std::string("\xFB\xFF\x00", 3));
}

TEST(Base64Codec, EveryPieceOf190BytesIsPaddedOnItsOwn) {
    std::string data(191, 'x');
    std::string text = encode(data);
    ASSERT_EQ(text.size(), 260u);
    EXPECT_EQ(text.substr(254, 2), "==");  // characters 255 and 256: the end of the first piece
    EXPECT_EQ(text.substr(258), "==");
    EXPECT_EQ(text.substr(0, 256), encode(std::string(190, 'x')));
    EXPECT_EQ(text.substr(256), encode("x"));
    struct Case {
        size_t bytes, characters;
    } lengths[] = {{0, 0},     {1, 4},     {189, 252}, {190, 256},
                   {191, 260}, {380, 512}, {381, 516}, {570, 768}};
    for (const Case &c : lengths) {
        EXPECT_EQ(b64::encoded_length(c.bytes), c.characters) << c.bytes;
        EXPECT_EQ(encode(std::string(c.bytes, 'q')).size(), c.characters) << c.bytes;
    }
}

TEST(Base64Codec, RandomDataOfManyLengthsComesBack) {
    std::mt19937 random(15);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 800; ++n) lengths.push_back(n);
    for (size_t n : {1899u, 1900u, 1901u, 65536u, 100003u}) lengths.push_back(n);
    for (size_t n : lengths) {
        std::string data = random_bytes(random, n);
        std::string text = encode(data);
        std::string back;
        ASSERT_TRUE(decode(text, back)) << n;
        ASSERT_EQ(back, data) << n;
    }
}

TEST(Base64Codec, WhiteSpaceIsSkippedWithinASlice) {
    EXPECT_EQ(decoded("Zm9v YmFy"), "foobar");
    EXPECT_EQ(decoded("Zm\r\n9v\tYm Fy\n"), "foobar");
    EXPECT_EQ(decoded(" Z g = = "), "f");
}

TEST(Base64Codec, PaddingEndsTheSliceAndShortGroupsGiveNothing) {
    struct Case {
        const char *text, *data;
    } cases[] = {
        {"Zm8=", "fo"},    {"Zg==", "f"},      {"Zg=", "f"},  // one "=" is enough
        {"Zg==Zm9v", "f"}, {"Zm8=!!!!", "fo"},                // the rest of the slice is ignored
        {"Zm9vY", "foo"},  {"Zm9vYm", "foo"},  {"Zm9vYmE", "foo"},  // unpadded tails
        {"Z===", ""},      {"====", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(decoded(c.text), c.data) << c.text;
}

TEST(Base64Codec, EachSliceOf256CharactersIsDecodedOnItsOwn) {
    // Padding in the first slice ends only that slice.
    std::string first = encode(std::string(190, 'a'));
    EXPECT_EQ(decoded(first + "Zm9v"), std::string(190, 'a') + "foo");
    // A group cut by the slice boundary gives nothing on either side: the
    // blank shifts "Zm9v" so that "Zm9" ends slice one and "v" is slice two.
    std::string text = " " + std::string(252, 'A') + "Zm9v";
    EXPECT_EQ(decoded(text), std::string(189, '\0'));
    EXPECT_EQ(decoded(text.substr(1)), std::string(189, '\0') + "foo");
}

TEST(Base64Codec, CharactersOutsideTheAlphabetFailTheText) {
    for (const char *text : {"Zm9v!", "Zm-v", "Zm9v\x80", "Zm9v_YmFy", "\x01"}) {
        std::string data;
        EXPECT_FALSE(decode(text, data)) << text;
    }
    // Anywhere in a later slice too (401 bytes end in a piece without padding).
    std::string data;
    EXPECT_FALSE(decode(encode(std::string(401, 'z')) + ".", data));
    // After the padding that ends a slice, nothing is looked at.
    EXPECT_TRUE(decode("Zg==.", data));
}

TEST(Base64Codec, GarbageNeverWritesBeyondTheRoomAsked) {
    std::mt19937 random(4648);
    const char symbols[] = "ABCDwxyz0189+/= \n=";
    for (int i = 0; i < 3000; ++i) {
        std::string text(random() % 600, ' ');
        for (char &c : text) c = symbols[random() % (sizeof symbols - 1)];
        std::string data;
        ASSERT_TRUE(decode(text, data)) << text;
    }
}
