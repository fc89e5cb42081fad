/*
 * Writes a data set to a delimited text file, one record per observation. run_export reads the
 * procedure statement, then the step's other statements, and calls run only if they were accepted.
 * Export carries the settings from those reads into run, which opens the data set, lets describe
 * collect the variables and then builds each record in record_ with append_value. The records go
 * to a temporary file that takes the final name only at the end, so a failed run leaves an
 * existing file as it was.
 */
#include "procs/export_procedure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/data_routines.h"
#include "data/data_set_text.h"
#include "data/names.h"
#include "kernel/references.h"
#include "lang/language.h"
#include "lang/runner.h"
#include "lang/step_context.h"
#include "lang/tokens.h"
#include "procs/csv_records.h"
#include "procs/host_procedures.h"
#include "procs/statement_options.h"
#include "qorhost/status.h"

namespace qor::procs {

namespace {

// delimiter is a comma until DBMS= sets it; a DELIMITER statement is read later and overrides
// that.
struct Settings {
    std::string data;  // the data set, as written
    std::string file;
    bool replace = false;
    bool putnames = true;
    char delimiter = ',';
};

// number is the variable's position counted from 1, used to fetch its value. formatted is set only
// for numeric variables, so character values are written without their format.
struct Variable {
    int32_t number;
    bool character;
    bool formatted;
    size_t length;
    std::string name;
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

class Export {
  public:
    explicit Export(lang::Language &language) : log_(language.host().log()) {}
    bool read_procedure_options(const std::string &statement);
    bool read_statement(const lang::Statement &s);
    bool run();

  private:
    bool fail(const std::string &message) {
        log_.error(message);
        return false;
    }
    bool describe(qor_member *m);
    void append_value(qor_member *m, const Variable &v);

