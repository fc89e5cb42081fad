// An open external file: records read and written a record at a time.
//
// Variable-length records end with a line feed. Fixed-length records are
// exactly the record length, with no separator. With carriage control the
// first byte of each stored record is its control character. A stored
// position is the byte offset of the next record (8 bytes).
#pragma once

#include <cstdio>
#include <string>

#include "qorhost/file.h"

namespace qor::files {

constexpr uint32_t kPositionSize = 8;

struct OpenFile {
    qor_file header;  // first: the host hands out &header
    FILE *stream = nullptr;
    std::string path;
    uint32_t mode_flags = 0;
    uint32_t format_flags = 0;
    int32_t record_length = 0;
    bool is_member = false;
    bool last_was_write = false;
    char *line = nullptr;  // getline's buffer
    size_t line_capacity = 0;

    ~OpenFile();
};

// Opens `path` with the open parameters (mode flags, format flags, record length).
qor_status open_file(const std::string &path, const int32_t params[7], bool is_member,
                     OpenFile *&out);
qor_status close_file(OpenFile *file);
qor_status flush_file(OpenFile *file);

inline OpenFile *open_file_of(qor_file *file) {
    return file ? static_cast<OpenFile *>(file->base) : nullptr;
}

// The character of a carriage-control code and back (unknown characters are 0).
char carriage_character(int32_t code);
int32_t carriage_code(char character);

}  // namespace qor::files
