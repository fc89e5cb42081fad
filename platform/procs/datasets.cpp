/*
 * Manages the members of one library, statement by statement. run_datasets splits each statement
 * into words and hands them to a Datasets object, which holds the step's settings, the failure
 * flag, the line number for errors and a COPY that has not run yet. The options must be read
 * first, since they set the library and the default member type. A COPY waits in copy_ while
 * SELECT and EXCLUDE statements add names to it, and runs before the next other statement or at
 * the end of the step. A statement that fails marks the step as failed but lets later statements
 * run.
 */
#include "procs/datasets.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "data/catalog.h"
#include "data/libraries.h"
#include "data/library_engine.h"
#include "data/member_rename.h"
#include "data/names.h"
#include "lang/language.h"
#include "lang/runner.h"
#include "lang/step_context.h"
#include "procs/host_procedures.h"
#include "procs/listing.h"
#include "procs/listing_page.h"
#include "procs/member_copy.h"
#include "procs/text_table.h"
#include "qorhost/status.h"

namespace qor::procs {

namespace {

// Words of a statement; "=" and "/" are words of their own.
std::vector<std::string> words_of(const std::string &text) {
    std::vector<std::string> words;
    std::string word;
    // Moving a string out leaves it in an unspecified state, so clear is needed before word
    // collects the next characters. LIB=A/B becomes LIB, =, A, / and B, with or without blanks
    // around the signs.
    auto flush = [&] {
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            flush();
        } else if (c == '=' || c == '/') {
            flush();
            words.emplace_back(1, c);
        } else {
            word += c;
        }
    }
    flush();
    return words;
}

bool is_one_of(const std::string &word, std::initializer_list<const char *> names) {
    for (const char *name : names)
        if (data::same_name(word, name)) return true;
    return false;
}

// ALL is accepted beside the types that have a member suffix, so code that gets a checked type
// must still handle ALL, as delete_member and run_change do.
bool known_type(const std::string &type) {
    return data::same_name(type, "ALL") || data::member_type_suffix(type) != nullptr;
}

// The defaults of the step, kept when the procedure statement gives no option. The library and
// memtype are stored in upper case, which the plain string comparisons with ALL and the type names
// rely on.
struct Settings {
    std::string library = "WORK";
    std::string memtype = "DATA";
    bool list = true;
    bool warn = true;
};

// Holds the state of one DATASETS step. failed_ is only ever set to true, so one bad statement
// decides the step's result however many succeed after it.
class Datasets {
  public:
    explicit Datasets(lang::Language &language)
        : language_(language), log_(language.host().log()) {}

    // The line of the statement read now; its errors carry it.
    void at_line(int line) { line_ = line; }

    // The procedure statement's options; false after an error.
    bool read_options(const std::vector<std::string> &w) {
        size_t first = 0;  // the options follow the procedure's name
        while (first < w.size() && !data::same_name(w[first], "DATASETS")) ++first;
        for (size_t i = first + 1; i < w.size(); ++i) {
            if (is_one_of(w[i], {"NOLIST"})) {
                settings_.list = false;
            } else if (is_one_of(w[i], {"NOWARN"})) {
                settings_.warn = false;
            } else if (is_one_of(w[i], {"LIBRARY", "LIB", "DDNAME", "DD"}) ||
                       is_one_of(w[i], {"MEMTYPE", "MTYPE", "MT"})) {
                std::string value;
                if (!option_value(w, i, value)) return false;
                // option_value has moved i from the option's name to its value, two words on, so
                // the name is now at i - 2.
                if (is_one_of(w[i - 2], {"MEMTYPE", "MTYPE", "MT"})) {
                    if (!check_type(value)) return false;
                    settings_.memtype = data::upper(value);
                } else {
                    settings_.library = data::upper(value);
                }
            } else {
                error("The option " + data::upper(w[i]) +
                      " is not valid in the PROC DATASETS statement.");
                return false;
            }
        }
        if (!data::valid_libref(settings_.library)) {
            error("The library reference " + settings_.library + " is not valid.");
            return false;
        }
        if (!data::library_assigned(settings_.library)) {
            error("The library " + settings_.library + " is not assigned.");
            return false;
        }
        return true;
    }

