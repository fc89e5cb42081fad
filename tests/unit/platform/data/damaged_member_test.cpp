/*
 * Damages member files byte by byte and checks that the library either refuses them or still reads
 * what was written. A typical test makes a good member, takes its bytes into memory, changes a
 * copy, writes that back under the same name and opens it again. Two layers are exercised: the
 * header, which is stored in two copies so that one can stand in for the other, and the record
 * blocks, each with its own checksum. To get past the checksum and reach the check of a single
 * record, a test has to compute the checksum anew after its change.
 */
#include <fcntl.h>
#include <sys/file.h>

#include <fstream>

#include "data/crc32.h"
#include "data/member_file.h"
#include "data_test_support.h"

using namespace qor::data::testing;

namespace {

class DamagedMemberTest : public DataTest {
protected:
    // Binary mode keeps the bytes exact. A file that cannot be opened gives an empty string, not
    // an error.
    std::string read_bytes(const std::filesystem::path &p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write_bytes(const std::filesystem::path &p, const std::string &bytes) {
        // Truncating matters: when a shorter copy is written, no tail of the longer file may
        // remain behind it.
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Opens and reads everything; the status of the open, and the rows read.
    qor_status open_and_read(const std::string &name, std::vector<double> &rows) {
        // The tests reuse one vector for many opens, so rows of an earlier file must not survive a
        // refused open.
        rows.clear();
        qor_member *m = nullptr;
        qor_status status = open(m, name, QOR_OPEN_INPUT);
        if (status != QOR_OK) return status;
        qor_observation_request rq{};
        rq.member = m;
        qor_status read;
        // Reading stops at the first status other than QOR_OK. End of data is the normal end and
        // is returned as QOR_OK; any other status, such as damage found in a later block, goes to
        // the caller. The member is closed in both cases.
        while ((read = m->ops->read(&rq)) == QOR_OK) {
            double v = 0;
            R->get_number(m, 1, &v);
            rows.push_back(v);
        }
        R->close_member(m, 0);
        return read == QOR_END_OF_DATA ? QOR_OK : read;
    }
};

// Writes the checksum of the first block of records to match its records.
void reseal_first_block(std::string &bytes, uint64_t data_offset, uint32_t stride,
                        uint64_t records) {
    // The checksum covers the bytes of the records in use, followed by eight zero bytes. It is
    // stored behind the room for a full block, at per_block * stride, even when the block holds
    // only three records.
    uint64_t per_block = qor::data::block_records_for(stride);
    uint32_t crc = qor::data::crc32(bytes.data() + data_offset, records * stride);
    unsigned char number[8] = {};
    crc = qor::data::crc32(number, 8, crc);
    // Lowest byte first: 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        bytes[data_offset + per_block * stride + i] = static_cast<char>(crc >> (8 * i));
}

// Either status is a proper refusal. Any other error makes the tests fail, as does a successful
// open where a refusal is expected.
bool is_refusal(qor_status s) {
    return s == QOR_ERR_MEMBER_DAMAGED || s == QOR_ERR_MEMBER_VERSION;
}

}  // namespace

TEST_F(DamagedMemberTest, ATruncatedFileIsRefusedAtEveryLength) {
    make_member("t", {{1, "a"}, {2, "b"}, {3, "c"}});
    std::string whole = read_bytes(work_file("t"));
    std::vector<double> rows;
    // Besides an empty file, the lengths fall on and just below 8 and 32 bytes, inside the later
    // parts, and one 15-byte record or a single byte short of the end.
    for (size_t length : std::vector<size_t>{0, 7, 8, 31, 32, 100, 4096, 8000, whole.size() - 15,
                                             whole.size() - 1}) {
        write_bytes(work_file("t"), whole.substr(0, length));
        EXPECT_TRUE(is_refusal(open_and_read("t", rows))) << "length " << length;
    }
    // The uncut bytes must open again, which shows that the length alone caused the refusals.
    write_bytes(work_file("t"), whole);
    ASSERT_EQ(open_and_read("t", rows), QOR_OK);
    EXPECT_EQ(rows, (std::vector<double>{1, 2, 3}));
}

TEST_F(DamagedMemberTest, ForeignFilesAreRefused) {
    const std::string foreign[] = {
        std::string("id,name\n1,x\n"),
        std::string(10000, '\0'),
        std::string("QORDATA\x1a") + std::string(10000, '\xff'),
        std::string("SQLite format 3") + std::string(5000, 'x')};
    std::vector<double> rows;
    for (const std::string &bytes : foreign) {
        write_bytes(work_file("f"), bytes);
        EXPECT_TRUE(is_refusal(open_and_read("f", rows)));
    }
    // A directory must give a refusal status too, although it has no bytes to look at.
    std::filesystem::create_directory(work_file("dir"));
    EXPECT_TRUE(is_refusal(open_and_read("dir", rows)));
}

TEST_F(DamagedMemberTest, AFlippedByteAnywhereIsRefusedOrHarmless) {
    make_member("g", {{1, "a"}, {2, "b"}});
    std::string whole = read_bytes(work_file("g"));
    std::vector<double> rows;
    size_t refused = 0;
    // Tries each of the first 200 bytes, then every 97th, which keeps the number of opens low.
    // Each round starts from the whole file, so exactly one byte is wrong at a time.
    for (size_t at = 0; at < whole.size(); at += (at < 200 ? 1 : 97)) {
        std::string bytes = whole;
        // XOR with a nonzero value changes the byte whatever it held, so no round tests an
        // undamaged file.
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
        write_bytes(work_file("g"), bytes);
        qor_status status = open_and_read("g", rows);
        if (status == QOR_OK) {
            // A damaged slot falls back to the other copy of the header; the
            // records are checked against their block's checksum, so what is
            // read is what was written.
            EXPECT_EQ(rows, (std::vector<double>{1, 2})) << at;
        } else {
            EXPECT_TRUE(is_refusal(status)) << at << " " << status;
            ++refused;
        }
    }
    EXPECT_GE(refused, 32u);  // every byte of the prelude is checked
}

TEST_F(DamagedMemberTest, ATornHeaderWriteLeavesTheOtherCopyInForce) {
    make_member("h", {{1, "a"}, {2, "b"}});
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "h", QOR_OPEN_UPDATE, "label='second header'"), QOR_OK);
    R->close_member(m, 0);
    std::string bytes = read_bytes(work_file("h"));
    size_t first = bytes.find("second header");
    size_t second = bytes.find("second header", first + 1);
    ASSERT_NE(second, std::string::npos);  // both slots hold the new header
    std::vector<double> rows;
    for (size_t at : {first, second}) {
        std::string damaged = bytes;
        // The label begins with a small 's', so 'X' is a real change. Only one copy is hit in each
        // round, and label and record count must both come from the other.
        damaged[at] = 'X';
        write_bytes(work_file("h"), damaged);
        ASSERT_EQ(open(m, "h", QOR_OPEN_INPUT), QOR_OK);
        qor_label_record label{};
        R->member_info(m, QOR_INFO_LABEL, &label);
        EXPECT_EQ(std::string(label.text, label.length), "second header");
        EXPECT_EQ(nobs(m), 2);
        R->close_member(m, 0);
    }
    // Both copies damaged: refused.
    bytes[first] = bytes[second] = 'X';
    write_bytes(work_file("h"), bytes);
    EXPECT_EQ(open_and_read("h", rows), QOR_ERR_MEMBER_DAMAGED);
}

