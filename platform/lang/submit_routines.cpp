// The kernel's submit family: code-submission handles for modules.

#include <algorithm>
#include <new>

#include "lang/language.h"
#include "qorhost/status.h"
#include "qorhost/submit.h"

namespace qor::lang {

namespace {

// The data of a session object (not of a print target).
SessionData *handle_data(const void *handle) {
    // Null and unknown addresses give null as well, and the routines below rely on this check
    // before they touch a handle.
    SessionData *data = Language::current().sessions().find(handle);
    return data && data->session == handle ? data : nullptr;
}

qor_status create_handle(void *owner, const void *parent, const char *name, uint32_t name_length,
                         uint32_t, qor_session **out) {
    // The name is taken by its length and needs no terminator. A null name becomes SUBMIT.
    std::string text = name ? std::string(name, name_length) : std::string("SUBMIT");
    return Language::current().sessions().create(owner, parent, std::move(text), out);
}

qor_status begin(qor_session *handle, int32_t, int32_t, int32_t) {
    SessionData *data = handle_data(handle);
    if (!data) return QOR_ERR_BAD_HANDLE;
    // Lines already buffered or staged are kept, and a repeated begin is counted again.
    data->begun = true;
    Language::current().sessions().count_begin();
    return QOR_OK;
}

qor_status buffer_line(qor_session *handle, const char *text, size_t length,
                       qor_submit_buffered *out) {
    SessionData *data = handle_data(handle);
    if (!data) return QOR_ERR_BAD_HANDLE;
    // Null text with length 0 is accepted and buffers an empty line.
    if (!out || (!text && length)) return QOR_ERR_BAD_ARGUMENT;
    try {
        data->buffered.push_back({std::string(text ? text : "", length), 0});
    } catch (const std::bad_alloc &) {
        return QOR_ERR_NO_MEMORY;
    }
    // The module gets pointers into the list entry. A list does not move its entries, so text and
    // cell stay valid while more lines are buffered.
    SessionData::BufferedLine &line = data->buffered.back();
    *out = qor_submit_buffered{};
    out->text = line.text.data();
    out->length = line.text.size();
    out->cell = &line.cell;
    return QOR_OK;
}

qor_status stage_line(qor_session *handle, qor_submit_line *line) {
    SessionData *data = handle_data(handle);
    if (!data) return QOR_ERR_BAD_HANDLE;
    if (!line) return QOR_ERR_BAD_ARGUMENT;
    // The line is recognised by the address of its text, not by its content, so two equal lines
    // stay distinct. Lines may be staged in another order than they were buffered; the queue
    // follows the staging order.
    auto it = std::find_if(
        data->buffered.begin(), data->buffered.end(),
        [&](const SessionData::BufferedLine &b) { return b.text.data() == line->buffered.text; });
    if (it == data->buffered.end()) return QOR_ERR_BAD_ARGUMENT;
    try {
        data->queue.push_back(std::move(it->text));
    } catch (const std::bad_alloc &) {
        return QOR_ERR_NO_MEMORY;
    }
    // The entry and its cell are destroyed here, so pointers received from buffer_line must not be
    // used after staging.
    data->buffered.erase(it);
    return QOR_OK;
}

qor_status run(qor_session *handle, int32_t) {
    SessionData *data = handle_data(handle);
    if (!data) return QOR_ERR_BAD_HANDLE;
    // The caller is module code beneath Lua frames: nothing may unwind into it.
    try {
        // The batch ends when the run returns or throws, so it is already closed when the handler
        // below logs its error.
        kernel::Log::Batch batch(Language::current().host().log(), true);
        return Language::current().run_submitted(*data);
    } catch (const std::bad_alloc &) {
        Language::current().host().log().error(
            "The host ran out of memory while running submitted code; the rest of it is dropped.");
        return QOR_ERR_NO_MEMORY;
    }
}

qor_status end(qor_session *handle) {
    SessionData *data = handle_data(handle);
    if (!data) return QOR_ERR_BAD_HANDLE;
    // Only staged lines are counted in the warning; lines that were buffered but not staged are
    // dropped without a message. The handle itself stays registered and can be begun again.
    if (!data->queue.empty())
        Language::current().host().log().warning(
            std::to_string(data->queue.size()) +
            " submitted lines were never run; they are dropped at the end of the step.");
    data->queue.clear();
    data->buffered.clear();
    data->begun = false;
    return QOR_OK;
}

void free_handle(qor_session *handle) {
    // Handles made under this one go with it. Null, unknown handles and the host's session are
    // ignored.
    Language::current().sessions().free(handle);
}

qor_session *set_current_handle(int32_t, qor_session *handle, qor_status *error) {
    // Null is refused too, so the current session cannot be cleared this way. The caller gets the
    // previous session back and can restore it with a second call.
    if (!handle_data(handle)) {
        if (error) *error = QOR_ERR_BAD_HANDLE;
        return nullptr;
    }
    qor_task &task = Language::current().host().task();
    qor_session *previous = task.session;
    task.session = handle;
    if (error) *error = QOR_OK;
    return previous;
}

void *print_target(qor_session *session) {
    SessionData *data = handle_data(session);
    // The address is itself a key of the session index, so the data can be found from it again. It
    // is valid until the handle is freed.
    return data ? &data->print : nullptr;
}

// Initialised by position: the order must match the members of qor_submit_routines.
const qor_submit_routines kSubmit = {create_handle, begin, buffer_line, stage_line,
                                     run,           end,   free_handle, set_current_handle,
                                     print_target};

}  // namespace

const qor_submit_routines *submit_routines() {
    return &kSubmit;
}

}  // namespace qor::lang
