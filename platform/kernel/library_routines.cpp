// The kernel's library family: library and file references for modules.

#include <algorithm>
#include <string>

#include "kernel/messages.h"
#include "kernel/references.h"
#include "qorhost/library.h"
#include "qorhost/status.h"

namespace qor::kernel {

namespace {

// Names come in fixed fields of 8 bytes without a terminator, so a non-null pointer must have 8
// readable bytes, even for a short name. Null gives an empty string.
std::string field(const char *name) {
    return name ? std::string(trim_field(std::string_view(name, 8))) : std::string();
}

// A refused reference keeps its reason, which names the reference, for
// when the caller reports the status.
qor_status told(qor_status status, std::string &error) {
    // Without a reason text nothing is stored, and the status is reported with its registered
    // wording. The error string is moved from, so callers must not use it after this.
    if (status != QOR_OK && !error.empty())
        MessageCatalogue::instance().name_status(status, std::move(error));
    return status;
}

qor_status libref_assign(const void *, const char libref[8], const char *engine, const char *path,
                         size_t path_length, int32_t is_list, void *) {
    // A null path is accepted only with length 0. It then becomes an empty text, which a call
    // without a list passes on as its single directory.
    if (!libref || (!path && path_length)) return QOR_ERR_BAD_ARGUMENT;
    std::string text(path ? path : "", path_length);
    std::vector<std::string> directories;
    if (is_list) {
        // Returned without told(), since there is no reason text that names the reference.
        if (!parse_path_list(text, directories)) return QOR_ERR_BAD_PATH_LIST;
    } else {
        directories.push_back(text);
    }
    std::string error;
    // told() takes the error by reference, so it sees what assign_libref wrote into it, whatever
    // order the arguments are evaluated in.
    return told(References::instance().assign_libref(field(libref), std::move(directories),
                                                     field(engine), {}, error),
                error);
}

qor_status libref_clear(const void *, const char libref[8]) {
    if (!libref) return QOR_ERR_BAD_ARGUMENT;
    std::string error;
    return told(References::instance().clear_libref(field(libref), error), error);
}

// The name field is both input and output: a blank one asks for a free name, which is written back
// only when the assignment succeeds. The caller must therefore pass 8 writable bytes.
qor_status fileref_assign(char fileref[8], const void *, const char *device, const char *path,
                          size_t path_length, int32_t) {
    if (!fileref || !path) return QOR_ERR_BAD_ARGUMENT;
    References &refs = References::instance();
    std::string name = field(fileref);
    bool generated = name.empty();
    if (generated) name = refs.free_fileref_name();
    std::string error;
    qor_status status =
        refs.assign_fileref(name, std::string(path, path_length), field(device), error, !generated);
    if (status == QOR_OK && generated) {  // the chosen name goes back to the caller
        std::string padded = name;
        // The field has no terminator, so a name such as "ABC" goes back as those letters and five
        // spaces, overwriting all 8 bytes.
        padded.resize(8, ' ');
        std::copy(padded.begin(), padded.end(), fileref);
    }
    return told(status, error);
}

qor_status fileref_deassign(const char fileref[8], const void *) {
    if (!fileref) return QOR_ERR_BAD_ARGUMENT;
    std::string error;
    return told(References::instance().clear_fileref(field(fileref), error), error);
}

// An unassigned reference is an ordinary answer here, so it has a status of its own, registered as
// a note; fileref_path returns the error status for the same state.
qor_status fileref_check(const char fileref[8], const void *) {
    if (!fileref) return QOR_ERR_BAD_ARGUMENT;
    return References::instance().find_fileref(field(fileref)) ? QOR_OK : QOR_FILEREF_NOT_ASSIGNED;
}

// The path pointer leads into the reference's own string, so it must not be freed or kept beyond a
// change to that reference.
qor_status fileref_path(const char fileref[8], const void *, const char **path, size_t *length) {
    if (!fileref || !path || !length) return QOR_ERR_BAD_ARGUMENT;
    const FileRef *ref = References::instance().find_fileref(field(fileref));
    if (!ref) return QOR_ERR_FILEREF_NOT_ASSIGNED;
    *path = ref->path.c_str();
    *length = ref->path.size();
    return QOR_OK;
}

const qor_library_routines kLibrary = {libref_assign,    libref_clear,  fileref_assign,
                                       fileref_deassign, fileref_check, fileref_path};

// The constructor does the work: creating one object registers the family's status texts.
struct RegisterTexts {
    RegisterTexts() {
        MessageCatalogue &m = MessageCatalogue::instance();
        m.add_status(QOR_FILEREF_NOT_ASSIGNED, Severity::note,
                     "The file reference is not assigned.");
        m.add_status(QOR_ERR_BAD_REFERENCE_NAME, Severity::error,
                     "The reference name is not valid (1 to 8 letters, digits or _, not starting "
                     "with a digit).");
        m.add_status(QOR_ERR_PATH_NOT_FOUND, Severity::error, "The path does not exist.");
        m.add_status(QOR_ERR_NOT_A_DIRECTORY, Severity::error, "The path is not a directory.");
        m.add_status(QOR_ERR_LIBREF_NOT_ASSIGNED, Severity::error,
                     "The library reference is not assigned.");
        m.add_status(QOR_ERR_WORK_LIBRARY, Severity::error,
                     "The WORK library cannot be reassigned or cleared.");
        m.add_status(QOR_ERR_FILEREF_NOT_ASSIGNED, Severity::error,
                     "The file reference is not assigned.");
        m.add_status(QOR_ERR_BAD_PATH_LIST, Severity::error,
                     "The list of paths is not valid: write quoted paths in parentheses.");
        m.add_status(QOR_ERR_UNKNOWN_ENGINE, Severity::error, "The library engine is not known.");
    }
};

}  // namespace

const qor_library_routines *library_routines() {
    // A local static is built once, on the first call, so the texts are registered before a module
    // can get hold of the table and receive one of these statuses.
    static RegisterTexts texts;
    return &kLibrary;
}

}  // namespace qor::kernel
