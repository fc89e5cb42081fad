/*
 * Reads and writes library members as plain byte streams. A request is first turned into a path,
 * with names checked and defaults filled in, and its mode bits then choose how the stream is
 * opened. The resulting qor_recfile is passed to the other calls, which share its stream position
 * and direction flag, until recfile_close destroys it. Nothing here marks record boundaries, so
 * callers must know their own lengths.
 */
#include "files/record_files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>

#include "data/libraries.h"
#include "data/names.h"
#include "files/file_status.h"
#include "files/paths.h"
#include "qorhost/status.h"

struct qor_recfile {
    FILE *stream = nullptr;
    std::string path;
    bool last_was_write = false;
};

namespace qor::files {

namespace {

constexpr uint32_t kRead = 0x1;
constexpr uint32_t kWrite = 0x2;
constexpr uint32_t kUpdate = 0x8;
// The two direction bits count only together with kUpdate.
constexpr uint32_t kUpdateRead = 0x10000000;
constexpr uint32_t kUpdateWrite = 0x80000000;

// How the stream is opened: update without a direction keeps an existing
// member and makes a missing one.
const char *stream_mode(uint32_t mode, const std::string &path) {
    // Update is tested first and wins over the plain read and write bits. With kUpdateWrite an
    // existing member is emptied.
    if (mode & kUpdate) {
        if (mode & kUpdateWrite) return "w+b";
        if (mode & kUpdateRead) return "r+b";
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? "r+b" : "w+b";
    }
    if (mode & kWrite) return "wb";
    if (mode & kRead) return "rb";
    return nullptr;
}

void switch_direction(qor_recfile &f, bool writing) {
    if (f.last_was_write != writing) {
        // C requires a positioning call between reading and writing on an update stream; zero
        // bytes leave the place unchanged.
        std::fseek(f.stream, 0, SEEK_CUR);
        f.last_was_write = writing;
    }
}

}  // namespace

qor_status record_file_path(const qor_recfile_request &request, std::string &path) {
    std::string library(data::field_text(request.library, 8));
    // The member comes with its own length, while library and type are fields of 8.
    if (request.member_length > 32) return QOR_ERR_BAD_FILE_SPEC;
    std::string_view member(request.member, request.member_length);
    std::string type(data::field_text(request.type, 8));
    if (library.empty()) library = "WORK";
    if (type.empty()) type = "FILE";
    if (!data::valid_libref(library) || !data::valid_member_name(member) ||
        !data::valid_name(type, 8))
        return QOR_ERR_BAD_FILE_SPEC;
    // A type whose file suffix is one of the data engine's would name a data
    // set, view or catalog member: a record file must never overwrite one.
    std::string suffix = "." + data::lower(type);
    if (data::member_type_of_suffix(suffix)) return QOR_ERR_MEMBER_TYPE;
    auto directories = data::library_directories(library);
    if (!directories || directories->empty()) return QOR_ERR_LIBREF_UNKNOWN;
    // A blank library, member "Notes" and a blank type give "notes.file" in the first WORK
    // directory. The path is set only on success.
    path = join_path(directories->front(), data::lower(member) + suffix);
    return QOR_OK;
}

qor_status recfile_open(void *object, const qor_recfile_request *request) {
    if (!object || !request) return QOR_ERR_BAD_ARGUMENT;
    std::string path;
    qor_status status = record_file_path(*request, path);
    if (status != QOR_OK) return status;
    const char *how = stream_mode(request->mode, path);
    if (!how) return QOR_ERR_OPEN_MODE;
    FILE *stream = std::fopen(path.c_str(), how);
    if (!stream) return status_of_errno(errno);
    auto *file = new (std::nothrow) qor_recfile;
    if (!file) {
        // Nothing else owns the stream yet.
        std::fclose(stream);
        return QOR_ERR_NO_MEMORY;
    }
    file->stream = stream;
    file->path = std::move(path);
    // Only plain write starts in the writing direction; update starts as reading even when opened
    // with "w+b".
    file->last_was_write = how[0] != 'r' && !(request->mode & kUpdate);
    // Stores the pointer itself in the caller's object, which need not be aligned for it. The
    // caller then holds the file until recfile_close.
    std::memcpy(object, &file, sizeof file);
    return QOR_OK;
}

qor_status recfile_read(qor_recfile *file, void *buffer, int32_t n) {
    if (!file || !buffer || n < 0) return QOR_ERR_BAD_ARGUMENT;
    switch_direction(*file, false);
    size_t got = std::fread(buffer, 1, static_cast<size_t>(n), file->stream);
    // A short read is not a success: asking for 80 bytes with 30 left gives QOR_END_OF_DATA, with
    // the 30 in the buffer but their count not returned.
    if (got == static_cast<size_t>(n)) return QOR_OK;
    return std::ferror(file->stream) ? QOR_ERR_FILE_IO : QOR_END_OF_DATA;
}

qor_status recfile_write(qor_recfile *file, const void *data, size_t length) {
    if (!file || (!data && length)) return QOR_ERR_BAD_ARGUMENT;
    switch_direction(*file, true);
    // A length of zero succeeds even with null data, though the direction has already been
    // switched.
    if (length && std::fwrite(data, 1, length, file->stream) != length) return QOR_ERR_FILE_IO;
    return QOR_OK;
}

qor_status recfile_note(qor_recfile *file, int32_t *position) {
    if (!file || !position) return QOR_ERR_BAD_ARGUMENT;
    off_t at = ftello(file->stream);
    if (at < 0) return status_of_errno(errno);
    // Positions are 32 bits wide, so an offset above 2147483647 is refused rather than cut.
    if (at > INT32_MAX) return QOR_ERR_BAD_POSITION;
    *position = static_cast<int32_t>(at);
    return QOR_OK;
}

qor_status recfile_point(qor_recfile *file, int32_t position) {
    if (!file) return QOR_ERR_BAD_ARGUMENT;
    // A position beyond the end is accepted; a read there finds no data.
    if (position < 0 || fseeko(file->stream, position, SEEK_SET) != 0) return QOR_ERR_BAD_POSITION;
    return QOR_OK;
}

qor_status recfile_close(qor_recfile *file, int32_t) {
    if (!file) return QOR_ERR_BAD_ARGUMENT;
    int failed = std::fclose(file->stream);
    // Kept before the delete can change errno; the file is gone whatever the result.
    int error = errno;
    delete file;
    return failed ? status_of_errno(error) : QOR_OK;
}

}  // namespace qor::files
