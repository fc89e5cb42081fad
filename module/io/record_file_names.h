// The open request of a record file: its dotted name and mode letters.
#pragma once

#include <cstdint>
#include <string_view>

#include "qorhost/file.h"

namespace qor::io {

// Mode letters to mode bits; false and the offending letter for an unknown one.
bool parse_record_mode(std::string_view text, uint32_t &mode, char &bad);

// Splits library.member.type into the request (type upper-cased); false
// for a name of more than three parts, or with a library or type of more
// than 8 bytes or a member of more than 32.
bool split_record_name(std::string_view text, qor_recfile_request &request);

// "library.member" or "library.member.type", library and type without
// trailing blanks; a name without library begins with a dot.
void record_display_name(const qor_recfile_request &request, char out[52]);

}  // namespace qor::io