    kernel::Log &log_;
    Settings settings_;
    std::vector<Variable> variables_;
    std::string record_;  // reused for every record
    // Shared by character and formatted values; describe must size it before append_value runs.
    std::vector<char> buffer_;
};

bool Export::read_procedure_options(const std::string &statement) {
    std::vector<StatementOption> options;
    std::string error;
    // The statement may start with PROC EXPORT or with EXPORT alone, so two words or one are
    // skipped.
    size_t skip = lang::first_word(statement) == "PROC" ? 2 : 1;
    if (!read_statement_options(statement, skip, options, error))
        return fail("PROC EXPORT: " + error + ".");
    bool dbms = false;
    for (const StatementOption &o : options) {
        if (o.name == "REPLACE" && !o.has_value) {
            settings_.replace = true;
        } else if (o.name == "OUTFILE" && o.has_value) {
            if (!file_option_path(o, settings_.file, error)) return fail(error);
        } else if (o.name == "DATA" && o.has_value && !o.quoted) {
            // Only an unquoted value gets here; a quoted one ends in the error for an option that
            // is not valid.
            settings_.data = o.value;
        } else if (o.name == "DBMS" && o.has_value) {
            dbms = true;
            if (!dbms_delimiter(o.value, settings_.delimiter))
                return fail("DBMS=" + o.value +
                            " is not known: PROC EXPORT writes CSV, TAB and DLM files.");
        } else {
            return fail("The option " + o.name + " is not valid in the PROC EXPORT statement.");
        }
    }
    if (settings_.data.empty()) return fail("PROC EXPORT needs DATA=.");
    if (settings_.file.empty()) return fail("PROC EXPORT needs OUTFILE=.");
    if (!dbms) return fail("PROC EXPORT needs DBMS=: CSV, TAB or DLM.");
    return true;
}

bool Export::read_statement(const lang::Statement &s) {
    std::vector<StatementOption> options;
    std::string error;
    // The whole statement is parsed as a single NAME=value option, such as PUTNAMES=NO. Two
    // options, or a name without a value, are refused.
    if (!read_statement_options(s.text, 0, options, error) || options.size() != 1 ||
        !options[0].has_value)
        return fail("Line " + std::to_string(s.line) + ": \"" + s.text +
                    "\" is not a statement of PROC EXPORT.");
    const StatementOption &o = options[0];
    if (o.name == "PUTNAMES") {
        if (!yes_no(o.value, settings_.putnames)) return fail("PUTNAMES= takes YES or NO.");
    } else if (o.name == "DELIMITER" || o.name == "DELIM") {
        if (!delimiter_value(o.value, settings_.delimiter))
            return fail("DELIMITER= takes one character other than a quote or a line break.");
    } else {
        return fail("Line " + std::to_string(s.line) + ": " + o.name +
                    "= is not a statement of PROC EXPORT.");
    }
    return true;
}

bool Export::describe(qor_member *m) {
    const qor_data_routines *R = data::data_routines();
    int32_t count = 0;
    R->member_nvars(m, &count);
    size_t widest = 32;
    for (int32_t i = 1; i <= count; ++i) {
        qor_variable v{};
        if (R->variable_info(m, i, &v) != QOR_OK) return false;
        Variable out;
        out.number = i;
        out.character = v.type == QOR_TYPE_CHARACTER;
        out.formatted = !out.character && v.format && v.format_length > 0;
        out.length = static_cast<size_t>(v.length);
        out.name.assign(v.name, static_cast<size_t>(v.name_length));
        // One byte more than the longest value leaves room for a terminating null. The buffer ends
        // up at least 512 bytes long, as it also takes formatted numbers.
        widest = std::max(widest, out.length + 1);
        variables_.push_back(std::move(out));
    }
    buffer_.resize(std::max<size_t>(widest, 512));
    return true;
}

void Export::append_value(qor_member *m, const Variable &v) {
    const qor_data_routines *R = data::data_routines();
    if (v.character) {
        R->get_text(m, v.number, buffer_.size(), buffer_.data());
        // The view is cut to the variable's length, then trailing blanks and nulls are dropped, so
        // a blank value becomes empty text.
        std::string_view text(buffer_.data(), v.length);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
        append_csv_field(record_, text, settings_.delimiter);
        return;
    }
    double value = 0;
    R->get_number(m, v.number, &value);
    if (std::isnan(value)) return;  // missing: an empty field
    // When the format cannot be applied, the code goes on and writes the plain number instead.
    if (v.formatted && R->get_formatted(m, v.number, buffer_.size(), buffer_.data()) == QOR_OK) {
        append_csv_field(record_,
                         trim(std::string_view(buffer_.data(), std::strlen(buffer_.data()))),
                         settings_.delimiter);
        return;
    }
    char digits[32];
    // Without a precision, to_chars gives the shortest text that reads back as the same double,
    // such as 0.1. That is at most 24 characters, so 32 are enough.
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    record_.append(digits, result.ptr);
}

bool Export::run() {
    struct stat st;
    if (::stat(settings_.file.c_str(), &st) == 0) {
        if (!settings_.replace)
            return fail("The file " + settings_.file +
                        " already exists. Give REPLACE to replace it.");
        // The final rename would put a plain file in the place of a device or pipe, so REPLACE
        // covers regular files only.
        if (!S_ISREG(st.st_mode))
            return fail("The file " + settings_.file + " is not a regular file.");
    }
    qor_member *m = nullptr;
    if (data::open_data_set(settings_.data, QOR_OPEN_INPUT, m) != QOR_OK)
        return fail("The data set " + settings_.data + " cannot be read.");
    // Closes the member on each return below, whether the export succeeds or not.
    struct Closer {
        qor_member *m;
        ~Closer() { data::data_routines()->close_member(m, 0); }
    } closer{m};
    if (!describe(m)) return fail("The variables of " + settings_.data + " cannot be read.");

    // The temporary file lies in the same directory as the target, which lets the rename replace
    // the target in one step. The process id keeps two processes that export to the same file at
    // once from sharing it.
    const std::string temporary = settings_.file + ".part" + std::to_string(::getpid());
    std::FILE *out = std::fopen(temporary.c_str(), "wb");
    if (!out)
        return fail("The file " + settings_.file + " cannot be written: " + std::strerror(errno) +
                    ".");
    bool ok = true;
    auto put = [&] {
        record_ += "\r\n";
        if (std::fwrite(record_.data(), 1, record_.size(), out) != record_.size()) ok = false;
        record_.clear();
    };
    if (settings_.putnames) {
        for (size_t i = 0; i < variables_.size(); ++i) {
            if (i) record_ += settings_.delimiter;
            append_csv_field(record_, variables_[i].name, settings_.delimiter);
        }
        put();
    }
    qor_observation_request request{};
    request.member = m;
    size_t rows = 0;
    qor_status status;
    while (ok && (status = m->ops->read(&request)) == QOR_OK) {
        for (size_t i = 0; i < variables_.size(); ++i) {
            if (i) record_ += settings_.delimiter;
            append_value(m, variables_[i]);
        }
        put();
        ++rows;
    }
    // The loop also ends on a read error; only QOR_END_OF_DATA means that all observations were
    // seen. status is set whenever ok is still true here, because it was a read that ended the
    // loop.
    if (ok && status != QOR_END_OF_DATA)
        ok = fail("The data set " + settings_.data + " could not be read to its end.");
    // Buffered output may fail only when it is flushed or closed, so both are checked before the
    // rename. The first error is kept, and EIO stands in when errno gives none.
    int error = 0;
    if (std::fflush(out) != 0 || std::ferror(out)) error = errno ? errno : EIO;
    if (std::fclose(out) != 0 && !error) error = errno ? errno : EIO;
    if (ok && error)
        ok = fail("The file " + settings_.file + " could not be written: " + std::strerror(error) +
                  ".");
    if (ok && std::rename(temporary.c_str(), settings_.file.c_str()) != 0)
        ok = fail("The file " + settings_.file + " could not be written: " + std::strerror(errno) +
                  ".");
    if (!ok) {
        std::remove(temporary.c_str());
        return false;
    }
    // The name is logged without its data set options: work.a(obs=5) becomes WORK.A.
    log_.note(std::to_string(rows) + (rows == 1 ? " observation" : " observations") + " of " +
              data::upper(settings_.data.substr(0, settings_.data.find('('))) +
              " were written to " + settings_.file + ".");
    return true;
}

int32_t run_export(const lang::ProcedureCall &call) {
    lang::Language &language = lang::Language::current();
    lang::StepContext *step = language.current_step();
    Export procedure(language);
    lang::Statement s;
    if (step && step->runner && !step->first_taken) step->runner->next_step_statement(*step, s);
    bool ok = procedure.read_procedure_options(call.statement);
    // After an error the remaining statements are still read, so the step is consumed to its end,
    // but they are no longer interpreted.
    while (step && step->runner && step->runner->next_step_statement(*step, s))
        if (ok && !s.text.empty()) ok = procedure.read_statement(s);
    if (!ok || !procedure.run()) return kStepFailed;
    return 0;
}

}  // namespace

void add_export_procedure(lang::Procedures &procedures) {
    procedures.add("EXPORT", run_export);
}

}  // namespace qor::procs
