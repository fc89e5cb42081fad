/*
 * Empties a directory depth first by reading entries one at a time and deleting them through a
 * temporarily assigned name. A Walk holds the open directory and that name for one level, and its
 * destructor releases both on each return. For a directory holding b with file c inside, c goes
 * first, then b; the starting directory itself stays for the caller to remove.
 */
#include "io/tree_removal.h"

#include <cstring>
#include <string>

#include "host/file.h"
#include "host/library.h"
#include "host/log.h"
#include "io/io_objects.h"

namespace qor::io {

namespace {

constexpr char kDiskDevice[8] = {'D', 'I', 'S', 'K', ' ', ' ', ' ', ' '};

// What one walk holds; released on every way out.
struct Walk {
    const void *handle;
    char entry[8];
    qor_dir *dir = nullptr;

    explicit Walk(const void *h) : handle(h) { std::memcpy(entry, kBlankName, 8); }
    // The blank name marks that nothing is assigned, so a second call, such as the one from the
    // destructor, does nothing.
    void release_entry() {
        if (name_is_set(entry)) host::host_fileref_deassign(entry, handle);
        std::memcpy(entry, kBlankName, 8);
    }
    ~Walk() {
        if (dir) host::host_dir_close(dir);
        release_entry();
    }
};

}  // namespace

qor_status empty_directory(const void *handle, const char name[8], std::string_view path) {
    Walk walk(handle);
    qor_status status = host::host_dir_open(&walk.dir, name, handle);
    if (status < 0) {
        // Keeps the destructor from closing a directory that was not opened.
        walk.dir = nullptr;
        return status;
    }
    int32_t cursor = 0;
    char entry_name[QOR_PATH_BUFFER_SIZE];
    char joined[QOR_PATH_BUFFER_SIZE];
    char scratch[8];
    for (;;) {
        size_t length = 0;
        status = host::host_dir_read(&cursor, walk.dir, entry_name, &length, scratch, 0, nullptr);
        // The end of the directory is recognised by its condition code and must be tested before
        // the sign, or a negative end status would count as a failure.
        if ((status & QOR_STATUS_CONDITION_MASK) == 0x802) return 0;
        if (status < 0) return status;  // a failed read ends the walk as a failure
        size_t joined_length = 0;
        status = host::host_path_join(joined, &joined_length, entry_name, length, path.data(),
                                      path.size());
        if (status < 0) return status;
        status = host::host_fileref_assign(walk.entry, handle, kDiskDevice, joined, joined_length);
        if (status < 0) return status;
        qor_file_info info;
        std::memset(&info, 0, sizeof info);
        status = host::host_file_info(nullptr, walk.entry, handle, QOR_INFO_ATTRIBUTES, &info);
        if (status < 0) return status;
        // Tested before the directory bit, so an entry with both bits set is not descended into.
        if (info.attributes & QOR_ATTR_SYMLINK) {
            host::host_log_message("%3zThe symbolic link %*s was removed; what it points at was "
                                   "left alone.",
                                   static_cast<int>(joined_length), joined);
        } else if (info.attributes & QOR_ATTR_DIRECTORY) {
            status = empty_directory(handle, walk.entry,
                                     std::string_view(joined, joined_length));
            if (status < 0) return status;
        }
        // By now a subdirectory is empty and its nested walk has closed it, so the same delete
        // serves files, links and directories.
        status = host::host_fileref_delete_file(walk.entry, handle);
        if (status < 0) return status;
        // Blank again for the next entry; without this one name per entry would stay assigned.
        walk.release_entry();
    }
}

}  // namespace qor::io
