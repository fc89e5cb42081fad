// Where libraries live. The host's library references are resolved by an
// outside resolver (assigned with LIBNAME); WORK is always the session's
// work directory. Member files are named from validated names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qorhost/kernel.h"

namespace qor::data {

class LibraryResolver {
public:
    virtual ~LibraryResolver() = default;
    // The directory of a library reference (upper case, validated), or nothing.
    virtual std::optional<std::string> directory(std::string_view libref) const = 0;
};

// Installs the resolver of assigned libraries (null: only WORK is known).
// The resolver must outlive its use.
void set_library_resolver(const LibraryResolver *resolver);

// The directory of a library: WORK first, then the resolver. The work
// directory comes from the host session, or from set_work_directory.
std::optional<std::string> library_directory(std::string_view libref);
void set_work_directory(std::string directory);

// File name suffix of a member type ("DATA" -> ".qdat"), or null for a
// member type the engine does not know.
const char *member_type_suffix(std::string_view type);
// The member type of a file name suffix, or null.
const char *member_type_of_suffix(std::string_view suffix);

// Full path of a member file: directory + "/" + lower-case name + suffix.
std::string member_path(const std::string &directory, std::string_view member,
                        const char *suffix);

// Resolves library, validated member name and type to a path.
qor_status resolve_member_path(std::string_view libref, std::string_view member,
                               std::string_view type, std::string &path);

}  // namespace qor::data
