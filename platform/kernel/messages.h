// The host's message catalogue: the text of every status code the host
// returns, and numbered message groups.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/log_format.h"

namespace qor::kernel {

class MessageCatalogue {
public:
    MessageCatalogue();

    // Services register the statuses they return; the text carries no prefix.
    void add_status(int32_t status, Severity severity, std::string text);
    // Numbered messages of a group are formats of the host dialect.
    void add_group_message(int32_t group, int32_t number, std::string format);

    // Parameters 1 to 9, shown where a status text names them as {n}.
    bool set_parameter(int32_t number, std::string text);

    // The status a service is about to return, told with what it is about
    // ("The variable AGE is not on the data set WORK.CLASS."): the text
    // stands in for the status's own until the status is reported (see
    // forget_named_status) or another status is named.
    void name_status(int32_t status, std::string text);
    void forget_named_status() {
        if (named_status_) {
            named_status_ = 0;
            named_text_.clear();
        }
    }

    // "ERROR: text", "WARNING: text" or "NOTE: text" by the code's severity.
    std::string status_text(int32_t status) const;
    Severity status_severity(int32_t status) const;
    // The format of a group message, or null when there is none.
    const std::string *group_message(int32_t group, int32_t number) const;

    static MessageCatalogue &instance();

    // The registered statuses and group messages, for listing them.
    struct StatusEntry {
        int32_t status;
        Severity severity;
        std::string_view text;
    };
    struct GroupEntry {
        int32_t group;
        int32_t number;
        std::string_view format;
    };
    std::vector<StatusEntry> statuses() const;      // by code, as an unsigned number
    std::vector<GroupEntry> group_messages() const; // by group, then number

private:
    void add_lua_messages();

    struct Entry {
        Severity severity;
        std::string text;
    };
    std::unordered_map<int32_t, Entry> statuses_;
    std::unordered_map<int64_t, std::string> groups_;
    std::string parameters_[10];
    int32_t named_status_ = 0;
    std::string named_text_;
};

}  // namespace qor::kernel
