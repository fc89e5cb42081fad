/*
 * Gives the data engine's statuses their wording in two ways. A fixed table of general sentences
 * is loaded into the kernel's message catalogue, and a routine that knows which variable or
 * library is concerned can put a more exact sentence into the same catalogue as it returns the
 * status. The sentences for failed opens are only built and returned here; using them is up to the
 * caller.
 */
#include "data/status_texts.h"

#include "kernel/messages.h"
#include "qorhost/status.h"

namespace qor::data {

// The whole table is entered with severity error, so a status that needs another severity cannot
// simply be added to it.
void register_status_texts() {
    using kernel::Severity;
    struct Text {
        int32_t status;
        const char *text;
    };
    // The literals have static storage, so the pointers stay valid after this routine returns.
    // Some statuses of the engine are not listed: QOR_SERVICE_UNAVAILABLE and
    // QOR_ERR_BAD_ARGUMENT, which get_formatted can return, get no text here.
    static constexpr Text kTexts[] = {
        {QOR_ERR_BAD_NAME, "The name is not a valid library, member or variable name."},
        {QOR_ERR_NAME_TOO_LONG,
         "The name is too long: library references have at most 8 characters, member and "
         "variable names at most 32."},
        {QOR_ERR_LIBREF_UNKNOWN, "The library reference is not assigned."},
        {QOR_ERR_MEMBER_NOT_FOUND, "The member does not exist."},
        {QOR_ERR_MEMBER_DAMAGED, "The member is damaged or is not a data member of this host."},
        {QOR_ERR_MEMBER_VERSION, "The member was written in a format version this host cannot read."},
        {QOR_ERR_IO, "An input or output error occurred on the member's file."},
        {QOR_ERR_OPEN_MODE, "The open mode is not valid."},
        {QOR_ERR_WRONG_MODE, "The operation is not allowed in the member's open mode."},
        {QOR_ERR_NO_CURRENT, "There is no current observation."},
        {QOR_ERR_VARIABLE_NOT_FOUND, "The variable is not on the data set."},
        {QOR_ERR_VARIABLE_NUMBER, "The variable number is out of range."},
        {QOR_ERR_VALUE_LENGTH, "A numeric value must be given as 8 bytes."},
        {QOR_ERR_VARIABLE_EXISTS, "A variable of that name is already defined."},
        {QOR_ERR_VARIABLES_FIXED,
         "Variables can only be defined in a new member before its first observation."},
        {QOR_ERR_BAD_VARIABLE, "The variable definition is not valid."},
        {QOR_ERR_PASSWORD_REQUIRED, "The member is protected by a password that was not given."},
        {QOR_ERR_PASSWORD_INVALID, "The password is not valid for the member."},
        {QOR_ERR_WHERE_SYNTAX, "Syntax error in the where clause."},
        {QOR_ERR_WHERE_VARIABLE, "A variable in the where clause is not on the data set."},
        {QOR_ERR_WHERE_TYPE, "The where clause mixes character and numeric values."},
        {QOR_ERR_WHERE_FUNCTION, "The where clause calls an unknown function or calls it wrongly."},
        {QOR_ERR_DS_OPTION_UNKNOWN, "The data set option is not recognized."},
        {QOR_ERR_DS_OPTION_VALUE, "A data set option has an invalid value."},
        {QOR_ERR_MEMBER_LOCKED, "The member is locked by another session."},
        {QOR_ERR_NOT_LOCKED, "The member is not locked by this session."},
        {QOR_ERR_UNTERMINATED_TEXT, "A quoted string is not terminated."},
        {QOR_ERR_MEMBER_TYPE, "The member type is not supported for this operation."},
        {QOR_ERR_MEMBER_IN_USE,
         "The member is open for writing through another handle; close that one first."},
        {QOR_ERR_VARIABLE_TYPE, "The variable is character where a number is needed."},
        {QOR_ERR_VIEW_READ_ONLY, "A view is read-only: it cannot be opened for output or update."},
        {QOR_ERR_VIEW_NAME_TAKEN,
         "A data member of that name exists in the library; a view cannot take its name."},
    };
    auto &catalogue = kernel::MessageCatalogue::instance();
    for (const Text &t : kTexts) catalogue.add_status(t.status, Severity::error, t.text);
}

// Hands the status back unchanged so that a failing check can name its subject and return in one
// statement, as get_number does with QOR_ERR_VARIABLE_TYPE. The text is kept in the shared
// catalogue and does not travel with the status, which is why it has to be forgotten before the
// next routine starts.
qor_status named(qor_status status, std::string text) {
    kernel::MessageCatalogue::instance().name_status(status, std::move(text));
    return status;
}

void forget_named() { kernel::MessageCatalogue::instance().forget_named_status(); }

// Each case repeats the table's sentence with the name put in: for WORK.A,
// QOR_ERR_MEMBER_NOT_FOUND gives "The data set WORK.A does not exist." Wording changed in the
// table has to be changed here too.
std::string open_failure_text(qor_status status, const std::string &data_set) {
    switch (status) {
    case QOR_ERR_MEMBER_NOT_FOUND: return "The data set " + data_set + " does not exist.";
    case QOR_ERR_MEMBER_DAMAGED:
        return "The data set " + data_set + " is damaged or is not a data member of this host.";
    case QOR_ERR_MEMBER_VERSION:
        return "The data set " + data_set +
               " was written in a format version this host cannot read.";
    case QOR_ERR_PASSWORD_REQUIRED:
        return "The data set " + data_set + " is protected by a password that was not given.";
    case QOR_ERR_PASSWORD_INVALID:
        return "The password is not valid for the data set " + data_set + ".";
    case QOR_ERR_MEMBER_LOCKED: return "The data set " + data_set + " is locked by another session.";
    case QOR_ERR_MEMBER_IN_USE:
        return "The data set " + data_set +
               " is open for writing through another handle; close that one first.";
    default: return {};
    }
}

}  // namespace qor::data
