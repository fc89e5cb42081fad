// Host extension modules, named in the host's wide characters.
#pragma once

#include <string_view>

#include "host/kernel_access.h"

namespace qor::host {

// Longest extension or entry-point name the module converts.
constexpr size_t kMaxWideName = 256;

struct WideName {
    qor_wchar text[kMaxWideName];
    size_t length = 0;
};

// Converts through the kernel's converter; false when the name does not fit.
inline bool host_to_wide(std::string_view name, WideName &out) {
    const qor_extension_loader *loader = binding().loader;
    use(QOR_FAMILY_EXT);
    if (name.size() > kMaxWideName) return false;
    out.length = loader->to_wide(name.data(), name.size(), out.text, kMaxWideName);
    return out.length > 0 || name.empty();
}

inline qor_extension *host_load_extension(std::string_view name, uint32_t requested_by_lua = 0) {
    WideName wide;
    if (!host_to_wide(name, wide)) return nullptr;
    return binding().loader->load(wide.text, wide.length, requested_by_lua, 0);
}

inline void *host_extension_entry(qor_extension *ext, std::string_view name) {
    WideName wide;
    if (!host_to_wide(name, wide)) return nullptr;
    use(QOR_FAMILY_EXT);
    return ext->ops->lookup(ext, wide.text, wide.length, 0);
}

inline void host_release_extension(qor_extension *ext) {
    use(QOR_FAMILY_EXT);
    if (ext) ext->ops->release(ext);
}

}  // namespace qor::host
