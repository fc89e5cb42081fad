// PROC ZUNC: compiles functions and subroutines and stores them in a
// library member, where the compiler context finds them through CMPLIB.
//
//   PROC ZUNC OUTLIB=lib.member.package;
//     FUNCTION name(arg, arg $, ...) [$] [length];
//       statements
//     ENDFUNC;
//     SUBROUTINE name(arg, arr[*], ...);
//       OUTARGS arr, ...;
//       statements
//     ENDSUB;
//   RUN;
//
// The statements of a body are kept as written; the statement compiler
// checks them here and compiles them again in every context that loads them.

#include <cctype>
#include <string>
#include <vector>

#include "data/names.h"
#include "kernel/names.h"
#include "lang/language.h"
#include "lang/runner.h"
#include "lang/step_context.h"
#include "procs/host_procedures.h"
#include "qorhost/status.h"
#include "zunc/library.h"
#include "zunc/zunc_routines.h"

namespace qor::procs {

namespace {

// The word ends at the first character that is not a letter, digit or underscore, so `function
// f(x)` gives FUNCTION. Blank text, or text that starts with a symbol, gives an empty string.
std::string first_word_upper(const std::string &text) {
    size_t a = text.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = a;
    while (b < text.size() && (std::isalnum(static_cast<unsigned char>(text[b])) || text[b] == '_')) ++b;
    return kernel::upper_name(text.substr(a, b - a));
}

// The value of OUTLIB= in the procedure statement: three dotted names.
bool read_outlib(const std::string &statement, std::string &lib, std::string &member,
                 std::string &package) {
    // Each `=` is tried in turn and the letters before it are compared with OUTLIB, which allows
    // blanks around the sign and other options ahead of it.
    size_t at = 0;
    for (;;) {
        at = statement.find('=', at);
        if (at == std::string::npos) return false;
        size_t end = at;
        while (end > 0 && statement[end - 1] == ' ') --end;
        size_t start = end;
        while (start > 0 && std::isalpha(static_cast<unsigned char>(statement[start - 1]))) --start;
        if (kernel::same_name(statement.substr(start, end - start), "OUTLIB")) break;
        // Steps past the sign just tried; without this find would return the same position
        // forever.
        ++at;
    }
    size_t begin = statement.find_first_not_of(' ', at + 1);
    if (begin == std::string::npos) return false;
    size_t stop = statement.find_first_of(" \t", begin);
    std::string value = statement.substr(begin, stop == std::string::npos ? std::string::npos : stop - begin);
    // In `work.funcs.math` d1 is 4 and d2 is 10, so the member is the 5 characters from offset 5.
    // With fewer than two dots d2 is npos, and a third dot is refused too.
    size_t d1 = value.find('.'), d2 = d1 == std::string::npos ? d1 : value.find('.', d1 + 1);
    if (d2 == std::string::npos || value.find('.', d2 + 1) != std::string::npos) return false;
    lib = kernel::upper_name(value.substr(0, d1));
    member = kernel::upper_name(value.substr(d1 + 1, d2 - d1 - 1));
    package = kernel::upper_name(value.substr(d2 + 1));
    // The outputs are already assigned when a name turns out invalid, so they mean something only
    // after a true result.
    return data::valid_libref(lib) && data::valid_member_name(member) &&
           data::valid_member_name(package);
}

// Works in three stages: gather the definitions, check them all, then store them together. An
// error in any stage leaves the library member unwritten by this step.
int32_t run_zunc(const lang::ProcedureCall &call) {
    lang::Language &language = lang::Language::current();
    kernel::Log &log = language.host().log();
    lang::StepContext *step = language.current_step();
    std::vector<zunc::Definition> definitions;
    bool ok = true;
    std::string lib, member, package;
    if (!read_outlib(call.statement, lib, member, package)) {
        log.error("Line " + std::to_string(call.line) +
                  ": The ZUNC procedure needs OUTLIB=library.member.package.");
        // Reading goes on without a usable OUTLIB=, so errors in the statements are reported in
        // the same run; the flag prevents storing.
        ok = false;
    }
    if (step && step->runner) {
        lang::Statement s;
        if (!step->first_taken) step->runner->next_step_statement(*step, s);
        // Points into `definitions`, where push_back may move the elements. That works because a
        // definition is added only while `open` is null, and `open` is set again right after.
        zunc::Definition *open = nullptr;
        while (step->runner->next_step_statement(*step, s)) {
            std::string word = first_word_upper(s.text);
            if (open) {
                // Only the matching end word closes a body: ENDSUB for a subroutine, ENDFUNC for a
                // function.
                if (word == (open->subroutine ? "ENDSUB" : "ENDFUNC")) {
                    open = nullptr;
                    continue;
                }
                if (word == "FUNCTION" || word == "SUBROUTINE" || word == "ENDFUNC" || word == "ENDSUB") {
                    log.error("Line " + std::to_string(s.line) + ": " + word + " inside " + open->name +
                              ", which needs " + (open->subroutine ? "ENDSUB" : "ENDFUNC") + " first.");
                    ok = false;
                    // The unfinished definition is closed here. A new FUNCTION or SUBROUTINE then
                    // falls through and opens its own, so its body and end word cause no further
                    // errors; a wrong end word is used up.
                    open = nullptr;
                    if (word != "FUNCTION" && word != "SUBROUTINE") continue;
                } else {
                    // Body statements are kept unexamined, with their lines, until
                    // check_definitions sees them.
                    open->statements.push_back({s.text, s.line});
                    continue;
                }
            }
            if (word == "FUNCTION" || word == "SUBROUTINE") {
                zunc::Definition d;
                d.package = package;
                d.subroutine = word == "SUBROUTINE";
                d.name = zunc::defined_name(s.text);
                if (d.name.empty()) {
                    log.error("Line " + std::to_string(s.line) + ": " + word +
                              " needs a name and its arguments in parentheses.");
                    ok = false;
                    // A placeholder keeps the definition open, so its body is collected instead of
                    // each statement being reported as invalid. It is never stored, because ok is
                    // false.
                    d.name = "?";
                }
                // The heading goes in as the first statement, so the arguments travel with the
                // body.
                d.statements.push_back({s.text, s.line});
                definitions.push_back(std::move(d));
                open = &definitions.back();
                continue;
            }
            log.error("Line " + std::to_string(s.line) + ": Statement " + word +
                      " is not valid in the ZUNC procedure.");
            ok = false;
        }
        // The step ended inside a body. No definition was added after this one, so the pointer
        // still refers to the last element.
        if (open) {
            log.error("The " + std::string(open->subroutine ? "subroutine " : "function ") + open->name +
                      " has no " + (open->subroutine ? "ENDSUB." : "ENDFUNC."));
            ok = false;
        }
    }
    if (!ok) {
        log.error("No function was stored.");
        return kStepFailed;
    }
    // An empty step without errors succeeds with a note and does not touch the library.
    if (definitions.empty()) {
        log.note("The ZUNC procedure defined no function.");
        return 0;
    }
    // The whole list goes to the checker in one call, and one problem in it keeps every definition
    // from being stored.
    std::vector<zunc::DefinitionProblem> problems = zunc::check_definitions(definitions);
    for (const zunc::DefinitionProblem &p : problems)
        log.error("Line " + std::to_string(p.error.line) + ": " + p.error.message + " (in " + p.name + ").");
    if (!problems.empty()) {
        log.error("No function was stored.");
        return kStepFailed;
    }
    qor_status status = zunc::store_definitions(lib, member, definitions);
    if (status != QOR_OK) {
        language.host().kernel().log->return_code(nullptr, status);
        log.error("The functions could not be stored in " + lib + "." + member + ".");
        return kStepFailed;
    }
    // Notes are written only after the store succeeded, so the log never claims a function that
    // was not saved.
    for (const zunc::Definition &d : definitions)
        log.note(std::string(d.subroutine ? "The subroutine " : "The function ") + d.name +
                 " was stored in " + lib + "." + member + "." + package + ".");
    return 0;
}

}  // namespace

void add_zunc_procedure(lang::Procedures &procedures) { procedures.add("ZUNC", run_zunc); }

}  // namespace qor::procs
