// Host log and message wrappers.
#pragma once

#include <cstdarg>

#include "host/kernel_access.h"

namespace qor::host {

// Writes one line in the host's printf dialect ("%1z" error, "%2z" warning, "%3z" note).
inline void host_log_message(const char *format, ...) {
    // Variable arguments cannot be passed on as they are, so they are packed into a va_list for
    // the routine's v-form. Nothing checks them against the format here.
    va_list args;
    va_start(args, format);
    use(QOR_FAMILY_LOG)->log->vmessage(format, args);
    va_end(args);
}

// Takes an array and a count, which suits argument lists whose length is known only at run time.
inline void host_log_items(const char *format, const qor_message_item *items, size_t count) {
    use(QOR_FAMILY_LOG)->log->items(format, items, count);
}

inline void host_log_return_code(void *handle, qor_status status) {
    use(QOR_FAMILY_LOG)->log->return_code(handle, status);
}

inline size_t host_format_items(char *buffer, size_t size, const char *format,
                                const qor_message_item *items, size_t count) {
    return use(QOR_FAMILY_LOG)->log->format_items(buffer, size, format, items, count);
}

inline size_t host_format_text(char *buffer, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    // The length is held in n because va_end has to run before the return.
    size_t n = use(QOR_FAMILY_LOG)->log->vformat(buffer, size, format, args);
    va_end(args);
    return n;
}

// The size comes last, not right after the buffer as in host_format_text.
inline size_t host_message_text(void *handle, char *buffer, qor_status status, size_t size) {
    return use(QOR_FAMILY_MESSAGE)->messages->status_text(handle, buffer, status, size, 0, 0);
}

}  // namespace qor::host
