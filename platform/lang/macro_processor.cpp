/*
 * Keeps the macro definitions and variables of a session and carries out the macro statements.
 * define compiles a definition into the table, find_macro hands it out, and start_macro binds
 * arguments to a new scope and returns a MacroRun. Text is resolved by expand, which builds an
 * Input and an Expander for each call and can be entered again from inside that Expander. The
 * nesting count and the aborting flag are shared by these calls: once the flag is set, expand
 * yields empty text and start_macro yields null until clear_abort is called.
 */
#include "lang/macro_processor.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lang/expander.h"
#include "lang/input.h"
#include "lang/macro_eval.h"
#include "lang/macro_text.h"

namespace qor::lang {

// The log is held by reference and must outlive the processor.
MacroProcessor::MacroProcessor(kernel::Log &log, MacroHooks hooks)
    : log_(log), hooks_(std::move(hooks)) {}

// Besides writing the message this raises SYSERR to the code of a failed statement, so a reported
// error also shows in the program's variables.
void MacroProcessor::error(int line, std::string_view message) {
    log_.error("Line " + std::to_string(line) + ": " + std::string(message));
    set_return_code(kStatementFailed);
}

void MacroProcessor::warning(int line, std::string_view message) {
    log_.warning("Line " + std::to_string(line) + ": " + std::string(message));
}

// SYSERR takes each new code, even a lower one, while highest_code_ and SYSCC go only upward from
// their current values.
void MacroProcessor::set_return_code(int32_t code) {
    variables_.set_automatic("SYSERR", std::to_string(code));
    if (code > highest_code_) {
        highest_code_ = code;
    }
    double syscc = 0;
    const std::string *current = variables_.global().find("SYSCC");
    // The comparison uses the variable's own text, not highest_code_, so the two can differ if
    // SYSCC was changed in between. A missing or non-numeric SYSCC is replaced.
    if (!current || !read_number(*current, syscc) || code > syscc)
        variables_.set_automatic("SYSCC", std::to_string(code));
}

void MacroProcessor::echo_source_line(int number, std::string_view line, bool always) {
    if (!always && !option_on("SOURCE")) return;
    std::string text = std::to_string(number);
    // The number is padded to six columns but is followed by at least one blank: 12 gets four
    // blanks, 123456 gets one.
    text.resize(std::max<size_t>(text.size() + 1, 6), ' ');
    text.append(line);
    log_.plain(text);
}

std::shared_ptr<const MacroDefinition> MacroProcessor::find_macro(std::string_view name) const {
    auto it = macros_.find(name);
    return it == macros_.end() ? nullptr : it->second;
}

// The definition is stored only after both its header and its body have compiled, so a failed one
// leaves an earlier macro of that name in place.
bool MacroProcessor::define(std::string_view definition, int line) {
    std::string_view header, body;
    if (!split_definition(definition, header, body)) {
        error(line, "The %MACRO statement is not ended by ';'.");
        return false;
    }
    auto macro = std::make_shared<MacroDefinition>();
    std::string problem;
    if (!parse_macro_header(header, *macro, problem) ||
        !compile_macro_body(body, *macro, problem)) {
        error(line, "The macro " + (macro->name.empty() ? std::string("definition") : macro->name) +
                        " is not defined: " + problem);
        return false;
    }
    // A macro that is running holds its own shared pointer, so replacing the entry does not take
    // its program away.
    macros_[macro->name] = std::move(macro);
    return true;
}

// Fills a new scope with the parameters and then lays the arguments over them. On an error null is
// returned and the scope is dropped, so no partly bound macro can run.
std::unique_ptr<MacroRun> MacroProcessor::start_macro(
    std::shared_ptr<const MacroDefinition> definition, const std::vector<std::string> &arguments,
    Scope *caller, int line) {
    if (aborting_) return nullptr;
    if (depth_ >= kMaxDepth) {
        error(line,
              "The macro " + definition->name + " was called " + std::to_string(kMaxDepth) +
                  " levels deep; it calls itself without end. The running macros are stopped.");
        // With the flag set, further calls are turned away at the top without repeating the
        // message.
        aborting_ = true;
        return nullptr;
    }
    auto scope = std::make_unique<Scope>();
    scope->owner = definition->name;
    scope->parent = caller;
    // Each parameter exists from the start: keyword ones with their default, positional ones
    // empty, which is also the value of an argument that was left out.
    for (const MacroParameter &p : definition->parameters)
        scope->values.insert(p.name).value = p.keyword ? p.default_value : std::string();
    size_t positional = 0;
    for (const std::string &arg : arguments) {
        std::string_view a = trim_quoted(arg);
        // An argument that begins with a name, optional blanks and '=' is a keyword argument. For
        // "x = 1" the name ends at 1 and '=' is at 2, so X gets "1". Text of this shape is not
        // tried as a positional value when the name is unknown; it is an error.
        size_t n = 0;
        while (n < a.size() && is_name_char(static_cast<unsigned char>(a[n]))) ++n;
        size_t eq = n;
        while (eq < a.size() && a[eq] == ' ') ++eq;
        if (n > 0 && eq < a.size() && a[eq] == '=') {
            std::string key = kernel::upper_name(a.substr(0, n));
            std::string *slot = scope->find(key);
            if (!slot) {
                error(line, "The keyword parameter " + key + " was not defined with macro " +
                                definition->name + ".");
                return nullptr;
            }
            *slot = std::string(trim_quoted(a.substr(eq + 1)));
            continue;
        }
        // Keyword parameters take no positional values. With parameters a, k= and b, the arguments
        // 1 and 2 go to a and b.
        while (positional < definition->parameters.size() &&
               definition->parameters[positional].keyword)
            ++positional;
        if (positional >= definition->parameters.size()) {
            if (a.empty() && arguments.size() == 1) continue;  // %m() of a macro without parameters
            error(line, "More positional parameters were found than were defined for macro " +
                            definition->name + ".");
            return nullptr;
        }
        scope->values.insert(definition->parameters[positional++].name).value = std::string(a);
    }
    return std::make_unique<MacroRun>(*this, std::move(definition), std::move(scope), line);
}

// The level is granted in the initializer, before the count goes up, so exactly kMaxNesting levels
// can be open at once. A refused level sets the aborting flag after its one message, and later
// attempts then stay silent.
MacroProcessor::Nesting::Nesting(MacroProcessor &macros, int line)
    : macros_(macros), entered_(!macros.aborting_ && macros.nesting_ < kMaxNesting) {
    if (entered_) {
        ++macros_.nesting_;
        return;
    }
    if (macros_.aborting_) return;  // already stopping: reported before
    macros_.error(line, "The macro text is nested more than " + std::to_string(kMaxNesting) +
                            " levels deep in macro functions, macro arguments or macro "
                            "statements. The running macros are stopped.");
    macros_.aborting_ = true;
}

MacroProcessor::Nesting::~Nesting() {
    // A refused level was not counted; taking it off anyway would unbalance the unsigned count.
    if (entered_) --macros_.nesting_;
}

// The text gets an Input of its own, so resolving it cannot read on into the caller's text. Macro
// functions found in it call back into expand, and the Nesting guard bounds that recursion. Empty
// text may mean a stop, so callers that must tell the difference test aborting().
std::string MacroProcessor::expand(std::string_view text, Scope *scope, int line) {
    Nesting nesting(*this, line);
    if (!nesting.entered()) return {};
    Input input(*this, scope);
    input.push_text(std::string(text));
    Expander expander(*this, input, false, line);
    std::string out;
    expander.read_all(out);
    return out;
}

void MacroProcessor::run_let(std::string_view text, Scope *scope, int line) {
    // The first '=' separates name and value; any later one belongs to the value, so a=b=c assigns
    // "b=c" to a.
    size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        error(line, "Expected '=' in the %LET statement.");
        return;
    }
    // The name loses its quoting marks, but the value keeps them, so quoted text stays quoted in
    // the variable.
    std::string name = unquote(trim(text.substr(0, eq)));
    std::string value(trim_quoted(text.substr(eq + 1)));
    for (char &c : value)
        if (c == '\n' || c == '\r') c = ' ';  // line ends of macro text are blanks in a value
    switch (variables_.assign(scope, name, std::move(value))) {
        case Assign::ok:
            return;
        case Assign::bad_name:
            return error(line, "The macro variable name '" + name + "' is not valid in %LET.");
        case Assign::read_only:
            return error(line, "The macro variable " + kernel::upper_name(name) +
                                   " is read-only and cannot be assigned.");
        case Assign::global_is_local:
            return;
    }
}

