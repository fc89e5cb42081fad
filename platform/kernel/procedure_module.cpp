/*
 * Opens a shared library, calls its entry function and picks the wanted descriptor from the
 * version record that comes back. Each failure closes the library if it was opened and returns an
 * error text; success leaves it open for the caller.
 */
#include "kernel/procedure_module.h"

#include <dlfcn.h>

#include <cstring>

namespace qor::kernel {

std::string check_version_record(const qor_version_record *record) {
    if (!record) return "the module entry returned no version record";
    // Compares the padding bytes too, so the field must match over its full 24 bytes.
    if (std::memcmp(record->eyecatcher, QOR_VERSION_EYECATCHER "\0\0", 24) != 0)
        return "the version record has no eyecatcher";
    if (record->magic != QOR_VERSION_MAGIC) return "the version record has a wrong magic number";
    if (!record->descriptors) return "the version record has no module descriptor list";
    return {};
}

ModuleLoadResult load_procedure_module(const std::string &path, std::string_view module_name,
                                       qor_kernel *kernel, void *module_token) {
    ModuleLoadResult result;
    result.module.path = path;
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a step; RTLD_LOCAL
    // keeps the module's symbols out of later loads.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        result.error = "cannot load procedure module " + path + ": " + (why ? why : "unknown");
        return result;
    }
    auto entry = reinterpret_cast<qor_module_main>(dlsym(handle, "mcn_main"));
    if (!entry) {
        dlclose(handle);
        result.error = "procedure module " + path + " has no entry point mcn_main";
        return result;
    }
    const qor_version_record *record = entry(kernel, module_token);
    std::string problem = check_version_record(record);
    const qor_module_descriptor *found = nullptr;
    if (problem.empty()) {
        // The list ends with a null pointer. Names are compared over exactly 8 bytes, so
        // module_name must hold at least that many, blanks included. If a name occurs twice, the
        // last one wins.
        for (const qor_module_descriptor *const *d = record->descriptors; *d; ++d)
            if (std::memcmp((*d)->name, module_name.data(), 8) == 0) found = *d;
        if (!found || !found->step_function)
            problem = "the version record names no module \"" + std::string(module_name) + "\"";
    }
    if (!problem.empty()) {
        dlclose(handle);
        result.error = "procedure module " + path + ": " + problem;
        return result;
    }
    result.module.handle = handle;
    result.module.record = record;
    result.module.descriptor = found;
    // A module without this symbol still loads, with build_info left null.
    result.module.build_info = reinterpret_cast<qor_module_build_info>(dlsym(handle, "vnvercn1"));
    return result;
}

}  // namespace qor::kernel
