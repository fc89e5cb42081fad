#include "data/member_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <endian.h>

#include <cerrno>
#include <cstring>

#include "data/byte_io.h"
#include "data/crc32.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

constexpr unsigned char kMagic[8] = {'Q', 'O', 'R', 'D', 'A', 'T', 'A', 0x1A};
constexpr size_t kPreludeSize = 32;
constexpr size_t kSlotOverhead = 16;

// Slots leave room for a longer label, type and sort list later.
uint32_t slot_size_for(size_t payload) {
    size_t want = payload + kSlotOverhead + 2048;
    return static_cast<uint32_t>((want + 4095) / 4096 * 4096);
}

}  // namespace

MemberFile::~MemberFile() { close(); }

qor_status MemberFile::close() {
    qor_status status = QOR_OK;
    // A failed close may have lost written data; EINTR leaves the
    // descriptor closed on this system, so it is never retried.
    if (fd_ >= 0 && ::close(fd_) != 0) status = failed_call(errno);
    fd_ = -1;
    read_count_ = 0;
    append_count_ = 0;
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
    if (crc != crc32(prelude, kPreludeSize - 4)) return QOR_ERR_MEMBER_DAMAGED;
    if (version != kFormatVersion) return QOR_ERR_MEMBER_VERSION;
    if (slot_size_ < 4096 || slot_size_ > (64u << 20) || stride_ < 1 ||
        data_offset_ != kPreludeSize + 2ull * slot_size_ || data_offset_ > file_size)
        return QOR_ERR_MEMBER_DAMAGED;
    return QOR_OK;
}

qor_status MemberFile::read_slot(int slot, MemberHeader &header, uint64_t &sequence) {
    std::vector<unsigned char> bytes(slot_size_);
    if (pread_all(bytes.data(), bytes.size(), kPreludeSize + uint64_t(slot) * slot_size_) != QOR_OK)
        return QOR_ERR_MEMBER_DAMAGED;
    ByteReader r(bytes.data(), bytes.size());
    sequence = r.u64();
    uint32_t length = r.u32();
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
    int best = -1;
    for (int i = 0; i < 2; ++i)
        if (results[i] == QOR_OK && (best < 0 || sequences[i] > sequences[best])) best = i;
    if (best < 0 || slots[best].record_length + 1 != stride_ ||
        (static_cast<uint64_t>(st.st_size) - data_offset_) / stride_ < slots[best].records) {
        close();
        return QOR_ERR_MEMBER_DAMAGED;
    }
    header = std::move(slots[best]);
    sequence_ = sequences[best];
    active_slot_ = best;
    buffer_records_ = buffer_bytes / stride_ + 1;
    read_count_ = 0;
    append_count_ = 0;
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
    sequence_ = 0;
    active_slot_ = 1;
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
    if (payload.size() + kSlotOverhead > slot_size_) return QOR_ERR_BAD_ARGUMENT;
    qor_status status = flush();
    int first = 1 - active_slot_;
    if (status == QOR_OK) status = write_slot(first, payload);
    if (status == QOR_OK && ::fdatasync(fd_) != 0) status = failed_call(errno);
    if (status == QOR_OK) status = write_slot(1 - first, payload);
    return status;
}

qor_status MemberFile::read(uint64_t index, unsigned char *out) {
    if (append_count_ && index >= append_first_) {
        qor_status status = flush();
        if (status != QOR_OK) return status;
    }
    if (index < read_first_ || index >= read_first_ + read_count_) {
        read_buffer_.resize(static_cast<size_t>(buffer_records_) * stride_);
        size_t want = read_buffer_.size();
        uint64_t offset = data_offset_ + index * stride_;
        size_t got = 0;
        while (got < want) {
            ssize_t n = ::pread(fd_, read_buffer_.data() + got, want - got,
                                static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return failed_call(errno);
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        read_first_ = index;
        read_count_ = got / stride_;
        if (read_count_ == 0) return QOR_ERR_MEMBER_DAMAGED;  // shorter than its header says
    }
    std::memcpy(out, read_buffer_.data() + (index - read_first_) * stride_, stride_);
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
    if (index >= read_first_ && index < read_first_ + read_count_)
        std::memcpy(read_buffer_.data() + (index - read_first_) * stride_, record, stride_);
    return pwrite_all(record, stride_, data_offset_ + index * stride_);
}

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

qor_status MemberFile::flush() {
    if (append_count_ == 0) return QOR_OK;
    // Records read ahead past the old end are stale now.
    if (read_first_ + read_count_ > append_first_) read_count_ = 0;
    qor_status status = pwrite_all(append_buffer_.data(), append_count_ * stride_,
                                   data_offset_ + append_first_ * stride_);
    append_count_ = 0;
    return status;
}

qor_status MemberFile::sync() {
    qor_status status = flush();
    if (status == QOR_OK && ::fdatasync(fd_) != 0) status = failed_call(errno);
    return status;
}

}  // namespace qor::data
