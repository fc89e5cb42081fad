// Print target wrappers: log records built piece by piece.
#pragma once

#include "host/kernel_access.h"
#include "qorhost/print.h"

namespace qor::host {

// Sends print operations on a session to the host's print routine table, fetched through
// use(QOR_FAMILY_PRINT) on every call, so no pointer to it is kept here.
inline int32_t host_print_mode(qor_session *target, int32_t mode) {
    return use(QOR_FAMILY_PRINT)->print->mode(target, mode);
}

inline void host_print_text(qor_session *target, const char *text, size_t length, int32_t first) {
    // The host routine takes two lengths and gets the same count for both: a 5-byte text goes out
    // as 5, 5.
    use(QOR_FAMILY_PRINT)->print->text(target, text, length, length, first);
}

inline void host_print_number(qor_session *target, double value, int32_t width, int32_t decimals,
                              int32_t first) {
    use(QOR_FAMILY_PRINT)->print->number(target, value, width, decimals, first);
}

inline void host_print_end_line(qor_session *target) {
    use(QOR_FAMILY_PRINT)->print->end_line(target);
}

inline const qor_print_buffer *host_print_buffer(qor_session *target) {
    return use(QOR_FAMILY_PRINT)->print->buffer(target);
}

inline void host_print_reset(qor_session *target) { use(QOR_FAMILY_PRINT)->print->reset(target); }

// The caller keeps va_start and va_end, and must treat `args` as used up once this returns.
inline void host_print_vformat(qor_session *target, const char *format, size_t length,
                               va_list args) {
    use(QOR_FAMILY_PRINT)->print->vformat(target, format, length, args);
}

}  // namespace qor::host
