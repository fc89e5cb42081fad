/*
 * Answers the data engine's library lookups from the kernel's librefs through one stateless
 * resolver, static because the engine is handed its address. A libref with no directories counts
 * as unknown.
 */
#include "data/assigned_libraries.h"

#include "data/libraries.h"
#include "kernel/references.h"

namespace qor::data {

namespace {

class AssignedLibraries : public LibraryResolver {
  public:
    std::optional<std::string> directory(std::string_view libref) const override {
        const kernel::LibraryRef *ref = kernel::find_libref(libref);
        if (!ref || ref->directories.empty()) return std::nullopt;
        return ref->directories.front();
    }
};

}  // namespace

void use_assigned_libraries() {
    static const AssignedLibraries resolver;
    set_library_resolver(&resolver);
}

}  // namespace qor::data
