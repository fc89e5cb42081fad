/*
 * Turns a delimited text file into a data set in two passes over the file. run_import hands the
 * PROC statement and then the step's other statements to one Import object, which gathers them in
 * Settings; check tests the target, scan fills columns_, and write opens the file again and stores
 * the rows by those columns. The calls need that order, because write relies on the columns and
 * warning flags that scan leaves. Both passes must skip blank lines and count rows alike, or
 * DATAROW would mean different rows in each. A failure travels up as false and ends the step with
 * kStepFailed.
 */
#include "procs/import_procedure.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/catalog.h"
#include "data/data_routines.h"
#include "data/data_set_text.h"
#include "data/libraries.h"
#include "data/library_engine.h"
#include "data/member.h"
#include "data/names.h"
#include "kernel/references.h"
#include "lang/language.h"
#include "lang/runner.h"
#include "lang/step_context.h"
#include "lang/tokens.h"
#include "procs/csv_records.h"
#include "procs/delimited_values.h"
#include "procs/host_procedures.h"
#include "procs/statement_options.h"
#include "qorhost/status.h"

namespace qor::procs {

namespace {

// Bytes a character variable may hold at most; define_variables and write_row both apply it.
constexpr size_t kMaxTextLength = 32767;
// Invalid values beyond this count are only totalled, so one bad column cannot flood the log.
constexpr int kMaxValueNotes = 20;

struct Settings {
    std::string file;  // the path read
    std::string out;   // the data set, as written
    // Taken from `out` without its parenthesized options; used for the checks and messages, while
    // write opens the data set by `out`.
    std::string libref, member;
    bool replace = false;
    bool getnames = true;
    size_t guessing_rows = 20;  // 0: every row
    char delimiter = ',';
    size_t datarow = 0;  // 0: the row after the names, or the first
};

// What the guessing rows showed of one column.
struct Column {
    std::string name;
    bool any = false;
    // `numbers` and `dates` start true and are only ever cleared, so a single value that does not
    // fit settles the matter for the column.
    bool numbers = true;
    DateForm date = DateForm::none;
    bool dates = true;
    size_t length = 0;
    // A column with no value in the guessing rows is neither character nor date and so becomes a
    // plain numeric variable.
    bool character() const { return any && !numbers && !(dates && date != DateForm::none); }
    // Does not look at `numbers`: a column whose values read both as numbers and as dates of one
    // form is a date.
    bool is_date() const { return any && dates && date != DateForm::none; }
};

// A name from a header field: each run of other characters than letters,
// digits and "_" becomes one "_" (none at either end), a leading digit gets
// a "_" before it, and at most 32 characters are kept; VARn when nothing is left.
std::string valid_name_of(const std::string &field, size_t number) {
    std::string name;
    bool gap = false;
    for (char c : field) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            // The "_" is written only when another kept character follows, which drops runs at the
            // end: "Unit price ($)" gives "Unit_price".
            if (gap && !name.empty()) name += '_';
            gap = false;
            name += c;
        } else {
            gap = true;
        }
    }
    // Done before the cut, so the added "_" counts towards the 32 characters: "2nd half" gives
    // "_2nd_half".
    if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) name.insert(0, 1, '_');
    if (name.size() > 32) name.resize(32);
    return name.empty() ? "VAR" + std::to_string(number) : name;
}

// Makes `names` unique without regard to case by numbering later copies.
void make_unique(std::vector<Column> &columns) {
    std::set<std::string> seen;
    for (Column &c : columns) {
        std::string base = c.name, candidate = base;
        // The number rises until the name is free: "x", "X", "x" become "x", "X2", "x3". The base
        // is shortened to make room for the digits, so a 32-character name keeps its first 31
        // before a "2".
        for (int n = 2; seen.count(data::upper(candidate)); ++n) {
            std::string suffix = std::to_string(n);
            candidate = base.substr(0, 32 - suffix.size()) + suffix;
        }
        c.name = candidate;
        seen.insert(data::upper(candidate));
    }
}

class Import {
  public:
    explicit Import(lang::Language &language) : log_(language.host().log()) {}

