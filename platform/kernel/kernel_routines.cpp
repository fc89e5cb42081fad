// The C routine tables of the kernel's own families: log, pools, messages.

#include <algorithm>
#include <cstring>

#include "kernel/host.h"
#include "qorhost/status.h"

namespace qor::kernel {

namespace {

Log &log() { return Host::current().log(); }

void log_vmessage(const char *format, va_list args) {
    if (!format) return;
    VaFormatArgs source(args);
    log().formatted(format, source);
}

void log_message(const char *format, ...) {
    va_list args;
    va_start(args, format);
    log_vmessage(format, args);
    va_end(args);
}

void log_items(const char *format, const qor_message_item *items, size_t count) {
    if (!format) return;
    ItemFormatArgs source(items, count);
    log().formatted(format, source);
}

void log_return_code(void *, qor_status status) {
    const MessageCatalogue &catalogue = MessageCatalogue::instance();
    std::string text = catalogue.status_text(status);
    std::string_view body = text;
    body.remove_prefix(severity_prefix(catalogue.status_severity(status)).size());
    log().write(catalogue.status_severity(status), body);
}

// Copies formatted text into a caller's buffer, always zero-terminated.
size_t copy_out(const std::string &text, char *buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

size_t log_vformat(char *buffer, size_t size, const char *format, va_list args) {
    if (!format) return copy_out({}, buffer, size);
    VaFormatArgs source(args);
    std::string text;
    format_into(text, format, source);
    return copy_out(text, buffer, size);
}

size_t log_format_items(char *buffer, size_t size, const char *format,
                        const qor_message_item *items, size_t count) {
    if (!format) return copy_out({}, buffer, size);
    ItemFormatArgs source(items, count);
    std::string text;
    format_into(text, format, source);
    return copy_out(text, buffer, size);
}

const qor_log_routines kLog = {log_message, log_vmessage, log_items, log_return_code,
                               log_vformat, log_format_items};

qor_status pool_open(qor_pool **out, size_t initial, size_t extent, uint32_t flags, void *owner) {
    if (!out) return QOR_ERR_BAD_ARGUMENT;
    *out = reinterpret_cast<qor_pool *>(new (std::nothrow) Pool(initial, extent, flags, owner));
    return *out ? QOR_OK : QOR_ERR_NO_MEMORY;
}

void *pool_allocate(qor_pool *pool, size_t size, uint32_t) {
    return pool ? reinterpret_cast<Pool *>(pool)->allocate(size) : nullptr;
}

void pool_release(qor_pool *pool, void *block, ptrdiff_t, uint32_t) {
    if (pool) reinterpret_cast<Pool *>(pool)->release(block);
}

void pool_close(qor_pool *pool) { delete reinterpret_cast<Pool *>(pool); }

const qor_pool_routines kPools = {pool_open, pool_allocate, pool_release, pool_close};

size_t status_text(void *, char *buffer, qor_status status, size_t size, uint32_t, uint32_t) {
    if (!buffer || size == 0) return 0;
    std::string text = MessageCatalogue::instance().status_text(status);
    size_t n = std::min(text.size(), size);
    std::memcpy(buffer, text.data(), n);
    return n;
}

const qor_message_routines kMessages = {status_text};

}  // namespace

const qor_log_routines *log_routines() { return &kLog; }
const qor_pool_routines *pool_routines() { return &kPools; }
const qor_message_routines *message_routines() { return &kMessages; }

}  // namespace qor::kernel