    // Lists members of all types, whatever MEMTYPE= says. A failure here is reported but does not
    // set failed_, and the step's statements still run.
    void list_members() {
        if (!settings_.list) return;
        qor_member_list *members = nullptr;
        qor_status status = data::list_members(settings_.library, "ALL", members);
        if (status != QOR_OK) {
            report(status);
            return;
        }
        std::string text = "Directory of library " + settings_.library + "\n\n";
        // A row takes 4 + 2 + 32 + 2 + 8 characters and a newline, 49 in all, when the values keep
        // within their widths. snprintf cuts a row that would not fit and still ends it with a
        // null.
        char line[96];
        std::snprintf(line, sizeof line, "%4s  %-32s  %-8s\n", "#", "Name", "Type");
        text += line;
        for (uint32_t i = 0; i < members->count; ++i) {
            const qor_member_entry &e = members->entries[i];
            std::string name(data::name_text(e.name));
            std::string type(data::field_text(e.type, sizeof e.type));
            std::snprintf(line, sizeof line, "%4u  %-32s  %-8s\n", i + 1, name.c_str(),
                          type.c_str());
            text += line;
        }
        data::free_member_list(members);
        ListingWriter writer;
        writer.text_block(text);
    }

    // DELETE name ... [/ MEMTYPE=type]: every name is tried.
    void run_delete(const std::vector<std::string> &w) {
        // For DELETE A B / MT=VIEW the words are DELETE, A, B, /, MT, = and VIEW. The slash sets
        // end to 3, so the names are words 1 and 2, and VIEW replaces the procedure's MEMTYPE= for
        // this statement only.
        std::string memtype = settings_.memtype;
        size_t end = w.size();
        for (size_t i = 1; i < w.size(); ++i) {
            if (w[i] != "/") continue;
            end = i;
            for (size_t j = i + 1; j < w.size(); ++j) {
                if (!is_one_of(w[j], {"MEMTYPE", "MTYPE", "MT"})) {
                    error("The option " + data::upper(w[j]) +
                          " is not valid in the DELETE statement.");
                    failed_ = true;
                    return;
                }
                std::string value;
                // Both helpers have logged the error and set failed_. Returning here, before the
                // delete loop, means that a bad option deletes nothing.
                if (!option_value(w, j, value) || !check_type(value)) return;
                memtype = data::upper(value);
            }
            break;
        }
        // Covers DELETE alone, where w.size() is 1, and DELETE followed at once by a slash.
        if (end == 1) {
            error("The DELETE statement names no member.");
            failed_ = true;
            return;
        }
        for (size_t i = 1; i < end; ++i) delete_member(w[i], memtype);
    }

    // CHANGE old=new ... [/ MEMTYPE=type]: renames members in place.
    void run_change(const std::vector<std::string> &w) {
        std::string memtype = settings_.memtype;
        size_t end = w.size();
        if (!statement_memtype(w, "CHANGE", end, memtype)) return;
        // rename_member is given a single type, so ALL, whether written here or inherited from the
        // procedure statement, is taken as DATA.
        if (memtype == "ALL") memtype = "DATA";
        if (end == 1) {
            error("The CHANGE statement names no member.");
            failed_ = true;
            return;
        }
        // Each pair takes three words: old, = and new. For CHANGE A=B C=D the loop stops at words
        // 1 and 4. A pair is renamed as soon as it is read, so the pairs before a malformed one
        // stay renamed.
        for (size_t i = 1; i < end; i += 3) {
            if (i + 2 >= end || w[i + 1] != "=") {
                error("The CHANGE statement takes pairs old=new.");
                failed_ = true;
                return;
            }
            change_member(w[i], w[i + 2], memtype);
        }
    }

