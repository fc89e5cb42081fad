/*
 * Reads and judges HTTP message heads held in memory; it does no input or output itself. A caller
 * first asks `head_end` whether the empty line has arrived, passes that many bytes to
 * `parse_head`, and then puts its questions to the filled `HttpHead`: `body_length` for the body
 * that follows and `keeps_connection` for whether the connection stays open. Field names keep the
 * spelling they were sent with, so lookups compare them through `same_token`.
 */
#include "metadata/http_message.h"

#include <cctype>

namespace qor::metadata {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A token character of a field name.
bool token_char(unsigned char c) {
    return std::isalnum(c) ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Splits the first line into three parts at its first two blanks; the
// third part may itself hold blanks (a reason phrase).
bool split_first_line(std::string_view line, HttpHead &out) {
    // For "HTTP/1.1 404 Not Found" the blanks are at 8 and 12, giving "HTTP/1.1", "404" and "Not
    // Found". A leading blank, or two blanks in a row after the first part, leaves a part empty
    // and is refused.
    size_t a = line.find(' ');
    if (a == std::string_view::npos || a == 0) return false;
    size_t b = line.find(' ', a + 1);
    out.first = line.substr(0, a);
    if (b == std::string_view::npos) {
        out.second = line.substr(a + 1);
        out.third.clear();
    } else {
        out.second = line.substr(a + 1, b - a - 1);
        out.third = line.substr(b + 1);
    }
    return !out.second.empty();
}

bool valid_version(std::string_view v) {
    return v.size() == 8 && v.substr(0, 5) == "HTTP/" &&
           std::isdigit(static_cast<unsigned char>(v[5])) && v[6] == '.' &&
           std::isdigit(static_cast<unsigned char>(v[7]));
}

}  // namespace

bool same_token(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The first field of that name wins. The pointer goes into `fields` and dangles once they change,
// as when `parse_head` fills the same object again.
const std::string *HttpHead::field(std::string_view name) const {
    for (const auto &[n, v] : fields)
        if (same_token(n, name)) return &v;
    return nullptr;
}

bool HttpHead::keeps_connection() const {
    const std::string *connection = field("Connection");
    bool close = false, keep = false;
    if (connection) {
        std::string_view rest = *connection;
        while (!rest.empty()) {
            size_t comma = rest.find(',');
            std::string_view option = trim(rest.substr(0, comma));
            close = close || same_token(option, "close");
            keep = keep || same_token(option, "keep-alive");
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
    // "close" wins when both options are listed.
    if (close) return false;
    // A response has its version in the first part, a request in the third.
    std::string_view version = first.rfind("HTTP/", 0) == 0 ? first : third;
    return version == "HTTP/1.0" ? keep : true;
}

std::optional<size_t> head_end(std::string_view buffer) {
    size_t at = buffer.find("\r\n\r\n");
    if (at == std::string_view::npos) return std::nullopt;
    return at + 4;
}

bool parse_head(std::string_view head, bool is_response, HttpHead &out) {
    out.fields.clear();
    size_t eol = head.find("\r\n");
    if (eol == std::string_view::npos) return false;
    if (!split_first_line(head.substr(0, eol), out)) return false;
    if (is_response) {
        if (!valid_version(out.first) || out.second.size() != 3) return false;
        for (char c : out.second)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    } else if (!valid_version(out.third)) {
        return false;
    }
    size_t at = eol + 2;
    while (at < head.size()) {
        size_t end = head.find("\r\n", at);
        if (end == std::string_view::npos) return false;
        std::string_view line = head.substr(at, end - at);
        at = end + 2;
        if (line.empty()) break;
        size_t colon = line.find(':');
        // A blank is not a token character, so a blank before the colon and a continuation line
        // starting with a blank both make the head malformed.
        if (colon == std::string_view::npos || colon == 0) return false;
        for (char c : line.substr(0, colon))
            if (!token_char(static_cast<unsigned char>(c))) return false;
        out.fields.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
    }
    return true;
}

BodyLength body_length(const HttpHead &head, size_t &bytes) {
    bytes = 0;
    // This is checked first and whatever the field's value, so it takes precedence over any
    // Content-Length.
    if (head.field("Transfer-Encoding")) return BodyLength::chunked;
    const std::string *length = nullptr;
    for (const auto &[n, v] : head.fields) {
        if (!same_token(n, "Content-Length")) continue;
        // Two lengths that differ make the message ambiguous.
        if (length && *length != v) return BodyLength::invalid;
        length = &v;
    }
    if (!length) return BodyLength::none;
    // Eighteen digits are at most 999999999999999999, which fits a 64-bit `size_t`, so the sum
    // below cannot wrap there.
    if (length->empty() || length->size() > 18) return BodyLength::invalid;
    size_t n = 0;
    for (char c : *length) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return BodyLength::invalid;
        n = n * 10 + static_cast<size_t>(c - '0');
    }
    // `bytes` is set only once every character has passed, so the other results leave it 0.
    bytes = n;
    return BodyLength::length;
}

}  // namespace qor::metadata
