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
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/member_header.h"
#include "qorhost/kernel.h"

namespace qor::data {

constexpr uint32_t kFormatVersion = 1;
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

private:
    qor_status read_prelude(uint64_t file_size);
    qor_status read_slot(int slot, MemberHeader &header, uint64_t &sequence);
    qor_status write_prelude();
    qor_status write_slot(int slot, const std::string &payload);
    qor_status pwrite_all(const void *data, size_t size, uint64_t offset);
    qor_status pread_all(void *data, size_t size, uint64_t offset);
    qor_status failed_call(int error);

    int fd_ = -1;
    int error_number_ = 0;
    std::string path_;
    uint32_t slot_size_ = 0;
    uint64_t data_offset_ = 0;
    uint32_t stride_ = 1;
    uint64_t sequence_ = 0;
    int active_slot_ = 0;

    // Read-ahead of whole records.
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
