#include "lang/procedures.h"

namespace qor::lang {

void Procedures::add(std::string name, ProcedureHandler handler) {
    handlers_[std::move(name)] = std::move(handler);
}

const ProcedureHandler *Procedures::find(std::string_view name) const {
    auto it = handlers_.find(name);
    return it == handlers_.end() ? nullptr : &it->second;
}

}  // namespace qor::lang
