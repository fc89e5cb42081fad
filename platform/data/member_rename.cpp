/*
 * Renames a member's file by adding a second directory entry under the new name and then removing
 * the old one. The checks on name, type, existence, a free new name, locks and ALTER password come
 * first, so a refused rename has not touched the disk.
 */
#include "data/member_rename.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "data/catalog.h"
#include "data/libraries.h"
#include "data/member_file.h"
#include "data/member_locks.h"
#include "data/names.h"
#include "qorhost/status.h"

namespace qor::data {

qor_status rename_member(std::string_view libref, std::string_view from, std::string_view to,
                         std::string_view type, bool &taken) {
    taken = false;
    if (!valid_member_name(to)) return QOR_ERR_BAD_NAME;
    const char *suffix = member_type_suffix(type);
    if (!suffix) return QOR_ERR_MEMBER_TYPE;
    std::string path;
    qor_status status = resolve_member_path(libref, from, type, path);
    if (status != QOR_OK) return status;
    status = member_exists(libref, from, type);
    if (status != QOR_OK) return status;
    // Tested before the lock, so a name in use is reported as taken even while the member is busy.
    // Renaming a member to its own name ends here too.
    if (member_exists(libref, to, type) == QOR_OK) {
        taken = true;
        return QOR_OK;
    }
    status = member_busy(path);
    if (status != QOR_OK) return status;
    MemberHeader header;
    MemberFile file;
    if (same_name(type, "DATA") && file.open(path, false, header, 4096) == QOR_OK &&
        header.alter.present)
        return QOR_ERR_PASSWORD_REQUIRED;
    file.close();
    // The new name goes in the directory that holds the member.
    const std::string directory = path.substr(0, path.rfind('/'));
    const std::string target = member_path(directory, to, suffix);
    // A hard link never replaces a file: a member of the new name that
    // appeared meanwhile is kept.
    if (::link(path.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) {
            taken = true;
            return QOR_OK;
        }
        return QOR_ERR_IO;
    }
    // For a moment both names lead to the same file. If the old one cannot be removed, the new one
    // is taken back.
    if (::unlink(path.c_str()) != 0) {
        ::unlink(target.c_str());
        return QOR_ERR_IO;
    }
    return QOR_OK;
}

}  // namespace qor::data
