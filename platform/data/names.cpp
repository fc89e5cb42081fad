/*
 * Checks, folds and splits names, and moves text between string views and fixed-width fields. The
 * folding is plain ASCII arithmetic, independent of the locale, and same_name, upper and lower
 * rest on it. split_member_name combines these helpers to turn typed text into a validated,
 * upper-case library and member. The views returned point into the caller's memory, which must
 * outlive them.
 */
#include "data/names.h"

#include <cstring>

#include "qorhost/status.h"

namespace qor::data {

namespace {

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_alnum(char c) { return is_alpha(c) || (c >= '0' && c <= '9'); }
char up(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char down(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

bool valid_name(std::string_view name, size_t max_length) {
    if (name.empty() || name.size() > max_length || !is_alpha(name[0])) return false;
    for (char c : name)
        if (!is_alnum(c)) return false;
    return true;
}

std::string upper(std::string_view name) {
    std::string out(name);
    for (char &c : out) c = up(c);
    return out;
}

std::string lower(std::string_view name) {
    std::string out(name);
    for (char &c : out) c = down(c);
    return out;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (up(a[i]) != up(b[i])) return false;
    return true;
}

// Stops at the first zero byte, then drops the blanks before it, so a field of "AB", two blanks
// and zeros gives "AB".
std::string_view field_text(const char *field, size_t width) {
    size_t n = strnlen(field, width);
    while (n > 0 && field[n - 1] == ' ') --n;
    return std::string_view(field, n);
}

// Adds no terminator: with width 8, "ABC" becomes three letters and five blanks, and a text of 8
// bytes or more fills the field.
void fill_field(char *field, size_t width, std::string_view text) {
    size_t n = text.size() < width ? text.size() : width;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, ' ', width - n);
}

std::string_view name_text(const qor_member_name &name) {
    if (name.length <= 0 || name.length > QOR_MEMBER_NAME_WIDTH) return {};
    return std::string_view(name.text, static_cast<size_t>(name.length));
}

void set_name(qor_member_name &out, std::string_view text) {
    size_t n = text.size() < QOR_MEMBER_NAME_WIDTH ? text.size() : QOR_MEMBER_NAME_WIDTH;
    std::memset(out.text, ' ', sizeof out.text);
    std::memcpy(out.text, text.data(), n);
    out.length = static_cast<int16_t>(n);
}

// `text` must not view `libref` or `member`, as both are cleared before it is split. After a
// failure they stay empty and kind is 0. Otherwise kind is 1 for a bare member, placed in WORK,
// and 2 for a two-part name: " sales . q1 " gives SALES and Q1.
qor_status split_member_name(std::string_view text, int32_t &kind, std::string &libref,
                             std::string &member) {
    text = trim(text);
    libref.clear();
    member.clear();
    kind = 0;
    // Only the first dot splits, so "a.b.c" leaves "b.c" as the member, which then fails as a bad
    // name.
    size_t dot = text.find('.');
    std::string_view lib = dot == std::string_view::npos ? std::string_view{} : text.substr(0, dot);
    std::string_view mem = dot == std::string_view::npos ? text : text.substr(dot + 1);
    lib = trim(lib);
    mem = trim(mem);
    if (dot != std::string_view::npos && lib.size() > QOR_LIBREF_WIDTH) return QOR_ERR_NAME_TOO_LONG;
    if (mem.size() > QOR_MEMBER_NAME_WIDTH) return QOR_ERR_NAME_TOO_LONG;
    if (dot != std::string_view::npos && !valid_libref(lib)) return QOR_ERR_BAD_NAME;
    if (!valid_member_name(mem)) return QOR_ERR_BAD_NAME;
    kind = dot == std::string_view::npos ? 1 : 2;
    libref = upper(kind == 1 ? std::string_view("WORK") : lib);
    member = upper(mem);
    return QOR_OK;
}

}  // namespace qor::data
