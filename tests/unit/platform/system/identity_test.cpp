/*
 * Checks the user identity and the UUID routines, both the raw bytes and their text forms. The
 * helpers identity_text and uuid_text turn bytes into strings, and the tests match these against
 * fixed text or a pattern.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "system/system_routines.h"
#include "qorhost/status.h"

namespace {

const qor_system_routines &routines() {
    return *qor::system::system_routines();
}

// The string takes the whole array instead of stopping at a zero, so a terminator among the digits
// would fail the pattern of 32.
std::string identity_text() {
    uint8_t identity[QOR_IDENTITY_SIZE];
    routines().user_identity(identity);
    char text[QOR_IDENTITY_TEXT_SIZE];
    EXPECT_EQ(routines().identity_to_text(identity, text, sizeof text), QOR_OK);
    return std::string(text, sizeof text);
}

std::string uuid_text(const uint8_t *uuid) {
    char text[QOR_UUID_TEXT_SIZE];
    EXPECT_EQ(routines().uuid_to_text(uuid, text), QOR_OK);
    return std::string(text, sizeof text);
}

}  // namespace

// The first 16 digits are the user and group numbers, eight hex digits each: 1000 and 1000 would
// give 000003E8000003E8.
TEST(UserIdentity, NamesTheUserAndGroupAndIsStable) {
    std::string text = identity_text();
    char expected[17];
    std::snprintf(expected, sizeof expected, "%08X%08X", static_cast<unsigned>(getuid()),
                  static_cast<unsigned>(getgid()));
    EXPECT_EQ(text.substr(0, 16), expected);
    EXPECT_TRUE(std::regex_match(text, std::regex("[0-9A-F]{32}"))) << text;
    EXPECT_EQ(identity_text(), text);
}

TEST(UserIdentity, TextNeedsThirtyTwoPlaces) {
    const uint8_t identity[QOR_IDENTITY_SIZE] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                                 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    // The zeroed array is longer than the 32 digits, so the text can be read as a C string without
    // relying on the routine to end it.
    char text[40] = {};
    EXPECT_EQ(routines().identity_to_text(identity, text, 31), QOR_ERR_BAD_ARGUMENT);
    EXPECT_EQ(routines().identity_to_text(identity, text, 32), QOR_OK);
    EXPECT_EQ(std::string(text), "0123456789ABCDEFFEDCBA9876543210");
    EXPECT_EQ(routines().identity_to_text(nullptr, text, 32), QOR_ERR_BAD_ARGUMENT);
}

TEST(Uuid, TextIsEightFourFourFourTwelveLowerCase) {
    const uint8_t bytes[QOR_UUID_SIZE] = {0x12, 0x3e, 0x45, 0x67, 0xe8, 0x9b, 0x12, 0xd3,
                                          0xa4, 0x56, 0x42, 0x66, 0x14, 0x17, 0x40, 0x00};
    EXPECT_EQ(uuid_text(bytes), "123e4567-e89b-12d3-a456-426614174000");
    EXPECT_EQ(routines().uuid_to_text(nullptr, nullptr), QOR_ERR_BAD_ARGUMENT);
}

TEST(Uuid, NewIdentifiersAreRandomVersionFourAndDistinct) {
    // The third group starts with the version digit 4, and the fourth with 8, 9, a or b, the
    // digits whose top two bits are 10.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    int bits_set[128] = {};
    const int count = 2000;
    for (int i = 0; i < count; ++i) {
        uint8_t uuid[QOR_UUID_SIZE];
        ASSERT_EQ(routines().uuid_create(uuid), QOR_OK);
        std::string text = uuid_text(uuid);
        ASSERT_TRUE(std::regex_match(text, form)) << text;
        seen.insert(text);
        // Bit 0 is the highest bit of the first byte, so bit 48 opens byte 6 and bit 64 opens byte
        // 8. The shift binds tighter than the &, so 0 or 1 is added.
        for (int bit = 0; bit < 128; ++bit) bits_set[bit] += uuid[bit / 8] >> (7 - bit % 8) & 1;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(count));
    // Every one of the 122 random bits takes both values; the six fixed ones never change.
    for (int bit = 0; bit < 128; ++bit) {
        bool fixed = (bit >= 48 && bit < 52) || bit == 64 || bit == 65;
        if (fixed) continue;
        // A fair bit is set about 1000 times in 2000, give or take some 22, so chance alone will
        // not reach the limits of 500 and 1500.
        EXPECT_GT(bits_set[bit], count / 4) << bit;
        EXPECT_LT(bits_set[bit], count * 3 / 4) << bit;
    }
    EXPECT_EQ(routines().uuid_create(nullptr), QOR_ERR_BAD_ARGUMENT);
}