TEST_F(DamagedMemberTest, ObservationCountsAreSixtyFourBits) {
    make_member("huge", {});
    // Grow the member to five billion empty records without writing them:
    // a sparse file, and a header that counts them.
    {
        // The inner block ends the life of the file object before the file is resized and opened
        // again.
        qor::data::MemberHeader header;
        qor::data::MemberFile file;
        ASSERT_EQ(file.open(work_file("huge").string(), true, header, 4096), QOR_OK);
        // Five billion is above 4294967296, the range of 32 bits, so a count cut short anywhere
        // would show.
        header.records = 5000000000ull;
        header.deleted = 1;
        ASSERT_EQ(file.write_header(header), QOR_OK);
        file.close();
        auto size = std::filesystem::file_size(work_file("huge"));
        // Records of 15 bytes in blocks, each block with its checksum.
        uint64_t per_block = qor::data::block_records_for(15);
        // Rounds up, so that a partly filled last block gets its full room and its 4 checksum
        // bytes as well.
        uint64_t blocks = (5000000000ull + per_block - 1) / per_block;
        std::filesystem::resize_file(work_file("huge"), size + blocks * (per_block * 15 + 4));
    }
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "huge", QOR_OPEN_INPUT, "firstobs=4000000001"), QOR_OK);
    EXPECT_EQ(nobs(m), 4999999999);
    int64_t logical = 0;
    R->member_info(m, QOR_INFO_LOGICAL_NOBS, &logical);
    // Skipping the first 4000000000 records leaves 1000000000, less the one deleted. The count
    // from nobs above ignores firstobs and takes off only the deleted record.
    EXPECT_EQ(logical, 999999999);
    R->close_member(m, 0);
}

TEST_F(DamagedMemberTest, ADamagedRecordStopsReadingAndRecoveryKeepsTheStatus) {
    make_member("rec", {{1, "a"}, {2, "b"}, {3, "c"}});
    std::string bytes = read_bytes(work_file("rec"));
    // The marker of the second record, its block's checksum made to match.
    uint64_t data_offset = 0;
    // The header keeps the offset of the first record in the 8 bytes at 16. The second record
    // starts 15 bytes after it, with its marker.
    std::memcpy(&data_offset, bytes.data() + 16, 8);
    bytes[data_offset + 15] = 0x11;
    // Without this the block checksum would fail first, and the good first record could not be
    // read either.
    reseal_first_block(bytes, data_offset, 15, 3);
    write_bytes(work_file("rec"), bytes);
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "rec", QOR_OPEN_INPUT), QOR_OK);
    qor_observation_request rq{};
    rq.member = m;
    rq.flags = QOR_REQUEST_SEQUENTIAL;
    EXPECT_EQ(m->ops->read(&rq), QOR_OK);
    qor_status status = m->ops->read(&rq);
    EXPECT_EQ(status, QOR_ERR_MEMBER_DAMAGED);
    // Recovery hands back the status it was given, so neither damage nor end of data is turned
    // into success.
    EXPECT_EQ(R->read_recover(&rq, status, 1), QOR_ERR_MEMBER_DAMAGED);
    EXPECT_EQ(R->read_recover(&rq, QOR_END_OF_DATA, 1), QOR_END_OF_DATA);
    R->close_member(m, 0);
}
