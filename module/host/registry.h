// Host registry wrappers.
#pragma once

#include "host/kernel_access.h"
#include "qorhost/registry.h"

namespace qor::host {

// Passes registry calls on to the host's registry routine table and returns its status unchanged,
// so the caller tests each result. A key comes out of the open and create wrappers through `out`,
// serves as the starting point for the other calls, and goes to host_reg_close_key when it is done
// with. None of the wrappers tests whether the table exists, so on a host that may lack a registry
// host_registry_available has to be asked first.
inline qor_status host_reg_query_key(qor_session *handle, qor_reg_key key, int32_t *subkeys,
                                     int16_t *max_subkey_name, int32_t *values,
                                     int16_t *max_value_name, int16_t *max_data, uint32_t view) {
    return use(QOR_FAMILY_REGISTRY)
        ->registry->query_key(handle, key, subkeys, max_subkey_name, values, max_value_name,
                              max_data, view, 0);
}

inline qor_status host_reg_open_key(qor_session *handle, qor_reg_key key, const char *path,
                                    size_t length, qor_reg_key *out) {
    return use(QOR_FAMILY_REGISTRY)->registry->open_key(handle, key, path, length, out);
}

// The disposition is written as a double, not an integer, so the caller's variable must have that
// type.
inline qor_status host_reg_create_key(qor_session *handle, qor_reg_key key, const char *name,
                                      size_t length, qor_reg_key *out, double *disposition) {
    return use(QOR_FAMILY_REGISTRY)
        ->registry->create_key(handle, key, name, length, out, disposition, 0);
}

inline qor_status host_reg_close_key(qor_session *handle, qor_reg_key key) {
    return use(QOR_FAMILY_REGISTRY)->registry->close_key(handle, key);
}

// No position is kept between calls: the caller supplies `index` each time. `name_length` is a
// pointer the host can write through, so set it again before each call.
inline qor_status host_reg_enum_key(qor_session *handle, qor_reg_key key, uint32_t index,
                                    char *name, uint32_t *name_length, uint32_t view) {
    return use(QOR_FAMILY_REGISTRY)
        ->registry->enum_key(handle, key, index, name, name_length, view, 0);
}

inline qor_status host_reg_enum_value(qor_session *handle, qor_reg_key key, uint32_t index,
                                      char *name, uint32_t *name_length, int32_t *type, void *data,
                                      uint32_t *data_length, uint32_t view) {
    return use(QOR_FAMILY_REGISTRY)
        ->registry->enum_value(handle, key, index, name, name_length, type, data, data_length, view,
                               0);
}

inline qor_status host_reg_query_value(qor_session *handle, qor_reg_key key, const char *name,
                                       size_t name_length, int32_t *type, void *data,
                                       uint32_t *data_length, uint32_t view) {
    return use(QOR_FAMILY_REGISTRY)
        ->registry->query_value(handle, key, name, name_length, type, data, data_length, view, 0);
}

// The data length goes by value here, whereas the query and enumeration wrappers take a pointer to
// it.
inline qor_status host_reg_set_value(qor_session *handle, qor_reg_key key, const char *name,
                                     size_t name_length, int32_t type, const void *data,
                                     uint32_t data_length) {
    return use(QOR_FAMILY_REGISTRY)
        ->registry->set_value(handle, key, name, name_length, type, data, data_length, 0);
}

inline qor_status host_reg_delete_key(qor_session *handle, qor_reg_key key, const char *path,
                                      size_t length) {
    return use(QOR_FAMILY_REGISTRY)->registry->delete_key(handle, key, path, length, 0);
}

inline qor_status host_reg_delete_value(qor_session *handle, qor_reg_key key, const char *path,
                                        size_t length) {
    return use(QOR_FAMILY_REGISTRY)->registry->delete_value(handle, key, path, length, 0);
}

}  // namespace qor::host

namespace qor::host {

// Whether the host offers a registry at all.
inline bool host_registry_available() {
    // The kernel pointer is tested before its member, so a missing kernel gives false instead of a
    // null dereference.
    return kernel() && kernel()->registry;
}

}  // namespace qor::host
