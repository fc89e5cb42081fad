/*
 * Keeps two name-to-entry maps, one for library references and one for file references, behind a
 * single instance of the process. An assignment is checked first and stored under its upper-case
 * name, and a failure returns a status with the reason in `error`. Libraries of registered
 * external engines are attached and detached through the engine, while the others are lists of
 * existing directories. WORK is not in the map: its entry is built from the current session at
 * each lookup. A separate parser turns a quoted, parenthesised path list into the directories an
 * assignment takes.
 */
#include "kernel/references.h"

#include <sys/stat.h>

#include <cstdio>

#include "kernel/host.h"
#include "qorhost/status.h"

namespace qor::kernel {

References &References::instance() {
    static References references;
    return references;
}

// Letters are tested as ASCII ranges, so the locale has no say: "SALES_1" passes, while "1SALES",
// an empty name and the nine characters of "QUARTERLY" fail.
bool References::valid_name(std::string_view name) {
    if (name.empty() || name.size() > 8) return false;
    auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (!letter(name[0])) return false;
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

namespace {

// The map is built on first use, so an engine can register itself while other static objects are
// still being constructed.
std::map<std::string, ExternalEngine *, NameLess> &external_engines() {
    static std::map<std::string, ExternalEngine *, NameLess> engines;
    return engines;
}

ExternalEngine *external_engine(std::string_view name) {
    auto it = external_engines().find(name);
    return it == external_engines().end() ? nullptr : it->second;
}

// Lets the engine of a library that is going away release it.
void detach_library(const LibraryRef &ref) {
    // The engine is looked up again by name rather than kept as a pointer in the entry, so a
    // library whose engine has been unregistered is dropped without a call to detach.
    if (ExternalEngine *engine = ref.engine.empty() ? nullptr : external_engine(ref.engine))
        engine->detach(ref.name);
}

}  // namespace

// One engine is held for a name, so a second registration under the same name replaces the first.
// The pointer is stored as it is and the map does not own it.
void register_external_engine(std::string_view name, ExternalEngine *engine) {
    if (engine)
        external_engines()[upper_name(name)] = engine;
    else
        external_engines().erase(std::string(name));
}

bool References::known_engine(std::string_view engine) {
    // Registered engines come first, so one registered under a built-in name is the one
    // assign_libref uses.
    if (external_engine(engine)) return true;
    // Blank is the default engine, the one that reads and writes member files.
    static constexpr std::string_view kEngines[] = {"QORDATA"};
    if (engine.empty()) return true;
    for (std::string_view known : kEngines)
        if (same_name(engine, known)) return true;
    return false;
}

const LibraryRef *References::find_libref(std::string_view name) {
    // The WORK entry is rewritten at each lookup because the work directory belongs to the current
    // session. Every caller gets the same object, so a pointer kept from an earlier lookup shows
    // the directory of the latest one. Without a host the list still has one element, an empty
    // path.
    if (same_name(name, "WORK")) {
        work_.name = "WORK";
        std::string dir = Host::exists() ? Host::current().session().work_directory : std::string();
        work_.directories.assign(1, dir);
        return &work_;
    }
    // Map entries do not move when others are added, so the pointer holds until this reference is
    // cleared, reset or replaced.
    auto it = librefs_.find(name);
    return it == librefs_.end() ? nullptr : &it->second;
}

std::vector<std::string> References::libref_names() const {
    std::vector<std::string> names;
    names.reserve(librefs_.size());
    for (const auto &[name, ref] : librefs_) names.push_back(name);
    return names;
}

// The checks run in a fixed order: name, WORK, engine, then location. A directory library replaces
// an old one of the same name only after every check has passed, so a refused directory leaves the
// old assignment in force. For an external engine the old assignment goes before attach is tried.
qor_status References::assign_libref(std::string_view name, std::vector<std::string> directories,
                                     std::string engine, std::string options, std::string &error) {
    if (!valid_name(name)) {
        error = "The library reference '" + std::string(name) +
                "' is not a valid name (1 to 8 letters, digits or _, not starting with a digit).";
        return QOR_ERR_BAD_REFERENCE_NAME;
    }
    if (same_name(name, "WORK")) {
        error = "The WORK library cannot be reassigned or cleared.";
        return QOR_ERR_WORK_LIBRARY;
    }
    if (!known_engine(engine)) {
        // QORDATA, then the engines registered, by name.
        std::vector<std::string> known{"QORDATA"};
        for (const auto &entry : external_engines()) known.push_back(entry.first);
        std::string list = known.front();
        // Joins the names as a sentence does: with X and Y registered the list reads "QORDATA, X
        // and Y".
        for (size_t i = 1; i < known.size(); ++i)
            list += (i + 1 == known.size() ? " and " : ", ") + known[i];
        error = "The engine " + upper_name(engine) + " of library " + upper_name(name) +
                " is not known; the known engine" + (known.size() > 1 ? "s are " : " is ") + list +
                ".";
        return QOR_ERR_UNKNOWN_ENGINE;
    }
    if (ExternalEngine *external = external_engine(engine)) {
        if (directories.size() != 1) {
            error = "The library " + upper_name(name) + " of the engine " + upper_name(engine) +
                    " needs one quoted location.";
            return QOR_ERR_BAD_PATH_LIST;
        }
        // This copy of the name is used from here to the end of the branch, whatever happens to
        // the entry erased below.
        std::string ref_name = upper_name(name);
        auto old = librefs_.find(ref_name);
        if (old != librefs_.end()) {
            // The old library is released under its own engine, which may differ from the new one,
            // before attach sees the same name. If attach then refuses, the name is left
            // unassigned.
            detach_library(old->second);
            librefs_.erase(old);
        }
        std::string shown;
        qor_status status = external->attach(ref_name, directories.front(), options, shown, error);
        if (status != QOR_OK) return status;
        // The directory list stays empty for an external library: its location went to the engine,
        // and `shown` is the part kept for notes.
        LibraryRef ref{ref_name, {}, upper_name(engine), std::move(options), std::move(shown)};
        // std::move is only a cast here, so ref.name is still whole when it serves as the key. The
        // contents move in the assignment that follows.
        librefs_[ref.name] = std::move(ref);
        return QOR_OK;
    }
    if (directories.empty()) {
        error = "The library " + upper_name(name) + " is given no directory.";
        return QOR_ERR_BAD_PATH_LIST;
    }
    for (const std::string &dir : directories) {
        // stat follows symbolic links, so a link to a directory is accepted. The first path that
        // fails ends the check and is the one named in the message.
        struct stat st {};
        if (dir.empty() || stat(dir.c_str(), &st) != 0) {
            error =
                "The directory '" + dir + "' of library " + upper_name(name) + " does not exist.";
            return QOR_ERR_PATH_NOT_FOUND;
        }
        if (!S_ISDIR(st.st_mode)) {
            error =
                "The path '" + dir + "' of library " + upper_name(name) + " is not a directory.";
            return QOR_ERR_NOT_A_DIRECTORY;
        }
    }
    LibraryRef ref{upper_name(name), std::move(directories), std::move(engine), std::move(options), {}};
    auto old = librefs_.find(ref.name);
    // The library replaced here may belong to an external engine, which has to hear of it before
    // the entry is overwritten.
    if (old != librefs_.end()) detach_library(old->second);
    librefs_[ref.name] = std::move(ref);
    return QOR_OK;
}

qor_status References::clear_libref(std::string_view name, std::string &error) {
    if (same_name(name, "WORK")) {
        error = "The WORK library cannot be reassigned or cleared.";
        return QOR_ERR_WORK_LIBRARY;
    }
    auto it = librefs_.find(name);
    if (it == librefs_.end()) {
        error = "The library reference " + upper_name(name) + " is not assigned.";
        return QOR_ERR_LIBREF_NOT_ASSIGNED;
    }
    // Detach comes before erase because it reads the engine and the name from the entry.
    detach_library(it->second);
    librefs_.erase(it);
    return QOR_OK;
}

const FileRef *References::find_fileref(std::string_view name) const {
    auto it = filerefs_.find(name);
    return it == filerefs_.end() ? nullptr : &it->second;
}

// Only the form of the name and an empty path are refused. The path is not looked up on disk, so a
// reference to a file that does not exist yet can be assigned, and an existing reference of the
// same name is replaced without notice.
qor_status References::assign_fileref(std::string_view name, std::string path, std::string device,
                                      std::string &error, bool check_name) {
    if (check_name && !valid_name(name)) {
        error = "The file reference '" + std::string(name) +
                "' is not a valid name (1 to 8 letters, digits or _, not starting with a digit).";
        return QOR_ERR_BAD_REFERENCE_NAME;
    }
    if (path.empty()) {
        error = "The file reference " + upper_name(name) + " is given no path.";
        return QOR_ERR_PATH_NOT_FOUND;
    }
    FileRef ref{upper_name(name), std::move(path), device.empty() ? "DISK" : upper_name(device)};
    filerefs_[ref.name] = std::move(ref);
    return QOR_OK;
}

qor_status References::clear_fileref(std::string_view name, std::string &error) {
    auto it = filerefs_.find(name);
    if (it == filerefs_.end()) {
        error = "The file reference " + upper_name(name) + " is not assigned.";
        return QOR_ERR_FILEREF_NOT_ASSIGNED;
    }
    filerefs_.erase(it);
    return QOR_OK;
}

// Makes names such as "#LN00001", eight characters long. The leading "#" fails valid_name, so they
// cannot clash with a name that was checked, and assign_fileref must be called with check_name off
// to take them. The name is not reserved in the map.
std::string References::free_fileref_name() const {
    for (unsigned n = next_generated_;; ++n) {
        char name[16];
        // The remainder keeps the number to five digits, so 100001 gives "#LN00001" again, and the
        // lookup below passes over names still in use.
        std::snprintf(name, sizeof name, "#LN%05u", n % 100000);
        if (!find_fileref(name)) {
            const_cast<References *>(this)->next_generated_ = n + 1;
            return name;
        }
    }
}

void References::reset() {
    // External engines are told while the entries still exist; clearing the map first would leave
    // them holding libraries nobody can name.
    for (const auto &entry : librefs_) detach_library(entry.second);
    librefs_.clear();
    filerefs_.clear();
    next_generated_ = 1;
}

// Scans once from left to right: "('a', \"b\")" gives a and b. The list must be the whole text
// apart from blanks around it, and "()" is refused because it names no directory. On false, `out`
// may hold the entries read so far, so it is to be used only on true.
bool parse_path_list(std::string_view text, std::vector<std::string> &out) {
    out.clear();
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size() || text[i] != '(') return false;
    ++i;
    for (;;) {
        while (i < text.size() &&
               (text[i] == ' ' || text[i] == ',' || text[i] == '\t' || text[i] == '\n'))
            ++i;
        if (i >= text.size()) return false;
        if (text[i] == ')') break;
        char q = text[i];
        if (q != '\'' && q != '"') return false;
        std::string dir;
        ++i;
        for (;;) {
            if (i >= text.size()) return false;
            if (text[i] == q) {
                // A doubled quote stands for one quote inside the path, so 'it''s' gives it's. For
                // the same reason two paths in the same kind of quotes need a separator: 'a''b' is
                // the single path a'b.
                if (i + 1 < text.size() && text[i + 1] == q) {
                    dir += q;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            dir += text[i++];
        }
        out.push_back(std::move(dir));
    }
    ++i;
    while (i < text.size() && text[i] == ' ') ++i;
    return i == text.size() && !out.empty();
}

}  // namespace qor::kernel
