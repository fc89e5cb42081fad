// Little-endian encoding of header fields, with bounds-checked reading:
// a reader that runs past its end fails and stays failed.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qor::data {

// Appends to a string the caller owns, which must outlive the writer.
class ByteWriter {
public:
    explicit ByteWriter(std::string &out) : out_(out) {}
    void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void u64(uint64_t v) { put(v, 8); }
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u64(bits);
    }
    void bytes(const void *data, size_t n) { out_.append(static_cast<const char *>(data), n); }
    // A text: 16-bit length, then the bytes.
    void text(std::string_view s) {
        // The length field has 16 bits, so a text must be at most 65535 bytes long to read back.
        u16(static_cast<uint16_t>(s.size()));
        out_.append(s.data(), s.size());
    }

private:
    void put(uint64_t v, int n) {
        // Shifting makes the order independent of the host's: 0x0102 with n = 2 gives 02, then 01.
        for (int i = 0; i < n; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    std::string &out_;
};

// Reads from bytes it does not own. A failed number read gives 0, so a caller can read a run of
// fields and test ok() once at the end.
class ByteReader {
public:
    ByteReader(const unsigned char *data, size_t size) : p_(data), end_(data + size) {}
    bool ok() const { return ok_; }
    bool at_end() const { return p_ == end_; }
    uint8_t u8() { return static_cast<uint8_t>(get(1)); }
    uint16_t u16() { return static_cast<uint16_t>(get(2)); }
    uint32_t u32() { return static_cast<uint32_t>(get(4)); }
    uint64_t u64() { return get(8); }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    double f64() {
        uint64_t bits = u64();
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // On failure `out` is left untouched.
    bool bytes(void *out, size_t n) {
        if (!take(n)) return false;
        std::memcpy(out, p_ - n, n);
        return true;
    }
    // A text of at most `max` bytes.
    bool text(std::string &out, size_t max) {
        // A text longer than `max` fails the reader even when its bytes are present.
        size_t n = u16();
        if (!ok_ || n > max || !take(n)) return fail();
        out.assign(reinterpret_cast<const char *>(p_ - n), n);
        return true;
    }

private:
    bool fail() {
        ok_ = false;
        return false;
    }
    bool take(size_t n) {
        // Comparing `n` with the bytes left, rather than moving the pointer first, keeps a huge
        // `n` from overflowing it.
        if (!ok_ || static_cast<size_t>(end_ - p_) < n) return fail();
        p_ += n;
        return true;
    }
    uint64_t get(int n) {
        if (!take(static_cast<size_t>(n))) return 0;
        uint64_t v = 0;
        // take() has already moved p_ past the field, so the bytes lie at p_[-n] to p_[-1].
        for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(p_[i - n]) << (8 * i);
        return v;
    }
    const unsigned char *p_;
    const unsigned char *end_;
    bool ok_ = true;
};

}  // namespace qor::data
