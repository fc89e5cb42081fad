/*
 * Exposes the registry service as a table of plain functions for callers that hold a session. Each
 * function drops the session, turns a pointer and length into a string view and forwards to the
 * one RegistryService instance, whose status it returns unchanged. The table is reached through
 * registry_routines, which first registers the message texts for the registry statuses.
 */
#include "registry/registry_routines.h"

#include <string_view>

#include "kernel/messages.h"
#include "registry/registry_service.h"

namespace qor::registry {

namespace {

RegistryService &service() {
    return RegistryService::instance();
}

// Null becomes an empty view whatever the length, so callers must first refuse null with a nonzero
// length, or a bad argument would pass for an empty name. The view does not copy: it refers to the
// caller's memory.
std::string_view text(const char *p, size_t n) {
    return p ? std::string_view(p, n) : std::string_view();
}

// The last parameter is unnamed and has no effect; the same holds for the trailing number of the
// other functions that take one.
qor_status query_key(qor_session *, qor_reg_key key, int32_t *subkeys, int16_t *max_subkey_name,
                     int32_t *values, int16_t *max_value_name, int16_t *max_data, uint32_t view,
                     uint32_t) {
    return service().query_key(key, subkeys, max_subkey_name, values, max_value_name, max_data,
                               view);
}

qor_status open_key(qor_session *, qor_reg_key key, const char *path, size_t length,
                    qor_reg_key *out) {
    // Null with length 0 is accepted and means the empty path, which split_path treats as having
    // no names.
    if (!path && length) return QOR_ERR_BAD_ARGUMENT;
    return service().open_key(key, text(path, length), out);
}

qor_status create_key(qor_session *, qor_reg_key key, const char *path, size_t length,
                      qor_reg_key *out, double *disposition, uint32_t) {
    // Checked before the service is called, so a bad argument creates nothing.
    if (!path && length) return QOR_ERR_BAD_ARGUMENT;
    return service().create_key(key, text(path, length), out, disposition);
}

qor_status close_key(qor_session *, qor_reg_key key) {
    return service().close_key(key);
}

qor_status enum_key(qor_session *, qor_reg_key key, uint32_t index, char *name,
                    uint32_t *name_length, uint32_t view, uint32_t) {
    return service().enum_key(key, index, name, name_length, view);
}

qor_status enum_value(qor_session *, qor_reg_key key, uint32_t index, char *name,
                      uint32_t *name_length, int32_t *type, void *data, uint32_t *data_length,
                      uint32_t view, uint32_t) {
    return service().enum_value(key, index, name, name_length, type, data, data_length, view);
}

qor_status query_value(qor_session *, qor_reg_key key, const char *name, size_t name_length,
                       int32_t *type, void *data, uint32_t *data_length, uint32_t view, uint32_t) {
    // A zero length is allowed because a value name, unlike a key name, may be empty.
    if (!name && name_length) return QOR_ERR_BAD_ARGUMENT;
    return service().query_value(key, text(name, name_length), type, data, data_length, view);
}

// Unlike query_value, this takes no view argument.
qor_status set_value(qor_session *, qor_reg_key key, const char *name, size_t name_length,
                     int32_t type, const void *data, uint32_t data_length, uint32_t) {
    if (!name && name_length) return QOR_ERR_BAD_ARGUMENT;
    return service().set_value(key, text(name, name_length), type, data, data_length);
}

qor_status delete_key(qor_session *, qor_reg_key key, const char *path, size_t length, uint32_t) {
    if (!path && length) return QOR_ERR_BAD_ARGUMENT;
    return service().delete_key(key, text(path, length));
}

// Takes a path where query_value and set_value take a name, and hands it to the service unsplit.
qor_status delete_value(qor_session *, qor_reg_key key, const char *path, size_t length, uint32_t) {
    if (!path && length) return QOR_ERR_BAD_ARGUMENT;
    return service().delete_value(key, text(path, length));
}

void register_statuses() {
    using kernel::Severity;
    auto &m = kernel::MessageCatalogue::instance();
    m.add_status(QOR_ERR_REG_KEY_NOT_FOUND, Severity::error, "The registry key does not exist.");
    m.add_status(QOR_ERR_REG_VALUE_NOT_FOUND, Severity::error,
                 "The registry value does not exist.");
    m.add_status(QOR_ERR_REG_BAD_NAME, Severity::error,
                 "Invalid registry key or value name: a name is 1 to 255 bytes without a "
                 "backslash, and a path is names separated by single backslashes.");
    m.add_status(QOR_ERR_REG_BAD_KEY, Severity::error, "The registry key is not open.");
    m.add_status(QOR_ERR_REG_KEY_DELETED, Severity::error, "The registry key has been deleted.");
    // The two end-of-list statuses and the small-buffer one are notes, not errors: they are
    // ordinary answers to a caller that loops over an index or probes for a size.
    m.add_status(QOR_REG_NO_MORE_KEYS, Severity::note, "No more registry subkeys.");
    m.add_status(QOR_REG_NO_MORE_VALUES, Severity::note, "No more registry values.");
    m.add_status(QOR_REG_MORE_DATA, Severity::note,
                 "The buffer is too small for the registry data.");
    m.add_status(QOR_ERR_REG_STORE_UNAVAILABLE, Severity::error,
                 "The registry file named by the option REGUSER or REGSYSTEM cannot be opened.");
    m.add_status(QOR_ERR_REG_STORE_FAILED, Severity::error,
                 "The registry file could not be read or written; nothing was changed.");
    m.add_status(QOR_ERR_REG_TOP, Severity::error,
                 "The top of the registry and its two roots cannot be changed or deleted.");
    m.add_status(QOR_ERR_REG_BAD_TYPE, Severity::error, "Unknown registry value type.");
    m.add_status(QOR_ERR_REG_TOO_LARGE, Severity::error,
                 "The registry value is larger than 64 MiB.");
}

// The entries are matched to the fields by position. delete_key and delete_value have the same
// signature, so swapping them would still compile and would delete the wrong kind of item.
const qor_registry_routines kRegistryRoutines = {
    query_key,  open_key,    create_key, close_key,  enum_key,
    enum_value, query_value, set_value,  delete_key, delete_value,
};

}  // namespace

const qor_registry_routines *registry_routines() {
    // The static initializer runs once, on the first call, even when several threads arrive
    // together. The comma expression only supplies a value to store. Registering before the table
    // is returned means the texts exist before a caller can receive one of these statuses through
    // it.
    static const bool registered = (register_statuses(), true);
    (void)registered;
    return &kRegistryRoutines;
}

}  // namespace qor::registry