// _USER_ means local and global variables, and _ALL_ adds the automatic ones. Local scopes are
// written first, from the innermost outward.
void MacroProcessor::put_variables(std::string_view which, Scope *scope) {
    std::string w = kernel::upper_name(which);
    bool user = w == "_USER_" || w == "_ALL_", automatic = w == "_AUTOMATIC_" || w == "_ALL_";
    bool global = user || w == "_GLOBAL_", local = user || w == "_LOCAL_";
    if (local) {
        for (Scope *s = scope; s; s = s->parent) {
            for (const SymbolTable::Entry *e : s->values.in_name_order())
                log_.plain(s->owner + " " + kernel::upper_name(e->name) + " " + unquote(e->value));
            // _LOCAL_ stops after the current scope; _USER_ and _ALL_ go on through the callers.
            if (w == "_LOCAL_") break;
        }
    }
    for (const SymbolTable::Entry *e : variables_.global().values.in_name_order()) {
        // The read-only mark is what separates automatic variables from the user's in the global
        // table.
        bool is_automatic = e->read_only;
        if ((is_automatic && automatic) || (!is_automatic && global))
            log_.plain(std::string(is_automatic ? "AUTOMATIC " : "GLOBAL ") +
                       kernel::upper_name(e->name) + " " + unquote(e->value));
    }
}

