// The file of one data member.
//
// Layout (all integers little-endian):
//   prelude, 32 bytes: magic "QORDATA\x1a", format version (u32), header
//     slot size (u32), data offset (u64), record stride (u32), CRC-32 of
//     the 28 bytes before it (u32).
//   two header slots of `slot size` bytes: sequence (u64), payload length
//     (u32), payload (member_header.h), CRC-32 of sequence, length and
//     payload (u32). The valid slot with the higher sequence is the header.
//     Both slots hold the same header; a new one is written into one slot,
//     synced, then into the other, so a torn write leaves one slot whole.
//   records from the data offset, `stride` bytes each: one marker byte
//     (0 live, 0xDE deleted), then the record: 8-byte doubles and
//     blank-padded texts at the offsets of the header. Records past the
//     header's count (an append cut short) are not part of the member.
//   From format version 2 the records are kept in blocks of
//   block_records_for(stride) records, each followed by the CRC-32 of the
//   block's records (those within the header's count) and of its number
//   (u64): a block takes that many strides and 4 bytes even when it holds
//   fewer records. Version 1 files (without checksums) are still read and
//   updated in their own layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/member_header.h"
#include "qorhost/kernel.h"

namespace qor::data {

constexpr uint32_t kFormatVersion = 2;
constexpr uint32_t kFirstChecksumVersion = 2;

// Records in a checksummed block of records of this stride: blocks of
// about 32 KiB, at least one record.
inline uint64_t block_records_for(uint32_t stride) {
    return stride >= 32768 ? 1 : 32768 / stride;
}
constexpr unsigned char kLiveMarker = 0x00;
constexpr unsigned char kDeletedMarker = 0xDE;

class MemberFile {
public:
    MemberFile() = default;
    ~MemberFile();
    MemberFile(const MemberFile &) = delete;
    MemberFile &operator=(const MemberFile &) = delete;

    // Opens an existing member and reads its header.
    qor_status open(const std::string &path, bool writable, MemberHeader &header,
                    size_t buffer_bytes);
    // Creates a new file (which must not exist) for a member of this header.
    qor_status create(const std::string &path, const MemberHeader &header, size_t buffer_bytes);
    // Closes the file; QOR_ERR_IO when the system reports the close failed
    // (written data may then be lost). Buffered appends are dropped: flush first.
    qor_status close();
    bool is_open() const { return fd_ >= 0; }

    // Reads record `index` (marker byte first) into `out` (stride bytes).
    qor_status read(uint64_t index, unsigned char *out);
    // Overwrites record `index` in place.
    qor_status write(uint64_t index, const unsigned char *record);
    // Adds a record after `count` records (buffered until flush or a read).
    qor_status append(uint64_t count, const unsigned char *record);
    qor_status flush();
    // Writes the header into both slots, in turn.
    qor_status write_header(const MemberHeader &header);
    qor_status sync();

    uint32_t stride() const { return stride_; }
    const std::string &path() const { return path_; }
    // The system's error number of the last call that failed (ENOSPC for a
    // write the file system took no byte of), 0 when none has.
    int error_number() const { return error_number_; }
    // After a read refused as damaged: what was wrong, and the block whose
    // checksum failed (0-based; -1 for the other kinds).
    enum class Damage { none, checksum, counts, short_file };
    Damage damage() const { return damage_; }
    int64_t damaged_block() const { return damaged_block_; }
    uint64_t block_records() const { return block_records_; }
    uint32_t version() const { return version_; }

private:
    qor_status read_prelude(uint64_t file_size);
    qor_status read_slot(int slot, MemberHeader &header, uint64_t &sequence);
    qor_status write_prelude();
    qor_status write_slot(int slot, const std::string &payload);
    qor_status pwrite_all(const void *data, size_t size, uint64_t offset);
    qor_status pread_all(void *data, size_t size, uint64_t offset);
    qor_status failed_call(int error);
    // Where record `index` starts, counted from the data offset.
    uint64_t position(uint64_t index) const;
    uint64_t block_span() const { return block_records_ * stride_ + 4; }
    // The checksum of a block from the running checksum of its records.
    uint32_t block_checksum(uint64_t block, uint32_t running) const;
    void reset_state(uint64_t records);
    qor_status damaged(Damage damage, int64_t block);
    qor_status load(uint64_t index);
    qor_status check_loaded_blocks();
    qor_status write_block_checksum(uint64_t block, uint32_t crc);
    // Recomputes and writes the checksums of blocks rewritten in place.
    qor_status seal_rewritten_blocks();
    qor_status flush_appended();
    // The checksum of the records of `block` before record `end`, from the file.
    qor_status running_checksum(uint64_t block, uint64_t end, uint32_t &crc);

    int fd_ = -1;
    int error_number_ = 0;
    std::string path_;
    uint32_t slot_size_ = 0;
    uint64_t data_offset_ = 0;
    uint32_t stride_ = 1;
    uint64_t sequence_ = 0;
    int active_slot_ = 0;
    uint32_t version_ = kFormatVersion;
    uint64_t block_records_ = 0;  // 0: no checksums (version 1)
    uint64_t records_ = 0;        // records stored in the file, deleted ones included
    uint64_t header_deleted_ = 0; // for a reader: deleted records the header counts
    int64_t damaged_block_ = -1;
    Damage damage_ = Damage::none;
    bool writable_ = false;

    // Deleted markers per block checked so far (a reader compares their
    // sum with the header once every block has been read).
    std::vector<uint32_t> block_deleted_;
    std::vector<bool> block_checked_;
    uint64_t blocks_checked_ = 0;

    // Blocks whose records were rewritten in place since their checksum.
    std::vector<uint64_t> rewritten_blocks_;
    // The running checksum of the last block appended to, over its
    // records before `tail_end_` (valid while tail_valid_).
    bool tail_valid_ = false;
    uint64_t tail_block_ = 0, tail_end_ = 0;
    uint32_t tail_crc_ = 0;

    // Read-ahead of whole blocks (of whole records in version 1), as laid
    // out in the file from the position of read_first_.
    std::vector<unsigned char> read_buffer_;
    uint64_t read_first_ = 0;
    uint64_t read_count_ = 0;
    size_t buffer_records_ = 1;

    // Appended records not yet written.
    std::vector<unsigned char> append_buffer_;
    uint64_t append_first_ = 0;
    uint64_t append_count_ = 0;
};

}  // namespace qor::data
