/*
 * Converts a member's header between the MemberHeader structure and the flat payload kept in the
 * file. Fields are written in one fixed order without tags, so the decoder must read them back in
 * the same order and widths. Encoding checks nothing; decoding refuses a payload whose counts,
 * variables or record layout do not hold together. A header being built needs assign_offsets
 * before it is encoded, because the layout check on reading compares both offsets and record
 * length.
 */
#include "data/member_header.h"

#include "data/byte_io.h"
#include "data/name_index.h"
#include "data/names.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

// Salt and hash are written even when no password is set, so the entry has the same size either
// way.
void encode_password(ByteWriter &w, const PasswordHash &p) {
    w.u8(p.present ? 1 : 0);
    w.bytes(p.salt.data(), p.salt.size());
    w.bytes(p.hash.data(), p.hash.size());
}

bool decode_password(ByteReader &r, PasswordHash &p) {
    uint8_t present = r.u8();
    // The encoder stores only 0 or 1, so another value means damage.
    if (present > 1) return false;
    p.present = present == 1;
    return r.bytes(p.salt.data(), p.salt.size()) && r.bytes(p.hash.data(), p.hash.size());
}

void encode_variable(ByteWriter &w, const VariableDef &v) {
    w.text(v.name);
    w.u8(v.type);
    w.i32(v.length);
    w.i32(v.offset);
    w.text(v.label);
    w.text(v.format);
    w.i16(v.format_width);
    w.i16(v.format_decimals);
    w.text(v.informat);
    w.i16(v.informat_width);
    w.i16(v.informat_decimals);
    w.u32(v.flags);
}

bool decode_variable(ByteReader &r, VariableDef &v) {
    r.text(v.name, 32);
    v.type = r.u8();
    v.length = r.i32();
    v.offset = r.i32();
    r.text(v.label, 256);
    r.text(v.format, 32);
    v.format_width = r.i16();
    v.format_decimals = r.i16();
    r.text(v.informat, 32);
    v.informat_width = r.i16();
    v.informat_decimals = r.i16();
    v.flags = r.u32();
    if (!r.ok() || !valid_variable_name(v.name)) return false;
    // A numeric must take 8 bytes and a text 1 to kMaxTextLength; a type other than 1 or 2 is
    // refused.
    if (v.type == 1) return v.length == 8;
    return v.type == 2 && v.length >= 1 && v.length <= kMaxTextLength;
}

// Offsets must tile the record exactly, in order, and names be unique
// (checked through an index: a member may have 32,767 variables).
bool layout_sound(const MemberHeader &h) {
    int64_t offset = 0;
    NameIndex names;
    for (size_t i = 0; i < h.variables.size(); ++i) {
        const VariableDef &v = h.variables[i];
        // With lengths 8, 20 and 8 the offsets must be 0, 8 and 28 and the record length 36; a gap
        // or an overlap fails.
        if (v.offset != offset) return false;
        offset += v.length;
        // Zero from find means the name is new, which is why the numbers stored start at 1.
        if (names.find(v.name) != 0) return false;
        names.emplace(v.name, static_cast<int32_t>(i + 1));
    }
    if (offset != h.record_length || offset > kMaxRecordLength) return false;
    // Sort keys are variable numbers, negative for descending; any stored
    // value, the most negative included, is judged without overflow.
    for (int32_t key : h.sort_keys) {
        int64_t n = key < 0 ? -int64_t(key) : int64_t(key);
        // With 3 variables, keys -3 to -1 and 1 to 3 pass, and 0 fails.
        if (n < 1 || static_cast<uint64_t>(n) > h.variables.size()) return false;
    }
    // Deleted records are among the records; whether the records' markers
    // agree with the count is checked as they are read.
    return h.deleted <= h.records;
}

}  // namespace

// Must run again after variables are added, removed, reordered or resized. The sum is not compared
// with kMaxRecordLength here; decode_header does that.
void assign_offsets(MemberHeader &header) {
    int32_t offset = 0;
    for (VariableDef &v : header.variables) {
        v.offset = offset;
        offset += v.length;
    }
    header.record_length = static_cast<uint32_t>(offset);
}

void encode_header(const MemberHeader &h, std::string &out) {
    out.clear();
    ByteWriter w(out);
    w.text(h.encoding);
    w.text(h.member_type);
    w.text(h.type);
    w.text(h.label);
    w.f64(h.created);
    w.f64(h.modified);
    w.text(h.sort_sequence);
    w.u16(h.sort_flags);
    w.u32(static_cast<uint32_t>(h.sort_keys.size()));
    for (int32_t key : h.sort_keys) w.i32(key);
    encode_password(w, h.read);
    encode_password(w, h.write);
    encode_password(w, h.alter);
    w.u64(h.records);
    w.u64(h.deleted);
    w.u32(h.record_length);
    w.u32(static_cast<uint32_t>(h.variables.size()));
    for (const VariableDef &v : h.variables) encode_variable(w, v);
}

qor_status decode_header(const unsigned char *data, size_t size, MemberHeader &h) {
    ByteReader r(data, size);
    r.text(h.encoding, 32);
    r.text(h.member_type, 8);
    r.text(h.type, 8);
    r.text(h.label, 256);
    h.created = r.f64();
    h.modified = r.f64();
    r.text(h.sort_sequence, 8);
    h.sort_flags = r.u16();
    uint32_t keys = r.u32();
    // Checked before the resize, so a damaged count cannot ask for a huge allocation.
    if (!r.ok() || keys > static_cast<uint32_t>(kMaxVariables)) return QOR_ERR_MEMBER_DAMAGED;
    h.sort_keys.resize(keys);
    for (int32_t &key : h.sort_keys) key = r.i32();
    if (!decode_password(r, h.read) || !decode_password(r, h.write) ||
        !decode_password(r, h.alter))
        return QOR_ERR_MEMBER_DAMAGED;
    h.records = r.u64();
    h.deleted = r.u64();
    h.record_length = r.u32();
    uint32_t count = r.u32();
    if (!r.ok() || count > static_cast<uint32_t>(kMaxVariables)) return QOR_ERR_MEMBER_DAMAGED;
    h.variables.assign(count, VariableDef{});
    for (VariableDef &v : h.variables)
        if (!decode_variable(r, v)) return QOR_ERR_MEMBER_DAMAGED;
    // The layout check comes last because it needs the complete variable list. Leftover bytes also
    // count as damage. After a failure h may be partly filled and must not be used.
    if (!r.ok() || !r.at_end() || !layout_sound(h)) return QOR_ERR_MEMBER_DAMAGED;
    return QOR_OK;
}

}  // namespace qor::data
