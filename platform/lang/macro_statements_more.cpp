// The macro statements %SYMDEL and %ABORT, and the "&=name" items of %PUT.

#include "lang/macro_processor.h"
#include "lang/macro_text.h"

namespace qor::lang {

// Quoting marks go before parsing, and an unknown option returns before anything is deleted. A bad
// name is reported and the loop goes on, so the other names are still handled.
void MacroProcessor::run_symdel(std::string_view resolved, int line) {
    std::string text = unquote(resolved);
    bool nowarn = false;
    if (size_t slash = text.find('/'); slash != std::string::npos) {
        std::string option = kernel::upper_name(trim(std::string_view(text).substr(slash + 1)));
        if (option != "NOWARN") {
            error(line, "The option '" + option + "' of %SYMDEL is not known; it has NOWARN.");
            return;
        }
        nowarn = true;
        // Cuts the option off so that the split sees names alone: "a b / nowarn" leaves "a b ".
        text.resize(slash);
    }
    std::vector<std::string> names = statement_words(text);
    if (names.empty()) {
        error(line, "The %SYMDEL statement names no macro variable.");
        return;
    }
    for (const std::string &name : names) {
        std::string upper = kernel::upper_name(name);
        // The erase runs inside the last condition, so it is reached after the name passed both
        // checks. It works on the global table, and NOWARN silences the warning for a missing name
        // but neither error.
        if (!valid_macro_name(name)) {
            error(line, "The name '" + name + "' is not valid in %SYMDEL.");
        } else if (variables_.read_only(name)) {
            error(line, "The automatic variable " + upper + " cannot be deleted.");
        } else if (!variables_.global().values.erase(name) && !nowarn) {
            warning(line, "The global macro variable " + upper +
                              " was not deleted by %SYMDEL: it does not exist.");
        }
    }
}

// A refused option returns before the flags are set, so a misspelled %ABORT reports an error and
// ends nothing.
void MacroProcessor::run_abort(std::string_view resolved, int line) {
    std::string option = kernel::upper_name(trim(unquote(resolved)));
    if (!option.empty() && option != "CANCEL") {
        error(line, "The option '" + option + "' of %ABORT is not known; it has CANCEL.");
        return;
    }
    error(line, option.empty() ? "%ABORT: the program is ended."
                               : "%ABORT CANCEL: the rest of the program is not run.");
    program_aborted_ = true;
    aborting_ = true;  // the running macros stop
}

std::string MacroProcessor::put_named_values(std::string_view text, Scope *scope, int line) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Anything but "&=" followed by a name start is copied one character at a time, as is an
        // "&" that carries a quoting mark.
        if (text[i] != '&' || i + 2 >= text.size() || text[i + 1] != '=' ||
            !is_name_start(static_cast<unsigned char>(text[i + 2])) ||
            (i > 0 && text[i - 1] == kQuoteMark)) {
            out += text[i++];
            continue;
        }
        size_t end = i + 2;
        while (end < text.size() && is_name_char(static_cast<unsigned char>(text[end]))) ++end;
        std::string name(text.substr(i + 2, end - i - 2));
        const std::string *value = variables_.lookup(scope, name);
        if (value) {
            out += kernel::upper_name(name) + "=" + *value;
        } else {
            warning(line,
                    "Apparent symbolic reference " + kernel::upper_name(name) + " not resolved.");
            out += text.substr(i, end - i);
        }
        // Scanning resumes after the name, so an inserted value is not searched for further
        // references and a "." behind the name stays in the output.
        i = end;
    }
    return out;
}

}  // namespace qor::lang
