/*
 * Holds two tables, one of status texts and one of numbered message formats, and fills both with
 * the host's own entries on construction. Later additions under the same code replace the earlier
 * text. A status is turned into a finished line here, with prefix and parameters, while a group
 * message is handed out as a raw format for the caller to fill in. Parameters and the named status
 * are shared state that status_text reads at call time.
 */
#include "kernel/messages.h"

#include <algorithm>
#include <cstdio>

#include "qorhost/status.h"

namespace qor::kernel {

MessageCatalogue::MessageCatalogue() {
    add_status(QOR_OK, Severity::note, "The operation completed successfully.");
    add_status(QOR_END_OF_DATA, Severity::note, "End of data.");
    add_status(QOR_END_OF_DIRECTORY, Severity::note, "End of directory.");
    add_status(QOR_ERR_NO_MEMORY, Severity::error, "Out of memory.");
    add_status(QOR_ERR_BAD_ARGUMENT, Severity::error, "Invalid argument.");
    add_status(QOR_ERR_NO_MACRO_ENVIRONMENT, Severity::error,
               "No macro environment is available.");
    add_status(QOR_ERR_NOT_FOUND, Severity::error, "The object was not found.");
    add_status(QOR_ERR_INTERNAL, Severity::error, "Internal error in the host.");
    add_status(QOR_ERR_NOT_SUPPORTED, Severity::error, "The operation is not supported.");
    add_status(QOR_ERR_NO_SUCH_OPTION, Severity::error, "No such option.");
    add_status(QOR_ERR_OPTION_VALUE, Severity::error, "Invalid option value.");
    add_status(QOR_ERR_OPTION_READ_ONLY, Severity::error, "The option cannot be changed.");
    add_status(QOR_ERR_BUFFER_TOO_SMALL, Severity::error,
               "The buffer is too small for the value.");
    add_status(QOR_ERR_ENV_NOT_SET, Severity::error, "The environment variable is not set.");
    add_status(QOR_ERR_NO_RANDOM_SOURCE, Severity::error,
               "The system's random source cannot be read.");
    add_status(QOR_ERR_MESSAGE_NOT_FOUND, Severity::error,
               "The message is not in the message catalogue.");
    add_lua_messages();
}

// The Lua procedure's numbered messages.
void MessageCatalogue::add_lua_messages() {
    const int32_t g = QOR_LUA_MESSAGE_GROUP;
    // The first three formats carry just a caller's text and differ in their severity code.
    // Arguments must follow the order of the directives: message 7 takes a text and then two
    // integers.
    add_group_message(g, 1, "%3z%s");
    add_group_message(g, 2, "%2z%s");
    add_group_message(g, 3, "%1z%s");
    add_group_message(g, 4, "%3zLua step %s completed with return code %d.");
    add_group_message(g, 5, "%1zThe Lua module %s could not be loaded.");
    add_group_message(g, 6, "%2zThe value %s of %s is out of range.");
    add_group_message(g, 7, "%3zData set %s has %d observations and %d variables.");
    add_group_message(g, 8, "%1zInvalid argument %d to function %s.");
    add_group_message(g, 9, "%3zElapsed time %s.");
    add_group_message(g, 10, "%1zError in Lua code at line %d: %s");
}

MessageCatalogue &MessageCatalogue::instance() {
    static MessageCatalogue catalogue;
    return catalogue;
}

void MessageCatalogue::add_status(int32_t status, Severity severity, std::string text) {
    statuses_[status] = Entry{severity, std::move(text)};
}

void MessageCatalogue::add_group_message(int32_t group, int32_t number, std::string format) {
    // Packs both numbers into one key: group 2, number 5 becomes 0x0000000200000005. The unsigned
    // cast keeps a negative number in the low half; sign extension would otherwise overwrite the
    // group bits. group_message must build its key the same way.
    groups_[(static_cast<int64_t>(group) << 32) | static_cast<uint32_t>(number)] =
        std::move(format);
}

Severity MessageCatalogue::status_severity(int32_t status) const {
    auto it = statuses_.find(status);
    if (it != statuses_.end()) return it->second.severity;
    // An unregistered code is judged by its sign alone, so -5 is an error and 5 is a note.
    return status < 0 ? Severity::error : Severity::note;
}

bool MessageCatalogue::set_parameter(int32_t number, std::string text) {
    if (number < 1 || number > 9) return false;
    // The number is the array index itself, which is why the array has ten slots and slot 0 stays
    // unused.
    parameters_[number] = std::move(text);
    return true;
}

void MessageCatalogue::name_status(int32_t status, std::string text) {
    // One named status is held at a time, so a second call replaces the first even for a different
    // code.
    named_status_ = status;
    named_text_ = std::move(text);
}

std::string MessageCatalogue::status_text(int32_t status) const {
    auto it = statuses_.find(status);
    Severity severity = status_severity(status);
    std::string text(severity_prefix(severity));
    // Zero means that no status is named, so status 0 can't pick up a named text. The prefix has
    // already been added from the code's severity, and the named text is appended as it stands,
    // without expanding {n}.
    if (status != 0 && status == named_status_) {
        text += named_text_;
    } else if (it != statuses_.end()) {
        const std::string &body = it->second.text;
        for (size_t i = 0; i < body.size(); ++i) {
            // A marker is exactly three characters, such as {3}, which inserts parameters_[3] and
            // skips the other two. Anything else, such as {0} or {12}, is copied literally.
            // Inserted text isn't scanned again, and a parameter not yet set adds nothing.
            if (body[i] == '{' && i + 2 < body.size() && body[i + 1] >= '1' &&
                body[i + 1] <= '9' && body[i + 2] == '}') {
                text += parameters_[body[i + 1] - '0'];
                i += 2;
            } else {
                text += body[i];
            }
        }
    } else {
        char code[64];
        std::snprintf(code, sizeof code, "Unknown host status 0x%08X.", static_cast<uint32_t>(status));
        text += code;
    }
    return text;
}

const std::string *MessageCatalogue::group_message(int32_t group, int32_t number) const {
    auto it = groups_.find((static_cast<int64_t>(group) << 32) | static_cast<uint32_t>(number));
    return it == groups_.end() ? nullptr : &it->second;
}

std::vector<MessageCatalogue::StatusEntry> MessageCatalogue::statuses() const {
    std::vector<StatusEntry> out;
    out.reserve(statuses_.size());
    // The entry's text is a view into the catalogue's own string, so it is valid until that status
    // is registered again with a new text.
    for (const auto &[status, entry] : statuses_) out.push_back({status, entry.severity, entry.text});
    // Success, then the conditions, then the failures.
    std::sort(out.begin(), out.end(), [](const StatusEntry &a, const StatusEntry &b) {
        // As unsigned numbers, negative codes sort after all the others: 0 comes first, and -1
        // counts as 4294967295 and comes last.
        return static_cast<uint32_t>(a.status) < static_cast<uint32_t>(b.status);
    });
    return out;
}

std::vector<MessageCatalogue::GroupEntry> MessageCatalogue::group_messages() const {
    std::vector<GroupEntry> out;
    out.reserve(groups_.size());
    // Undoes the packing of add_group_message: the shift brings back the group with its sign, and
    // the low 32 bits are the number. The format is a view into the catalogue.
    for (const auto &[key, format] : groups_)
        out.push_back({static_cast<int32_t>(key >> 32), static_cast<int32_t>(key & 0xFFFFFFFF), format});
    std::sort(out.begin(), out.end(), [](const GroupEntry &a, const GroupEntry &b) {
        return a.group != b.group ? a.group < b.group : a.number < b.number;
    });
    return out;
}

}  // namespace qor::kernel
