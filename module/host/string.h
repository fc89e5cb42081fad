// The host string extension: string handles, the library's pool, and the
// character operations on position records.
//
// Where the handle says a byte at a character start is a character of its
// own (below its single-byte limit), stepping and class tests are done here
// from the handle's tables, without a call into the extension.
#pragma once

#include "host/extension.h"
#include "host/kernel_access.h"
#include "qorhost/status.h"
#include "qorhost/string.h"

namespace qor::host {

inline qor_status host_string_handle_create(qor_extension *ext, const char *encoding,
                                            uint32_t flags, qor_string_handle **out) {
    auto create = reinterpret_cast<qor_string_handle_create>(
        host_extension_entry(ext, "string_handle_create"));
    if (!create) return QOR_ERR_NOT_FOUND;
    use(QOR_FAMILY_STRING);
    return create(ext, encoding, flags, out);
}

// A named pool of the extension loader with default settings; null on failure.
inline qor_pool *host_loader_pool_create(const void *parameters, const char *name) {
    const qor_extension_loader *loader = binding().loader;
    use(QOR_FAMILY_EXT);
    return loader && loader->create_pool ? loader->create_pool(parameters, 0, name) : nullptr;
}

inline void host_str_position(qor_string_handle *h, qor_string_position *pos, const char *text,
                              size_t length) {
    use(QOR_FAMILY_STRING);
    h->ops->position(h, pos, text, length);
}

inline size_t host_str_char_count(qor_string_handle *h, const char *text) {
    use(QOR_FAMILY_STRING);
    return h->ops->char_count(h, text);
}

inline void host_str_advance(qor_string_handle *h, qor_string_position *pos, size_t n) {
    use(QOR_FAMILY_STRING);
    h->ops->advance(h, pos, n);
}

// True when the character at the position is one byte known from the handle's tables.
inline bool host_str_is_table_byte(const qor_string_handle *h, const qor_string_position *pos) {
    return pos->offset >= 0 &&
           static_cast<unsigned char>(pos->text[pos->offset]) < h->single_byte_limit;
}

inline void host_str_next(qor_string_handle *h, qor_string_position *pos) {
    if (host_str_is_table_byte(h, pos)) {
        ++pos->offset;
        ++pos->index;
        if (--pos->remaining == 0) pos->offset = QOR_STRING_AT_END;
        return;
    }
    use(QOR_FAMILY_STRING);
    h->ops->next(h, pos);
}

inline size_t host_str_copy_chars(qor_string_handle *h, qor_string_position *source,
                                  qor_string_position *target, size_t n) {
    use(QOR_FAMILY_STRING);
    return h->ops->copy_chars(h, source, target, n);
}

inline void host_str_reverse(qor_string_handle *h, qor_string_position *pos) {
    use(QOR_FAMILY_STRING);
    h->ops->reverse(h, pos);
}

inline size_t host_str_byte_length(qor_string_handle *h, const qor_string_position *pos) {
    use(QOR_FAMILY_STRING);
    return h->ops->byte_length(h, pos);
}

inline void host_str_lower(qor_string_handle *h, char *text, size_t length, uint32_t option) {
    use(QOR_FAMILY_STRING);
    h->ops->lower(h, text, length, option);
}

inline void host_str_upper(qor_string_handle *h, char *text, size_t length, uint32_t option) {
    use(QOR_FAMILY_STRING);
    h->ops->upper(h, text, length, option);
}

inline size_t host_str_char_width(qor_string_handle *h, const qor_string_position *pos) {
    if (host_str_is_table_byte(h, pos)) return 1;
    use(QOR_FAMILY_STRING);
    return h->ops->char_width(h, pos);
}

inline ptrdiff_t host_str_find(qor_string_handle *h, const qor_string_position *text,
                               const qor_string_position *pattern) {
    use(QOR_FAMILY_STRING);
    return h->ops->find(h, text, pattern);
}

inline size_t host_str_char_index(qor_string_handle *h, const qor_string_position *pos) {
    use(QOR_FAMILY_STRING);
    return h->ops->char_index(h, pos);
}

// The class tests: true when the character at the position has a class of the mask.
inline bool host_str_has_class(qor_string_handle *h, const qor_string_position *pos,
                               uint32_t mask) {
    if (host_str_is_table_byte(h, pos))
        return (h->byte_classes[static_cast<unsigned char>(pos->text[pos->offset])] & mask) != 0;
    if (pos->offset < 0) return false;
    use(QOR_FAMILY_STRING);
    return (h->ops->char_classes(h, pos) & mask) != 0;
}

inline bool host_str_is_alpha_class(qor_string_handle *h, const qor_string_position *pos,
                                    uint32_t mask) {
    return host_str_has_class(h, pos, mask);
}
inline bool host_str_is_case_class(qor_string_handle *h, const qor_string_position *pos,
                                   uint32_t mask) {
    return host_str_has_class(h, pos, mask);
}
inline bool host_str_is_digit_class(qor_string_handle *h, const qor_string_position *pos,
                                    uint32_t mask) {
    return host_str_has_class(h, pos, mask);
}
inline bool host_str_is_space_class(qor_string_handle *h, const qor_string_position *pos,
                                    uint32_t mask) {
    return host_str_has_class(h, pos, mask);
}
inline bool host_str_is_xdigit_class(qor_string_handle *h, const qor_string_position *pos,
                                     uint32_t mask) {
    return host_str_has_class(h, pos, mask);
}

}  // namespace qor::host
