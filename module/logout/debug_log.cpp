/*
 * Diverts the log lines of the session's current handle to a host stream object. Installing sets
 * options on the stream, wraps debug_log_writer in a host callback and registers that as the log
 * handler. From then on the host hands each line to the writer, which finds the stream through the
 * current session record. The record's debugger_stream and debugger_writer hold the state shared
 * by installing, writing and closing.
 */
#include "logout/debug_log.h"

#include <utility>

#include "qorhost/status.h"

#include "driver/step_record.h"
#include "host/object.h"
#include "host/step.h"
#include "logout/status_message.h"

namespace qor::logout {

namespace {

constexpr int32_t kLogHandlerKind = 2;

qor_object_arg text_record(const char *text, size_t length) {
    qor_object_arg record{};
    record.type = QOR_ARG_TEXT;
    record.text = const_cast<char *>(text);  // the write slot only reads it
    record.length = static_cast<uint32_t>(length);
    return record;
}

// Writes all bytes in as many writes as the stream needs; a failing write
// (or one that takes nothing) stops the loop.
qor_status write_bytes(qor_object *stream, const char *bytes, size_t length) {
    qor_status status = QOR_OK;
    while (length) {
        qor_object_arg record = text_record(bytes, length);
        status = host::host_obj_invoke(stream, QOR_SLOT_WRITE, 1, &record);
        if (status < 0) return status;
        // The slot reports in the record how much it took: of 10 bytes with 4 taken, the next pass
        // offers the other 6. Zero would repeat the same write forever, and a count above length
        // would wrap the subtraction below.
        size_t taken = record.value.integer > 0 ? static_cast<size_t>(record.value.integer) : 0;
        if (taken == 0 || taken > length) return QOR_ERR_IO;
        bytes += taken;
        length -= taken;
    }
    return status;
}

// The host calls this with each diverted line.
qor_status debug_log_writer(void *, const char *text, size_t length) {
    state::SessionRecord *s = driver::current_session();
    if (!s || !s->debugger_stream) return QOR_ERR_BAD_HANDLE;
    auto *stream = static_cast<qor_object *>(s->debugger_stream);
    qor_status status = write_bytes(stream, text, length);
    if (status < 0) return status;
    return write_bytes(stream, "\n", 1);
}

qor_status set_option(qor_object *stream, int32_t code, int32_t value) {
    qor_object_arg records[2] = {};
    records[0].type = records[1].type = QOR_ARG_INTEGER;
    records[0].value.integer = code;
    records[1].value.integer = value;
    return host::host_obj_invoke(stream, QOR_SLOT_OPTION, 2, records);
}

// Unregisters before freeing, so the host is never left with a handler whose callback is gone.
// Without a writer it does nothing, which makes repeated calls harmless.
void remove_handler(state::SessionRecord &s) {
    if (!s.debugger_writer) return;
    host::host_set_log_handler(s.current_handle, kLogHandlerKind, nullptr);
    host::host_free_callback(s.debugger_writer);
    s.debugger_writer = nullptr;
}

}  // namespace

int qorcore_install_debug_log_handler(lua_State *L) {
    state::SessionRecord &s = driver::require_session(L);
    luaL_checktype(L, 1, LUA_TLIGHTUSERDATA);
    auto *stream = static_cast<qor_object *>(lua_touserdata(L, 1));
    static constexpr std::pair<int32_t, int32_t> kOptions[] = {{10, 256}, {4, 1}, {3, 1}};
    for (const auto &[code, value] : kOptions) {
        qor_status status = set_option(stream, code, value);
        if (status < 0) raise_status_message(L, nullptr, status);
    }
    // The new callback is made before the old handler is removed, so a failure here leaves an
    // earlier diversion working.
    qor_callback *writer = nullptr;
    qor_status status = host::host_make_callback(
        reinterpret_cast<void (*)(void)>(&debug_log_writer), &writer, s.current_handle);
    if (status < 0) raise_status_message(L, nullptr, status);
    remove_handler(s);
    // Both fields are set before registration because debug_log_writer reads the stream from the
    // record, and remove_handler needs the writer if registration fails.
    s.debugger_stream = stream;
    s.debugger_writer = writer;
    qor_log_handler handler{};
    handler.callback = writer;
    status = host::host_set_log_handler(s.current_handle, kLogHandlerKind, &handler);
    if (status < 0) {
        remove_handler(s);
        s.debugger_stream = nullptr;
        raise_status_message(L, nullptr, status);
    }
    return 0;
}

void close_debug_log_stream(state::SessionRecord &s) {
    if (!s.debugger_stream) return;
    remove_handler(s);
    auto *stream = static_cast<qor_object *>(s.debugger_stream);
    // Clearing the field first makes a second close return early. The results of the calls below
    // are ignored, so a failed write still leads to close and release.
    s.debugger_stream = nullptr;
    write_bytes(stream, " ", 1);
    host::host_obj_invoke(stream, QOR_SLOT_CLOSE, 0, nullptr);
    host::host_obj_release(stream);
}

int qorcore_close_debug_log(lua_State *L) {
    close_debug_log_stream(driver::require_session(L));
    return 0;
}

}  // namespace qor::logout
