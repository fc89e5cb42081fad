#include "lang/macro_symbol_table.h"

#include <algorithm>
#include <cstring>

#include "kernel/names.h"

namespace qor::lang {

namespace {

constexpr size_t kFirstSlots = 16;
constexpr size_t kNotFound = static_cast<size_t>(-1);

// The same name; most lookups spell it as it was stored, which one memcmp
// confirms.
bool same_spelling(std::string_view stored, std::string_view name) {
    return stored.size() == name.size() &&
           (name.empty() || std::memcmp(stored.data(), name.data(), name.size()) == 0 ||
            kernel::same_name(stored, name));
}

}  // namespace

uint32_t SymbolTable::hash_name(std::string_view name) {
    // Eight bytes at a time, each with its 0x20 bit cleared: a letter and its
    // lower case hash alike (other bytes may too; find() compares names).
    constexpr uint64_t kCaseBits = ~0x2020202020202020ull;
    uint64_t h = 0x9E3779B97F4A7C15ull ^ name.size();
    size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, name.data() + i, 8);
        h = (h ^ (word & kCaseBits)) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    if (i < name.size()) {
        uint64_t word = 0;
        std::memcpy(&word, name.data() + i, name.size() - i);
        h = (h ^ (word & kCaseBits)) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    return static_cast<uint32_t>(h);
}

size_t SymbolTable::slot_of(std::string_view name, uint32_t hash) const {
    if (slots_.empty()) return kNotFound;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot &s = slots_[i];
        if (s.entry == 0) return kNotFound;
        if (s.hash == hash && same_spelling(entries_[s.entry - 1]->name, name)) return i;
    }
}

SymbolTable::Entry *SymbolTable::find(std::string_view name, uint32_t hash) {
    size_t i = slot_of(name, hash);
    return i == kNotFound ? nullptr : entries_[slots_[i].entry - 1].get();
}

const SymbolTable::Entry *SymbolTable::find(std::string_view name, uint32_t hash) const {
    size_t i = slot_of(name, hash);
    return i == kNotFound ? nullptr : entries_[slots_[i].entry - 1].get();
}

void SymbolTable::place(uint32_t hash, uint32_t entry) {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = Slot{hash, entry};
}

void SymbolTable::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? kFirstSlots : old.size() * 2, Slot{});
    for (const Slot &s : old)
        if (s.entry != 0) place(s.hash, s.entry);
}

SymbolTable::Entry &SymbolTable::insert(std::string_view name) {
    const uint32_t hash = hash_name(name);
    if (Entry *e = find(name, hash)) return *e;
    if ((entries_.size() + 1) * 2 > slots_.size()) grow();
    entries_.push_back(std::make_unique<Entry>());
    entries_.back()->name = std::string(name);
    place(hash, static_cast<uint32_t>(entries_.size()));
    return *entries_.back();
}

bool SymbolTable::erase(std::string_view name) {
    size_t i = slot_of(name, hash_name(name));
    if (i == kNotFound) return false;
    const uint32_t gone = slots_[i].entry;
    const uint32_t last = static_cast<uint32_t>(entries_.size());
    // The last entry takes the erased one's position; its slot follows it.
    if (gone != last) {
        const Entry &moved = *entries_.back();
        slots_[slot_of(moved.name, hash_name(moved.name))].entry = gone;
        entries_[gone - 1] = std::move(entries_.back());
    }
    entries_.pop_back();
    // Free the slot and move back the entries after it that it kept from
    // their home slot, so that no probe stops early.
    const size_t mask = slots_.size() - 1;
    size_t hole = i;
    for (size_t j = (i + 1) & mask; slots_[j].entry != 0; j = (j + 1) & mask) {
        const size_t home = slots_[j].hash & mask;
        // j's entry may fill the hole when its home is not in (hole, j].
        const bool between = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!between) {
            slots_[hole] = slots_[j];
            hole = j;
        }
    }
    slots_[hole] = Slot{};
    return true;
}

std::vector<const SymbolTable::Entry *> SymbolTable::in_name_order() const {
    std::vector<const Entry *> out;
    out.reserve(entries_.size());
    for (const auto &e : entries_) out.push_back(e.get());
    std::sort(out.begin(), out.end(),
              [](const Entry *a, const Entry *b) { return kernel::NameLess{}(a->name, b->name); });
    return out;
}

}  // namespace qor::lang
