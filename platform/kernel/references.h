// Library references (a name for one directory or a list of directories)
// and file references (a name for a path and a device type), shared by
// every session of the process. WORK always exists: it is the session's
// work directory and cannot be changed.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/names.h"
#include "qorhost/kernel.h"

namespace qor::kernel {

struct LibraryRef {
    std::string name;                      // upper case
    std::vector<std::string> directories;  // searched in order; the first is written to
    std::string engine;                    // empty: the default engine
    std::string options;                   // option text as given
    // What notes show of the library's location when it is not its
    // directories (an engine's connection, without its secrets).
    std::string shown;
};

// An engine whose libraries live elsewhere than in directories: it is given
// the quoted location and the options of the LIBNAME statement, and takes
// or refuses the library. `shown` is the location as notes may show it;
// `error` says why a library is refused.
class ExternalEngine {
  public:
    virtual ~ExternalEngine() = default;
    virtual qor_status attach(std::string_view libref, const std::string &location,
                              const std::string &options, std::string &shown,
                              std::string &error) = 0;
    virtual void detach(std::string_view libref) = 0;
};

// Makes an engine known by its name (upper case); null forgets it. The
// engine must outlive its registration.
void register_external_engine(std::string_view name, ExternalEngine *engine);

struct FileRef {
    std::string name;  // upper case
    std::string path;
    std::string device;  // "DISK" unless given
};

class References {
  public:
    static References &instance();

    // A valid reference name: 1 to 8 characters, a letter or "_" first, then letters, digits, "_".
    static bool valid_name(std::string_view name);

    // Blank (the default) or the name of an engine this host has.
    static bool known_engine(std::string_view engine);

    const LibraryRef *find_libref(std::string_view name);
    // The names of the assigned library references (WORK not among them), in name order.
    std::vector<std::string> libref_names() const;
    // The engine must be known and every directory must exist. QOR_OK or a failure status; `error` says why.
    qor_status assign_libref(std::string_view name, std::vector<std::string> directories,
                             std::string engine, std::string options, std::string &error);
    qor_status clear_libref(std::string_view name, std::string &error);

    const FileRef *find_fileref(std::string_view name) const;
    // Names from free_fileref_name need no check (users cannot write them).
    qor_status assign_fileref(std::string_view name, std::string path, std::string device,
                              std::string &error, bool check_name = true);
    qor_status clear_fileref(std::string_view name, std::string &error);
    // A name that is not in use, for assignments without a name.
    std::string free_fileref_name() const;

    void reset();  // forgets every reference (for tests)

  private:
    std::map<std::string, LibraryRef, NameLess> librefs_;
    std::map<std::string, FileRef, NameLess> filerefs_;
    LibraryRef work_;
    unsigned next_generated_ = 1;
};

// The library reference's entry, or null; WORK is always there.
inline const LibraryRef *find_libref(std::string_view name) {
    return References::instance().find_libref(name);
}
inline const FileRef *find_fileref(std::string_view name) {
    return References::instance().find_fileref(name);
}

// Parses "('dir1' 'dir2')" (quotes single or double, separated by blanks or
// commas) into its directories; false when the list is malformed.
bool parse_path_list(std::string_view text, std::vector<std::string> &out);

const struct qor_library_routines *library_routines();

}  // namespace qor::kernel
