/*
 * Stores handlers under upper-cased names, a second add replacing the first; find hands out a
 * pointer into the map, which keeps ownership of the handler.
 */
#include "lang/procedures.h"

namespace qor::lang {

void Procedures::add(std::string name, ProcedureHandler handler) {
    handlers_[kernel::upper_name(name)] = std::move(handler);
}

const ProcedureHandler *Procedures::find(std::string_view name) const {
    auto it = handlers_.find(name);
    return it == handlers_.end() ? nullptr : &it->second;
}

std::vector<std::string> Procedures::names() const {
    std::vector<std::string> out;
    for (const auto &entry : handlers_) out.push_back(entry.first);
    return out;
}

}  // namespace qor::lang
