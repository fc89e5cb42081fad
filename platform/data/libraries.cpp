/*
 * Turns a library reference, member name and member type into the path of a member file.
 * resolve_member_path checks the names first, then looks up the suffix and the library's
 * directories, and joins them with member_path. The resolver and the work directory are
 * process-wide settings read at lookup time, so a change takes effect from the next lookup.
 */
#include "data/libraries.h"

#include <sys/stat.h>

#include "data/names.h"
#include "kernel/host.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

const LibraryResolver *g_resolver = nullptr;
std::string g_work_directory;

struct TypeSuffix {
    const char *type;
    const char *suffix;
};

constexpr TypeSuffix kTypes[] = {{"DATA", ".qdat"}, {"VIEW", ".qview"}, {"CATALOG", ".qcat"},
                              {"ZUNC", ".qzunc"}};

}  // namespace

void set_library_resolver(const LibraryResolver *resolver) { g_resolver = resolver; }

void set_work_directory(std::string directory) { g_work_directory = std::move(directory); }

std::optional<std::vector<std::string>> library_directories(std::string_view libref) {
    // A directory set by set_work_directory wins over the host session's; with neither, WORK is
    // asked of the resolver like another library.
    if (same_name(libref, "WORK")) {
        if (!g_work_directory.empty()) return std::vector<std::string>{g_work_directory};
        if (kernel::Host::exists() && !kernel::Host::current().session().work_directory.empty())
            return std::vector<std::string>{kernel::Host::current().session().work_directory};
    }
    if (g_resolver) {
        auto found = g_resolver->directories(libref);
        // An empty list counts as unassigned, so callers may take front() of a result.
        if (found && !found->empty()) return found;
    }
    return std::nullopt;
}

const char *member_type_suffix(std::string_view type) {
    if (type.empty()) type = "DATA";
    for (const TypeSuffix &t : kTypes)
        if (same_name(type, t.type)) return t.suffix;
    return nullptr;
}

const char *member_type_of_suffix(std::string_view suffix) {
    for (const TypeSuffix &t : kTypes)
        if (suffix == t.suffix) return t.type;
    return nullptr;
}

std::string member_path(const std::string &directory, std::string_view member,
                        const char *suffix) {
    std::string path = directory;
    if (path.empty() || path.back() != '/') path += '/';
    // Lower case makes Sales and SALES one file: with directory /lib and suffix .qdat both give
    // /lib/sales.qdat.
    path += lower(member);
    path += suffix;
    return path;
}

qor_status resolve_member_path(std::string_view libref, std::string_view member,
                               std::string_view type, std::string &path, PathUse use) {
    if (libref.empty()) libref = "WORK";
    if (!valid_libref(libref)) return libref.size() > 8 ? QOR_ERR_NAME_TOO_LONG : QOR_ERR_BAD_NAME;
    if (!valid_member_name(member))
        return member.size() > 32 ? QOR_ERR_NAME_TOO_LONG : QOR_ERR_BAD_NAME;
    const char *suffix = member_type_suffix(type);
    if (!suffix) return QOR_ERR_MEMBER_TYPE;
    auto directories = library_directories(upper(libref));
    if (!directories) return QOR_ERR_LIBREF_UNKNOWN;
    // The default answer: it stays when no directory holds the member, so QOR_OK does not mean
    // that the file exists.
    path = member_path(directories->front(), member, suffix);
    if (use == PathUse::new_member) return QOR_OK;
    for (const std::string &directory : *directories) {
        std::string candidate = member_path(directory, member, suffix);
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0) {
            path = std::move(candidate);
            break;
        }
    }
    return QOR_OK;
}

}  // namespace qor::data
