/*
 * Runs the step of a procedure that shows one data set, with the text itself made by a function
 * the caller passes in. The procedure statement is searched for the data set's name, the step's
 * other statements are read, and a trial open decides whether the text function is called at all.
 * What that function produces goes to the listing as one block. The statements are consumed before
 * any failure is returned, so a bad name does not leave them unread.
 */
#include "procs/data_set_listing.h"

#include <cstdio>
#include <sstream>

#include "data/data_routines.h"
#include "data/data_set_text.h"
#include "kernel/names.h"
#include "lang/language.h"
#include "lang/runner.h"
#include "lang/step_context.h"
#include "procs/host_procedures.h"
#include "procs/input_data_set.h"
#include "procs/listing_page.h"
#include "qorhost/status.h"

namespace qor::procs {

namespace {

std::string upper_word(std::string_view word) {
    return kernel::upper_name(std::string(word));
}

// Reads the step's remaining statements; VAR names go to `variables`.
bool read_statements(const char *procedure, std::vector<std::string> *variables) {
    lang::Language &language = lang::Language::current();
    lang::StepContext *step = language.current_step();
    if (!step || !step->runner) return true;
    lang::Statement s;
    bool ok = true;
    // The procedure statement itself was read by the caller.
    if (!step->first_taken) step->runner->next_step_statement(*step, s);
    // Reading goes on after a bad statement, so each one gets its own error in the log. A null
    // `variables` makes VAR one of the refused statements.
    while (step->runner->next_step_statement(*step, s)) {
        std::istringstream words(s.text);
        std::string word;
        words >> word;
        if (variables && upper_word(word) == "VAR") {
            for (std::string name; words >> name;) variables->push_back(name);
            continue;
        }
        language.host().log().error("Statement " + upper_word(word) + " is not valid in the " +
                                    procedure + " procedure.");
        ok = false;
    }
    return ok;
}

}  // namespace

int32_t run_data_set_listing(const lang::ProcedureCall &call, const char *procedure, bool takes_var,
                             DataSetText text_of) {
    lang::Language &language = lang::Language::current();
    kernel::Log &log = language.host().log();
    std::string data_set, error;
    bool named = input_data_set(call.statement, data_set, error);
    std::vector<std::string> variables;
    bool statements_ok = read_statements(procedure, takes_var ? &variables : nullptr);
    if (!named) {
        log.error(error);
        return kStepFailed;
    }
    if (!statements_ok) return kStepFailed;
    const std::string refused =
        "The " + std::string(procedure) + " procedure cannot show " + data_set + ".";
    // A data set that does not open has had its failure written by the open.
    qor_member *probe = nullptr;
    if (data::open_data_set(data_set, QOR_OPEN_INPUT, probe) != QOR_OK) {
        log.error(refused);
        return kStepFailed;
    }
    // The open was only a test. The member is closed before text_of runs, which is given the data
    // set's name and not this member.
    data::data_routines()->close_member(probe, 0);
    std::string text;
    qor_status status = text_of(data_set, variables, text);
    if (status != QOR_OK) {
        language.host().kernel().log->return_code(nullptr, status);
        log.error(refused);
        return kStepFailed;
    }
    ListingWriter writer;
    writer.text_block(text);
    return 0;
}

}  // namespace qor::procs
