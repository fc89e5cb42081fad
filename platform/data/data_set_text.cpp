/*
 * Turns a data set written as text into an open member. The text is cut at its first parenthesis:
 * the part before it is split into library and member names, the rest goes through the host's
 * option parser, and both fill one open request. open_data_set opens the member from that request
 * and then releases it, while parse_data_set_text leaves the filled request to its caller.
 */
#include "data/data_set_text.h"

#include <cstring>
#include <string>

#include "data/data_routines.h"
#include "data/names.h"
#include "kernel/host.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

// Parses the option text (from its "(") into the request.
qor_status parse_options(const qor_data_routines *R, std::string_view text,
                         qor_open_request &request) {
    qor_scanner *s = R->scanner_open(nullptr);
    if (!s) return QOR_ERR_NO_MEMORY;
    R->scanner_reset(s);
    R->scanner_set_text(s, text.data(), text.size());
    R->scanner_mode(s, QOR_SCAN_MODE_OPTIONS);
    R->scanner_next(s);
    // The text starts at the opening parenthesis, so the scanner has to be moved beyond it before
    // the first option is looked at.
    R->scanner_next(s);
    qor_status status = QOR_OK;
    for (;;) {
        const qor_token *t = R->scanner_current(s);
        if (t->type == QOR_SCAN_END || (t->length && (t->text[0] == ')' || t->text[0] == ';')))
            break;
        int32_t skip = 0;
        status = R->parse_ds_option(4, s, &skip, &request, 1);
        if (status < 0) break;
        for (int32_t i = 0; i < skip; ++i) R->scanner_next(s);
    }
    // A refused option leaves the loop by break, so the scanner is closed on that path too and the
    // status is kept.
    R->scanner_mode(s, QOR_SCAN_MODE_NORMAL);
    R->scanner_finish(s);
    R->scanner_close(s);
    return status;
}

}  // namespace

qor_status parse_data_set_text(std::string_view text, qor_open_request &request) {
    const qor_data_routines *R = data_routines();
    size_t paren = text.find('(');
    // A copy, because split_member_name takes a C string and a view into the text has no
    // terminator. Without a parenthesis substr takes the whole text.
    std::string name(text.substr(0, paren));
    std::string_view options = paren == std::string_view::npos ? std::string_view{} : text.substr(paren);
    qor_member_name lib{}, mem{};
    int32_t kind = 0;
    qor_status status = R->split_member_name(3, name.c_str(), -1, &kind, 2, &lib, &mem);
    if (status != QOR_OK) return status;
    fill_field(request.libref, sizeof request.libref, name_text(lib));
    request.member = mem;
    return options.empty() ? QOR_OK : parse_options(R, options, request);
}

qor_status open_data_set(std::string_view text, uint32_t mode, qor_member *&out) {
    const qor_data_routines *R = data_routines();
    out = nullptr;
    size_t paren = text.find('(');
    std::string name(text.substr(0, paren));
    std::string_view options = paren == std::string_view::npos ? std::string_view{} : text.substr(paren);
    qor_open_request request{};
    request.mode = mode;
    request.buffer_kib = -1;
    request.reserved = -1;
    request.passes = 1;
    qor_member_name lib{}, mem{};
    int32_t kind = 0;
    qor_status status = R->split_member_name(3, name.c_str(), -1, &kind, 2, &lib, &mem);
    if (status == QOR_OK) {
        fill_field(request.libref, sizeof request.libref, name_text(lib));
        request.member = mem;
        if (!options.empty()) status = parse_options(R, options, request);
    } else if (kernel::Host::exists()) {
        // The open reports why it failed; a name that does not split is
        // reported here, as the open would have.
        kernel::Host::current().kernel().log->return_code(nullptr, status);
    }
    if (status == QOR_OK) status = R->open_member(&out, &request);
    // Reached after a failed split, a refused option and a failed open alike, so what the request
    // holds is released on each path.
    R->release_open_request(&request, 1, 0);
    if (status == QOR_OK) R->member_ready(out);
    return status;
}

}  // namespace qor::data
