/*
 * Maps errno values of failed file calls to host statuses and gives the message catalogue the
 * wording of the file statuses. The two parts meet only in the status codes: a failed call is
 * turned into a code here, and the catalogue holds the text for such codes. The mapping keeps no
 * state, while the registration does its work a single time per process.
 */
#include "files/file_status.h"

#include <cerrno>

#include "kernel/messages.h"
#include "qorhost/status.h"

namespace qor::files {

// Call this only after a failure: zero is not taken as success but falls to the default and gives
// QOR_ERR_FILE_IO.
qor_status status_of_errno(int error) {
    switch (error) {
    case ENOENT: return QOR_ERR_FILE_NOT_FOUND;
    case ENOTDIR: return QOR_ERR_NOT_A_DIRECTORY;
    case EEXIST: return QOR_ERR_FILE_EXISTS;
    case ENOTEMPTY: return QOR_ERR_DIRECTORY_NOT_EMPTY;
    // Writing on a read-only file system is reported like a refused permission.
    case EACCES:
    case EPERM:
    case EROFS: return QOR_ERR_PERMISSION;
    case ENAMETOOLONG: return QOR_ERR_PATH_TOO_LONG;
    case ENOMEM: return QOR_ERR_NO_MEMORY;
    default: return QOR_ERR_FILE_IO;
    }
}

void register_file_status_texts() {
    // The static's initialiser runs on the first call and is skipped later; concurrent first
    // callers wait for it, so no text is added twice.
    static const bool done = [] {
        using kernel::Severity;
        kernel::MessageCatalogue &m = kernel::MessageCatalogue::instance();
        // A note, unlike QOR_ERR_FILE_NOT_FOUND below, which has the same wording as an error.
        m.add_status(QOR_FILE_NOT_FOUND, Severity::note, "The file does not exist.");
        m.add_status(QOR_RECORD_TRUNCATED, Severity::note,
                     "The record was longer than the length asked for and has been cut.");
        m.add_status(QOR_ERR_NOT_A_DIRECTORY_TREE, Severity::error,
                     "The path does not name a directory.");
        m.add_status(QOR_ERR_FILE_NOT_FOUND, Severity::error, "The file does not exist.");
        m.add_status(QOR_ERR_FILE_IO, Severity::error, "The file could not be read or written.");
        m.add_status(QOR_ERR_BAD_MEMBER_NAME, Severity::error,
                     "The name is not valid here: a member name is one non-empty path "
                     "component, not \".\" or \"..\", without \"/\" or zero bytes.");
        m.add_status(QOR_ERR_PATH_TOO_LONG, Severity::error,
                     "The path is too long (at most 259 bytes).");
        m.add_status(QOR_ERR_FILE_EXISTS, Severity::error, "The file already exists.");
        m.add_status(QOR_ERR_FILE_MODE, Severity::error,
                     "The file is not open for this operation.");
        m.add_status(QOR_ERR_BAD_POSITION, Severity::error, "The position is not valid.");
        m.add_status(QOR_ERR_DIRECTORY_NOT_EMPTY, Severity::error, "The directory is not empty.");
        m.add_status(QOR_ERR_PERMISSION, Severity::error,
                     "Permission to the file was denied.");
        m.add_status(QOR_ERR_BAD_FILE_SPEC, Severity::error,
                     "The file name is not valid: write library.member or library.member.type "
                     "with valid names.");
        return true;
    }();
    (void)done;
}

}  // namespace qor::files
