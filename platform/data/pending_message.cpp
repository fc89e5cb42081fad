/*
 * Keeps one pending message for the whole process in a function-local static. A new failure
 * replaces the old one with its parameters, so extra parameters must be set after the status.
 */
#include "data/pending_message.h"

#include <string>

#include "kernel/host.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

struct Pending {
    qor_status status = 0;
    std::string parameters[4];
};

Pending &pending() {
    static Pending p;
    return p;
}

}  // namespace

void set_pending_message(qor_status status, std::string_view token) {
    Pending &p = pending();
    p = Pending{};
    p.status = status;
    // Parameters are numbered from 1 outside, so the token is parameter 2, the one
    // pending_message() hands back.
    p.parameters[1].assign(token);
}

void set_pending_parameter(int32_t index, std::string_view text) {
    if (index >= 1 && index <= 4) pending().parameters[index - 1].assign(text);
}

bool pending_message(qor_status &status, std::string &parameter2) {
    status = pending().status;
    parameter2 = pending().parameters[1];
    return status != 0;
}

void clear_pending_message() { pending() = Pending{}; }

void flush_pending_message() {
    Pending &p = pending();
    if (p.status == 0) return;
    std::string text;
    // Only these two statuses have a text; others are cleared without a log line, as is a message
    // pending when no host exists.
    if (p.status == QOR_ERR_DS_OPTION_UNKNOWN)
        text = "The option " + p.parameters[1] + " is not a valid data set option.";
    else if (p.status == QOR_ERR_DS_OPTION_VALUE)
        text = "Invalid value for a data set option near \"" + p.parameters[1] + "\".";
    if (!text.empty() && kernel::Host::exists()) kernel::Host::current().log().error(text);
    clear_pending_message();
}

}  // namespace qor::data
