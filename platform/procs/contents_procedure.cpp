// PROC CONTENTS: the attributes of a data set and its variables, in the
// listing; for DATA=library._ALL_ the library's members, then the contents
// of each data member (NODS: the members alone).

#include <string>
#include <vector>

#include "data/catalog.h"
#include "data/data_routines.h"
#include "data/data_set_text.h"
#include "data/names.h"
#include "kernel/names.h"
#include "lang/language.h"
#include "lang/runner.h"
#include "lang/step_context.h"
#include "lang/tokens.h"
#include "procs/host_procedures.h"
#include "procs/input_data_set.h"
#include "procs/listing.h"
#include "qorhost/status.h"

namespace qor::procs {

namespace {

// What the PROC statement asked for. data_set keeps the text as typed, data set options included,
// and is left empty by read_request when DATA= is absent; a repeated DATA= overwrites the earlier
// one.
struct ContentsRequest {
    std::string data_set;
    bool members_only = false;  // NODS
};

bool is_symbol(const lang::Token &t, const char *text) {
    return t.type == lang::TokenType::symbol && t.text == text;
}

// Reads the procedure statement and refuses every statement in the step.
bool read_request(const lang::ProcedureCall &call, ContentsRequest &out) {
    lang::Language &language = lang::Language::current();
    lang::MacroProcessor &macros = language.macros();
    bool ok = true;
    std::vector<lang::Token> t;
    std::string error;
    // After a tokenizer error the token list is emptied and the option loop is skipped, yet the
    // step's statements are still read and refused below.
    if (!lang::tokenize(call.statement, t, error)) {
        macros.error(call.line, error);
        ok = false;
        t.clear();
    }
    size_t i = 0;
    // The two leading words are skipped only when present, so that the loop starts at the first
    // option.
    if (i < t.size() && kernel::same_name(t[i].text, "PROC")) ++i;
    if (i < t.size() && kernel::same_name(t[i].text, "CONTENTS")) ++i;
    while (ok && i < t.size()) {
        const std::string word = kernel::upper_name(t[i].text);
        const bool valued = i + 1 < t.size() && is_symbol(t[i + 1], "=");
        if (t[i].type == lang::TokenType::name && word == "DATA" && valued) {
            i += 2;
            if (i >= t.size() || (t[i].type != lang::TokenType::name &&
                                  t[i].type != lang::TokenType::compound)) {
                macros.error(call.line, "DATA= names no data set.");
                return false;
            }
            // The name is cut from the statement by offsets rather than rebuilt from tokens, which
            // keeps the spacing and quoting of its options. For DATA=lib.a(where=(x>1)) the depth
            // runs 1, 2, 1, 0, and the text ends just after the last parenthesis.
            size_t start = t[i].offset, end = start + t[i].text.size();
            if (++i < t.size() && is_symbol(t[i], "(")) {
                int depth = 0;
                for (; i < t.size(); ++i) {
                    if (is_symbol(t[i], "(")) ++depth;
                    if (is_symbol(t[i], ")") && --depth == 0) break;
                }
                if (i == t.size()) {
                    macros.error(call.line, "The data set options of DATA= are not closed by ')'.");
                    return false;
                }
                end = t[i++].offset + 1;
            }
            out.data_set = call.statement.substr(start, end - start);
            continue;
        }
        if (t[i].type == lang::TokenType::name && word == "NODS") {
            out.members_only = true;
            ++i;
            continue;
        }
        macros.error(call.line, "The option " + word + (valued ? "=" : "") +
                                    " is not an option of the CONTENTS procedure.");
        // Ends the loop, so one unknown option is reported and those after it are not examined.
        ok = false;
    }
    lang::StepContext *step = language.current_step();
    if (step && step->runner) {
        lang::Statement s;
        // While first_taken is unset, one statement is fetched and dropped first, so that the loop
        // refuses only what follows it.
        if (!step->first_taken) step->runner->next_step_statement(*step, s);
        while (step->runner->next_step_statement(*step, s)) {
            macros.error(s.line, "The statement " + lang::first_word(s.text) +
                                     " is not valid in the CONTENTS procedure.");
            ok = false;
        }
    }
    return ok;
}

// The contents of one data set; false (reported) when it cannot be shown.
bool show_data_set(const std::string &data_set, ListingWriter &writer) {
    lang::Language &language = lang::Language::current();
    const std::string refused = "The CONTENTS procedure cannot show " + data_set + ".";
    // A data set that does not open has had its failure written by the open.
    qor_member *probe = nullptr;
    if (data::open_data_set(data_set, QOR_OPEN_INPUT, probe) != QOR_OK) {
        language.host().log().error(refused);
        return false;
    }
    // Only the outcome of the open matters here: the member is closed at once and
    // describe_data_set works from the name.
    data::data_routines()->close_member(probe, 0);
    std::string text;
    qor_status status = describe_data_set(data_set, text);
    if (status != QOR_OK) {
        // This status is written here, ahead of the general message, whereas a failed open adds
        // the general message alone.
        language.host().kernel().log->return_code(nullptr, status);
        language.host().log().error(refused);
        return false;
    }
    writer.text_block(text);
    return true;
}

// DATA=library._ALL_: the members, then (unless NODS) each data member.
bool show_library(const std::string &library, bool members_only, ListingWriter &writer) {
    lang::Language &language = lang::Language::current();
    qor_member_list *members = nullptr;
    qor_status status = data::list_members(library, "ALL", members);
    if (status != QOR_OK) {
        language.host().kernel().log->return_code(nullptr, status);
        language.host().log().error("The CONTENTS procedure cannot list the library " + library + ".");
        return false;
    }
    std::vector<std::string> data_members;
    {
        // The table lives in this block so that it is destroyed before new_page() or
        // show_data_set() uses the same writer.
        writer.line("Members of library " + library);
        ListingTableStyle style;
        style.blank_after_heading = false;
        ListingTable table(writer, {{"#", true}, {"Name"}, {"Member Type"}}, style);
        for (uint32_t i = 0; i < members->count; ++i) {
            const qor_member_entry &e = members->entries[i];
            std::string name(data::name_text(e.name));
            std::string type(data::field_text(e.type, sizeof e.type));
            // Data sets and views are the types whose contents are shown later; the name is copied
            // here because add_row below moves it away.
            if (data::same_name(type, "DATA") || data::same_name(type, "VIEW"))
                data_members.push_back(name);
            table.add_row({std::to_string(i + 1), std::move(name), std::move(type)});
        }
    }
    // data_members owns copies of the names, so the list can be released before the members are
    // opened, and on the NODS path too.
    data::free_member_list(members);
    if (members_only) return true;
    bool ok = true;
    for (const std::string &name : data_members) {
        writer.new_page();
        // The call stands left of && so that it runs even after a failure: one bad member makes
        // the result false but does not keep the later ones from being shown.
        ok = show_data_set(library + "." + name, writer) && ok;
    }
    return ok;
}

}  // namespace

// Checks the whole request before the writer is created. Both routes report their own failures, so
// here they only turn into kStepFailed.
int32_t run_contents_procedure(const lang::ProcedureCall &call) {
    ContentsRequest request;
    if (!read_request(call, request)) return kStepFailed;
    lang::MacroProcessor &macros = lang::Language::current().macros();
    std::string error;
    if (!input_data_set(call.statement, request.data_set, error)) {
        macros.error(call.line, error);
        return kStepFailed;
    }
    // Splits at the first dot: work._ALL_ gives the library work, upper-cased for show_library.
    // The rest must be _ALL_ with nothing after it, so a name followed by options is taken as a
    // single data set.
    const size_t dot = request.data_set.find('.');
    const bool whole_library =
        dot != std::string::npos && data::same_name(request.data_set.substr(dot + 1), "_ALL_");
    if (request.members_only && !whole_library) {
        macros.error(call.line, "NODS lists the members of a library: it needs DATA=library._ALL_.");
        return kStepFailed;
    }
    ListingWriter writer;
    const bool ok = whole_library
                        ? show_library(kernel::upper_name(request.data_set.substr(0, dot)),
                                       request.members_only, writer)
                        : show_data_set(request.data_set, writer);
    return ok ? 0 : kStepFailed;
}

}  // namespace qor::procs