// Writes the text to the log as plain text, unless it is one of the variable list names or starts
// with a severity prefix.
void MacroProcessor::run_put(std::string_view resolved, Scope *scope, int line) {
    std::string text = put_named_values(trim(resolved), scope, line);
    for (char &c : text)
        if (c == '\n' || c == '\r') c = ' ';
    // The list names count only when they are the whole text; as part of a longer text they are
    // written as they are.
    std::string upper = kernel::upper_name(unquote(text));
    if (upper == "_USER_" || upper == "_GLOBAL_" || upper == "_AUTOMATIC_" || upper == "_ALL_" ||
        upper == "_LOCAL_")
        return put_variables(upper, scope);
    std::string plain = unquote(text);
    // The prefix and one blank after it are removed, so "NOTE: done" writes "done" as a note. The
    // text goes straight to the log and not through error(), so no line number is added and the
    // return code is not set here.
    for (auto [prefix, severity] : {std::pair{"ERROR:", kernel::Severity::error},
                                    std::pair{"WARNING:", kernel::Severity::warning},
                                    std::pair{"NOTE:", kernel::Severity::note}}) {
        std::string_view p = prefix;
        if (plain.size() >= p.size() &&
            kernel::same_name(std::string_view(plain).substr(0, p.size()), p)) {
            std::string_view body = std::string_view(plain).substr(p.size());
            if (!body.empty() && body.front() == ' ') body.remove_prefix(1);
            log_.write(severity, body);
            return;
        }
    }
    log_.plain(plain);
}

// Words are split at any whitespace, line ends included, and a blank text gives an empty list.
std::vector<std::string> statement_words(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Names are declared one by one: a failed name is reported and the ones after it are still tried.
void MacroProcessor::run_global(std::string_view resolved, Scope *scope, int line) {
    for (const std::string &name : statement_words(unquote(resolved))) {
        Assign a = variables_.declare_global(scope, name);
        if (a == Assign::bad_name) error(line, "The name '" + name + "' is not valid in %GLOBAL.");
        if (a == Assign::global_is_local)
            error(line, "Attempt to %GLOBAL a name (" + kernel::upper_name(name) +
                            ") which exists in a local environment.");
    }
}

void MacroProcessor::run_local(std::string_view resolved, Scope *scope, int line) {
    // Open code is either no scope or one without an owner. The test must come before the loop,
    // which dereferences the scope.
    if (!scope || scope->owner.empty()) {
        error(line, "The %LOCAL statement is not valid in open code.");
        return;
    }
    for (const std::string &name : statement_words(unquote(resolved))) {
        Assign a = variables_.declare_local(*scope, name);
        if (a == Assign::bad_name) error(line, "The name '" + name + "' is not valid in %LOCAL.");
        if (a == Assign::read_only)
            error(line,
                  "The automatic variable " + kernel::upper_name(name) + " cannot be made local.");
    }
}

}  // namespace qor::lang