    bool read_procedure_options(const std::string &statement);
    bool read_statement(const lang::Statement &s);
    bool check();
    bool scan();
    bool write();

  private:
    // Returns false so that a caller can log the reason and give up in one return statement.
    bool fail(const std::string &message) {
        log_.error(message);
        return false;
    }
    std::FILE *open_file() {
        // Binary mode passes line ends to the CsvReader as they stand in the file.
        std::FILE *f = std::fopen(settings_.file.c_str(), "rb");
        if (!f)
            fail("The file " + settings_.file + " cannot be read: " + std::strerror(errno) + ".");
        return f;
    }
    bool define_variables(qor_member *m);
    bool write_row(qor_member *m, qor_observation_request &request,
                   const std::vector<std::string> &fields, size_t line);

    kernel::Log &log_;
    Settings settings_;
    std::vector<Column> columns_;
    size_t rows_ = 0;
    // Counts every invalid value, including those that got no note of their own.
    int value_notes_ = 0;
    // One flag per column, sized by scan, so that each column warns of cut values once.
    std::vector<bool> cut_warned_;
};

bool Import::read_procedure_options(const std::string &statement) {
    std::vector<StatementOption> options;
    std::string error;
    // The words to step over before the options: PROC and IMPORT, or IMPORT alone when the text
    // does not begin with PROC.
    size_t skip = lang::first_word(statement) == "PROC" ? 2 : 1;
    if (!read_statement_options(statement, skip, options, error))
        return fail("PROC IMPORT: " + error + ".");
    bool dbms = false;
    for (const StatementOption &o : options) {
        if (o.name == "REPLACE" && !o.has_value) {
            settings_.replace = true;
        } else if (o.name == "DATAFILE" && o.has_value) {
            if (!file_option_path(o, settings_.file, error)) return fail(error);
        } else if (o.name == "OUT" && o.has_value && !o.quoted) {
            settings_.out = o.value;
        } else if (o.name == "DBMS" && o.has_value) {
            // Remembered separately because the delimiter has a default and cannot show whether
            // DBMS= was given.
            dbms = true;
            if (!dbms_delimiter(o.value, settings_.delimiter))
                return fail("DBMS=" + o.value +
                            " is not known: PROC IMPORT reads CSV, TAB and DLM files.");
        } else {
            return fail("The option " + o.name + " is not valid in the PROC IMPORT statement.");
        }
    }
    // Required options are tested after the loop, so they may be written in any order.
    if (settings_.file.empty()) return fail("PROC IMPORT needs DATAFILE=.");
    if (settings_.out.empty()) return fail("PROC IMPORT needs OUT=.");
    if (!dbms) return fail("PROC IMPORT needs DBMS=: CSV, TAB or DLM.");
    // Data set options are cut off before the name is split: "A.B(...)" is split as "A.B". Without
    // a parenthesis, find returns npos and the whole text is kept.
    std::string name = settings_.out.substr(0, settings_.out.find('('));
    int32_t kind = 0;
    if (data::split_member_name(name, kind, settings_.libref, settings_.member) != QOR_OK)
        return fail("OUT=" + settings_.out + " is not a valid data set name.");
    if (settings_.libref.empty()) settings_.libref = "WORK";
    return true;
}

