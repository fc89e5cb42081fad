/*
 * Stores a member's records in one file: a fixed prelude, two header slots, then the records,
 * which in the checksummed versions are grouped in blocks with a checksum each. open or create
 * must succeed before records are read or written. Reads are served from a read-ahead buffer that
 * load fills and checks; appends gather in a second buffer until a flush. records_ counts only
 * records already in the file, not those waiting. Rewrites of stored records go to the file at
 * once, but their block checksums wait in rewritten_blocks_ until a flush or the next load.
 */
#include "data/member_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <endian.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "data/byte_io.h"
#include "data/crc32.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

constexpr unsigned char kMagic[8] = {'Q', 'O', 'R', 'D', 'A', 'T', 'A', 0x1A};
constexpr size_t kPreludeSize = 32;
// 8 bytes of sequence, 4 of length and 4 of checksum around the payload.
constexpr size_t kSlotOverhead = 16;

// Slots leave room for a longer label, type and sort list later.
uint32_t slot_size_for(size_t payload) {
    // A payload of 3000 bytes wants 5064 and gets 8192, the next multiple of 4096.
    size_t want = payload + kSlotOverhead + 2048;
    return static_cast<uint32_t>((want + 4095) / 4096 * 4096);
}

}  // namespace

MemberFile::~MemberFile() { close(); }

// Appended records still in the buffer are dropped, not written, so a caller that wants them
// flushes first.
qor_status MemberFile::close() {
    qor_status status = QOR_OK;
    // A failed close may have lost written data; EINTR leaves the
    // descriptor closed on this system, so it is never retried.
    if (fd_ >= 0 && ::close(fd_) != 0) status = failed_call(errno);
    fd_ = -1;
    read_count_ = 0;
    append_count_ = 0;
    rewritten_blocks_.clear();
    tail_valid_ = false;
    return status;
}

qor_status MemberFile::failed_call(int error) {
    error_number_ = error;
    return QOR_ERR_IO;
}

