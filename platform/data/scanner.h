// The scanner of option texts: the whole text is split into tokens when it
// is set, so that a parser can look ahead without moving the scanner.
#pragma once

#include <string>
#include <vector>

#include "qorhost/data.h"

struct qor_scanner {
    std::string text;
    std::vector<qor_token> tokens;  // ends with one QOR_SCAN_END token
    std::vector<std::string> texts; // resolved quoted texts, one per token
    ptrdiff_t current = -1;         // before the first token
    int32_t mode = QOR_SCAN_MODE_NORMAL;
    qor_status status = 0;          // of the last set_text
};

namespace qor::data {

qor_status scanner_set_text(qor_scanner &scanner, const char *text, size_t length);
int32_t scanner_next(qor_scanner &scanner);
const qor_token &scanner_current(const qor_scanner &scanner);
// The token `ahead` places after the current one (the end token past the end).
const qor_token &scanner_peek(const qor_scanner &scanner, ptrdiff_t ahead);
// The resolved text of a quoted token `ahead` places after the current one.
const std::string &scanner_peek_text(const qor_scanner &scanner, ptrdiff_t ahead);
void scanner_move_to(qor_scanner &scanner, ptrdiff_t ahead);

}  // namespace qor::data
