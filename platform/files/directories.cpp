/*
 * Opens a directory as a heap object holding its stream and path, hands out one entry per call and
 * turns errno into host status codes. Member lookups and entry details go by the stored path
 * rather than the stream, so a lookup does not disturb the reading position. The object belongs to
 * the caller until close_directory deletes it.
 */
#include "files/directories.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>

#include "files/file_info.h"
#include "files/file_status.h"
#include "files/paths.h"
#include "qorhost/status.h"

namespace qor::files {

qor_status open_directory(const std::string &path, OpenDirectory *&out) {
    out = nullptr;
    if (!valid_path(path)) return QOR_ERR_BAD_ARGUMENT;
    DIR *stream = ::opendir(path.c_str());
    if (!stream) return status_of_errno(errno);
    // The nothrow form turns a failed allocation into a null, so the stream can still be closed.
    auto *dir = new (std::nothrow) OpenDirectory;
    if (!dir) {
        ::closedir(stream);
        return QOR_ERR_NO_MEMORY;
    }
    dir->stream = stream;
    dir->path = path;
    out = dir;
    return QOR_OK;
}

qor_status read_directory(int32_t *cursor, OpenDirectory *dir, char name[QOR_PATH_BUFFER_SIZE],
                          size_t *name_length, uint32_t mask, qor_file_info *info) {
    if (!dir || !dir->stream || !name || !name_length) return QOR_ERR_BAD_ARGUMENT;
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        struct dirent *entry = ::readdir(dir->stream);
        if (!entry) return errno ? status_of_errno(errno) : QOR_END_OF_DIRECTORY;
        const char *text = entry->d_name;
        if (!std::strcmp(text, ".") || !std::strcmp(text, "..")) continue;
        qor_status status =
            copy_to_path_buffer(text, name, QOR_PATH_BUFFER_SIZE, name_length);
        if (status != QOR_OK) return status;
        // Counted before the details are read, so an entry whose lstat fails is still consumed.
        if (cursor) ++*cursor;
        if (mask && info) {
            dir->entry_path = join_path(dir->path, text);
            status = fill_file_info(dir->entry_path, "DISK", mask, *info);
            if (status != QOR_OK) return status;
        }
        return QOR_OK;
    }
}

qor_status directory_has_member(OpenDirectory *dir, const char *name, size_t length) {
    if (!dir || !dir->stream || !name) return QOR_ERR_BAD_ARGUMENT;
    std::string_view member(name, length);
    if (!valid_member_name(member)) return QOR_ERR_BAD_MEMBER_NAME;
    struct stat st;
    if (::lstat(join_path(dir->path, member).c_str(), &st) == 0) return QOR_OK;
    return errno == ENOENT ? QOR_FILE_NOT_FOUND : status_of_errno(errno);
}

qor_status close_directory(OpenDirectory *dir) {
    if (!dir) return QOR_ERR_BAD_ARGUMENT;
    int failed = dir->stream ? ::closedir(dir->stream) : 0;
    // Saved first because delete may change errno.
    int error = errno;
    delete dir;
    return failed ? status_of_errno(error) : QOR_OK;
}

}  // namespace qor::files
