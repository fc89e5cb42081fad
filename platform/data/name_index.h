// Variable numbers by name, compared ignoring case, looked up without
// allocating: a name lookup happens once per value on some paths, so the
// index is an open-addressing table keyed by a case-blind hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor::data {

class NameIndex {
public:
    void clear() {
        slots_.clear();
        count_ = 0;
    }

    // Adds a name; a name already present keeps its first number.
    void emplace(std::string_view name, int32_t number) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        if (insert(name, hash(name), number)) ++count_;
    }

    // The 1-based number of a name, or 0.
    int32_t find(std::string_view name) const {
        if (slots_.empty()) return 0;
        uint64_t h = hash(name);
        size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot &s = slots_[i];
            if (s.number == 0) return 0;
            if (s.hash == h && same(s.name, name)) return s.number;
        }
    }

private:
    struct Slot {
        uint64_t hash = 0;
        int32_t number = 0;  // 0: empty
        std::string name;
    };

    static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

    static uint64_t hash(std::string_view s) {
        uint64_t h = 1469598103934665603ull;
        for (char c : s) h = (h ^ static_cast<unsigned char>(upper(c))) * 1099511628211ull;
        return h;
    }

    static bool same(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (upper(a[i]) != upper(b[i])) return false;
        return true;
    }

    bool insert(std::string_view name, uint64_t h, int32_t number) {
        size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            Slot &s = slots_[i];
            if (s.number == 0) {
                s = Slot{h, number, std::string(name)};
                return true;
            }
            if (s.hash == h && same(s.name, name)) return false;
        }
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        for (Slot &s : old)
            if (s.number != 0) insert(s.name, s.hash, s.number);
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

}  // namespace qor::data
