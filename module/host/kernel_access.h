// The kernel object and module token the host handed to the module entry.
// Every host wrapper in this folder goes through here; nothing else in the
// module touches the routine tables.
#pragma once

#include "qorhost/kernel.h"

namespace qor::host {

struct Binding {
    qor_kernel *kernel = nullptr;
    void *module_token = nullptr;
    const qor_extension_loader *loader = nullptr;
};

// The binding kept for the life of the process (replaced by each module entry call).
Binding &binding();

inline qor_kernel *kernel() { return binding().kernel; }

// Marks a family as used and returns the kernel.
inline qor_kernel *use(qor_family family) {
    qor_kernel *k = binding().kernel;
    if (static_cast<uint32_t>(family) < k->family_count) k->family_usage[family] = 1;
    return k;
}

}  // namespace qor::host
