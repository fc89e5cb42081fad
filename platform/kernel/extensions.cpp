/*
 * Finds extension modules by name and hands them out behind one common base struct, whose
 * operations table hides whether the entry points come from a registered in-process table or a
 * shared library. A load checks the disabled names, then the table for the requesting side, then
 * the search path. The C routine table at the end converts wide names to UTF-8 and forwards to the
 * loader, the loggers and the pools.
 */
#include "kernel/extensions.h"

#include <dlfcn.h>
#include <new>
#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "qorhost/status.h"

#include "kernel/loggers.h"
#include "kernel/names.h"
#include "kernel/pool.h"
#include "kernel/wide_text.h"

namespace qor::kernel {

namespace {

// The base must stay the first member: the operations receive a pointer to it and cast back to the
// whole struct. The entries are borrowed from the loader's map, not owned.
struct BuiltinExtension {
    qor_extension base;
    const EntryTable *entries;
};

struct FileExtension {
    qor_extension base;
    void *handle;
};

// The returned pointer serves only as a success flag; the converted name is in `out`.
void *lookup_utf8(const qor_wchar *name, size_t length, std::string &out) {
    return wide_to_utf8(name, length, out) ? &out : nullptr;
}

const qor_extension_ops kBuiltinOps = {
    [](qor_extension *ext) { delete reinterpret_cast<BuiltinExtension *>(ext); },
    [](qor_extension *ext, const qor_wchar *name, size_t length, uint32_t) -> void * {
        std::string text;
        if (!lookup_utf8(name, length, text)) return nullptr;
        const EntryTable &entries = *reinterpret_cast<BuiltinExtension *>(ext)->entries;
        auto it = entries.find(text);
        return it == entries.end() ? nullptr : it->second;
    },
};

// Releasing the extension also drops its library handle, so entry points obtained from it must not
// be used afterwards.
const qor_extension_ops kFileOps = {
    [](qor_extension *ext) {
        auto *file = reinterpret_cast<FileExtension *>(ext);
        dlclose(file->handle);
        delete file;
    },
    [](qor_extension *ext, const qor_wchar *name, size_t length, uint32_t) -> void * {
        std::string text;
        if (!lookup_utf8(name, length, text)) return nullptr;
        return dlsym(reinterpret_cast<FileExtension *>(ext)->handle, text.c_str());
    },
};

// stat follows symbolic links, so a link to a regular file counts too.
bool is_file(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

ExtensionLoader &ExtensionLoader::instance() {
    static ExtensionLoader loader;
    return loader;
}

void ExtensionLoader::register_builtin(std::string name, EntryTable entries) {
    // Registering a name again replaces the table in place, so extensions already loaded under
    // that name look up in the new one.
    builtins_[lower_name(name)] = std::move(entries);
}

void ExtensionLoader::register_lua_builtin(std::string name, EntryTable entries) {
    lua_builtins_[lower_name(name)] = std::move(entries);
}

void ExtensionLoader::set_disabled(std::string name, bool disabled) {
    name = lower_name(name);
    // Erasing first keeps at most one entry per name, so a single enabling call undoes repeated
    // disabling.
    std::erase(disabled_, name);
    if (disabled) disabled_.push_back(std::move(name));
}

// With slashes refused as well, a name can't step out of the search directory: "a.b" passes, while
// "a..b" and "../a" fail.
bool ExtensionLoader::valid_module_name(std::string_view name) {
    if (name.empty() || name.size() > 248 || name.front() == '.') return false;
    char previous = 0;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.';
        if (!ok || (c == '.' && previous == '.')) return false;
        previous = c;
    }
    return true;
}

qor_extension *ExtensionLoader::load(std::string_view name, bool requested_by_lua) {
    std::string key = lower_name(name);
    // This comes before both lookups, so a disabled name blocks built-ins and files alike,
    // whatever its case.
    if (std::find(disabled_.begin(), disabled_.end(), key) != disabled_.end()) return nullptr;
    auto &table = requested_by_lua ? lua_builtins_ : builtins_;
    auto it = table.find(key);
    if (it != table.end()) return &(new BuiltinExtension{{&kBuiltinOps}, &it->second})->base;
    // The name goes on in its original case, since file names may be case-sensitive. A built-in
    // registered only for the other side isn't considered.
    return load_file(name);
}

qor_extension *ExtensionLoader::load_file(std::string_view name) {
    if (!valid_module_name(name)) return nullptr;
    for (const std::string &directory : path_) {
        std::string file = directory + "/" + std::string(name) + ".so";
        if (!is_file(file)) continue;
        // RTLD_NOW makes unresolved functions fail here instead of at their first call, and
        // RTLD_LOCAL keeps the module's symbols from resolving those of later libraries. A failed
        // open moves on to the next directory.
        void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) continue;
        return &(new FileExtension{{&kFileOps}, handle})->base;
    }
    return nullptr;
}

namespace {

qor_extension *load_routine(const qor_wchar *name, size_t length, uint32_t requested_by_lua,
                            uint32_t) {
    std::string text;
    if (!wide_to_utf8(name, length, text)) return nullptr;
    return ExtensionLoader::instance().load(text, requested_by_lua != 0);
}

size_t to_wide_routine(const char *text, size_t length, qor_wchar *out, size_t capacity) {
    return utf8_to_wide(std::string_view(text, length), out, capacity);
}

qor_status register_logger_routine(const qor_wchar *name, size_t length, uint32_t, uint32_t,
                                   qor_logger_writer writer, uint32_t, uint32_t, uint32_t) {
    std::string text;
    if (!writer || !wide_to_utf8(name, length, text) || text.empty()) return QOR_ERR_BAD_ARGUMENT;
    Loggers::instance().add(std::move(text), writer);
    return QOR_OK;
}

qor_pool *create_pool_routine(const void *, uint32_t, const char *name) {
    // The non-throwing form turns a failed allocation into a null result, which the caller has to
    // check.
    auto *pool = new (std::nothrow) Pool(0, 0, 0, nullptr);
    if (pool && name) pool->set_name(name);
    return reinterpret_cast<qor_pool *>(pool);
}

const qor_extension_loader kLoader = {load_routine, to_wide_routine, register_logger_routine,
                                      create_pool_routine};

}  // namespace

const qor_extension_loader *extension_loader_routines() { return &kLoader; }

}  // namespace qor::kernel
