/*
 * Keeps a process-wide map from library references to their engines. Names are upper-cased when
 * stored and when looked up, so their case does not matter.
 */
#include "data/library_engine.h"

#include <map>

#include "data/libraries.h"
#include "data/names.h"

namespace qor::data {

namespace {

std::map<std::string, std::shared_ptr<LibraryEngine>> &engines() {
    static std::map<std::string, std::shared_ptr<LibraryEngine>> attached;
    return attached;
}

}  // namespace

void attach_library_engine(std::string libref, std::shared_ptr<LibraryEngine> engine) {
    engines()[upper(libref)] = std::move(engine);
}

void detach_library_engine(std::string_view libref) { engines().erase(upper(libref)); }

// The returned pointer shares ownership, so the engine outlives a detach while a caller holds it.
std::shared_ptr<LibraryEngine> library_engine(std::string_view libref) {
    if (engines().empty()) return nullptr;
    auto it = engines().find(upper(libref));
    return it == engines().end() ? nullptr : it->second;
}

bool library_assigned(std::string_view libref) {
    return library_engine(libref) != nullptr || library_directories(upper(libref)).has_value();
}

}  // namespace qor::data
