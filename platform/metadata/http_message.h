// The parts of HTTP/1.1 that the metadata client and server share: finding
// the end of a message head, reading its start line and header fields, and
// the length and persistence rules of a message. Bodies are always sent
// with a Content-Length; chunked bodies are refused.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor::metadata {

// The longest message head either side reads.
constexpr size_t kMaxHeadBytes = 16384;

struct HttpHead {
    // Request: method, target, version. Response: version, status code, reason.
    std::string first, second, third;
    std::vector<std::pair<std::string, std::string>> fields;  // names as sent

    // The value of a field (names compare without regard to case).
    const std::string *field(std::string_view name) const;
    // HTTP/1.1 keeps the connection unless "Connection: close"; 1.0 only
    // with "Connection: keep-alive".
    bool keeps_connection() const;
};

// Where the head of a message ends in `buffer` (the offset just past the
// empty line), or nothing while it has not all arrived.
std::optional<size_t> head_end(std::string_view buffer);

// Parses a head (its bytes up to and including the empty line). For a
// response `is_response` checks the status line. False when malformed.
bool parse_head(std::string_view head, bool is_response, HttpHead &out);

enum class BodyLength { none, length, invalid, chunked };

// How the body of a message with this head is delimited; with `length` its
// byte count goes to `bytes`.
BodyLength body_length(const HttpHead &head, size_t &bytes);

// Case-insensitive comparison of ASCII tokens.
bool same_token(std::string_view a, std::string_view b);

}  // namespace qor::metadata
