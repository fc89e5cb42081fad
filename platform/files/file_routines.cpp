/*
 * Implements the host's table of file routines: arguments are checked, filerefs are resolved to
 * paths, and the work goes on to the directory, path, open-file and record-file code or straight
 * to the system. Callers see opaque pointers: a qor_dir is an OpenDirectory under another type,
 * and a qor_file is the header of an OpenFile. A file from file_open has to go back through
 * file_close, and one from member_open through member_close.
 */
#include "files/file_routines.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "files/directories.h"
#include "files/file_info.h"
#include "files/file_status.h"
#include "files/open_file.h"
#include "files/paths.h"
#include "files/record_files.h"
#include "kernel/references.h"
#include "qorhost/library.h"
#include "qorhost/status.h"

namespace qor::files {

namespace {

// Null stays null through the cast, so the dir_ routines leave that check to the functions they
// call.
OpenDirectory *directory_of(qor_dir *dir) { return reinterpret_cast<OpenDirectory *>(dir); }

// The name is a fixed field: eight bytes are read whatever they hold, so a shorter name must be
// padded, not just terminated. A null name gives null, which callers report as a fileref not
// assigned.
const kernel::FileRef *fileref_of(const char *name) {
    return name ? kernel::find_fileref(kernel::trim_field(std::string_view(name, 8))) : nullptr;
}

// Any stat failure counts as not found. As stat follows links, so does a link whose target is
// gone, though fileref_delete_file can still remove that link.
qor_status fileref_file_exists(const char fileref[8], const void *) {
    const kernel::FileRef *ref = fileref_of(fileref);
    if (!ref) return QOR_ERR_FILEREF_NOT_ASSIGNED;
    struct stat st;
    return ::stat(ref->path.c_str(), &st) == 0 ? QOR_OK : QOR_FILE_NOT_FOUND;
}

qor_status fileref_delete_file(const char fileref[8], const void *) {
    const kernel::FileRef *ref = fileref_of(fileref);
    if (!ref) return QOR_ERR_FILEREF_NOT_ASSIGNED;
    struct stat st;
    // lstat looks at a link itself, so a link to a directory goes to unlink below and its target
    // stays. A real directory goes to rmdir, which fails unless it is empty.
    if (::lstat(ref->path.c_str(), &st) != 0)
        return errno == ENOENT ? QOR_FILE_NOT_FOUND : status_of_errno(errno);
    int failed = S_ISDIR(st.st_mode) ? ::rmdir(ref->path.c_str()) : ::unlink(ref->path.c_str());
    return failed ? status_of_errno(errno) : QOR_OK;
}

// Takes a single path or a parenthesised list, but assigns one path either way. With a list of /a
// and /b where only /b exists, the fileref gets /b.
qor_status fileref_assign_list(char fileref[8], const void *environment, const char device[8],
                               const char *spec, size_t length, int32_t, int32_t, int32_t,
                               int32_t, const char *) {
    if (!fileref || !spec) return QOR_ERR_BAD_ARGUMENT;
    // Outer blanks go first so that a padded list is still recognised by its opening parenthesis.
    std::string_view text(spec, length);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    std::string path(text);
    if (!text.empty() && text.front() == '(') {
        std::vector<std::string> paths;
        if (!kernel::parse_path_list(text, paths) || paths.empty()) return QOR_ERR_BAD_PATH_LIST;
        // Stands when no candidate exists, so the fileref can still name a file yet to be created.
        path = paths.front();
        for (const std::string &candidate : paths) {  // the first one that exists
            struct stat st;
            if (::stat(candidate.c_str(), &st) == 0) {
                path = candidate;
                break;
            }
        }
    }
    if (!valid_path(path)) return QOR_ERR_BAD_FILE_SPEC;
    return kernel::library_routines()->fileref_assign(fileref, environment, device, path.data(),
                                                      path.size(), 0);
}

qor_status file_info(qor_file *file, const char *fileref, const void *, uint32_t mask, int32_t,
                     qor_file_info *info) {
    if (!info) return QOR_ERR_BAD_ARGUMENT;
    // An open file takes precedence; the fileref is looked up only when `file` gives none.
    if (OpenFile *open = open_file_of(file)) {
        info->format_flags = open->format_flags;
        info->mode_flags = open->mode_flags;
        info->record_length = open->record_length;
        if (mask & QOR_INFO_SIZE) std::fflush(open->stream);  // the size counts what was written
        // With QOR_INFO_PATH the record points into the open file's own path string, so it is good
        // only as long as that object lives.
        return fill_file_info(open->path, "DISK", mask, *info);
    }
    const kernel::FileRef *ref = fileref_of(fileref);
    if (!ref) return QOR_ERR_FILEREF_NOT_ASSIGNED;
    info->format_flags = 0x201;  // variable-length records, no carriage control
    info->mode_flags = 0;
    info->record_length = 0;
    return fill_file_info(ref->path, ref->device.c_str(), mask, *info);
}

qor_status dir_open(qor_dir **out, const char fileref[8], const void *) {
    if (!out) return QOR_ERR_BAD_ARGUMENT;
    const kernel::FileRef *ref = fileref_of(fileref);
    if (!ref) return QOR_ERR_FILEREF_NOT_ASSIGNED;
    OpenDirectory *dir = nullptr;
    // A failed open leaves `dir` null, so the caller's pointer is cleared; the earlier error
    // returns do not touch it.
    qor_status status = open_directory(ref->path, dir);
    *out = reinterpret_cast<qor_dir *>(dir);
    return status;
}

qor_status dir_read(int32_t *cursor, qor_dir *dir, char name[QOR_PATH_BUFFER_SIZE],
                    size_t *name_length, char *, uint32_t mask, qor_file_info *info) {
    return read_directory(cursor, directory_of(dir), name, name_length, mask, info);
}

qor_status dir_has_member(qor_dir *dir, const char *name, size_t length, const char *) {
    return directory_has_member(directory_of(dir), name, length);
}

qor_status dir_close(qor_dir *dir) { return close_directory(directory_of(dir)); }

qor_status path_join(char out[QOR_PATH_BUFFER_SIZE], size_t *out_length, const char *name,
                     size_t name_length, const char *, const char *dir, size_t dir_length) {
    // A null name or directory is accepted with length 0 and is then an empty text.
    if (!out || !out_length || (!name && name_length) || (!dir && dir_length))
        return QOR_ERR_BAD_ARGUMENT;
    std::string joined =
        join_path(std::string_view(dir, dir_length), std::string_view(name, name_length));
    return copy_to_path_buffer(joined, out, QOR_PATH_BUFFER_SIZE, out_length);
}

qor_status path_split(char final_part[QOR_PATH_BUFFER_SIZE], size_t *final_length,
                      const char *path, size_t length, char dir_part[QOR_PATH_BUFFER_SIZE],
                      size_t *dir_length) {
    if (!final_part || !final_length || !dir_part || !dir_length || (!path && length))
        return QOR_ERR_BAD_ARGUMENT;
    std::string dir, last;
    split_path(std::string_view(path, length), dir, last);
    // The final part is already in the caller's buffer if copying the directory part fails, so
    // both outputs count only when the status is QOR_OK.
    qor_status status = copy_to_path_buffer(last, final_part, QOR_PATH_BUFFER_SIZE, final_length);
    if (status != QOR_OK) return status;
    return copy_to_path_buffer(dir, dir_part, QOR_PATH_BUFFER_SIZE, dir_length);
}

// `out_length` works both ways: it holds the capacity of `out` on entry and receives the length of
// the new path.
qor_status make_directory(char *out, size_t *out_length, const char *parent, size_t parent_length,
                          const char *name, size_t name_length, int32_t, const void *) {
    if (!out || !out_length || !parent || !name) return QOR_ERR_BAD_ARGUMENT;
    std::string_view member(name, name_length);
    if (!valid_member_name(member)) return QOR_ERR_BAD_MEMBER_NAME;
    std::string_view base(parent, parent_length);
    if (!valid_path(base)) return QOR_ERR_BAD_ARGUMENT;
    std::string path = join_path(base, member);
    // Tested before mkdir, so that no directory is made whose path could not be returned. The >=
    // leaves room for the terminator: a capacity of 10 takes a path of at most 9 bytes.
    if (path.size() >= *out_length || path.size() >= QOR_PATH_BUFFER_SIZE)
        return QOR_ERR_PATH_TOO_LONG;
    // The process's umask narrows the mode. A name that already exists is an error, even if it is
    // a directory.
    if (::mkdir(path.c_str(), 0777) != 0) return status_of_errno(errno);
    return copy_to_path_buffer(path, out, *out_length, out_length);
}

qor_status rename_path(const char *old_path, size_t old_length, const char *new_path,
                       size_t new_length, const void *) {
    if (!old_path || !new_path) return QOR_ERR_BAD_ARGUMENT;
    // Copied because the system call needs terminated strings and the arguments come with lengths.
    std::string from(old_path, old_length), to(new_path, new_length);
    if (!valid_path(from) || !valid_path(to)) return QOR_ERR_BAD_ARGUMENT;
    // An existing file at the new path is replaced without a warning, and a move to another file
    // system fails.
    return ::rename(from.c_str(), to.c_str()) == 0 ? QOR_OK : status_of_errno(errno);
}

qor_status file_open(qor_file **out, const char fileref[8], const void *, const int32_t params[7]) {
    if (!out || !params) return QOR_ERR_BAD_ARGUMENT;
    *out = nullptr;
    const kernel::FileRef *ref = fileref_of(fileref);
    if (!ref) return QOR_ERR_FILEREF_NOT_ASSIGNED;
    if (ref->device != "DISK") return QOR_ERR_NOT_SUPPORTED;
    OpenFile *file = nullptr;
    qor_status status = open_file(ref->path, params, false, file);
    // The caller keeps only the header; later calls get back from it to the OpenFile through
    // open_file_of.
    if (file) *out = &file->header;
    return status;
}

qor_status member_open(qor_file **out, qor_dir *dir, const char *name, size_t length, const char *,
                       const int32_t params[7]) {
    if (!out || !params || !dir || !name) return QOR_ERR_BAD_ARGUMENT;
    *out = nullptr;
    std::string_view member(name, length);
    if (!valid_member_name(member)) return QOR_ERR_BAD_MEMBER_NAME;
    OpenFile *file = nullptr;
    // The member is reached by its joined path, not through the directory's stream, so a listing
    // in progress goes on undisturbed.
    qor_status status = open_file(join_path(directory_of(dir)->path, member), params, true, file);
    if (file) *out = &file->header;
    return status;
}

// Refuses a member's file, as member_close refuses any other, so a mismatched close returns an
// error and leaves the file open.
qor_status file_close(qor_file *file) {
    OpenFile *open = open_file_of(file);
    if (!open || open->is_member) return QOR_ERR_BAD_ARGUMENT;
    return close_file(open);
}

qor_status member_close(qor_file *file) {
    OpenFile *open = open_file_of(file);
    if (!open || !open->is_member) return QOR_ERR_BAD_ARGUMENT;
    return close_file(open);
}

qor_status file_flush(qor_file *file) { return flush_file(open_file_of(file)); }

// Filled by position, so the order must match the fields of qor_file_routines. file_close,
// member_close and file_flush share one signature, so the compiler would accept them in the wrong
// order.
const qor_file_routines kFile = {
    fileref_file_exists, fileref_delete_file, fileref_assign_list, file_info,
    dir_open,            dir_read,            dir_has_member,      dir_close,
    path_join,           path_split,          make_directory,      rename_path,
    file_open,           member_open,         file_close,          member_close,
    file_flush,          recfile_open,        recfile_read,        recfile_write,
    recfile_note,        recfile_point,       recfile_close,
};

}  // namespace

// The status texts are registered on every call, before the table is handed out, so registering
// them must bear repetition.
const qor_file_routines *file_routines() {
    register_file_status_texts();
    return &kFile;
}

}  // namespace qor::files
