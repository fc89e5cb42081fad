/*
 * Runs PROC VIEW: it checks the step, turns DATA= into a view definition and stores that under the
 * name in OUT=. run_view rejects every statement after the procedure statement, reads both
 * options, then lets read_definition parse the source. Failures that carry a status are logged
 * from it once, at the end of run_view.
 */
#include "procs/view.h"

#include <string>

#include "data/data_routines.h"
#include "data/data_set_text.h"
#include "data/names.h"
#include "data/open_options.h"
#include "data/views.h"
#include "lang/language.h"
#include "lang/runner.h"
#include "lang/step_context.h"
#include "procs/host_procedures.h"
#include "procs/input_data_set.h"
#include "procs/statement_options.h"
#include "qorhost/status.h"

namespace qor::procs {

namespace {

// Reads DATA= into a view definition; false, with an error written, when
// it cannot define one.
bool read_definition(kernel::Log &log, int line, const std::string &text,
                     data::ViewDefinition &view, qor_status &status) {
    const qor_data_routines *R = data::data_routines();
    qor_open_request request{};
    // A parse failure writes no message here; the status goes back to run_view, which logs it.
    status = data::parse_data_set_text(text, request);
    bool ok = status == QOR_OK;
    if (ok && request.options) {
        const qor_open_options &o = *request.options;
        // Any option that a stored definition has no field for is refused rather than ignored, so
        // `DATA=a(obs=5)` fails instead of defining a view of all rows.
        if (o.drop || !o.rename.empty() || o.obs || o.firstobs || o.label || o.type || o.sortedby ||
            o.read_password || o.write_password || o.alter_password) {
            log.error("Line " + std::to_string(line) +
                      ": A view is defined by WHERE= and KEEP= alone.");
            // With the status at OK, run_view adds no status text to the message just written; the
            // false result alone stops it.
            status = QOR_OK;
            ok = false;
        } else {
            if (o.where) view.where = *o.where;
            if (o.keep) view.keep = *o.keep;
        }
    }
    if (ok) {
        std::string_view lib = data::field_text(request.libref, sizeof request.libref);
        // A one-level name such as `a` is stored as WORK and A, so the definition names its
        // library explicitly.
        view.source_libref = lib.empty() ? "WORK" : data::upper(lib);
        view.source_member = data::upper(data::name_text(request.member));
    }
    // Reached on every path, including a failed parse, and only after the fields of the request
    // and its options have been read.
    R->release_open_request(&request, 1, 0);
    return ok;
}

int32_t run_view(const lang::ProcedureCall &call) {
    lang::Language &language = lang::Language::current();
    kernel::Log &log = language.host().log();
    lang::StepContext *step = language.current_step();
    bool statements_ok = true;
    if (step && step->runner) {
        lang::Statement s;
        // Unless it was already taken, the first statement is the PROC statement itself and must
        // be passed over, or the loop would report it as invalid.
        if (!step->first_taken) step->runner->next_step_statement(*step, s);
        while (step->runner->next_step_statement(*step, s)) {
            log.error("Line " + std::to_string(s.line) + ": Statement " +
                      data::upper(s.text.substr(0, s.text.find(' '))) +
                      " is not valid in the VIEW procedure.");
            statements_ok = false;
        }
    }
    std::string source, target, error;
    // An empty target also covers OUT= with no value or with unclosed quotes or parentheses.
    if (!statement_option_value(call.statement, "OUT", target) || target.empty()) {
        log.error("Line " + std::to_string(call.line) +
                  ": The VIEW procedure needs OUT= (the view).");
        return kStepFailed;
    }
    if (!input_data_set(call.statement, source, error)) {
        log.error("Line " + std::to_string(call.line) + ": " + error);
        return kStepFailed;
    }
    // Tested only now, so that a stray statement and a missing option are both reported in one
    // run.
    if (!statements_ok) return kStepFailed;
    data::ViewDefinition view;
    qor_status status = QOR_OK;
    std::string lib, name;
    int32_t kind = 0;
    if (read_definition(log, call.line, source, view, status)) {
        status = data::split_member_name(target, kind, lib, name);
        if (status == QOR_OK) status = data::create_view(lib, name, view);
        if (status == QOR_OK) {
            log.note("The view " + (lib.empty() ? std::string("WORK") : lib) + "." + name +
                     " reads " + view.source_libref + "." + view.source_member + ".");
            return 0;
        }
    }
    // The status is OK here when read_definition refused an option and has already said why.
    if (status != QOR_OK) language.host().kernel().log->return_code(nullptr, status);
    log.error("The view " + target + " was not defined.");
    return kStepFailed;
}

}  // namespace

void add_view_procedure(lang::Procedures &procedures) {
    procedures.add("VIEW", run_view);
}

}  // namespace qor::procs