qor_status MemberFile::pread_all(void *data, size_t size, uint64_t offset) {
    auto *p = static_cast<unsigned char *>(data);
    while (size > 0) {
        ssize_t n = ::pread(fd_, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return QOR_ERR_MEMBER_DAMAGED;
        if (n < 0) return failed_call(errno);
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return QOR_OK;
}

qor_status MemberFile::pwrite_all(const void *data, size_t size, uint64_t offset) {
    const auto *p = static_cast<const unsigned char *>(data);
    while (size > 0) {
        ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // A write that takes no byte and reports nothing found no room.
        if (n <= 0) return failed_call(n == 0 ? ENOSPC : errno);
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return QOR_OK;
}

qor_status MemberFile::read_prelude(uint64_t file_size) {
    unsigned char prelude[kPreludeSize];
    if (file_size < kPreludeSize || pread_all(prelude, kPreludeSize, 0) != QOR_OK)
        return QOR_ERR_MEMBER_DAMAGED;
    if (std::memcmp(prelude, kMagic, sizeof kMagic) != 0) return QOR_ERR_MEMBER_DAMAGED;
    ByteReader r(prelude + 8, kPreludeSize - 8);
    uint32_t version = r.u32();
    slot_size_ = r.u32();
    data_offset_ = r.u64();
    stride_ = r.u32();
    uint32_t crc = r.u32();
    // The checksum covers the 28 bytes before it. It is tested ahead of the version, so a
    // scrambled version number is reported as damage and not as an unknown format.
    if (crc != crc32(prelude, kPreludeSize - 4)) return QOR_ERR_MEMBER_DAMAGED;
    if (version < 1 || version > kFormatVersion) return QOR_ERR_MEMBER_VERSION;
    // Later code relies on these ranges: the stride is divided by, the 64 MiB limit bounds the
    // buffer read_slot allocates, and a data_offset_ within the file keeps the subtraction in open
    // from wrapping. Slots of 4096 bytes put the data at 32 + 8192 = 8224.
    if (slot_size_ < 4096 || slot_size_ > (64u << 20) || stride_ < 1 ||
        stride_ > kMaxRecordLength + 1 || data_offset_ != kPreludeSize + 2ull * slot_size_ ||
        data_offset_ > file_size)
        return QOR_ERR_MEMBER_DAMAGED;
    version_ = version;
    // Zero marks the older layout without blocks or checksums, which position, load, write and
    // flush_appended each test for.
    block_records_ = version >= kFirstChecksumVersion ? block_records_for(stride_) : 0;
    return QOR_OK;
}

qor_status MemberFile::read_slot(int slot, MemberHeader &header, uint64_t &sequence) {
    std::vector<unsigned char> bytes(slot_size_);
    if (pread_all(bytes.data(), bytes.size(), kPreludeSize + uint64_t(slot) * slot_size_) != QOR_OK)
        return QOR_ERR_MEMBER_DAMAGED;
    ByteReader r(bytes.data(), bytes.size());
    sequence = r.u64();
    uint32_t length = r.u32();
    // A sequence of 0 is a slot that was never written. The length limit keeps the checksum, at 12
    // + length, inside the slot.
    if (sequence == 0 || length > slot_size_ - kSlotOverhead) return QOR_ERR_MEMBER_DAMAGED;
    uint32_t stored;
    std::memcpy(&stored, bytes.data() + 12 + length, 4);
    if (le32toh(stored) != crc32(bytes.data(), 12 + length)) return QOR_ERR_MEMBER_DAMAGED;
    return decode_header(bytes.data() + 12, length, header);
}

qor_status MemberFile::open(const std::string &path, bool writable, MemberHeader &header,
                            size_t buffer_bytes) {
    close();
    path_ = path;
    fd_ = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd_ < 0) return errno == ENOENT ? QOR_ERR_MEMBER_NOT_FOUND : failed_call(errno);
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        return QOR_ERR_MEMBER_DAMAGED;
    }
    qor_status status = read_prelude(static_cast<uint64_t>(st.st_size));
    if (status != QOR_OK) {
        close();
        return status;
    }
    MemberHeader slots[2];
    uint64_t sequences[2] = {0, 0};
    qor_status results[2] = {read_slot(0, slots[0], sequences[0]),
                             read_slot(1, slots[1], sequences[1])};
    // The intact slot with the higher sequence wins, so one damaged slot does not stop the member
    // from opening.
    int best = -1;
    for (int i = 0; i < 2; ++i)
        if (results[i] == QOR_OK && (best < 0 || sequences[i] > sequences[best])) best = i;
    // The file must hold every record the header counts.
    uint64_t room = static_cast<uint64_t>(st.st_size) - data_offset_;
    uint64_t records = best < 0 ? 0 : slots[best].records;
    // Rounded up: 250 records at 100 to a block need 3 blocks. The last one counts whole, since
    // its checksum lies behind the room for all 100.
    uint64_t blocks = block_records_ == 0 ? 0 : (records + block_records_ - 1) / block_records_;
    // The rounding sum would wrap for such a count; the largest value makes the fit test fail
    // instead.
    if (block_records_ && records > UINT64_MAX - block_records_) blocks = UINT64_MAX;
    bool fits = block_records_ == 0 ? room / stride_ >= records : room / block_span() >= blocks;
    // The extra byte of the stride is the marker in front of each record.
    if (best < 0 || slots[best].record_length + 1 != stride_ || !fits) {
        close();
        return QOR_ERR_MEMBER_DAMAGED;
    }
    header = std::move(slots[best]);
    sequence_ = sequences[best];
    active_slot_ = best;
    reset_state(header.records);
    // The added 1 keeps the buffer at one record or more: 65536 bytes at a stride of 100 give 656
    // records.
    buffer_records_ = buffer_bytes / stride_ + 1;
    writable_ = writable;
    header_deleted_ = header.deleted;
    // Only a reader compares deleted markers with the header's count; for a writer the vectors
    // stay empty, which makes check_loaded_blocks skip the counting.
    if (block_records_ && !writable) {
        block_deleted_.assign(static_cast<size_t>(blocks), 0);
        block_checked_.assign(static_cast<size_t>(blocks), false);
    }
    return QOR_OK;
}

qor_status MemberFile::write_prelude() {
    std::string prelude(reinterpret_cast<const char *>(kMagic), sizeof kMagic);
    ByteWriter w(prelude);
    w.u32(kFormatVersion);
    w.u32(slot_size_);
    w.u64(data_offset_);
    w.u32(stride_);
    w.u32(crc32(prelude.data(), prelude.size()));
    return pwrite_all(prelude.data(), prelude.size(), 0);
}

qor_status MemberFile::create(const std::string &path, const MemberHeader &header,
                              size_t buffer_bytes) {
    close();
    path_ = path;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) return failed_call(errno);
    std::string payload;
    encode_header(header, payload);
    slot_size_ = slot_size_for(payload.size());
    data_offset_ = kPreludeSize + 2ull * slot_size_;
    stride_ = header.record_length + 1;
    // With slot 1 taken as active, write_header starts at slot 0 with sequence 1 and then gives
    // slot 1 sequence 2.
    sequence_ = 0;
    active_slot_ = 1;
    version_ = kFormatVersion;
    block_records_ = block_records_for(stride_);
    reset_state(0);
    writable_ = true;
    buffer_records_ = buffer_bytes / stride_ + 1;
    // Both slots start empty (invalid); the first header goes into slot 0.
    std::vector<unsigned char> zeros(data_offset_ - kPreludeSize, 0);
    qor_status status = write_prelude();
    if (status == QOR_OK) status = pwrite_all(zeros.data(), zeros.size(), kPreludeSize);
    if (status == QOR_OK) status = write_header(header);
    return status;
}

