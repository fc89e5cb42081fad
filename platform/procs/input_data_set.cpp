/*
 * Settles which data set a procedure reads: DATA= is used as written unless it names _LAST_, and
 * otherwise the session option _LAST_ supplies the name.
 */
#include "procs/input_data_set.h"

#include "kernel/names.h"
#include "lang/language.h"
#include "procs/statement_options.h"

namespace qor::procs {

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

bool input_data_set(std::string_view statement, std::string &data_set, std::string &error) {
    data_set.clear();
    if (statement_option_value(statement, "DATA", data_set)) {
        // A value starting with "(" has options but no name.
        if (data_set.empty() || data_set[0] == '(') {
            error = "DATA= names no data set.";
            return false;
        }
        size_t paren = data_set.find('(');
        std::string name = data_set.substr(0, paren);
        while (!name.empty() && blank(name.back())) name.pop_back();
        if (kernel::upper_name(name) != "_LAST_") return true;
        // Only the name is erased: with _LAST_ set to WORK.A, "_LAST_(OBS=5)" leaves "(OBS=5)" and
        // ends as "WORK.A(OBS=5)".
        data_set.erase(0, name.size());  // the options stay with the name _LAST_ stands for
    }
    std::string last = lang::Language::current().options().text("_LAST_");
    if (last.empty() || last == "_NULL_") {
        error =
            "No data set to read: DATA= is not given and no data set has been created "
            "in this session (_LAST_=_NULL_).";
        return false;
    }
    data_set.insert(0, last);
    return true;
}

}  // namespace qor::procs
