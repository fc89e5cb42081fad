// Host names (library and file references, options, procedures, routines)
// compare without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace qor::kernel {

inline char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

inline std::string upper_name(std::string_view name) {
    std::string out(name);
    for (char &c : out) c = ascii_upper(c);
    return out;
}

inline std::string lower_name(std::string_view name) {
    std::string out(name);
    for (char &c : out) c = ascii_lower(c);
    return out;
}

inline bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

// Orders names ignoring case, for maps keyed by host names.
struct NameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < n; ++i) {
            if (a[i] == b[i]) continue;
            char x = ascii_upper(a[i]), y = ascii_upper(b[i]);
            if (x != y) return x < y;
        }
        return a.size() < b.size();
    }
};

// A name in a blank-padded fixed-width field loses its trailing blanks.
inline std::string_view trim_field(std::string_view field) {
    while (!field.empty() && (field.back() == ' ' || field.back() == '\0')) field.remove_suffix(1);
    return field;
}

}  // namespace qor::kernel
