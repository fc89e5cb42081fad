// The macro variables of one scope, found by a hash of the name taken
// without regard to case, and listed in name order (ignoring case).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qor::lang {

class SymbolTable {
  public:
    struct Entry {
        std::string name;  // as it was first stored
        std::string value;
        bool read_only = false;
    };

    // The hash every lookup uses: the same for names that differ only in case.
    static uint32_t hash_name(std::string_view name);

    Entry *find(std::string_view name) { return find(name, hash_name(name)); }
    const Entry *find(std::string_view name) const { return find(name, hash_name(name)); }
    // As find(name), with the name's hash_name() already taken.
    Entry *find(std::string_view name, uint32_t hash);
    const Entry *find(std::string_view name, uint32_t hash) const;

    // The entry of `name`; a new one has an empty value.
    Entry &insert(std::string_view name);
    // Removes the entry of `name`; false when there is none.
    bool erase(std::string_view name);

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // The entries in name order, ignoring case.
    std::vector<const Entry *> in_name_order() const;

  private:
    // A slot of the open-addressed index: the name's hash and the entry's
    // position plus one (zero when the slot is free).
    struct Slot {
        uint32_t hash = 0;
        uint32_t entry = 0;
    };

    size_t slot_of(std::string_view name, uint32_t hash) const;
    void place(uint32_t hash, uint32_t entry);
    void grow();

    std::vector<std::unique_ptr<Entry>> entries_;  // entries keep their address
    std::vector<Slot> slots_;                      // a power of two, at most half full
};

}  // namespace qor::lang
