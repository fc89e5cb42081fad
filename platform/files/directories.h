// Open directories: entries read one at a time, members looked up by name.
#pragma once

#include <dirent.h>
#include <string>

#include "qorhost/file.h"

namespace qor::files {

struct OpenDirectory {
    DIR *stream = nullptr;
    std::string path;
    std::string entry_path;  // the path of the last entry read (its info record points here)
};

qor_status open_directory(const std::string &path, OpenDirectory *&out);
qor_status read_directory(int32_t *cursor, OpenDirectory *dir, char name[QOR_PATH_BUFFER_SIZE],
                          size_t *name_length, uint32_t mask, qor_file_info *info);
// 0 when the member exists (a symbolic link counts, whatever it points at).
qor_status directory_has_member(OpenDirectory *dir, const char *name, size_t length);
qor_status close_directory(OpenDirectory *dir);

}  // namespace qor::files
