// The values of macro functions met in macro text.

#include "kernel/names.h"
#include "lang/expander.h"
#include "lang/input.h"
#include "lang/macro_arguments.h"
#include "lang/macro_eval.h"
#include "lang/macro_functions_text.h"
#include "lang/macro_processor.h"
#include "lang/macro_sysevalf.h"
#include "lang/macro_sysfunc.h"
#include "lang/macro_text.h"

namespace qor::lang {

namespace {

bool is_quoting_function(std::string_view upper) {
    return upper == "STR" || upper == "QUOTE" || upper == "NRQUOTE" || upper == "BQUOTE" ||
           upper == "NRBQUOTE";
}

// These functions take a variable name as their argument; symbol_value answers for all four of
// them.
bool is_symbol_function(std::string_view upper) {
    return upper == "SYMEXIST" || upper == "SYMGLOBL" || upper == "SYMLOCAL" || upper == "SUPERQ";
}

}  // namespace

// Names are compared exactly, so the caller passes them in upper case. The list goes together with
// the branches of function_value: a name accepted here that has no branch there would be evaluated
// as %EVAL at its end.
bool is_macro_function(std::string_view upper) {
    return upper == "EVAL" || upper == "NRSTR" || upper == "UPCASE" || upper == "LENGTH" ||
           upper == "UNQUOTE" || upper == "SYSEVALF" || upper == "SYSFUNC" ||
           is_quoting_function(upper) || is_symbol_function(upper) || is_text_function(upper);
}

// The text is split before anything in it is resolved, so a comma that comes out of a variable's
// value stays inside its argument. Each argument is then expanded, trimmed and freed of its
// quoting marks.
std::vector<std::string> Expander::resolved_arguments(const std::string &raw) {
    std::vector<std::string> out;
    for (const std::string &arg : split_arguments(percent_escapes(raw))) {
        out.push_back(unquote(trim_quoted(macros_.expand(arg, in_.scope(), line()))));
        // The list may be cut short here, so callers test aborting() before they use it.
        if (macros_.aborting()) break;
    }
    return out;
}

// The argument is expanded first, so the name may itself be the result of macro text. %SYMEXIST,
// %SYMGLOBL and %SYMLOCAL answer "1" or "0"; an invalid name is an error with an empty result.
std::string Expander::symbol_value(const std::string &name, const std::string &raw) {
    std::string symbol = unquote(trim(macros_.expand(raw, in_.scope(), line())));
    if (macros_.aborting()) return {};
    if (!valid_macro_name(symbol)) {
        macros_.error(line(), "The argument of %" + name + " is not a macro variable name: '" +
                                  symbol + "'.");
        return {};
    }
    MacroVariables &variables = macros_.variables();
    if (name == "SYMGLOBL") return variables.global().find(symbol) ? "1" : "0";
    if (name == "SYMLOCAL") {
        // The walk goes outward through the calling macros and stops at a scope without an owner,
        // which stands for open code. A variable local to a caller therefore counts as local here
        // too.
        for (Scope *s = in_.scope(); s && !s->owner.empty(); s = s->parent)
            if (s->find(symbol)) return "1";
        return "0";
    }
    const std::string *value = variables.lookup(in_.scope(), symbol);
    if (name == "SYMEXIST") return value ? "1" : "0";
    // %SUPERQ: the value as it is, nothing in it resolved.
    if (!value) {
        // A warning leaves SYSERR and SYSCC as they are, unlike the error for an invalid name
        // above.
        macros_.warning(
            line(), "Apparent symbolic reference " + kernel::upper_name(symbol) + " not resolved.");
        return {};
    }
    return quote_edges(quote_specials(*value));
}

// The order of the branches decides how the argument is resolved. %NRSTR quotes it unexpanded, the
// symbol, text, %SYSEVALF and %SYSFUNC branches do their own resolving, and the functions further
// down share one expansion of the whole argument.
std::string Expander::function_value(const std::string &name, const std::string &raw) {
    Scope *scope = in_.scope();
    if (name == "NRSTR") return quote_edges(quote_specials(percent_escapes(raw)));
    if (is_symbol_function(name)) return symbol_value(name, raw);
    // %LOWCASE is kept out because its commas are plain text. It is handled with %UPCASE below, on
    // the unsplit argument, where the quoting marks are also left in place.
    if (is_text_function(name) && name != "LOWCASE") {
        std::vector<std::string> args = resolved_arguments(raw);
        if (macros_.aborting()) return {};
        TextFunctionResult r = run_text_function(name, args);
        if (!r.ok) {
            macros_.error(line(), "%" + name + ": " + r.error);
            return {};
        }
        if (!r.warning.empty()) macros_.warning(line(), "%" + name + ": " + r.warning);
        return r.value;
    }
    if (name == "SYSEVALF") {
        std::vector<std::string> args = resolved_arguments(raw);
        if (macros_.aborting()) return {};
        if (args.size() > 2) {
            macros_.error(line(), "%SYSEVALF takes an expression and at most one conversion.");
            return {};
        }
        // A conversion that was not given is passed on as an empty string.
        FloatEvalResult r = evaluate_float(args[0], args.size() == 2 ? args[1] : std::string());
        if (!r.ok) {
            macros_.error(line(), "%SYSEVALF: " + r.error);
            return {};
        }
        return r.value;
    }
    if (name == "SYSFUNC") return sysfunc_value(raw);
    std::string resolved = macros_.expand(percent_escapes(raw), scope, line());
    if (macros_.aborting()) return {};  // the argument went too deep: reported once
    if (is_quoting_function(name)) return quote_edges(quote_specials(resolved));
    // %UNQUOTE: the text without its quoting, resolved again.
    if (name == "UNQUOTE") return macros_.expand(unquote(resolved), scope, line());
    if (name == "UPCASE" || name == "LOWCASE") {
        for (char &c : resolved)
            c = name == "UPCASE" ? kernel::ascii_upper(c) : kernel::ascii_lower(c);
        return resolved;
    }
    // The length is counted in bytes, after trimming and without the quoting marks, which would
    // otherwise add to it.
    if (name == "LENGTH") return std::to_string(unquote(trim_quoted(resolved)).size());
    EvalResult r = evaluate(resolved);  // %EVAL
    if (!r.ok) {
        macros_.error(line(), "%EVAL: " + r.error);
        return {};
    }
    return std::to_string(r.value);
}

// The outer split separates the call from its format; the arguments inside the parentheses are
// split later by resolved_arguments. The first part must be the whole call, ending in its closing
// parenthesis.
std::string Expander::sysfunc_value(const std::string &raw) {
    std::vector<std::string> parts = split_arguments(raw);
    std::string_view call = trim(parts[0]);
    size_t open = call.find('(');
    // The test for a missing parenthesis comes before call.back(), which must not be used on an
    // empty call.
    if (parts.size() > 2 || open == std::string_view::npos || call.back() != ')') {
        macros_.error(line(),
                      "%SYSFUNC needs a function call such as name(arguments) and at "
                      "most one format.");
        return {};
    }
    std::string name = unquote(macros_.expand(call.substr(0, open), in_.scope(), line()));
    // For abs(-5) the parenthesis is at 3 and the size is 7, so 7 - 3 - 2 = 2 characters are taken
    // from position 4: "-5".
    std::string inner(call.substr(open + 1, call.size() - open - 2));
    std::vector<std::string> args;
    // Blank parentheses mean no arguments at all, not one empty argument.
    if (!trim(inner).empty()) args = resolved_arguments(inner);
    std::string format;
    if (parts.size() == 2) format = unquote(macros_.expand(parts[1], in_.scope(), line()));
    // One test covers the name, the arguments and the format, so the library is not called with
    // texts that were left unresolved.
    if (macros_.aborting()) return {};
    SysfuncResult r = call_library_function(macros_.function_library(), name, args, format);
    if (!r.ok) {
        macros_.error(line(), "%SYSFUNC: " + r.error);
        return {};
    }
    return r.value;
}

}  // namespace qor::lang
