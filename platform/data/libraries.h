// Where libraries live. The host's library references are resolved by an
// outside resolver (assigned with LIBNAME); WORK is always the session's
// work directory. A library may be several directories searched in order:
// a member is read from the first that holds it, and a new member is
// written into the first. Member files are named from validated names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qorhost/kernel.h"

namespace qor::data {

class LibraryResolver {
public:
    virtual ~LibraryResolver() = default;
    // The directories of a library reference (upper case, validated), in
    // search order; nothing when the reference is not assigned.
    virtual std::optional<std::vector<std::string>> directories(std::string_view libref) const = 0;
};

// Installs the resolver of assigned libraries (null: only WORK is known).
// The resolver must outlive its use.
void set_library_resolver(const LibraryResolver *resolver);

// The directories of a library: WORK first, then the resolver. The work
// directory comes from the host session, or from set_work_directory.
std::optional<std::vector<std::string>> library_directories(std::string_view libref);
void set_work_directory(std::string directory);

// File name suffix of a member type ("DATA" -> ".qdat"), or null for a
// member type the engine does not know.
const char *member_type_suffix(std::string_view type);
// The member type of a file name suffix, or null.
const char *member_type_of_suffix(std::string_view suffix);

// Full path of a member file: directory + "/" + lower-case name + suffix.
std::string member_path(const std::string &directory, std::string_view member,
                        const char *suffix);

enum class PathUse {
    existing,   // the first directory holding the member (else the first)
    new_member  // the first directory
};

// Resolves library, validated member name and type to a path.
qor_status resolve_member_path(std::string_view libref, std::string_view member,
                               std::string_view type, std::string &path,
                               PathUse use = PathUse::existing);

}  // namespace qor::data
