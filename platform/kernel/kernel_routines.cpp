// The C routine tables of the kernel's own families: log, pools, messages.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/host.h"
#include "kernel/step_control.h"
#include "qorhost/status.h"

namespace qor::kernel {

namespace {

// Looked up on each call, so these routines need a living host: Host::current() aborts without
// one.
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

// The status text has to start with the prefix of its own severity: that many characters are cut
// off here, and write() puts the prefix back while counting errors and warnings. For an error,
// "ERROR: " takes seven characters away.
void log_return_code(void *, qor_status status) {
    const MessageCatalogue &catalogue = MessageCatalogue::instance();
    std::string text = catalogue.status_text(status);
    std::string_view body = text;
    body.remove_prefix(severity_prefix(catalogue.status_severity(status)).size());
    log().write(catalogue.status_severity(status), body);
    // Comes last, after the text was fetched, so a reason kept for this status serves this report
    // and not a later one.
    MessageCatalogue::instance().forget_named_status();
}

// Copies formatted text into a caller's buffer, always zero-terminated.
size_t copy_out(const std::string &text, char *buffer, size_t size) {
    // One byte is kept for the terminator: a text of 10 characters in a buffer of 8 gives 7
    // characters and the zero, and 7 is returned. The result is the count copied, not the full
    // length, so a result of size - 1 may mean a cut text.
    if (!buffer || size == 0) return 0;
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

// A severity code at the start becomes the prefix of its severity, as a
// log line would show it.
size_t log_vformat(char *buffer, size_t size, const char *format, va_list args) {
    // A null format still leaves an empty, terminated string in the buffer.
    if (!format) return copy_out({}, buffer, size);
    std::string_view f = format;
    std::string text(severity_prefix(take_severity(f)));
    VaFormatArgs source(args);
    format_into(text, f, source);
    return copy_out(text, buffer, size);
}

// Same result as log_vformat, but the arguments come from an item array instead of a variable
// argument list.
size_t log_format_items(char *buffer, size_t size, const char *format,
                        const qor_message_item *items, size_t count) {
    if (!format) return copy_out({}, buffer, size);
    std::string_view f = format;
    std::string text(severity_prefix(take_severity(f)));
    ItemFormatArgs source(items, count);
    format_into(text, f, source);
    return copy_out(text, buffer, size);
}

// The diversion of one submission handle's lines to a module's writer.
struct LogDiversion {
    qor_session *handle = nullptr;
    Callback *callback = nullptr;
    bool writing = false;   // lines the writer itself logs go to the log
    bool reported = false;  // a failing writer is reported once
};
// There is one slot for the process, so setting a handler for a second handle replaces the first.
LogDiversion diversion;

// Installed as the log's diversion; true means the line is taken and will not reach the stream. It
// takes lines only while the task's current session is the diverted handle, so lines of other
// sessions pass through.
bool divert_line(std::string_view line) {
    if (!diversion.callback || diversion.writing) return false;
    if (Host::current().task().session != diversion.handle) return false;
    auto writer = reinterpret_cast<qor_log_line_writer>(diversion.callback->function);
    // Set around the writer call so that a line logged from inside the writer comes back with
    // false and cannot call the writer again.
    diversion.writing = true;
    qor_status status = writer(diversion.callback->owner, line.data(), line.size());
    diversion.writing = false;
    if (status < 0 && !diversion.reported) {
        // Set before the warning is logged, because that warning passes through divert_line too; a
        // writer that fails again would otherwise cause warning after warning without end.
        diversion.reported = true;
        log().warning("The log handler of a submission handle failed to write a line.");
    }
    // The line counts as taken even when the writer returned a failure.
    return true;
}

// A null handler, or one without a callback, switches the diversion off whatever the handle is. A
// real handler with a null handle is refused and leaves the present diversion as it was.
// Installing a handler also resets the reported flag, so a new writer's first failure is warned
// about again.
qor_status log_set_handler(qor_session *handle, int32_t, const qor_log_handler *handler) {
    if (!handler || !handler->callback) {
        diversion = {};
        log().set_diversion(nullptr);
        return QOR_OK;
    }
    if (!handle) return QOR_ERR_BAD_ARGUMENT;
    diversion = {handle, reinterpret_cast<Callback *>(handler->callback), false, false};
    log().set_diversion(divert_line);
    return QOR_OK;
}

// Entries are matched to the structure's fields by position, so their order must follow its
// declaration.
const qor_log_routines kLog = {log_message,     log_vmessage,     log_items,
                               log_return_code, log_vformat,      log_format_items,
                               log_set_handler};

// Failure to allocate the Pool object comes back as a status with *out null, because the
// non-throwing new is used. The caller owns the pool and ends it with pool_close.
qor_status pool_open(qor_pool **out, size_t initial, size_t extent, uint32_t flags, void *owner) {
    if (!out) return QOR_ERR_BAD_ARGUMENT;
    *out = reinterpret_cast<qor_pool *>(new (std::nothrow) Pool(initial, extent, flags, owner));
    return *out ? QOR_OK : QOR_ERR_NO_MEMORY;
}

// A null pool yields null instead of a crash; the last argument is ignored.
void *pool_allocate(qor_pool *pool, size_t size, uint32_t) {
    return pool ? reinterpret_cast<Pool *>(pool)->allocate(size) : nullptr;
}

void pool_release(qor_pool *pool, void *block, ptrdiff_t, uint32_t) {
    if (pool) reinterpret_cast<Pool *>(pool)->release(block);
}

// Deleting null does nothing, so closing a null pool is allowed.
void pool_close(qor_pool *pool) { delete reinterpret_cast<Pool *>(pool); }

const qor_pool_routines kPools = {pool_open, pool_allocate, pool_release, pool_close};

// Copies at most size bytes and adds no zero byte, so the caller must go by the returned length.
size_t status_text(void *, char *buffer, qor_status status, size_t size, uint32_t, uint32_t) {
    if (!buffer || size == 0) return 0;
    std::string text = MessageCatalogue::instance().status_text(status);
    size_t n = std::min(text.size(), size);
    std::memcpy(buffer, text.data(), n);
    return n;
}

// Copies up to `size` bytes, adding a zero byte when there is room.
size_t copy_counted(const std::string &text, char *buffer, size_t size) {
    // A text of 8 bytes in a buffer of 8 is copied whole with no terminator, while one of 5 gets a
    // zero after it. Callers must rely on the returned count, unlike with copy_out.
    if (!buffer || size == 0) return 0;
    size_t n = std::min(text.size(), size);
    std::memcpy(buffer, text.data(), n);
    if (n < size) buffer[n] = '\0';
    return n;
}

size_t format_message(qor_session *, char *buffer, size_t size, const char *format,
                      const qor_message_item *items, size_t count) {
    if (!format) return copy_counted({}, buffer, size);
    std::string_view f = format;
    // The severity code is removed and its result dropped: this routine gives the bare message,
    // where log_format_items would put the prefix in front.
    take_severity(f);
    ItemFormatArgs source(items, count);
    std::string text;
    format_into(text, f, source);
    return copy_counted(text, buffer, size);
}

// The format of a group message named by items[0]; null items give none.
const std::string *group_format(int32_t group, const qor_message_item *items, size_t count,
                                int32_t &number) {
    // Set before the early return, so callers can print the number even when there were no items.
    number = 0;
    if (!items || count == 0) return nullptr;
    // The number may arrive as text, so "42" and 42 name the same message; a null text or one
    // without leading digits gives 0.
    number = items[0].is_text ? std::atoi(items[0].text ? items[0].text : "0") : items[0].integer;
    return MessageCatalogue::instance().group_message(group, number);
}

// Items after the first are the message's arguments. A format is found only when count is at least
// 1, so count - 1 cannot wrap around below.
void log_group_message(qor_session *, int32_t group, const qor_message_item *items,
                       size_t count) {
    int32_t number;
    const std::string *format = group_format(group, items, count, number);
    if (!format) {
        // An unknown message is itself logged as an error, so it raises the log's error count.
        // With no items at all the number shown is 0.
        log().error("Message " + std::to_string(number) + " of group " + std::to_string(group) +
                    " does not exist.");
        return;
    }
    ItemFormatArgs source(items + 1, count - 1);
    log().formatted(*format, source);
}

size_t format_group_message(qor_session *session, char *buffer, size_t size, int32_t group,
                            const qor_message_item *items, size_t count) {
    int32_t number;
    const std::string *format = group_format(group, items, count, number);
    if (!format) return copy_counted({}, buffer, size);
    return format_message(session, buffer, size, format->c_str(), items + 1, count - 1);
}

// The text is taken by length and need not end in a zero byte. A refusal by the catalogue and a
// null text give the same status.
qor_status set_message_parameter(int32_t number, size_t, int32_t, const char *text,
                                 size_t length) {
    if (!text) return QOR_ERR_BAD_ARGUMENT;
    return MessageCatalogue::instance().set_parameter(number, std::string(text, length))
               ? QOR_OK
               : QOR_ERR_BAD_ARGUMENT;
}

// Hands out the raw format, severity code and directives included, as a pointer into the
// catalogue's own string; the caller must not free it. On failure neither output is touched.
qor_status group_message_text(int32_t group, int32_t number, const char **text, size_t *length,
                              qor_session *) {
    if (!text || !length) return QOR_ERR_BAD_ARGUMENT;
    const std::string *format = MessageCatalogue::instance().group_message(group, number);
    if (!format) return QOR_ERR_MESSAGE_NOT_FOUND;
    *text = format->data();
    *length = format->size();
    return QOR_OK;
}

const qor_message_routines kMessages = {status_text,           format_message,
                                        log_group_message,     format_group_message,
                                        set_message_parameter, group_message_text};

}  // namespace

const qor_log_routines *log_routines() { return &kLog; }
const qor_pool_routines *pool_routines() { return &kPools; }
const qor_message_routines *message_routines() { return &kMessages; }

}  // namespace qor::kernel