qor_status MemberFile::write_slot(int slot, const std::string &payload) {
    std::string bytes;
    ByteWriter w(bytes);
    w.u64(sequence_ + 1);
    w.u32(static_cast<uint32_t>(payload.size()));
    w.bytes(payload.data(), payload.size());
    w.u32(crc32(bytes.data(), bytes.size()));
    qor_status status = pwrite_all(bytes.data(), bytes.size(), kPreludeSize + uint64_t(slot) * slot_size_);
    if (status != QOR_OK) return status;
    ++sequence_;
    active_slot_ = slot;
    return QOR_OK;
}

// The header goes into both slots, one after the other: a write cut short
// leaves the other slot whole, and damage to one slot later is survived.
qor_status MemberFile::write_header(const MemberHeader &header) {
    std::string payload;
    encode_header(header, payload);
    // The slot size was fixed at creation; a longer payload would run into the next slot or the
    // records.
    if (payload.size() + kSlotOverhead > slot_size_) return QOR_ERR_BAD_ARGUMENT;
    qor_status status = flush();
    // The slot last written holds the newest header, so the other one is overwritten first and
    // forced to disk before this one is touched. The second copy is not forced out here; sync does
    // that.
    int first = 1 - active_slot_;
    if (status == QOR_OK) status = write_slot(first, payload);
    if (status == QOR_OK && ::fdatasync(fd_) != 0) status = failed_call(errno);
    if (status == QOR_OK) status = write_slot(1 - first, payload);
    return status;
}

void MemberFile::reset_state(uint64_t records) {
    records_ = records;
    read_first_ = 0;
    read_count_ = 0;
    append_count_ = 0;
    damaged_block_ = -1;
    damage_ = Damage::none;
    block_deleted_.clear();
    block_checked_.clear();
    blocks_checked_ = 0;
    rewritten_blocks_.clear();
    tail_valid_ = false;
}

