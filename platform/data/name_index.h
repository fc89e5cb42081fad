// Variable numbers by name, compared ignoring case, looked up without
// allocating: a name lookup happens once per value on some paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qor::data {

struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const {
        size_t h = 1469598103934665603ull;
        for (char c : s) {
            unsigned char u = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            h = (h ^ u) * 1099511628211ull;
        }
        return h;
    }
};

struct NameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
            char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
            if (x != y) return false;
        }
        return true;
    }
};

// Name -> 1-based variable number.
using NameIndex = std::unordered_map<std::string, int32_t, NameHash, NameEqual>;

}  // namespace qor::data
