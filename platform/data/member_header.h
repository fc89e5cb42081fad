// The description of a data member as it is stored in the member's header:
// variables in order, attributes, counts, sort information and protection.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/sha256.h"
#include "qorhost/kernel.h"

namespace qor::data {

constexpr int32_t kMaxVariables = 32767;
constexpr int32_t kMaxTextLength = 32767;
constexpr int64_t kMaxRecordLength = 64 << 20;

struct VariableDef {
    std::string name;        // as defined; compared ignoring case
    uint8_t type = 1;        // 1 numeric, 2 character
    int32_t length = 8;
    int32_t offset = 0;      // in the record
    std::string label;
    std::string format;      // name only, upper case
    int16_t format_width = 0, format_decimals = 0;
    std::string informat;
    int16_t informat_width = 0, informat_decimals = 0;
    uint32_t flags = 0;
};

struct PasswordHash {
    bool present = false;
    std::array<uint8_t, 16> salt{};
    Digest hash{};
};

struct MemberHeader {
    std::string encoding = "UTF-8";
    std::string member_type = "DATA";
    std::string type;        // data set type, at most 8 characters
    std::string label;       // at most 256 bytes
    double created = 0;      // seconds since 1 January 1960
    double modified = 0;
    std::string sort_sequence;
    uint16_t sort_flags = 0;
    std::vector<int32_t> sort_keys;  // variable numbers, negative descending
    PasswordHash read, write, alter;
    uint64_t records = 0;    // stored observations, deleted ones included
    uint64_t deleted = 0;
    uint32_t record_length = 0;
    std::vector<VariableDef> variables;
};

// Lays out the records: offsets in definition order, the record length.
void assign_offsets(MemberHeader &header);

// The header payload as stored.
void encode_header(const MemberHeader &header, std::string &out);
// Reads a payload; QOR_ERR_MEMBER_DAMAGED unless every field is sound.
qor_status decode_header(const unsigned char *data, size_t size, MemberHeader &out);

}  // namespace qor::data
