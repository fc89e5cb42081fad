/*
 * Encodes a MemberHeader into bytes and decodes it again, first to compare the fields, then with
 * cut, lengthened or altered bytes, then with headers whose fields contradict each other. The
 * three tests start from the valid header of sample(). encode_header writes even an unsound
 * header, so the checks rest on decode_header, which answers QOR_ERR_MEMBER_DAMAGED.
 */
#include "data/member_header.h"

#include <gtest/gtest.h>

#include "data/passwords.h"
#include "qorhost/status.h"

using namespace qor::data;

namespace {

MemberHeader sample() {
    MemberHeader h;
    h.type = "AUDIT";
    h.label = "Sample";
    h.created = 1.0e9;
    h.modified = 1.5e9;
    h.sort_sequence = "ASCII";
    h.sort_flags = 1;
    h.read = hash_password("pw");
    h.records = 3;
    h.deleted = 1;
    VariableDef a;
    a.name = "a";
    a.label = "Alpha";
    a.format = "COMMA";
    a.format_width = 9;
    a.format_decimals = 2;
    VariableDef b;
    b.name = "b";
    b.type = 2;
    b.length = 20;
    b.informat = "$CHAR";
    b.flags = 0x21;
    h.variables = {a, b};
    // Keys are variable numbers from 1, negative for descending: b descending, then a ascending.
    h.sort_keys = {-2, 1};
    // Needs the finished variable list: a gets offset 0 and b offset 8, and the record length
    // becomes 8 + 20 = 28.
    assign_offsets(h);
    return h;
}

const unsigned char *bytes(const std::string &s) {
    return reinterpret_cast<const unsigned char *>(s.data());
}

}  // namespace

TEST(MemberHeaderTest, EncodesAndDecodesEveryField) {
    MemberHeader h = sample();
    std::string payload;
    encode_header(h, payload);
    MemberHeader d;
    ASSERT_EQ(decode_header(bytes(payload), payload.size(), d), QOR_OK);
    EXPECT_EQ(d.type, "AUDIT");
    EXPECT_EQ(d.label, "Sample");
    EXPECT_EQ(d.created, 1.0e9);
    EXPECT_EQ(d.modified, 1.5e9);
    EXPECT_EQ(d.sort_sequence, "ASCII");
    EXPECT_EQ(d.sort_flags, 1);
    EXPECT_EQ(d.sort_keys, (std::vector<int32_t>{-2, 1}));
    EXPECT_TRUE(d.read.present);
    EXPECT_EQ(d.read.hash, h.read.hash);
    EXPECT_FALSE(d.write.present);
    EXPECT_EQ(d.records, 3u);
    EXPECT_EQ(d.deleted, 1u);
    EXPECT_EQ(d.record_length, 28u);
    ASSERT_EQ(d.variables.size(), 2u);
    EXPECT_EQ(d.variables[1].name, "b");
    EXPECT_EQ(d.variables[1].offset, 8);
    EXPECT_EQ(d.variables[1].informat, "$CHAR");
    EXPECT_EQ(d.variables[1].flags, 0x21u);
    EXPECT_EQ(d.variables[0].format_decimals, 2);
}

TEST(MemberHeaderTest, EveryTruncationAndMutationDecodesSafely) {
    std::string payload;
    encode_header(sample(), payload);
    MemberHeader d;
    // Starts at an empty payload and stops one byte short of the whole one, which would decode.
    for (size_t n = 0; n < payload.size(); ++n)
        EXPECT_EQ(decode_header(bytes(payload), n, d), QOR_ERR_MEMBER_DAMAGED) << n;
    std::string longer = payload + "x";
    EXPECT_EQ(decode_header(bytes(longer), longer.size(), d), QOR_ERR_MEMBER_DAMAGED);
    for (size_t at = 0; at < payload.size(); ++at) {
        // The new byte can equal the old one or still make a valid header, so QOR_OK is accepted
        // too; what may not happen is a crash or another status.
        for (unsigned char value : {0x00, 0x7F, 0xFF}) {
            std::string mutated = payload;
            mutated[at] = static_cast<char>(value);
            qor_status status = decode_header(bytes(mutated), mutated.size(), d);
            EXPECT_TRUE(status == QOR_OK || status == QOR_ERR_MEMBER_DAMAGED) << at;
        }
    }
}

TEST(MemberHeaderTest, UnsoundLayoutsAreDamage) {
    struct Case {
        const char *what;
        void (*spoil)(MemberHeader &);
    };
    // The cases break one rule apiece: b at offset 4 would lie inside the 8 bytes of a, A repeats
    // a when case is ignored, key 3 has no third variable, and 4 deleted exceed the 3 records.
    const Case cases[] = {
        {"overlapping offsets", [](MemberHeader &h) { h.variables[1].offset = 4; }},
        {"record length", [](MemberHeader &h) { h.record_length = 99; }},
        {"duplicate names", [](MemberHeader &h) { h.variables[1].name = "A"; }},
        {"bad name", [](MemberHeader &h) { h.variables[0].name = "../x"; }},
        {"numeric length", [](MemberHeader &h) {
             h.variables[0].length = 4;
             // Offsets and record length are worked out again, so the bad length is the one thing
             // wrong.
             assign_offsets(h);
         }},
        {"text length", [](MemberHeader &h) {
             h.variables[1].length = 0;
             assign_offsets(h);
         }},
        {"type", [](MemberHeader &h) { h.variables[0].type = 7; }},
        {"sort key", [](MemberHeader &h) { h.sort_keys = {3}; }},
        {"deleted", [](MemberHeader &h) { h.deleted = 4; }},
    };
    for (const Case &c : cases) {
        MemberHeader h = sample();
        c.spoil(h);
        std::string payload;
        encode_header(h, payload);
        MemberHeader d;
        EXPECT_EQ(decode_header(bytes(payload), payload.size(), d), QOR_ERR_MEMBER_DAMAGED) << c.what;
    }
}
