/*
 * Gives each name one id, matched without regard to case: ids_ maps the lower-cased name to the
 * id, and names_ holds the first spelling at that index, so intern has to grow both together.
 */
#include "objects/symbols.h"

#include <cctype>

#include "qorhost/object.h"

namespace qor::objects {

namespace {

std::string folded(std::string_view name) {
    std::string key(name);
    // The cast matters: tolower is undefined for negative char values.
    for (char &c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

}  // namespace

SymbolTable &SymbolTable::instance() {
    static SymbolTable table;
    return table;
}

// The fixed slots have ids but no names: they are never looked up.
SymbolTable::SymbolTable() : names_(QOR_SLOT_COUNT) {}

int32_t SymbolTable::intern(std::string_view name) {
    int32_t id = find(name);
    if (id >= 0) return id;
    // The next free index is the id, so the first name gets QOR_SLOT_COUNT.
    id = static_cast<int32_t>(names_.size());
    names_.emplace_back(name);
    ids_.emplace(folded(name), id);
    return id;
}

int32_t SymbolTable::find(std::string_view name) const {
    if (name.empty()) return -1;
    auto it = ids_.find(folded(name));
    return it == ids_.end() ? -1 : it->second;
}

const char *SymbolTable::name(int32_t id) const {
    if (id < QOR_SLOT_COUNT || id >= static_cast<int32_t>(names_.size())) return nullptr;
    return names_[static_cast<size_t>(id)].c_str();
}

}  // namespace qor::objects
