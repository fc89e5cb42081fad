// Host objects: symbols, method invocation with argument records, and the
// diversion of a submission handle's log lines.
#pragma once

#include "host/kernel_access.h"
#include "qorhost/object.h"

namespace qor::host {

inline const qor_object_routines *object_family() {
    return use(QOR_FAMILY_OBJECT)->object;
}

// The symbol id of a name, or -1 for a name the host does not know.
inline int32_t host_obj_symbol_id(const char *name, size_t length) {
    return object_family()->symbol_id(name, length);
}

inline const char *host_obj_symbol_name(int32_t id) {
    return object_family()->symbol_name(id);
}

inline qor_status host_obj_invoke(qor_object *object, int32_t id, size_t count,
                                  qor_object_arg *args) {
    return object_family()->invoke(object, id, count, args);
}

inline void host_lowcase(char *text, size_t length) {
    object_family()->lowcase(text, length);
}

inline qor_status host_obj_release(qor_object *object) {
    return object_family()->release(object);
}

inline qor_status host_set_log_handler(qor_session *handle, int32_t kind,
                                       const qor_log_handler *handler) {
    return use(QOR_FAMILY_LOG)->log->set_log_handler(handle, kind, handler);
}

}  // namespace qor::host