// Accepts exactly one name=value pair per statement. Values go straight into settings_, so a
// repeated statement replaces the earlier one.
bool Import::read_statement(const lang::Statement &s) {
    std::vector<StatementOption> options;
    std::string error;
    // GETNAMES=YES reads as one option whose name is the statement's keyword.
    if (!read_statement_options(s.text, 0, options, error) || options.size() != 1 ||
        !options[0].has_value)
        return fail("Line " + std::to_string(s.line) + ": \"" + s.text +
                    "\" is not a statement of PROC IMPORT.");
    const StatementOption &o = options[0];
    if (o.name == "GETNAMES") {
        if (!yes_no(o.value, settings_.getnames)) return fail("GETNAMES= takes YES or NO.");
    } else if (o.name == "GUESSINGROWS") {
        if (data::same_name(o.value, "MAX")) {
            settings_.guessing_rows = 0;
        } else {
            char *end = nullptr;
            long n = std::strtol(o.value.c_str(), &end, 10);
            // A nonzero *end means text was left after the digits, so "12x" is refused, as are "0"
            // and negative counts. Zero has to be refused here because it stands for MAX in
            // guessing_rows.
            if (o.value.empty() || *end || n < 1)
                return fail("GUESSINGROWS= takes a count of rows or MAX.");
            settings_.guessing_rows = static_cast<size_t>(n);
        }
    } else if (o.name == "DATAROW") {
        char *end = nullptr;
        long n = std::strtol(o.value.c_str(), &end, 10);
        if (o.value.empty() || *end || n < 1) return fail("DATAROW= takes a row number from 1.");
        settings_.datarow = static_cast<size_t>(n);
    } else if (o.name == "DELIMITER" || o.name == "DELIM") {
        // Writes the same setting as DBMS=. The statements are read after the PROC options, so
        // DELIMITER= has the last word.
        if (!delimiter_value(o.value, settings_.delimiter))
            return fail("DELIMITER= takes one character other than a quote or a line break.");
    } else {
        return fail("Line " + std::to_string(s.line) + ": " + o.name +
                    "= is not a statement of PROC IMPORT.");
    }
    return true;
}

// Runs before the file is opened, so a target that may not be written costs no pass over the data.
bool Import::check() {
    if (data::member_exists(settings_.libref, settings_.member, "DATA") == QOR_OK &&
        !settings_.replace)
        return fail("The data set " + settings_.libref + "." + settings_.member +
                    " already exists. Give REPLACE to replace it.");
    if (!data::library_assigned(settings_.libref))
        return fail("The library " + settings_.libref + " is not assigned.");
    return true;
}

// First pass: field counts of every row, the columns' types and lengths from
// the guessing rows.
bool Import::scan() {
    // The file is closed on every return below; fclose is not called when the pointer is null.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(open_file(), std::fclose);
    if (!file) return false;
    CsvReader reader(file.get(), settings_.delimiter);
    std::vector<std::string> fields;
    size_t count = 0, row = 0, expected = 0;
    // DATAROW= wins over GETNAMES=; without it, data starts at row 2 when row 1 holds names, else
    // at row 1. write computes the same value and has to stay in step.
    size_t first_data = settings_.datarow ? settings_.datarow : settings_.getnames ? 2 : 1;
    while (reader.next(fields, count)) {
        // With a single column an empty line is a real row with a missing value, so only wider
        // files skip it. Skipped lines do not count as rows.
        if (count == 1 && fields[0].empty() && expected > 1) continue;  // a blank line
        ++row;
        if (row == 1) {
            // The first row fixes the number of columns even when it holds data rather than names.
            expected = count;
            columns_.resize(count);
            for (size_t i = 0; i < count; ++i)
                columns_[i].name = settings_.getnames ? valid_name_of(fields[i], i + 1)
                                                      : "VAR" + std::to_string(i + 1);
        }
        // Comes before the first_data test, so rows above DATAROW must have the right number of
        // fields too. write_row indexes `fields` by column and depends on equal counts.
        if (count != expected)
            return fail("Line " + std::to_string(reader.line()) + " of " + settings_.file +
                        " has " + std::to_string(count) + (count == 1 ? " field" : " fields") +
                        " where line 1 has " + std::to_string(expected) +
                        ". No data set was written.");
        if (row < first_data) continue;
        ++rows_;
        // Later rows no longer shape the columns, but the loop goes on to check their field
        // counts.
        if (settings_.guessing_rows && rows_ > settings_.guessing_rows) continue;
        for (size_t i = 0; i < count; ++i) {
            const std::string &v = fields[i];
            Column &c = columns_[i];
            // Blank fields say nothing about the type; they leave `any` unset and become missing
            // values in numeric columns.
            if (v.find_first_not_of(" \t") == std::string::npos) continue;
            // Kept for numbers too, since the type is open until the last guessing row: "12345"
            // followed by "abc" makes a character column of length 5.
            c.length = std::max(c.length, v.size());
            if (!c.any) {
                c.any = true;
            }
            if (c.numbers && !read_number(v)) c.numbers = false;
            if (c.dates) {
                double day;
                // All dates of a column must share the form of its first one, because the variable
                // gets a single format. A second form clears `dates`.
                DateForm f = read_date(v, day);
                if (f == DateForm::none || (c.date != DateForm::none && c.date != f))
                    c.dates = false;
                else
                    c.date = f;
            }
        }
    }
    // Tested before the empty-file case, so that an error in the very first record is not reported
    // as an empty file.
    if (!reader.error().empty())
        return fail("The file " + settings_.file + " cannot be imported: " + reader.error() + ".");
    if (row == 0) return fail("The file " + settings_.file + " is empty. No data set was written.");
    // Needs the complete column list, and has to happen before write defines the variables by
    // these names.
    make_unique(columns_);
    cut_warned_.assign(columns_.size(), false);
    return true;
}

