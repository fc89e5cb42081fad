// The host's symbol table: names that objects understand as methods,
// parameters and attributes, each with a numeric id. Names match without
// regard to case; the table keeps the spelling a name was registered with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qor::objects {

class SymbolTable {
  public:
    static SymbolTable &instance();

    // The id of a name, registering it when it is new.
    int32_t intern(std::string_view name);
    // The id, or -1 for a name nobody registered.
    int32_t find(std::string_view name) const;
    // The registered spelling, or null.
    const char *name(int32_t id) const;

  private:
    SymbolTable();
    std::vector<std::string> names_;  // by id; ids below the first are the fixed slots
    std::unordered_map<std::string, int32_t> ids_;  // lower-cased name -> id
};

}  // namespace qor::objects
