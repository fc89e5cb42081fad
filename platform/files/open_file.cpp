/*
 * Serves external files as records on top of C streams. open_file checks the parameters, opens the
 * stream and fills an OpenFile whose header carries the table of record operations and the object
 * they work on. Reads and writes then share the stream and its direction flag, and a noted byte
 * offset can be handed back to return to that place. close_file ends the object, after which the
 * header and the last record's text are gone too.
 */
#include "files/open_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "files/file_status.h"
#include "qorhost/status.h"

namespace qor::files {

namespace {

// The index is the code: ' ' is 0, '-' is 2 and '=' is 6. Both conversions rely on this order, so
// moving an entry changes what a code means.
constexpr char kCarriage[] = {' ', '0', '-', '1', '+', 'P', '='};

// C streams need a seek between a read and a write of an update stream.
void switch_direction(OpenFile &f, bool writing) {
    if (f.last_was_write != writing) {
        // A seek by zero bytes keeps the position and still meets the rule.
        std::fseek(f.stream, 0, SEEK_CUR);
        f.last_was_write = writing;
    }
}

// On entry *length is the most the caller takes, on return the bytes delivered. *data points into
// f.line, so it holds only until the next read or the close.
qor_status read_record(void *object, const char **data, int32_t *length, int32_t *carriage) {
    auto &f = *static_cast<OpenFile *>(object);
    if (!(f.mode_flags & (QOR_FILE_READ | QOR_FILE_UPDATE))) return QOR_ERR_FILE_MODE;
    switch_direction(f, false);
    int32_t maximum = *length;
    *carriage = 0;
    size_t got;
    if (f.format_flags & QOR_RECFM_FIXED) {
        // The control byte comes on top of the record length: 80 with carriage control reads 81
        // bytes.
        size_t want = static_cast<size_t>(f.record_length > 0 ? f.record_length : maximum) +
                      ((f.format_flags & QOR_RECFM_CARRIAGE) ? 1 : 0);
        if (f.line_capacity < want) {
            // The result goes to a separate pointer so that on failure f.line still owns the old
            // buffer and the destructor frees it.
            char *grown = static_cast<char *>(std::realloc(f.line, want));
            if (!grown) return QOR_ERR_NO_MEMORY;
            f.line = grown;
            f.line_capacity = want;
        }
        got = std::fread(f.line, 1, want, f.stream);
        // Only a read of zero bytes ends the data; a shorter last block is delivered with the
        // length it has.
        if (got == 0) return std::ferror(f.stream) ? QOR_ERR_FILE_IO : QOR_END_OF_DATA;
    } else {
        ssize_t n = getline(&f.line, &f.line_capacity, f.stream);
        if (n < 0) return std::ferror(f.stream) ? QOR_ERR_FILE_IO : QOR_END_OF_DATA;
        got = static_cast<size_t>(n);
        // A last line without a line feed still counts as a record, and an empty line is a record
        // of length 0, not the end of data.
        if (got && f.line[got - 1] == '\n') --got;
    }
    const char *text = f.line;
    if ((f.format_flags & QOR_RECFM_CARRIAGE) && got) {
        *carriage = carriage_code(text[0]);
        ++text;
        --got;
    }
    *data = text;
    // The whole record has already been consumed: with 100 bytes and a maximum of 80, the last 20
    // are dropped and the next read starts at the following record.
    if (got > static_cast<size_t>(maximum)) {
        *length = maximum;
        return QOR_RECORD_TRUNCATED;
    }
    *length = static_cast<int32_t>(got);
    return QOR_OK;
}

qor_status write_record(void *object, const char *data, int32_t length, int32_t carriage) {
    auto &f = *static_cast<OpenFile *>(object);
    if (!(f.mode_flags & (QOR_FILE_WRITE | QOR_FILE_APPEND | QOR_FILE_UPDATE)))
        return QOR_ERR_FILE_MODE;
    if (length < 0) return QOR_ERR_BAD_ARGUMENT;
    switch_direction(f, true);
    bool fixed = f.format_flags & QOR_RECFM_FIXED;
    if (f.format_flags & QOR_RECFM_CARRIAGE) {
        char cc = carriage_character(carriage);
        // An unknown code is refused before any byte of the record is written.
        if (!cc) return QOR_ERR_BAD_ARGUMENT;
        if (std::fputc(cc, f.stream) == EOF) return QOR_ERR_FILE_IO;
    }
    if (std::fwrite(data, 1, static_cast<size_t>(length), f.stream) !=
        static_cast<size_t>(length))
        return QOR_ERR_FILE_IO;
    // A line feed inside the data would later be read back as the end of a record.
    if (!fixed && std::fputc('\n', f.stream) == EOF) return QOR_ERR_FILE_IO;
    return QOR_OK;
}

qor_status note_record(void *object, void *position) {
    auto &f = *static_cast<OpenFile *>(object);
    off_t at = ftello(f.stream);
    if (at < 0) return status_of_errno(errno);
    int64_t value = at;
    // Copied bytewise, so the caller's 8 bytes need no alignment.
    std::memcpy(position, &value, sizeof value);
    return QOR_OK;
}

qor_status point_record(void *object, const void *position) {
    auto &f = *static_cast<OpenFile *>(object);
    int64_t value;
    std::memcpy(&value, position, sizeof value);
    if (value < 0) return QOR_ERR_BAD_POSITION;
    if (fseeko(f.stream, static_cast<off_t>(value), SEEK_SET) != 0) return QOR_ERR_BAD_POSITION;
    return QOR_OK;
}

const qor_record_ops kDiskRecords = {read_record, write_record, note_record, point_record};

// Bits above the low four play no part here; a low part that matches no case gives nullptr, which
// open_file reports as a bad argument.
const char *stream_mode(uint32_t mode_flags) {
    switch (mode_flags & 0xF) {
    case QOR_FILE_READ: return "rb";
    case QOR_FILE_WRITE: return "wb";
    case QOR_FILE_APPEND: return "ab";
    case QOR_FILE_UPDATE: return "r+b";
    default: return nullptr;
    }
}

}  // namespace

char carriage_character(int32_t code) {
    return code >= 0 && code < static_cast<int32_t>(sizeof kCarriage) ? kCarriage[code] : 0;
}

// An unknown character gives the same code as a blank, so reading such a record does not fail.
int32_t carriage_code(char character) {
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof kCarriage); ++i)
        if (kCarriage[i] == character) return i;
    return 0;
}