    // COPY OUT=ref [IN=ref] [MEMTYPE=DATA]: copies the library's data
    // members, or those the SELECT statements after it name, less those
    // the EXCLUDE statements name. The copy runs at the next statement
    // that is neither, or at the end of the step.
    void begin_copy(const std::vector<std::string> &w) {
        // A COPY that still waits would be lost when copy_ is overwritten below, so it runs first.
        // After run_datasets has already done this, the call does nothing.
        finish_copy();
        Copy copy;
        copy.from = settings_.library;
        for (size_t i = 1; i < w.size(); ++i) {
            if (!is_one_of(w[i], {"OUT", "OUTLIB", "IN", "INLIB", "MEMTYPE", "MTYPE", "MT"})) {
                error("The option " + data::upper(w[i]) + " is not valid in the COPY statement.");
                failed_ = true;
                return;
            }
            const std::string option = w[i];
            std::string value;
            if (!option_value(w, i, value)) return;
            if (is_one_of(option, {"OUT", "OUTLIB"}))
                copy.to = data::upper(value);
            else if (is_one_of(option, {"IN", "INLIB"}))
                copy.from = data::upper(value);
            else if (!data::same_name(value, "DATA")) {
                error("COPY copies data members only; MEMTYPE=" + data::upper(value) +
                      " is not supported.");
                failed_ = true;
                return;
            }
        }
        if (copy.to.empty()) {
            error("The COPY statement needs OUT=.");
            failed_ = true;
            return;
        }
        for (const std::string *ref : {&copy.from, &copy.to}) {
            if (!data::valid_libref(*ref) || !data::library_directories(*ref)) {
                error("The library " + *ref + " is not assigned.");
                failed_ = true;
                return;
            }
        }
        // The directories are compared and not the names, so two references for which
        // library_directories gives equal results count as one library.
        if (data::library_directories(copy.from) == data::library_directories(copy.to)) {
            error("COPY cannot copy the library " + copy.from + " into itself.");
            failed_ = true;
            return;
        }
        // copy_ is set only once every check has passed. After a refused COPY it is empty, so a
        // SELECT that follows is refused as an invalid statement instead of joining an older copy.
        copy_ = std::move(copy);
    }

    // SELECT and EXCLUDE name the members of the COPY before them; false
    // when there is no COPY to take them.
    bool copy_selection(const std::vector<std::string> &w) {
        if (!copy_) return false;
        // Any first word but SELECT lands in exclude, so the caller must pass only these two
        // statements. Several SELECT or EXCLUDE statements after one COPY add up.
        auto &names = data::same_name(w[0], "SELECT") ? copy_->select : copy_->exclude;
        for (size_t i = 1; i < w.size(); ++i) {
            if (!data::valid_member_name(w[i])) {
                error("The member name " + w[i] + " is not valid.");
                failed_ = true;
                // One bad name drops the whole copy, so nothing is copied from a selection read
                // only in part. The result is still true because the statement has been dealt with
                // and its error logged.
                copy_.reset();
                return true;
            }
            names.push_back(data::upper(w[i]));
        }
        return true;
    }

    // Runs the waiting copy, if there is one. It can be called before any statement and again at
    // the end of the step, since copy_ is emptied before the work starts and a second call returns
    // at once. Each member is tried even after another has failed.
    void finish_copy() {
        if (!copy_) return;
        Copy copy = std::move(*copy_);
        copy_.reset();
        std::vector<std::string> members = copy.select;
        // An empty selection stands for all data members of the source library, listed now and not
        // when the COPY statement was read.
        if (members.empty()) {
            qor_member_list *list = nullptr;
            qor_status status = data::list_members(copy.from, "DATA", list);
            if (status != QOR_OK) {
                report(status);
                failed_ = true;
                return;
            }
            for (uint32_t i = 0; i < list->count; ++i)
                members.emplace_back(data::name_text(list->entries[i].name));
            data::free_member_list(list);
        }
        for (const std::string &member : members) {
            bool excluded = false;
            // Exact comparison is enough for selected names because copy_selection stores both
            // lists in upper case. With SELECT A B and EXCLUDE B, only A is copied.
            for (const std::string &e : copy.exclude) excluded |= e == member;
            if (excluded) continue;
            int64_t observations = 0;
            qor_status status = copy_data_member(copy.from, member, copy.to, observations);
            if (status == QOR_OK) {
                log_.note("Copying " + copy.from + "." + member + " to " + copy.to + "." + member +
                          " (memtype=DATA): " + std::to_string(observations) +
                          (observations == 1 ? " observation." : " observations."));
            } else {
                report(status);
                error("The member " + copy.from + "." + member + " was not copied.");
                failed_ = true;
            }
        }
    }

