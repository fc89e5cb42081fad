/*
 * Prepares the raw argument text of macro functions. percent_escapes() turns "%" pairs into
 * quoting marks, and split_arguments() steps over characters that carry such a mark.
 */
#include "lang/macro_arguments.h"

#include "lang/macro_text.h"

namespace qor::lang {

bool is_percent_escape(char c) {
    return c == '\'' || c == '"' || c == '(' || c == ')' || c == '%';
}

std::string percent_escapes(const std::string &raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 1 < raw.size() && is_percent_escape(raw[i + 1])) {
            // "a%'b" becomes a, the mark, ' and b; the "%" itself is dropped.
            out += kQuoteMark;
            out += raw[++i];
            continue;
        }
        out += raw[i];
    }
    return out;
}

std::vector<std::string> split_arguments(const std::string &raw) {
    // Starts with one element, so empty input gives one empty argument.
    std::vector<std::string> out(1);
    int depth = 0;
    char quote = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == kQuoteMark && i + 1 < raw.size()) {
            out.back() += c;
            // The marked character is copied unexamined, so a marked comma does not split.
            out.back() += raw[++i];
            continue;
        }
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            out.emplace_back();
            continue;
        }
        out.back() += c;
    }
    return out;
}

}  // namespace qor::lang
