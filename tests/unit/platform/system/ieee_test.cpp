/*
 * Checks the conversion of doubles to bytes and back through to_ieee and from_ieee, at full and at
 * shorter sizes. Special values are built from exact bit patterns and compared as bits or hex
 * text, because a NaN does not compare equal even to itself.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "system/system_routines.h"

namespace {

const qor_system_routines &routines() {
    return *qor::system::system_routines();
}

std::string hex_of(const uint8_t *bytes, size_t n) {
    std::string text;
    char pair[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

// The zeroed array is shown in full whatever the size, so places that a short form leaves
// unwritten read as 00.
std::string ieee_hex(double value, size_t size = QOR_IEEE_SIZE) {
    uint8_t bytes[QOR_IEEE_SIZE] = {};
    routines().to_ieee(value, bytes, size, 0);
    return hex_of(bytes, QOR_IEEE_SIZE);
}

double from_bits(uint64_t bits) {
    return std::bit_cast<double>(bits);
}

}  // namespace

// Hex text also tells -0.0 from 0.0, which compare equal as numbers; only the sign bit, the
// leading 8, differs.
TEST(Ieee, FormIsMostSignificantByteFirst) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char *hex;
    } cases[] = {
        {1.0, "3FF0000000000000"},
        {-2.0, "C000000000000000"},
        {0.0, "0000000000000000"},
        {-0.0, "8000000000000000"},
        {3.141592653589793, "400921FB54442D18"},
        {inf, "7FF0000000000000"},
        {-inf, "FFF0000000000000"},
        {std::numeric_limits<double>::denorm_min(), "0000000000000001"},
        {from_bits(0xFFFFD10000000000ull), "FFFFD10000000000"},  // the ordinary missing value
        {from_bits(0xFFFFBE0000000000ull), "FFFFBE0000000000"},  // a special one
    };
    for (const Case &c : cases) EXPECT_EQ(ieee_hex(c.value), c.hex) << c.hex;
}

TEST(Ieee, EveryBitPatternComesBack) {
    // The fixed seed gives the same patterns on every run, so a failure can be repeated.
    std::mt19937_64 random(20261218);
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = random();
        uint8_t bytes[QOR_IEEE_SIZE];
        routines().to_ieee(from_bits(bits), bytes, sizeof bytes, 0);
        double back = routines().from_ieee(bytes, sizeof bytes, 0);
        ASSERT_EQ(std::bit_cast<uint64_t>(back), bits);
    }
}

// Cutting drops the low end of the fraction first: one byte of pi leaves 40, which reads as 2.
// Reading takes the absent bytes as zero, so 40 59 is exactly 100.
TEST(Ieee, ShortFormsKeepTheLeadingBytes) {
    EXPECT_EQ(ieee_hex(3.141592653589793, 4), "400921FB00000000");
    EXPECT_EQ(ieee_hex(3.141592653589793, 1), "4000000000000000");
    const uint8_t bytes[] = {0x40, 0x09, 0x21, 0xFB};
    EXPECT_EQ(std::bit_cast<uint64_t>(routines().from_ieee(bytes, 4, 0)), 0x400921FB00000000ull);
    const uint8_t two[] = {0x40, 0x59};
    EXPECT_EQ(routines().from_ieee(two, 2, 0), 100.0);
}

TEST(Ieee, SizesOutsideOneToEightAreRefused) {
    uint8_t bytes[10];
    for (size_t size : {size_t{0}, size_t{9}}) {
        // The filler shows that a refused size writes nothing. Reading with such a size gives the
        // ordinary missing value.
        std::fill(std::begin(bytes), std::end(bytes), 0xAA);
        routines().to_ieee(1.0, bytes, size, 0);
        EXPECT_EQ(hex_of(bytes, 10), "AAAAAAAAAAAAAAAAAAAA") << size;
        double value = routines().from_ieee(bytes, size, 0);
        EXPECT_EQ(std::bit_cast<uint64_t>(value), 0xFFFFD10000000000ull) << size;
    }
    EXPECT_TRUE(std::isnan(routines().from_ieee(nullptr, 8, 0)));
}