// With 100 records to a block and a stride of 10, record 205 lies at 2 * block_span() + 5 * 10.
// Without blocks it is simply 205 * 10.
uint64_t MemberFile::position(uint64_t index) const {
    if (block_records_ == 0) return index * stride_;
    return index / block_records_ * block_span() + index % block_records_ * stride_;
}

// Adding the block's number to the checksum of its records makes a block that landed in another's
// place fail the test, even though its records are intact.
uint32_t MemberFile::block_checksum(uint64_t block, uint32_t running) const {
    unsigned char number[8];
    for (int i = 0; i < 8; ++i) number[i] = static_cast<unsigned char>(block >> (8 * i));
    return crc32(number, sizeof number, running);
}

qor_status MemberFile::damaged(Damage damage, int64_t block) {
    damage_ = damage;
    damaged_block_ = block;
    read_count_ = 0;
    return QOR_ERR_MEMBER_DAMAGED;
}

// Reads the blocks from the one holding `index` (whole records from
// `index` in version 1) and checks their checksums.
qor_status MemberFile::load(uint64_t index) {
    read_count_ = 0;
    if (index >= records_) return damaged(Damage::short_file, -1);
    uint64_t first = index, span = stride_, want_records = buffer_records_;
    if (block_records_) {
        // With 250 records, 100 to a block and a buffer of 200, index 130 starts at block 1: 150
        // records are left in 2 blocks, both are read from record 100 on, and read_count_ ends as
        // 150.
        uint64_t block = index / block_records_;
        uint64_t left = records_ - block * block_records_;
        uint64_t blocks_left = left / block_records_ + (left % block_records_ != 0);
        uint64_t blocks = std::max<uint64_t>(1, buffer_records_ / block_records_);
        blocks = std::min(blocks, blocks_left);
        first = block * block_records_;
        span = block_span();
        want_records = blocks * block_records_;
        read_buffer_.resize(static_cast<size_t>(blocks * span));
    } else {
        read_buffer_.resize(static_cast<size_t>(want_records * stride_));
    }
    size_t want = read_buffer_.size();
    uint64_t offset = data_offset_ + position(first);
    size_t got = 0;
    while (got < want) {
        ssize_t n = ::pread(fd_, read_buffer_.data() + got, want - got,
                            static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed_call(errno);
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    read_first_ = first;
    if (block_records_ == 0) {
        // The read may run past the end of the file; a record that is there only in part is cut
        // off by the division.
        read_count_ = got / stride_;
        if (read_count_ == 0) return damaged(Damage::short_file, -1);
        return QOR_OK;
    }
    // Every block read is whole: the file is as long as its header says.
    if (got < want) return damaged(Damage::short_file, -1);
    read_count_ = std::min(want_records, records_ - first);
    return check_loaded_blocks();
}

qor_status MemberFile::check_loaded_blocks() {
    uint64_t span = block_span();
    uint64_t first_block = read_first_ / block_records_;
    for (uint64_t at = 0; at * block_records_ < read_count_; ++at) {
        uint64_t block = first_block + at;
        const unsigned char *records = read_buffer_.data() + at * span;
        // Only records in use are summed, so a partly filled last block is checked up to its last
        // record.
        uint64_t count = std::min(block_records_, read_count_ - at * block_records_);
        uint32_t stored = 0;
        for (int i = 0; i < 4; ++i)
            stored |= uint32_t(records[block_records_ * stride_ + i]) << (8 * i);
        uint32_t computed = block_checksum(block, crc32(records, count * stride_));
        if (stored != computed) {
            // The blocks before a damaged one are read; the damaged one is
            // refused when a record of it is asked for.
            if (at == 0) return damaged(Damage::checksum, static_cast<int64_t>(block));
            // The next read beyond this point loads from the damaged block, which is then at 0 and
            // refused.
            read_count_ = at * block_records_;
            return QOR_OK;
        }
        // Empty for a writer. For a reader, a block loaded again must not be counted twice.
        if (block_checked_.empty() || block_checked_[block]) continue;
        // A reader also counts the deleted markers, once for every block.
        uint32_t deleted = 0;
        for (uint64_t r = 0; r < count; ++r) deleted += records[r * stride_] == kDeletedMarker;
        block_deleted_[block] = deleted;
        block_checked_[block] = true;
        // The total is known only once each block has been loaded, so a reader that stops early
        // does not reach this test.
        if (++blocks_checked_ == block_checked_.size()) {
            uint64_t total = 0;
            for (uint32_t d : block_deleted_) total += d;
            if (total != header_deleted_) return damaged(Damage::counts, -1);
        }
    }
    return QOR_OK;
}

qor_status MemberFile::read(uint64_t index, unsigned char *out) {
    if (append_count_ && index >= append_first_) {
        qor_status status = flush();
        if (status != QOR_OK) return status;
    }
    if (index < read_first_ || index >= read_first_ + read_count_) {
        // Blocks rewritten in place get their checksums before any is read.
        qor_status status = seal_rewritten_blocks();
        if (status == QOR_OK) status = load(index);
        if (status != QOR_OK) return status;
    }
    // Positions are subtracted, not indexes, because the buffer holds the block checksums between
    // the records too.
    std::memcpy(out, read_buffer_.data() + (position(index) - position(read_first_)), stride_);
    return QOR_OK;
}

qor_status MemberFile::write(uint64_t index, const unsigned char *record) {
    if (append_count_ && index >= append_first_) {
        if (index < append_first_ + append_count_) {
            std::memcpy(append_buffer_.data() + (index - append_first_) * stride_, record, stride_);
            return QOR_OK;
        }
        qor_status status = flush();
        if (status != QOR_OK) return status;
    }
    // The read-ahead copy changes too, or read would return the old record and running_checksum
    // would sum it.
    if (index >= read_first_ && index < read_first_ + read_count_)
        std::memcpy(read_buffer_.data() + (position(index) - position(read_first_)), record,
                    stride_);
    qor_status status = pwrite_all(record, stride_, data_offset_ + position(index));
    if (status != QOR_OK || block_records_ == 0) return status;
    uint64_t block = index / block_records_;
    // Comparing with the last entry alone keeps a rewrite in record order to one entry a block;
    // seal_rewritten_blocks removes other duplicates.
    if (rewritten_blocks_.empty() || rewritten_blocks_.back() != block)
        rewritten_blocks_.push_back(block);
    // The kept checksum covers the old bytes of this block and can no longer be carried on.
    if (tail_valid_ && tail_block_ == block) tail_valid_ = false;
    return QOR_OK;
}

qor_status MemberFile::write_block_checksum(uint64_t block, uint32_t crc) {
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(crc >> (8 * i));
    return pwrite_all(bytes, 4, data_offset_ + block * block_span() + block_records_ * stride_);
}

// Sums the block's records from its first up to, not including, `end`. The block number is left
// out, so the result can be continued with more records; block_checksum adds it last.
qor_status MemberFile::running_checksum(uint64_t block, uint64_t end, uint32_t &crc) {
    uint64_t first = block * block_records_;
    crc = 0;
    if (end <= first) return QOR_OK;
    // From the read-ahead when it holds these records, else from the file.
    if (first >= read_first_ && end <= read_first_ + read_count_) {
        crc = crc32(read_buffer_.data() + (position(first) - position(read_first_)),
                    (end - first) * stride_);
        return QOR_OK;
    }
    std::vector<unsigned char> records((end - first) * stride_);
    qor_status status = pread_all(records.data(), records.size(), data_offset_ + position(first));
    if (status == QOR_OK) crc = crc32(records.data(), records.size());
    return status;
}

qor_status MemberFile::seal_rewritten_blocks() {
    if (rewritten_blocks_.empty()) return QOR_OK;
    std::sort(rewritten_blocks_.begin(), rewritten_blocks_.end());
    rewritten_blocks_.erase(std::unique(rewritten_blocks_.begin(), rewritten_blocks_.end()),
                            rewritten_blocks_.end());
    for (uint64_t block : rewritten_blocks_) {
        // The last block ends at records_: with 250 records, block 2 sums records 200 to 249.
        uint64_t end = std::min(records_, (block + 1) * block_records_);
        uint32_t crc = 0;
        qor_status status = running_checksum(block, end, crc);
        if (status == QOR_OK) status = write_block_checksum(block, block_checksum(block, crc));
        if (status != QOR_OK) return status;
    }
    // Cleared only when all are done: after a failure the list stays and the next call repeats it.
    rewritten_blocks_.clear();
    return QOR_OK;
}

// `count` is the index the new record gets. The buffer holds one unbroken run, so an index that
// does not follow it flushes the run first. A full buffer is flushed here too, so the status may
// concern earlier records.
qor_status MemberFile::append(uint64_t count, const unsigned char *record) {
    if (append_count_ && count != append_first_ + append_count_) {
        qor_status status = flush();
        if (status != QOR_OK) return status;
    }
    if (append_count_ == 0) {
        append_first_ = count;
        append_buffer_.resize(static_cast<size_t>(buffer_records_) * stride_);
    }
    std::memcpy(append_buffer_.data() + append_count_ * stride_, record, stride_);
    if (++append_count_ == buffer_records_) return flush();
    return QOR_OK;
}

// Writes the appended records block by block, each block's checksum
// carried on from the records it already had.
qor_status MemberFile::flush_appended() {
    if (append_count_ == 0) return QOR_OK;
    // Records read ahead past the old end are stale now.
    if (read_first_ + read_count_ > append_first_) read_count_ = 0;
    uint64_t end = append_first_ + append_count_;
    append_count_ = 0;
    if (block_records_ == 0) {
        records_ = std::max(records_, end);
        return pwrite_all(append_buffer_.data(), (end - append_first_) * stride_,
                          data_offset_ + position(append_first_));
    }
    // Records 150 to 319 at 100 to a block are written as 150-199, 200-299 and 300-319. The first
    // piece continues the checksum of records 100 to 149, the others start from 0.
    for (uint64_t at = append_first_; at < end;) {
        uint64_t block = at / block_records_;
        uint64_t stop = std::min(end, (block + 1) * block_records_);
        const unsigned char *records = append_buffer_.data() + (at - append_first_) * stride_;
        size_t bytes = (stop - at) * stride_;
        qor_status status = pwrite_all(records, bytes, data_offset_ + position(at));
        uint32_t crc = 0;
        if (status == QOR_OK) {
            // The kept checksum serves only when it ends exactly where this piece begins;
            // otherwise the block's earlier records are summed again.
            if (tail_valid_ && tail_block_ == block && tail_end_ == at)
                crc = tail_crc_;
            else
                status = running_checksum(block, at, crc);
        }
        if (status != QOR_OK) {
            tail_valid_ = false;
            return status;
        }
        crc = crc32(records, bytes, crc);
        tail_valid_ = true;
        tail_block_ = block;
        tail_end_ = stop;
        tail_crc_ = crc;
        records_ = std::max(records_, stop);
        status = write_block_checksum(block, block_checksum(block, crc));
        if (status != QOR_OK) return status;
        at = stop;
    }
    return QOR_OK;
}

// Appends go first, so that sealing works with the final records_.
qor_status MemberFile::flush() {
    qor_status status = flush_appended();
    if (status == QOR_OK) status = seal_rewritten_blocks();
    return status;
}

qor_status MemberFile::sync() {
    qor_status status = flush();
    if (status == QOR_OK && ::fdatasync(fd_) != 0) status = failed_call(errno);
    return status;
}

}  // namespace qor::data
