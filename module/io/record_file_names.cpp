/*
 * Translates the mode and name texts of a record file into the host's request, and turns a request
 * back into a printable name. Request fields have fixed widths and are padded with blanks, without
 * a terminator, so lengths are found by trimming or taken from member_length.
 */
#include "io/record_file_names.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "io/io_objects.h"

namespace qor::io {

namespace {

constexpr uint32_t kRead = 0x1, kWrite = 0x2, kUpdate = 0x8;
constexpr uint32_t kUpdateRead = 0x10000000, kUpdateWrite = 0x80000000;
// Covers the bits that s, d and k set, so each of these letters first clears the choice of an
// earlier one and the last one wins.
constexpr uint32_t kShareBits = 0x06400000;

void put_field(char *field, size_t width, std::string_view text) {
    // Blanks go in first, so a short text is padded: "ab" in a field of 8 is followed by six
    // blanks. A longer text would be cut, so split_record_name tests sizes beforehand.
    std::memset(field, ' ', width);
    if (!text.empty()) std::memcpy(field, text.data(), std::min(width, text.size()));
}

size_t trimmed(const char *field, size_t width) {
    while (width > 0 && field[width - 1] == ' ') --width;
    return width;
}

}  // namespace

bool parse_record_mode(std::string_view text, uint32_t &mode, char &bad) {
    if (text.empty()) {
        // Equals the mode "us": the update bit 0x8 and the bit that s sets.
        mode = 0x02000008;
        return true;
    }
    // Letters work on what came before. "r+" and "+r" both give 0x10000008, but "ru" gives 0x8
    // since u drops the read bit, while "ur" gives 0x10000008.
    uint32_t m = 0;
    for (char c : text) {
        switch (c) {
        case 'r': m &= ~kWrite; m |= (m & kUpdate) ? kUpdateRead : kRead; break;
        case 'w': m &= ~kRead; m |= (m & kUpdate) ? kUpdateWrite : kWrite; break;
        case 'u': m &= ~(kRead | kWrite); m |= kUpdate; break;
        case '+':
            if (m & kRead) m = (m & ~kRead) | kUpdateRead | kUpdate;
            else if (m & kWrite) m = (m & ~kWrite) | kUpdateWrite | kUpdate;
            else m |= kUpdate;
            break;
        case 's': m = (m & ~kShareBits) | 0x02000000; break;
        case 'd': m = (m & ~kShareBits) | 0x04000000; break;
        case 'k': m = (m & ~kShareBits) | 0x04400000; break;
        // mode is left unwritten, and bad tells the caller which character was refused.
        default: bad = c; return false;
        }
    }
    mode = m;
    return true;
}

bool split_record_name(std::string_view text, qor_recfile_request &request) {
    put_field(request.library, 8, {});
    put_field(request.member, 32, {});
    put_field(request.type, 8, {});
    request.member_length = 0;
    if (text.empty()) return true;
    // A part longer than its field is refused, never cut to a name that
    // may be another library's or member's.
    auto set_member = [&](std::string_view member) {
        if (member.size() > 32) return false;
        put_field(request.member, 32, member);
        request.member_length = static_cast<uint16_t>(member.size());
        return true;
    };
    size_t first = text.find('.');
    // Without a dot, or with one in front, the whole text is the member and the library stays
    // blank. "abc.def.ghi" instead has its first dot at 3 and splits into abc, def and ghi.
    if (first == std::string_view::npos || first == 0) return set_member(text);
    if (first > 8) return false;
    put_field(request.library, 8, text.substr(0, first));
    std::string_view rest = text.substr(first + 1);
    size_t second = rest.find('.');
    if (second == std::string_view::npos || second == 0) return set_member(rest);
    if (!set_member(rest.substr(0, second))) return false;
    std::string_view type = rest.substr(second + 1);
    size_t further = type.find('.');
    // A second dot inside the type is refused, so "a.b.c.d" fails; a dot at its start is kept as
    // part of the type.
    if (further != std::string_view::npos && further != 0) return false;
    if (type.size() > 8) return false;
    put_field(request.type, 8, type);
    upcase_field(request.type, 8);
    return true;
}

void record_display_name(const qor_recfile_request &request, char out[52]) {
    std::string text(request.library, trimmed(request.library, 8));
    text += '.';
    // Uses member_length and not trimming, so blanks that end the member's name are kept.
    text.append(request.member, std::min<size_t>(request.member_length, 32));
    size_t type = trimmed(request.type, 8);
    if (type) {
        text += '.';
        text.append(request.type, type);
    }
    // The longest name is 8 + 1 + 32 + 1 + 8 = 50 characters, and the cap of 51 leaves room for
    // the terminator in out.
    text.resize(std::min<size_t>(text.size(), 51));
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
}

}  // namespace qor::io
