// Loading a procedure module: dlopen, the module entry, and the version
// record's descriptor for the module name the host asks for.
#pragma once

#include <string>
#include <string_view>

#include "qorhost/module.h"

namespace qor::kernel {

struct ProcedureModule {
    void *handle = nullptr;
    const qor_version_record *record = nullptr;
    const qor_module_descriptor *descriptor = nullptr;
    qor_module_build_info build_info = nullptr;
    std::string path;
};

struct ModuleLoadResult {
    ProcedureModule module;
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
};

// `module_name` is the 8-character blank-padded descriptor name ("qorplua ").
ModuleLoadResult load_procedure_module(const std::string &path, std::string_view module_name,
                                       qor_kernel *kernel, void *module_token);

// Validates a version record: eyecatcher, magic and descriptor list.
std::string check_version_record(const qor_version_record *record);

}  // namespace qor::kernel