// Defines one variable per column, in column order; write_row relies on that when it uses index +
// 1 as the variable number. It logs nothing itself, as write reports the failure.
bool Import::define_variables(qor_member *m) {
    const qor_data_routines *R = data::data_routines();
    qor_vardef_context *context = nullptr;
    if (R->vardef_begin(m, static_cast<int32_t>(columns_.size()), 32, &context) != QOR_OK)
        return false;
    bool ok = true;
    for (const Column &c : columns_) {
        qor_variable d;
        R->vardef_init(&d);
        d.name = c.name.c_str();
        d.name_length = static_cast<int16_t>(c.name.size());
        if (c.character()) {
            d.type = QOR_TYPE_CHARACTER;
            d.length =
                static_cast<int32_t>(std::min(std::max<size_t>(c.length, 1), kMaxTextLength));
        } else {
            d.type = QOR_TYPE_NUMERIC;
            d.length = 8;
        }
        // A date is stored as a number; the format and informat, both set from the form found,
        // make it show and read as a date.
        if (c.is_date()) {
            d.format = date_format_name(c.date);
            d.format_length = static_cast<int16_t>(std::strlen(d.format));
            d.format_width = static_cast<int16_t>(date_format_width(c.date));
            d.informat = d.format;
            d.informat_length = d.format_length;
            d.informat_width = d.format_width;
        }
        int32_t number = 0;
        if (R->vardef_add(context, &d, 0, d.name, 0, &number, 0) != QOR_OK) ok = false;
    }
    // Commits only if every variable was accepted, while vardef_end is called either way to close
    // the context.
    if (ok && R->vardef_commit(context) < 0) ok = false;
    R->vardef_end(context);
    return ok;
}

// Adds one observation and fills it by variable number: the append comes first, then the values,
// then the update that completes the row.
bool Import::write_row(qor_member *m, qor_observation_request &request,
                       const std::vector<std::string> &fields, size_t line) {
    const qor_data_routines *R = data::data_routines();
    if (R->append_observation(&request) != QOR_OK) return false;
    R->append_finish(m, 0);
    for (size_t i = 0; i < columns_.size(); ++i) {
        const std::string &v = fields[i];
        const Column &c = columns_[i];
        auto number = static_cast<int32_t>(i + 1);
        if (c.character()) {
            // Must match the length given in define_variables. If the longest guessing value had 5
            // bytes, a later one of 8 is cut to 5.
            size_t length =
                std::min(v.size(), std::min(std::max<size_t>(c.length, 1), kMaxTextLength));
            if (length < v.size() && !cut_warned_[i]) {
                cut_warned_[i] = true;
                log_.warning(
                    "Line " + std::to_string(line) + ": the value of " + c.name +
                    " is longer than its " + std::to_string(length) +
                    " bytes and was cut; give GUESSINGROWS=MAX to size it from every row.");
            }
            R->put_value(m, number, v.data(), length);
            continue;
        }
        double value;
        // The value starts as missing, copied bit by bit, and stays so unless the field is read
        // successfully.
        uint64_t missing = QOR_MISSING_ORDINARY_BITS;
        std::memcpy(&value, &missing, sizeof value);
        bool blank = v.find_first_not_of(" \t") == std::string::npos;
        if (!blank) {
            double day;
            std::optional<double> n;
            // A date column takes only dates of its own form. Blank fields never get here, so they
            // become missing without a note.
            if (c.is_date() && read_date(v, day) == c.date)
                value = day;
            else if (!c.is_date() && (n = read_number(v)))
                value = *n;
            else if (value_notes_++ < kMaxValueNotes)
                log_.note("Invalid data for " + c.name + " in line " + std::to_string(line) +
                          ": \"" + v.substr(0, 60) + "\"; the value is missing.");
        }
        R->put_value(m, number, &value, sizeof value);
    }
    return R->update_observation(&request) == QOR_OK;
}

