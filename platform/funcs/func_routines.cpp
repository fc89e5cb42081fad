/*
 * Checks the arguments of C callers and passes the work on to the catalogue, the format text
 * parser and the apply functions. A caller turns a name into a handle with find_routine and gives
 * that handle to the entries that take one; they resolve it again on each call, and the format and
 * informat entries refuse a handle of the wrong kind. A null text pointer counts as empty text
 * when its length is 0. The status texts are registered before the table is first handed out.
 */
#include "funcs/func_routines.h"

#include <cstring>

#include "funcs/catalogue.h"
#include "funcs/format_apply.h"
#include "funcs/format_parsing.h"
#include "kernel/messages.h"
#include "qorhost/status.h"

namespace qor::funcs {

namespace {

// The kind check is what lets the callers below dereference r->format or r->informat without a
// test of their own.
const Routine *routine_of_kind(qor_routine_handle handle, int32_t kind) {
    const Routine *r = Catalogue::instance().routine(handle);
    return r && r->kind == kind ? r : nullptr;
}

// Both outputs are optional. The handle is stored even when nothing is found, so the caller's
// variable then tests false instead of keeping an old value; `info` is written only on success.
qor_status find_routine(void *, const char *name, size_t length, int32_t kind,
                        qor_routine_info *info, qor_routine_handle *routine) {
    if (!name && length) return QOR_ERR_BAD_ARGUMENT;
    const Catalogue &catalogue = Catalogue::instance();
    qor_routine_handle handle = catalogue.find(kind, std::string_view(name ? name : "", length));
    if (routine) *routine = handle;
    if (!handle) return QOR_ERR_ROUTINE_NOT_FOUND;
    if (info) catalogue.describe(*catalogue.routine(handle), *info);
    return QOR_OK;
}

// Only a routine with a function definition has an entry to hand out; a handle without one is
// reported as a bad routine, and so is a null `entry`.
qor_status routine_entry(void *, qor_routine_handle handle, qor_routine_entry *entry) {
    const Routine *r = Catalogue::instance().routine(handle);
    if (!r || !r->function || !entry) return QOR_ERR_BAD_ROUTINE;
    *entry = r->function->entry;
    return QOR_OK;
}

// Returns a pointer to the name the routine holds, not a copy, so the caller must not free it; an
// unknown handle gives null.
const char *routine_name(void *, qor_routine_handle handle) {
    const Routine *r = Catalogue::instance().routine(handle);
    return r ? r->padded_name : nullptr;
}

// Width and decimals go both ways: what the text leaves out can keep the caller's value. "8.2"
// sets both, "comma10." sets 10 and -1, and "best." touches neither. On an error nothing is
// written.
qor_status parse_spec(qor_format_spec_request *request, char *name, int32_t *width,
                      int32_t *decimals) {
    if (!request || !name || !width || !decimals || (!request->text && request->length))
        return QOR_ERR_BAD_ARGUMENT;
    FormatSpec spec;
    if (!parse_format_spec(std::string_view(request->text ? request->text : "", request->length),
                           spec))
        return QOR_ERR_BAD_FORMAT_SPEC;
    // `name` needs QOR_FORMAT_NAME_SIZE bytes: it is blank-padded without a terminator.
    // parse_format_spec has already refused longer names, so the copy fits.
    std::memset(name, ' ', QOR_FORMAT_NAME_SIZE);
    if (!spec.name.empty()) std::memcpy(name, spec.name.data(), spec.name.size());
    request->name_length = static_cast<int32_t>(spec.name.size());
    request->spec_flags = spec.character ? QOR_FORMAT_CHARACTER : 0;
    if (spec.has_width) *width = spec.width;
    // A new width without decimals resets the decimals to -1, which effective_decimals turns into
    // the default; otherwise a value from before would be paired with the new width.
    if (spec.has_decimals)
        *decimals = spec.decimals;
    else if (spec.has_width)
        *decimals = -1;
    return QOR_OK;
}

// Common body of the number and text entries; `is_number` decides how the untyped value is read.
// The handle is tested first, so a bad handle is reported ahead of a bad request.
qor_status apply_format_request(qor_format_request *request, qor_routine_handle handle,
                                bool is_number) {
    const Routine *r = routine_of_kind(handle, QOR_ROUTINE_FORMAT);
    if (!r) return QOR_ERR_BAD_ROUTINE;
    if (!request || !request->output || request->output_size == 0) return QOR_ERR_BAD_ARGUMENT;
    if (!request->value && (is_number || request->value_length)) return QOR_ERR_BAD_ARGUMENT;
    if (is_number && request->value_length != sizeof(double)) return QOR_ERR_BAD_ARGUMENT;
    double number = 0;
    // Copied bytewise because the value comes through an untyped pointer and need not be aligned
    // for a double.
    if (is_number) std::memcpy(&number, request->value, sizeof number);
    std::string_view text;
    if (!is_number && request->value)
        text = std::string_view(static_cast<const char *>(request->value), request->value_length);
    return apply_format(*r->format, is_number ? &number : nullptr, text, request->width,
                        request->decimals, request->output, request->output_size,
                        request->output_length);
}

qor_status apply_format_number(qor_format_request *request, qor_routine_handle handle) {
    return apply_format_request(request, handle, true);
}

qor_status apply_format_text(qor_format_request *request, qor_routine_handle handle) {
    return apply_format_request(request, handle, false);
}

std::string_view informat_input(const qor_informat_request *request) {
    return request->input ? std::string_view(request->input, request->input_length)
                          : std::string_view();
}

qor_status apply_informat_number_request(qor_informat_request *request, qor_routine_handle handle) {
    const Routine *r = routine_of_kind(handle, QOR_ROUTINE_INFORMAT);
    if (!r) return QOR_ERR_BAD_ROUTINE;
    if (!request || !request->output || request->output_size < sizeof(double) ||
        (!request->input && request->input_length))
        return QOR_ERR_BAD_ARGUMENT;
    double value = 0;
    qor_status status = apply_informat_number(*r->informat, informat_input(request), request->width,
                                              request->decimals, value);
    // Stored whatever the status is: unreadable input leaves the missing value in the output and
    // returns QOR_INVALID_DATA, so the caller finds a defined double either way.
    std::memcpy(request->output, &value, sizeof value);
    request->output_length = sizeof value;
    return status;
}

// The informat writes straight into the caller's buffer, with output_size as its capacity. Once
// the request passes the checks, output_length is 0 unless the read succeeds.
qor_status apply_informat_text_request(qor_informat_request *request, qor_routine_handle handle) {
    const Routine *r = routine_of_kind(handle, QOR_ROUTINE_INFORMAT);
    if (!r) return QOR_ERR_BAD_ROUTINE;
    if (!request || !request->output || (!request->input && request->input_length))
        return QOR_ERR_BAD_ARGUMENT;
    return apply_informat_text(*r->informat, informat_input(request), request->width,
                               static_cast<char *>(request->output), request->output_size,
                               request->output_length);
}

// Runs once, from func_routines. A status added to this family needs a line here to get its
// severity and text.
void register_statuses() {
    using kernel::Severity;
    auto &m = kernel::MessageCatalogue::instance();
    m.add_status(QOR_INVALID_ARGUMENT_VALUE, Severity::note,
                 "Invalid argument to function: the result is missing.");
    m.add_status(QOR_INVALID_DATA, Severity::note, "Invalid data for the informat.");
    m.add_status(QOR_RESULT_TRUNCATED, Severity::warning,
                 "The character result was truncated to the length of its buffer.");
    m.add_status(QOR_SERVICE_UNAVAILABLE, Severity::note,
                 "The host service the function needs is not available.");
    m.add_status(QOR_ERR_ROUTINE_NOT_FOUND, Severity::error,
                 "The function, format or informat was not found.");
    m.add_status(QOR_ERR_BAD_ROUTINE, Severity::error, "Invalid routine handle.");
    m.add_status(QOR_ERR_BAD_FORMAT_SPEC, Severity::error, "Invalid format specification.");
    m.add_status(QOR_ERR_FORMAT_NOT_APPLICABLE, Severity::error,
                 "The format or informat does not apply to a value of this type.");
    m.add_status(QOR_ERR_NEEDS_CALL_SITE, Severity::error,
                 "The function can only be called from compiled code.");
    m.add_status(QOR_ERR_NOT_CALLABLE_HERE, Severity::error,
                 "The function {2} cannot be called from here.");
}

// Filled by position, so the order must follow the fields of qor_func_routines. Entries with the
// same signature, such as apply_format_number and apply_format_text, could be swapped without a
// compile error.
const qor_func_routines kFuncRoutines = {
    find_routine,
    routine_entry,
    routine_name,
    parse_spec,
    apply_format_number,
    apply_format_text,
    apply_informat_number_request,
    apply_informat_text_request,
};

}  // namespace

const qor_func_routines *func_routines() {
    // A static local is initialised once even when several threads arrive together, so the texts
    // are in place before a caller gets the table. The comma operator runs the registration and
    // yields true.
    static const bool registered = (register_statuses(), true);
    (void)registered;
    return &kFuncRoutines;
}

}  // namespace qor::funcs