OpenFile::~OpenFile() { std::free(line); }

qor_status open_file(const std::string &path, const int32_t params[7], bool is_member,
                     OpenFile *&out) {
    out = nullptr;
    auto mode = static_cast<uint32_t>(params[0]);
    const char *how = stream_mode(mode);
    if (!how) return QOR_ERR_BAD_ARGUMENT;
    if (params[2] < 0 || ((static_cast<uint32_t>(params[1]) & QOR_RECFM_FIXED) && params[2] == 0))
        return QOR_ERR_BAD_ARGUMENT;  // fixed-length records need their length
    struct stat st;
    // Tested first because fopen can succeed on a directory when only reading.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return QOR_ERR_FILE_MODE;
    FILE *stream = std::fopen(path.c_str(), how);
    if (!stream) return status_of_errno(errno);
    auto *file = new (std::nothrow) OpenFile;
    if (!file) {
        std::fclose(stream);
        return QOR_ERR_NO_MEMORY;
    }
    // The buffer must be set before the first transfer on the stream.
    std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
    file->header = {&kDiskRecords, file, nullptr};
    file->stream = stream;
    file->path = path;
    file->mode_flags = mode;
    file->format_flags = static_cast<uint32_t>(params[1]);
    file->record_length = params[2];
    file->is_member = is_member;
    // Write and append start in the writing direction and need no seek for their first record;
    // update starts as reading, so a first write seeks once.
    file->last_was_write = (mode & 0xF) != QOR_FILE_READ && (mode & 0xF) != QOR_FILE_UPDATE;
    out = file;
    return QOR_OK;
}

qor_status close_file(OpenFile *file) {
    if (!file) return QOR_ERR_BAD_ARGUMENT;
    int failed = std::fclose(file->stream);
    // Saved before the delete, which may change errno. The object goes even when closing fails.
    int error = errno;
    delete file;
    return failed ? status_of_errno(error) : QOR_OK;
}

qor_status flush_file(OpenFile *file) {
    if (!file) return QOR_ERR_BAD_ARGUMENT;
    return std::fflush(file->stream) == 0 ? QOR_OK : status_of_errno(errno);
}

}  // namespace qor::files