    // CONTENTS [DATA=name|_ALL_]: the attributes and variables of members.
    void run_contents(const std::vector<std::string> &w) {
        std::string which = "_ALL_";
        for (size_t i = 1; i < w.size(); ++i) {
            if (!is_one_of(w[i], {"DATA"})) {
                error("The option " + data::upper(w[i]) +
                      " is not valid in the CONTENTS statement.");
                failed_ = true;
                return;
            }
            if (!option_value(w, i, which)) return;
        }
        std::vector<std::string> members;
        if (data::same_name(which, "_ALL_")) {
            qor_member_list *list = nullptr;
            qor_status status = data::list_members(settings_.library, "DATA", list);
            if (status != QOR_OK) {
                report(status);
                failed_ = true;
                return;
            }
            for (uint32_t i = 0; i < list->count; ++i)
                members.emplace_back(data::name_text(list->entries[i].name));
            data::free_member_list(list);
        } else if (!data::valid_member_name(which)) {
            error("The member name " + which + " is not valid.");
            failed_ = true;
            return;
        } else {
            members.push_back(data::upper(which));
        }
        std::string text;
        for (const std::string &member : members) {
            std::string one;
            qor_status status = describe_data_set(settings_.library + "." + member, one);
            if (status != QOR_OK) {
                report(status);
                error("The CONTENTS statement cannot show " + settings_.library + "." + member +
                      ".");
                failed_ = true;
                // One member that cannot be described does not stop the others; their text is
                // still collected and written below.
                continue;
            }
            if (!text.empty()) text += "\n";
            text += one;
        }
        if (!text.empty()) write_to_listing(text);
    }

    void fail_statement(const std::string &word) {
        error("Statement " + data::upper(word) + " is not valid in the DATASETS procedure.");
        failed_ = true;
    }

    bool failed() const { return failed_; }

  private:
    // A COPY statement that waits for its SELECT and EXCLUDE statements. The library and member
    // names it takes from statements are in upper case.
    struct Copy {
        std::string from, to;
        std::vector<std::string> select, exclude;
    };

    // The "/ MEMTYPE=type" part of a statement: `end` is where the names
    // stop. False after an error.
    bool statement_memtype(const std::vector<std::string> &w, const char *statement, size_t &end,
                           std::string &memtype) {
        // end is changed only when a slash is found, so the caller must set it to w.size()
        // beforehand. The first slash starts the options; a second one in the place of an option
        // name is refused as an unknown option.
        for (size_t i = 1; i < w.size(); ++i) {
            if (w[i] != "/") continue;
            end = i;
            for (size_t j = i + 1; j < w.size(); ++j) {
                if (!is_one_of(w[j], {"MEMTYPE", "MTYPE", "MT"})) {
                    error("The option " + data::upper(w[j]) + " is not valid in the " + statement +
                          " statement.");
                    failed_ = true;
                    return false;
                }
                std::string value;
                if (!option_value(w, j, value) || !check_type(value)) return false;
                memtype = data::upper(value);
            }
            break;
        }
        return true;
    }

    void change_member(const std::string &from, const std::string &to, const std::string &memtype) {
        for (const std::string *name : {&from, &to}) {
            if (!data::valid_member_name(*name)) {
                error("The member name " + *name + " is not valid.");
                failed_ = true;
                return;
            }
        }
        const std::string old_name = settings_.library + "." + data::upper(from);
        const std::string new_name = settings_.library + "." + data::upper(to);
        // rename_member tells of an existing target through `taken` and not through its status, so
        // QOR_OK alone does not mean that the member was renamed. `taken` must be looked at before
        // the success note is written.
        bool taken = false;
        qor_status status = data::rename_member(settings_.library, data::upper(from),
                                                data::upper(to), memtype, taken);
        if (status == QOR_ERR_MEMBER_NOT_FOUND) {
            error("The member " + old_name + " (memtype=" + memtype + ") was not found.");
            failed_ = true;
        } else if (status != QOR_OK) {
            report(status);
            error("The member " + old_name + " (memtype=" + memtype + ") was not renamed.");
            failed_ = true;
        } else if (taken) {
            error("The member " + new_name + " (memtype=" + memtype + ") exists; " + old_name +
                  " keeps its name.");
            failed_ = true;
        } else {
            log_.note("Changing the name " + old_name + " to " + new_name + " (memtype=" + memtype +
                      ").");
        }
    }

    // NAME = value at w[i]; i moves to the value.
    bool option_value(const std::vector<std::string> &w, size_t &i, std::string &value) {
        // Words i + 1 and i + 2 must both exist. With MT at word 4, as in DELETE A B / MT=VIEW, i
        // ends at 6, and the caller's own increment then steps past the value.
        if (i + 2 >= w.size() || w[i + 1] != "=") {
            error("The option " + data::upper(w[i]) + " needs a value after '='.");
            failed_ = true;
            return false;
        }
        value = w[i + 2];
        i += 2;
        return true;
    }

