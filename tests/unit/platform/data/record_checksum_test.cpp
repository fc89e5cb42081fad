// The checksums of the blocks of records: every single-bit flip in the
// record area is refused, damage in a later block lets the earlier blocks
// be read, rewritten and appended records keep their blocks sound, a header
// whose deleted count the records contradict is refused, and members of
// format version 1 (without checksums) still open and update.
#include <climits>
#include <fstream>

#include "data/byte_io.h"
#include "data/crc32.h"
#include "data/member_file.h"
#include "data/member_header.h"
#include "data_test_support.h"

using namespace qor::data::testing;

namespace {

// The tests work out byte positions from this, so it must match the variables that make_member and
// version_one_member store.
constexpr uint32_t kStride = 15;  // marker, x (8), s (6)

// Gives the tests two ways to the same member: its raw bytes, to damage or inspect them, and its
// rows as a reader gets them.
class RecordChecksumTest : public DataTest {
  protected:
    std::string read_bytes(const std::string &name) {
        std::ifstream in(work_file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write_bytes(const std::string &name, const std::string &bytes) {
        std::ofstream out(work_file(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The offset of the first record is stored in the 8 bytes at position 16 of the file, where
    // version_one_member also writes it.
    static uint64_t data_offset(const std::string &bytes) {
        uint64_t offset = 0;
        std::memcpy(&offset, bytes.data() + 16, 8);
        return offset;
    }
    // Reads every x; the status that ended the reading.
    qor_status read_all(const std::string &name, std::vector<double> &rows) {
        // Cleared first, so a refused open leaves no rows of an earlier call behind.
        rows.clear();
        qor_member *m = nullptr;
        qor_status status = open(m, name, QOR_OPEN_INPUT);
        if (status != QOR_OK) return status;
        qor_observation_request rq{};
        rq.member = m;
        while ((status = m->ops->read(&rq)) == QOR_OK) {
            double v = 0;
            R->get_number(m, 1, &v);
            rows.push_back(v);
        }
        R->close_member(m, 0);
        // The end of the data is the normal way out and becomes QOR_OK. Any other status is passed
        // on, and rows then holds what was read before it.
        return status == QOR_END_OF_DATA ? QOR_OK : status;
    }
    // Record i holds x = i, so a test can tell from the values alone which records it got.
    void make_rows(const std::string &name, int count) {
        std::vector<std::pair<double, std::string>> rows;
        for (int i = 1; i <= count; ++i) rows.emplace_back(i, "r" + std::to_string(i));
        make_member(name, rows);
    }
    static std::vector<double> numbers(int from, int to) {
        std::vector<double> out;
        for (int i = from; i <= to; ++i) out.push_back(i);
        return out;
    }
};

TEST_F(RecordChecksumTest, EverySingleBitFlipInTheRecordsOrTheirChecksumIsRefused) {
    make_rows("f", 5);
    const std::string whole = read_bytes("f");
    const uint64_t at = data_offset(whole);
    const uint64_t per_block = qor::data::block_records_for(kStride);
    std::vector<double> rows;
    ASSERT_EQ(read_all("f", rows), QOR_OK);
    ASSERT_EQ(rows, numbers(1, 5));
    // The five records, then the checksum at the end of the block's room.
    std::vector<uint64_t> offsets;
    for (uint64_t i = 0; i < 5 * kStride; ++i) offsets.push_back(at + i);
    // The checksum comes after the room for per_block records, even though only five are stored.
    // The unused room between them is not flipped here.
    for (uint64_t i = 0; i < 4; ++i) offsets.push_back(at + per_block * kStride + i);
    // The checksum must end the file. This guards the position worked out above: were it wrong,
    // the flips would hit other bytes than intended.
    ASSERT_EQ(whole.size(), offsets.back() + 1);
    for (uint64_t offset : offsets)
        for (int bit = 0; bit < 8; ++bit) {
            // Each flip starts from the sound bytes, so exactly one bit differs. The 75 record
            // bytes and 4 checksum bytes make 632 damaged files.
            std::string bytes = whole;
            bytes[offset] = static_cast<char>(bytes[offset] ^ (1 << bit));
            write_bytes("f", bytes);
            EXPECT_EQ(read_all("f", rows), QOR_ERR_MEMBER_DAMAGED) << offset << " bit " << bit;
            // No row may come out, even when the flip is in the fifth record: a block is checked
            // before its first record is handed on.
            EXPECT_TRUE(rows.empty()) << offset;
        }
}

TEST_F(RecordChecksumTest, DamageInALaterBlockLetsTheEarlierBlocksBeRead) {
    const uint64_t per_block = qor::data::block_records_for(kStride);
    // Two full blocks and ten records of a third.
    const int count = static_cast<int>(per_block) * 2 + 10;
    make_rows("two", count);
    std::string bytes = read_bytes("two");
    // The distance from one block to the next: the room for its records and the 4 bytes of its
    // checksum.
    const uint64_t span = per_block * kStride + 4;
    // A byte of the first record of the second block.
    bytes[data_offset(bytes) + span + 3] ^= 0x01;
    write_bytes("two", bytes);
    std::vector<double> rows;
    EXPECT_EQ(read_all("two", rows), QOR_ERR_MEMBER_DAMAGED);
    // The first block is read in full and nothing after it. The third block is undamaged, but
    // reading stops at the second.
    EXPECT_EQ(rows, numbers(1, static_cast<int>(per_block)));
}

TEST_F(RecordChecksumTest, RewrittenDeletedAndAppendedRecordsKeepTheirBlocksSound) {
    const uint64_t per_block = qor::data::block_records_for(kStride);
    // Seven records more than one block holds, so the changes below cross from one block into the
    // next.
    const int count = static_cast<int>(per_block) + 7;
    make_rows("u", count);
    // Update: every third x doubled, every fifth record deleted, three appended.
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "u", QOR_OPEN_UPDATE), QOR_OK);
    qor_observation_request rq{};
    rq.member = m;
    std::vector<double> expected;
    // i counts the stored records, deleted ones included, and so equals the original x of the
    // record just read. The check on v shows that changing one record does not disturb the reading
    // of the next.
    for (int i = 1; m->ops->read(&rq) == QOR_OK; ++i) {
        double v = 0;
        R->get_number(m, 1, &v);
        ASSERT_EQ(v, i);
        // Deletion is tried first, so record 15, a multiple of both, is deleted and not doubled.
        // Records 1 to 10 leave 1, 2, 6, 4, 12, 7, 8, 18.
        if (i % 5 == 0) {
            ASSERT_EQ(R->delete_observation(m), QOR_OK);
            continue;
        }
        if (i % 3 == 0) {
            v *= 2;
            ASSERT_EQ(R->put_value(m, 1, &v, 8), QOR_OK);
            ASSERT_EQ(R->update_observation(&rq), QOR_OK);
        }
        expected.push_back(v);
    }
    for (double v : {-1.0, -2.0, -3.0}) {
        // In update mode the record is appended first and becomes the current one. The value is
        // put afterwards, and update_observation writes it into that new record.
        ASSERT_EQ(R->append_observation(&rq), QOR_OK);
        ASSERT_EQ(R->put_value(m, 1, &v, 8), QOR_OK);
        ASSERT_EQ(R->update_observation(&rq), QOR_OK);
        expected.push_back(v);
    }
    // Closed before read_all opens the member again, so the check sees what was stored and not the
    // state of this open.
    R->close_member(m, 0);
    std::vector<double> rows;
    EXPECT_EQ(read_all("u", rows), QOR_OK);
    EXPECT_EQ(rows, expected);
}

TEST_F(RecordChecksumTest, AHeaderWhoseDeletedCountTheRecordsContradictIsRefused) {
    make_rows("c", 4);
    // None of the four records is deleted. A count of 4 or 1 contradicts them, while 0 agrees. The
    // last case also shows that rewriting the header does no damage by itself.
    struct Row {
        uint64_t deleted;
        qor_status read;
    } rows_of_cases[] = {{4, QOR_ERR_MEMBER_DAMAGED}, {1, QOR_ERR_MEMBER_DAMAGED}, {0, QOR_OK}};
    for (const Row &row : rows_of_cases) {
        {
            qor::data::MemberHeader header;
            // The inner block ends the life of this MemberFile before read_all opens the same
            // path.
            qor::data::MemberFile file;
            ASSERT_EQ(file.open(work_file("c").string(), true, header, 4096), QOR_OK);
            // Only the count is changed and the header is written by the regular call, so a
            // refusal comes from comparing the count with the records.
            header.deleted = row.deleted;
            ASSERT_EQ(file.write_header(header), QOR_OK);
        }
        std::vector<double> rows;
        EXPECT_EQ(read_all("c", rows), row.read) << row.deleted;
        if (row.read == QOR_OK) {
            EXPECT_EQ(rows, numbers(1, 4));
        }
    }
}

TEST_F(RecordChecksumTest, HeadersWithForgedSortKeysAreRefusedWithoutOverflow) {
    qor::data::MemberHeader header;
    header.variables.resize(2);
    header.variables[0].name = "x";
    header.variables[1].name = "s";
    header.variables[1].type = 2;
    header.variables[1].length = 6;
    // Called once the types and lengths are set, since the place of a variable depends on the
    // lengths before it.
    qor::data::assign_offsets(header);
    // With two variables, only 1, 2, -1 and -2 name one. INT32_MIN has no positive counterpart in
    // 32 bits, so a range check that simply negated it would overflow.
    struct Row {
        std::vector<int32_t> keys;
        qor_status status;
    } cases[] = {
        {{INT32_MIN}, QOR_ERR_MEMBER_DAMAGED},
        {{INT32_MAX}, QOR_ERR_MEMBER_DAMAGED},
        {{0}, QOR_ERR_MEMBER_DAMAGED},
        {{3}, QOR_ERR_MEMBER_DAMAGED},
        {{-3}, QOR_ERR_MEMBER_DAMAGED},
        {{1, -2}, QOR_OK},
        {{-1, 2}, QOR_OK},
    };
    for (const Row &row : cases) {
        header.sort_keys = row.keys;
        std::string payload;
        // Encoding lets the bad keys through. It is decoding that must refuse them, because there
        // the bytes come from a file.
        qor::data::encode_header(header, payload);
        qor::data::MemberHeader out;
        EXPECT_EQ(qor::data::decode_header(reinterpret_cast<const unsigned char *>(payload.data()),
                                           payload.size(), out),
                  row.status)
            << row.keys[0];
    }
    // Without sort keys, the counts alone decide the results below.
    header.sort_keys.clear();
    // Two records can't have three deleted. Unsigned subtraction would hide the larger count: 2 -
    // UINT64_MAX wraps to 3, which looks like a plausible number of live records.
    for (uint64_t deleted : {uint64_t(3), UINT64_MAX}) {
        header.records = 2;
        header.deleted = deleted;
        std::string payload;
        qor::data::encode_header(header, payload);
        qor::data::MemberHeader out;
        EXPECT_EQ(qor::data::decode_header(reinterpret_cast<const unsigned char *>(payload.data()),
                                           payload.size(), out),
                  QOR_ERR_MEMBER_DAMAGED);
    }
}

// A member as format version 1 wrote it: contiguous records, no checksums.
std::string version_one_member(const std::vector<double> &values) {
    // The file is built by hand: a head of 32 bytes, two header slots of 4096 bytes, and then the
    // records from byte 8224 on.
    qor::data::MemberHeader header;
    header.variables.resize(2);
    header.variables[0].name = "x";
    header.variables[1].name = "s";
    header.variables[1].type = 2;
    header.variables[1].length = 6;
    qor::data::assign_offsets(header);
    header.records = values.size();
    std::string payload;
    qor::data::encode_header(header, payload);
    const uint32_t slot = 4096;
    std::string file("QORDATA\x1a", 8);
    qor::data::ByteWriter w(file);
    w.u32(1);
    w.u32(slot);
    w.u64(32 + 2ull * slot);
    w.u32(kStride);
    // Covers the 28 bytes written so far and brings the head to its 32 bytes. It has to come after
    // every other field of the head.
    w.u32(qor::data::crc32(file.data(), file.size()));
    std::string slot_bytes;
    qor::data::ByteWriter s(slot_bytes);
    s.u64(1);
    s.u32(static_cast<uint32_t>(payload.size()));
    s.bytes(payload.data(), payload.size());
    // The checksum covers the number, the length and the payload before it. The zeros that fill
    // the slot are added later and are not covered.
    s.u32(qor::data::crc32(slot_bytes.data(), slot_bytes.size()));
    slot_bytes.resize(slot, '\0');
    // The second slot stays all zeros, so the reader has to find the header in the first.
    file += slot_bytes + std::string(slot, '\0');
    for (double v : values) {
        // Marker, 8 bytes of x and 6 characters of s make the 15 bytes of kStride. The records
        // follow each other with nothing between them.
        file.push_back('\0');
        file.append(reinterpret_cast<const char *>(&v), 8);
        file.append("abcdef");
    }
    return file;
}

TEST_F(RecordChecksumTest, VersionOneMembersOpenAndUpdateInTheirOwnLayout) {
    write_bytes("old", version_one_member({1, 2, 3}));
    std::vector<double> rows;
    ASSERT_EQ(read_all("old", rows), QOR_OK);
    EXPECT_EQ(rows, numbers(1, 3));
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "old", QOR_OPEN_UPDATE), QOR_OK);
    qor_observation_request rq{};
    rq.member = m;
    ASSERT_EQ(m->ops->read(&rq), QOR_OK);
    double v = 10;
    ASSERT_EQ(R->put_value(m, 1, &v, 8), QOR_OK);
    ASSERT_EQ(R->update_observation(&rq), QOR_OK);
    v = 4;
    // As with current members, the new record is appended first and then rewritten with its value.
    ASSERT_EQ(R->append_observation(&rq), QOR_OK);
    ASSERT_EQ(R->put_value(m, 1, &v, 8), QOR_OK);
    ASSERT_EQ(R->update_observation(&rq), QOR_OK);
    R->close_member(m, 0);
    ASSERT_EQ(read_all("old", rows), QOR_OK);
    EXPECT_EQ(rows, (std::vector<double>{10, 2, 3, 4}));
    std::string bytes = read_bytes("old");
    uint32_t version = 0;
    // The version follows the 8 bytes that open the file. An update must leave it at 1, because
    // the records keep the old layout.
    std::memcpy(&version, bytes.data() + 8, 4);
    EXPECT_EQ(version, 1u);
    // 32 + 8192 + 60 = 8284 bytes: the file grew by one bare record, and no checksum was added.
    EXPECT_EQ(bytes.size(), 32 + 2 * 4096 + 4 * kStride);
    // A replacement is written in the current format.
    make_rows("old", 2);
    bytes = read_bytes("old");
    std::memcpy(&version, bytes.data() + 8, 4);
    EXPECT_EQ(version, qor::data::kFormatVersion);
}

}  // namespace

namespace {

// The checksums of members already written stay what they were: the
// standard CRC-32, chained over pieces.
TEST(MemberChecksum, IsTheStandardCrc32ChainedOverPieces) {
    // This is the published check value of CRC-32 for these nine digits.
    EXPECT_EQ(qor::data::crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(qor::data::crc32("", 0), 0u);
    uint32_t first = qor::data::crc32("1234", 4);
    // The finished checksum of the first piece is passed in as the start of the next, and the
    // result equals that of one call over all nine digits.
    EXPECT_EQ(qor::data::crc32("56789", 5, first), 0xCBF43926u);
}

}  // namespace
