/*
 * Answers requests about whole members: what a library holds, whether a member is there, its
 * deletion and its locks. Each request first asks whether the libref has an engine of its own. If
 * so, the engine answers, and only for DATA members; otherwise the names are resolved to
 * directories or a file path and the file system is asked. Listings go out as a plain
 * qor_member_list that must come back through free_member_list.
 */
#include "data/catalog.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "data/libraries.h"
#include "data/library_engine.h"
#include "data/member_file.h"
#include "data/member_locks.h"
#include "data/names.h"
#include "data/status_texts.h"
#include "expr/dates.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

// Keeps the entries in the same allocation as the C struct handed out. `entries` points into
// `storage`, so it may be set only once the vector has stopped growing.
struct OwnedMemberList : qor_member_list {
    std::vector<qor_member_entry> storage;
};

bool type_selected(std::string_view selection, std::string_view type) {
    return selection.empty() || same_name(selection, "ALL") || same_name(selection, type);
}

// Adds a directory entry that is a member of a selected type, unless a
// directory earlier in the library already gave a member of that name and type.
void add_entry(OwnedMemberList &list, const std::string &directory, std::string_view file,
               std::string_view selection) {
    // The last dot divides name from suffix, and the suffix passed on keeps its dot.
    size_t dot = file.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return;  // dot files are not members
    const char *member_type = member_type_of_suffix(file.substr(dot));
    std::string_view base = file.substr(0, dot);
    // Only lower-case names are ours: the engine writes no others.
    if (!member_type || !valid_member_name(base) || lower(base) != base) return;
    if (!type_selected(selection, member_type)) return;
    struct stat st;
    std::string path = directory + "/" + std::string(file);
    // stat follows symbolic links, so a link to a regular file counts as a member. A file that
    // vanished since the directory was read is skipped.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    // Zeroed first, so that bytes the fills below might leave alone still compare equal in the
    // memcmp of names and types.
    qor_member_entry e{};
    set_name(e.name, upper(base));
    fill_field(e.type, sizeof e.type, member_type);
    for (const qor_member_entry &seen : list.storage)
        if (std::memcmp(&seen.name, &e.name, sizeof e.name) == 0 &&
            std::memcmp(seen.type, e.type, sizeof e.type) == 0)
            return;
    e.modified = expr::datetime_from_unix(static_cast<double>(st.st_mtime));
    e.size = static_cast<int64_t>(st.st_size);
    list.storage.push_back(e);
}

// The members an engine's library lists: DATA members only.
qor_status list_engine_members(LibraryEngine &engine, std::string_view type,
                               qor_member_list *&out) {
    auto list = std::make_unique<OwnedMemberList>();
    if (type_selected(type, "DATA")) {
        std::vector<std::string> names;
        qor_status status = engine.member_names(names);
        if (status != QOR_OK) return status;
        for (const std::string &name : names) {
            // The engine gives names only, so `modified` and `size` stay zero.
            qor_member_entry e{};
            set_name(e.name, name);
            fill_field(e.type, sizeof e.type, "DATA");
            list->storage.push_back(e);
        }
    }
    list->count = static_cast<uint32_t>(list->storage.size());
    list->entries = list->storage.data();
    out = list.release();
    return QOR_OK;
}

// The engine of a library other than WORK, or null.
std::shared_ptr<LibraryEngine> engine_of(std::string_view libref) {
    // WORK, also meant by an empty libref, is always handled as directories.
    if (libref.empty() || same_name(libref, "WORK")) return nullptr;
    return library_engine(libref);
}

}  // namespace