    bool check_type(const std::string &type) {
        if (known_type(type)) return true;
        error("The member type " + data::upper(type) + " is not known.");
        failed_ = true;
        return false;
    }

    void report(qor_status status) { language_.host().kernel().log->return_code(nullptr, status); }

    // Deletes one name for one type, or for each of the three types when memtype is ALL. memtype
    // must be in upper case, as it is compared as plain text. A member that is not there gives at
    // most a warning and does not fail the step.
    void delete_member(const std::string &name, const std::string &memtype) {
        if (!data::valid_member_name(name)) {
            error("The member name " + name + " is not valid.");
            failed_ = true;
            return;
        }
        std::string member = data::upper(name);
        std::string where = settings_.library + "." + member;
        bool all = memtype == "ALL";
        bool any = false;
        for (const char *type : {"DATA", "VIEW", "CATALOG"}) {
            if (!all && memtype != type) continue;
            // With ALL, a type for which member_exists does not confirm the name is passed over
            // before any delete is tried.
            if (all && data::member_exists(settings_.library, member, type) != QOR_OK) continue;
            qor_status status = data::delete_member(settings_.library, member, type);
            if (status == QOR_OK) {
                log_.note("Deleting " + where + " (memtype=" + type + ").");
                any = true;
            } else if (status != QOR_ERR_MEMBER_NOT_FOUND) {
                report(status);
                error("The member " + where + " (memtype=" + type + ") was not deleted.");
                failed_ = true;
                // A failed delete also counts as found, so the warning below is not added to the
                // error.
                any = true;
            }
        }
        if (!any && settings_.warn)
            log_.warning("The member " + where + " (memtype=" + memtype + ") was not found.");
    }

    void error(const std::string &text) {
        log_.error("Line " + std::to_string(line_) + ": " + text);
    }

    lang::Language &language_;
    kernel::Log &log_;
    Settings settings_;
    std::optional<Copy> copy_;
    bool failed_ = false;
    int line_ = 0;
};

int32_t run_datasets(const lang::ProcedureCall &call) {
    lang::Language &language = lang::Language::current();
    lang::StepContext *step = language.current_step();
    Datasets procedure(language);
    lang::Statement s;
    // When the step's first statement has not been taken yet, it is the procedure statement, whose
    // text call.statement already holds, so it is read and dropped.
    if (step && step->runner && !step->first_taken) step->runner->next_step_statement(*step, s);
    procedure.at_line(call.line);
    if (!procedure.read_options(words_of(call.statement))) {
        // After a bad option the library or type may not be the intended one, so the remaining
        // statements are consumed without being run.
        if (step && step->runner) step->runner->skip_rest_of_step(*step);
        return kStepFailed;
    }
    procedure.list_members();
    while (step && step->runner && step->runner->next_step_statement(*step, s)) {
        std::vector<std::string> w = words_of(s.text);
        if (w.empty()) continue;
        // Set before finish_copy, so the errors of a copy that this statement sets off carry this
        // statement's line.
        procedure.at_line(s.line);
        if ((data::same_name(w[0], "SELECT") || data::same_name(w[0], "EXCLUDE")) &&
            procedure.copy_selection(w))
            continue;
        // Any other statement ends the selection. The copy runs first, so that a DELETE written
        // after a COPY removes members only once the copy has been tried.
        procedure.finish_copy();
        if (data::same_name(w[0], "DELETE")) {
            procedure.run_delete(w);
        } else if (data::same_name(w[0], "CHANGE")) {
            procedure.run_change(w);
        } else if (data::same_name(w[0], "COPY")) {
            procedure.begin_copy(w);
        } else if (data::same_name(w[0], "CONTENTS")) {
            procedure.run_contents(w);
        } else {
            procedure.fail_statement(w[0]);
        }
    }
    // A COPY with nothing after its selection is still waiting here.
    procedure.finish_copy();
    return procedure.failed() ? kStepFailed : 0;
}

}  // namespace

void add_datasets_procedure(lang::Procedures &procedures) {
    procedures.add("DATASETS", run_datasets);
}

}  // namespace qor::procs