bool Import::write() {
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(open_file(), std::fclose);
    if (!file) return false;
    qor_member *m = nullptr;
    qor_status status = data::open_data_set(settings_.out, QOR_OPEN_OUTPUT, m);
    if (status != QOR_OK) return fail("The data set " + settings_.out + " cannot be written.");
    const qor_data_routines *R = data::data_routines();
    // A failure here skips the loop but still reaches close_member below, so the member is closed
    // on every path once it is open.
    bool ok = define_variables(m);
    qor_observation_request request{};
    request.member = m;
    CsvReader reader(file.get(), settings_.delimiter);
    std::vector<std::string> fields;
    size_t count = 0, row = 0, written = 0;
    size_t first_data = settings_.datarow ? settings_.datarow : settings_.getnames ? 2 : 1;
    while (ok && reader.next(fields, count)) {
        if (count == 1 && fields[0].empty() && columns_.size() > 1) continue;
        // Counts the row before comparing, so row numbers start at 1 as in scan.
        if (++row < first_data) continue;
        if (count != columns_.size()) {
            // scan found this count in every row, so a difference means the file is no longer the
            // one that was checked.
            ok = fail("Line " + std::to_string(reader.line()) + " of " + settings_.file +
                      " changed while it was imported.");
            break;
        }
        ok = write_row(m, request, fields, reader.line());
        ++written;
    }
    if (ok && !reader.error().empty())
        ok = fail("The file " + settings_.file + " changed while it was imported.");
    // A member that is not complete is not kept: the old one stays.
    if (!ok) static_cast<data::Member *>(m)->failed = true;
    // The `failed` mark has to be set before this call. The close status counts as well, so
    // success is reported only once the member is closed.
    status = R->close_member(m, 0);
    if (!ok || status != QOR_OK) return fail("The data set " + settings_.out + " was not written.");
    // With 25 invalid values, 20 have their own note and this line reports 5 more.
    if (value_notes_ > kMaxValueNotes)
        log_.note(std::to_string(value_notes_ - kMaxValueNotes) + " more values were invalid.");
    log_.note(std::to_string(written) + (written == 1 ? " observation" : " observations") +
              " and " + std::to_string(columns_.size()) +
              (columns_.size() == 1 ? " variable" : " variables") + " were read from " +
              settings_.file + " into " + settings_.libref + "." + settings_.member + ".");
    return true;
}

int32_t run_import(const lang::ProcedureCall &call) {
    lang::Language &language = lang::Language::current();
    lang::StepContext *step = language.current_step();
    Import import(language);
    lang::Statement s;
    // Takes the step's first statement if nobody has yet and drops it, since its text arrives in
    // call.statement; otherwise the loop would read it as a statement of the procedure.
    if (step && step->runner && !step->first_taken) step->runner->next_step_statement(*step, s);
    bool ok = import.read_procedure_options(call.statement);
    // Reads on to the end of the step even after an error, so the remaining statements are
    // consumed and not left for whatever runs next.
    while (step && step->runner && step->runner->next_step_statement(*step, s))
        if (ok && !s.text.empty()) ok = import.read_statement(s);
    // Each stage runs only if the one before it succeeded.
    if (!ok || !import.check() || !import.scan() || !import.write()) return kStepFailed;
    return 0;
}

}  // namespace

void add_import_procedure(lang::Procedures &procedures) {
    procedures.add("IMPORT", run_import);
}

}  // namespace qor::procs
