// What reading a value needs to know of a variable (its number, whether it
// holds text, its length), kept on a data set handle for the names and the
// numbers asked last, so that a read loop skips the engine's lookup by name
// and its full description of the variable. Names are kept as asked (the
// exact bytes); the cache is emptied whenever the handle's variables change.
#pragma once

#include <cstdint>
#include <cstring>

namespace qor::data {

struct CachedVariable {
    int32_t number;  // 0: an empty slot
    int32_t length;
    bool character;
    uint8_t name_length;
    char name[32];
};

struct VariableCache {
    static constexpr size_t kNameSlots = 16;
    static constexpr size_t kNumberSlots = 16;
    CachedVariable by_name[kNameSlots];
    CachedVariable by_number[kNumberSlots];

    // Lua keeps one copy of a short string, so the same name comes at the
    // same address: its slot is chosen by the address, then checked by bytes.
    CachedVariable &name_slot(const char *name) {
        return by_name[(reinterpret_cast<uintptr_t>(name) >> 4) % kNameSlots];
    }
    const CachedVariable *find_name(const char *name, size_t length) {
        const CachedVariable &c = name_slot(name);
        if (c.number == 0 || c.name_length != length || std::memcmp(c.name, name, length) != 0)
            return nullptr;
        return &c;
    }
    void keep_name(const char *name, size_t length, const CachedVariable &v) {
        if (length > sizeof v.name) return;
        CachedVariable &c = name_slot(name);
        c = v;
        c.name_length = static_cast<uint8_t>(length);
        std::memcpy(c.name, name, length);
    }
    const CachedVariable *find_number(int32_t number) {
        const CachedVariable &c = by_number[static_cast<uint32_t>(number) % kNumberSlots];
        return c.number == number ? &c : nullptr;
    }
    void keep_number(const CachedVariable &v) {
        by_number[static_cast<uint32_t>(v.number) % kNumberSlots] = v;
    }
    void clear() { std::memset(this, 0, sizeof *this); }
};

}  // namespace qor::data
