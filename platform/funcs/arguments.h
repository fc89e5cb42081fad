// Reading a function's argument vector and writing its result.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "funcs/missing.h"
#include "qorhost/func.h"
#include "qorhost/status.h"

namespace qor::funcs {

class Arguments {
  public:
    explicit Arguments(const void *input) : vector_(static_cast<const qor_arg_vector *>(input)) {}

    int count() const { return vector_ ? vector_->count : 0; }
    const qor_arg_vector *vector() const { return vector_; }

    bool is_character(int i) const {
        return (slot(i).kind & QOR_ARG_KIND_MASK) == QOR_ARG_CHARACTER;
    }
    bool is_marked(int i) const { return (slot(i).kind & QOR_ARG_MARKED) != 0; }

    // A numeric argument's value; a character argument reads as missing.
    double number(int i) const {
        const qor_arg_slot &s = slot(i);
        if ((s.kind & QOR_ARG_KIND_MASK) != QOR_ARG_NUMERIC || !s.value) return missing();
        return *static_cast<const double *>(s.value);
    }
    // A character argument's text; a numeric argument reads as empty.
    std::string_view text(int i) const {
        const qor_char_arg *record = char_record(i);
        if (!record || !record->text) return {};
        return {record->text, record->length};
    }
    qor_char_arg *char_record(int i) const {
        const qor_arg_slot &s = slot(i);
        if ((s.kind & QOR_ARG_KIND_MASK) != QOR_ARG_CHARACTER) return nullptr;
        return static_cast<qor_char_arg *>(s.value);
    }
    double *number_address(int i) const {
        const qor_arg_slot &s = slot(i);
        if ((s.kind & QOR_ARG_KIND_MASK) != QOR_ARG_NUMERIC) return nullptr;
        return static_cast<double *>(s.value);
    }

  private:
    const qor_arg_slot &slot(int i) const { return qor_arg_slots_const(vector_)[i]; }
    const qor_arg_vector *vector_;
};

// Sets a numeric result.
inline qor_status put_number(void *result, double value, qor_status status = QOR_OK) {
    *static_cast<double *>(result) = value;
    return status;
}

// A domain error: the result is missing and the caller is told.
inline qor_status put_invalid(void *result) {
    return put_number(result, missing(), QOR_INVALID_ARGUMENT_VALUE);
}

// Writes text into a character result, cut to its capacity.
inline qor_status put_text(void *result, std::string_view text) {
    auto *record = static_cast<qor_char_arg *>(result);
    size_t n = std::min(text.size(), record->capacity);
    if (n && record->text != text.data()) std::memmove(record->text, text.data(), n);
    record->length = n;
    return n < text.size() ? QOR_RESULT_TRUNCATED : QOR_OK;
}

// Builds a character result in place.
class TextResult {
  public:
    explicit TextResult(void *result) : record_(static_cast<qor_char_arg *>(result)) {
        record_->length = 0;
    }
    void append(std::string_view text) {
        size_t room = record_->capacity - record_->length;
        size_t n = std::min(room, text.size());
        if (n) std::memmove(record_->text + record_->length, text.data(), n);
        record_->length += n;
        if (n < text.size()) truncated_ = true;
    }
    void append(char c) { append(std::string_view(&c, 1)); }
    size_t size() const { return record_->length; }
    char *data() { return record_->text; }
    void resize(size_t n) { record_->length = std::min(n, record_->capacity); }
    qor_status status() const { return truncated_ ? QOR_RESULT_TRUNCATED : QOR_OK; }

  private:
    qor_char_arg *record_;
    bool truncated_ = false;
};

// Text without trailing blanks, and without leading blanks.
inline std::string_view trim_right(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}
inline std::string_view trim_left(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}
inline std::string_view trim(std::string_view s) {
    return trim_left(trim_right(s));
}

inline char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
inline char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// A double that is a whole number in the range of int64.
inline bool as_integer(double v, int64_t &out) {
    if (!(v >= -9.2e18 && v <= 9.2e18)) return false;
    out = static_cast<int64_t>(v);
    return true;
}

}  // namespace qor::funcs
