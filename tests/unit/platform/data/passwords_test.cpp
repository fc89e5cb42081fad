/*
 * Checks the protection of members from the digest up: SHA-256 against known values, then salted
 * password hashes, then members on disk that carry passwords. The member test works on one file,
 * p, through its whole length. Its table of opens must leave p as it was, because the reads after
 * the table rely on the first contents. Only then is p replaced, and the new protection and a
 * refused deletion are checked on the result.
 */
#include <fstream>

#include "data/passwords.h"
#include "data/sha256.h"
#include "data_test_support.h"

using namespace qor::data::testing;

namespace {

std::string hex(const qor::data::Digest &d) {
    static const char *digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : d) {
        // The high half of the byte comes first: 0xe3 gives digits[14], 'e', and then digits[3],
        // '3'.
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

class PasswordsTest : public DataTest {};

}  // namespace

TEST(Sha256Test, KnownDigests) {
    EXPECT_EQ(hex(qor::data::sha256("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(qor::data::sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes leave no room in a 64-byte block for the padding byte and the 8-byte length,
    // so the digest takes a second block.
    EXPECT_EQ(hex(qor::data::sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    qor::data::Sha256 pieces;  // fed in pieces across block boundaries
    std::string million(1000000, 'a');
    // 999 is no multiple of the 64-byte block, so the pieces end at changing places within a
    // block. After 1001 full pieces, 999999 bytes, substr cuts the last one to a single byte.
    for (size_t i = 0; i < million.size(); i += 999) pieces.update(million.substr(i, 999));
    EXPECT_EQ(hex(pieces.finish()),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(PasswordHashTest, SaltedHashesMatchOnlyTheirPasswordIgnoringCase) {
    auto a = qor::data::hash_password("Secret");
    auto b = qor::data::hash_password("Secret");
    // A fresh salt for each call makes equal passwords give different hashes, so stored hashes
    // can't be compared with each other, only through password_matches.
    EXPECT_NE(a.salt, b.salt);
    EXPECT_NE(a.hash, b.hash);
    EXPECT_TRUE(qor::data::password_matches(a, "secret"));
    EXPECT_TRUE(qor::data::password_matches(b, "SECRET"));
    EXPECT_FALSE(qor::data::password_matches(a, "secrets"));
    EXPECT_FALSE(qor::data::password_matches(a, ""));
}

TEST_F(PasswordsTest, PasswordsGuardOpensAsTheirKindSays) {
    make_member("p", {{1, "a"}}, "read=rd write=wr alter=al");
    std::ifstream in(work_file("p"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Both spellings are searched for, because matching ignores case. The prefix is built with a
    // length of 2, since its zero byte would otherwise end the string early.
    for (const char *clear : {"rd", "RD", "wr", "WR", "al", "AL"})
        EXPECT_EQ(bytes.find(std::string("\x02\x00", 2) + clear), std::string::npos) << clear;

    struct Case {
        uint32_t mode;
        const char *options;
        qor_status expected;
    };
    // A password of the wrong kind counts as missing, a wrong one of the right kind as invalid. So
    // write=wr does not open for reading, while the ALTER password does. Replacing the member
    // takes the ALTER password.
    const Case cases[] = {
        {QOR_OPEN_INPUT, "", QOR_ERR_PASSWORD_REQUIRED},
        {QOR_OPEN_INPUT, "read=wrong", QOR_ERR_PASSWORD_INVALID},
        {QOR_OPEN_INPUT, "read=RD", QOR_OK},
        {QOR_OPEN_INPUT, "alter=al", QOR_OK},
        {QOR_OPEN_INPUT, "write=wr", QOR_ERR_PASSWORD_REQUIRED},
        {QOR_OPEN_UPDATE, "read=rd", QOR_ERR_PASSWORD_REQUIRED},
        {QOR_OPEN_UPDATE, "read=rd write=xx", QOR_ERR_PASSWORD_INVALID},
        {QOR_OPEN_UPDATE, "read=rd write=wr", QOR_OK},
        {QOR_OPEN_VERSIONED, "pw=al", QOR_OK},
        {QOR_OPEN_VERSIONED, "read=rd", QOR_ERR_PASSWORD_REQUIRED},
        {QOR_OPEN_OUTPUT, "write=wr", QOR_ERR_PASSWORD_REQUIRED},
        {QOR_OPEN_OUTPUT, "alter=no", QOR_ERR_PASSWORD_INVALID},
    };
    for (const Case &c : cases) {
        qor_member *m = nullptr;
        EXPECT_EQ(open(m, "p", c.mode, c.options), c.expected) << c.mode << " " << c.options;
        if (m) R->close_member(m, 0);
    }
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "p", QOR_OPEN_INPUT, "read=rd"), QOR_OK);
    int32_t protection = 0;
    R->member_info(m, QOR_INFO_PROTECTION, &protection);
    EXPECT_EQ(protection, 0x7000);
    R->close_member(m, 0);
    EXPECT_EQ(read_x("p", "read=rd"), (std::vector<double>{1}));  // no refused open changed it

    // Replacing with the ALTER password drops the old protection.
    make_member("p", {{2, "b"}}, "alter=al write=w2");
    ASSERT_EQ(open(m, "p", QOR_OPEN_INPUT), QOR_OK);
    R->member_info(m, QOR_INFO_PROTECTION, &protection);
    EXPECT_EQ(protection, 0x6000);
    R->close_member(m, 0);
    qor_member_request request{};
    // The libref is padded with blanks to its 8 bytes, while the member name carries a length. The
    // request gives no password, so the deletion must be refused.
    std::memcpy(request.libref, "WORK    ", 8);
    request.member.length = 1;
    request.member.text[0] = 'P';
    EXPECT_EQ(R->delete_member(nullptr, &request, 0, 0.0, -1000), QOR_ERR_PASSWORD_REQUIRED);
    EXPECT_TRUE(std::filesystem::exists(work_file("p")));
}