qor_status list_members(std::string_view libref, std::string_view type, qor_member_list *&out) {
    out = nullptr;
    if (libref.empty()) libref = "WORK";
    if (!valid_libref(libref)) return QOR_ERR_BAD_NAME;
    if (auto engine = engine_of(libref)) return list_engine_members(*engine, type, out);
    auto directories = library_directories(upper(libref));
    if (!directories) return QOR_ERR_LIBREF_UNKNOWN;
    auto list = std::make_unique<OwnedMemberList>();
    // A directory that cannot be opened is skipped, and the listing fails only when none could be.
    // With one of two directories readable, the result is QOR_OK with that one's members.
    bool any_readable = false;
    for (const std::string &directory : *directories) {
        DIR *dir = ::opendir(directory.c_str());
        if (!dir) continue;
        any_readable = true;
        while (dirent *entry = ::readdir(dir)) add_entry(*list, directory, entry->d_name, type);
        ::closedir(dir);
    }
    if (!any_readable) return QOR_ERR_IO;
    // readdir promises no order. Names are compared as bytes over the whole field, then types, so
    // members sharing a name stand together.
    std::sort(list->storage.begin(), list->storage.end(),
              [](const qor_member_entry &a, const qor_member_entry &b) {
                  int c = std::memcmp(a.name.text, b.name.text, sizeof a.name.text);
                  return c != 0 ? c < 0 : std::memcmp(a.type, b.type, sizeof a.type) < 0;
              });
    list->count = static_cast<uint32_t>(list->storage.size());
    list->entries = list->storage.data();
    out = list.release();
    return QOR_OK;
}

// The cast back to the derived type is what frees the entries too, so only lists made by
// list_members may be passed. Null does nothing.
void free_member_list(qor_member_list *list) { delete static_cast<OwnedMemberList *>(list); }

qor_status member_exists(std::string_view libref, std::string_view member, std::string_view type) {
    if (auto engine = engine_of(libref)) {
        // An empty type is accepted here as DATA, unlike in delete_member, which wants the type
        // named.
        if (!type.empty() && !same_name(type, "DATA")) return QOR_ERR_MEMBER_NOT_FOUND;
        return valid_member_name(member) ? engine->member_exists(upper(member)) : QOR_ERR_BAD_NAME;
    }
    std::string path;
    qor_status status = resolve_member_path(libref, member, type, path);
    if (status != QOR_OK) return status;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return QOR_ERR_MEMBER_NOT_FOUND;
    return QOR_OK;
}

qor_status delete_member(std::string_view libref, std::string_view member, std::string_view type) {
    if (auto engine = engine_of(libref)) {
        // r_delete_member turns an empty type into DATA before it calls here.
        if (!same_name(type, "DATA")) return QOR_ERR_MEMBER_NOT_FOUND;
        return valid_member_name(member) ? engine->delete_member(upper(member)) : QOR_ERR_BAD_NAME;
    }
    std::string path;
    qor_status status = resolve_member_path(libref, member, type, path);
    if (status != QOR_OK) return status;
    // Asked before the file is opened or unlinked, so a member in use is refused with a text that
    // names it. An empty libref is shown there as WORK.
    status = member_busy(path);
    if (status != QOR_OK)
        return named(status, open_failure_text(status, upper(libref.empty() ? "WORK" : libref) +
                                                           "." + upper(member)));
    MemberHeader header;
    MemberFile file;
    // A member with an ALTER password cannot be deleted without it, and this
    // request has no place for one. A damaged member can always be deleted.
    if (same_name(type, "DATA") && file.open(path, false, header, 4096) == QOR_OK &&
        header.alter.present)
        return QOR_ERR_PASSWORD_REQUIRED;
    file.close();
    // ENOENT means the file was never there or went away since the path was resolved, which is
    // reported as a missing member and not as an input error.
    if (::unlink(path.c_str()) != 0) return errno == ENOENT ? QOR_ERR_MEMBER_NOT_FOUND : QOR_ERR_IO;
    return QOR_OK;
}

qor_status lock_member(std::string_view libref, std::string_view member, int32_t mode) {
    // The server keeps an engine's members consistent: its transactions are the locks.
    if (engine_of(libref)) return mode == QOR_LOCK_ACQUIRE || mode == QOR_LOCK_RELEASE ? QOR_OK : QOR_ERR_BAD_ARGUMENT;
    std::string path;
    // Locks are held on the resolved path. The mode is looked at afterwards, so a bad name is
    // reported ahead of a bad mode.
    qor_status status = resolve_member_path(libref, member, "DATA", path);
    if (status != QOR_OK) return status;
    if (mode == QOR_LOCK_ACQUIRE) return lock_member_path(path);
    if (mode == QOR_LOCK_RELEASE) return unlock_member_path(path);
    return QOR_ERR_BAD_ARGUMENT;
}

}  // namespace qor::data
