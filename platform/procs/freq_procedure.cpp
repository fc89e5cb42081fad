// PROC FREQ: frequency tables of one variable and cross tables of two.
//
//   PROC FREQ DATA=data-set [NOPRINT];
//     TABLES request ... [/ LIST MISSING NOPERCENT NOCUM NOROW NOCOL
//                           NOPRINT OUT=data-set];
//     WEIGHT name;
//     BY [DESCENDING] name ...;
//   RUN;
//
// A request is a variable (a one-way table: frequency, percent,
// cumulative frequency and cumulative percent of each value) or two joined
// by "*" (a cross table with the percents of the total, the row and the
// column; with LIST, a one-way table of the combinations). Missing values
// are left out of the table and counted below it, unless MISSING makes
// them levels. WEIGHT counts each observation by its weight; observations
// whose weight is missing, zero or negative are not counted. OUT= writes
// the levels of the statement's last request with COUNT and PERCENT.

#include <memory>
#include <string>
#include <vector>

#include "data/data_routines.h"
#include "data/data_set_text.h"
#include "data/names.h"
#include "data/output_control.h"
#include "expr/missing.h"
#include "kernel/names.h"
#include "lang/language.h"
#include "procs/by_groups.h"
#include "procs/cross_table.h"
#include "procs/data_procedures.h"
#include "procs/frequency_tables.h"
#include "procs/host_procedures.h"
#include "procs/output_columns.h"
#include "procs/rows.h"
#include "procs/step_statements.h"
#include "procs/text_table.h"
#include "procs/value_text.h"
#include "qorhost/status.h"

namespace qor::procs {

namespace {

const qor_data_routines *R = data::data_routines();

// The defaults describe a full printed table. One set is read for a whole TABLES statement and
// copied into each of its requests.
struct TableOptions {
    bool list = false, missing = false, percent = true, cumulative = true;
    bool row_percent = true, column_percent = true, print = true;
    std::string out;
};

// The line is that of the TABLES statement, or of the PROC statement for requests made by
// describe(); errors are reported against it.
struct TableRequest {
    std::vector<std::string> variables;  // one, or two crossed
    TableOptions options;
    bool writes_out = false;  // the statement's last request, when it has OUT=
    int line = 0;
};

// Everything the statements ask for, gathered before any data set is opened. FreqStep::describe()
// may still add to tables.
struct FreqRequest {
    std::string data;
    bool print = true;
    std::vector<TableRequest> tables;
    std::string weight;
    int weight_line = 0;
    ByList by;
    bool has_by = false;
    int line = 0;
};

// Appends the requests of one TABLES statement to r.tables, so several statements add up. They are
// collected locally first, and a statement with an error adds none.
bool read_tables(const StepStatement &s, FreqRequest &r) {
    const auto &t = s.tokens;
    std::vector<TableRequest> requests;
    size_t i = 1;
    while (i < t.size() && !is_symbol(t, i, "/")) {
        TableRequest request;
        request.line = s.line;
        // Each turn takes one variable and goes on only after a "*", so "a*b c" gives one request
        // of a and b and another of c.
        for (;;) {
            if (i >= t.size() || t[i].type != lang::TokenType::name) {
                unknown_option(s, i, "TABLES");
                return false;
            }
            size_t at = i;
            std::vector<std::string> one;
            // Called for its check alone: it works on a copy of the position and the names it
            // finds are not used.
            if (!variable_names_at(s, at, one)) return false;
            request.variables.push_back(t[i].text);
            ++i;
            if (!is_symbol(t, i, "*")) break;
            ++i;
        }
        // Tested after the whole chain is read, so "a*b*c" gives one message about the crossing.
        if (request.variables.size() > 2) {
            statement_error(s.line, "A table request crosses at most two variables.");
            return false;
        }
        requests.push_back(std::move(request));
    }
    // Catches a statement such as "TABLES / LIST", and guarantees that requests.back() below has
    // an element.
    if (requests.empty()) {
        statement_error(s.line, "The TABLES statement names no variable.");
        return false;
    }
    TableOptions options;
    if (is_symbol(t, i, "/")) ++i;
    while (i < t.size()) {
        if (is_word(t, i, "LIST"))
            options.list = true;
        else if (is_word(t, i, "MISSING"))
            options.missing = true;
        else if (is_word(t, i, "NOPERCENT"))
            options.percent = false;
        else if (is_word(t, i, "NOCUM"))
            options.cumulative = false;
        else if (is_word(t, i, "NOROW"))
            options.row_percent = false;
        else if (is_word(t, i, "NOCOL"))
            options.column_percent = false;
        else if (is_word(t, i, "NOPRINT"))
            options.print = false;
        else if (is_word(t, i, "OUT") && is_symbol(t, i + 1, "=")) {
            // Steps over the word and the equals sign to the data set name; continue then passes
            // over the common ++i, which is for one-word options.
            i += 2;
            options.out = data_set_at(s, i, "OUT");
            if (options.out.empty()) return false;
            continue;
        } else {
            unknown_option(s, i, "TABLES");
            return false;
        }
        ++i;
    }
    for (TableRequest &request : requests) request.options = options;
    // Only the last request gets the output, so "TABLES a b / OUT=x" writes the levels of b and
    // merely prints those of a.
    requests.back().writes_out = !options.out.empty();
    for (TableRequest &request : requests) r.tables.push_back(std::move(request));
    return true;
}

// Collects errors in ok rather than stopping at the first, so one run reports the mistakes of
// several statements.
bool read_request(const lang::ProcedureCall &call, FreqRequest &r) {
    r.line = call.line;
    StepStatement p;
    bool ok = read_procedure_statement(call, p);
    const auto &t = p.tokens;
    for (size_t i = 0; ok && i < t.size();) {
        if (is_word(t, i, "DATA") && is_symbol(t, i + 1, "=")) {
            i += 2;
            r.data = data_set_at(p, i, "DATA");
            ok = !r.data.empty();
        } else if (is_word(t, i, "NOPRINT")) {
            r.print = false;
            ++i;
        } else {
            unknown_option(p, i, "PROC FREQ");
            ok = false;
        }
    }
    std::vector<StepStatement> statements;
    // Called even when the PROC statement was wrong, so the statements of the step are still read
    // and checked.
    if (!read_step_statements(statements)) ok = false;
    for (const StepStatement &s : statements) {
        if (s.keyword == "TABLES" || s.keyword == "TABLE") {
            if (!read_tables(s, r)) ok = false;
        } else if (s.keyword == "WEIGHT") {
            size_t i = 1;
            std::vector<std::string> names;
            // Exactly one name is accepted, and tokens left over after it are an error too.
            if (!variable_names_at(s, i, names) || names.size() != 1 || i != s.tokens.size()) {
                statement_error(s.line, "The WEIGHT statement names one variable.");
                ok = false;
            } else {
                // A later WEIGHT statement replaces an earlier one.
                r.weight = names[0];
                r.weight_line = s.line;
            }
        } else if (s.keyword == "BY") {
            if (r.has_by) {
                statement_error(s.line, "The FREQ procedure takes one BY statement.");
                ok = false;
            } else if (!read_by_statement(s, r.by)) {
                ok = false;
            }
            // Set even if the statement could not be read, so a second BY is still reported as one
            // too many.
            r.has_by = true;
        } else {
            unknown_statement(s, "FREQ");
            ok = false;
        }
    }
    if (!ok) return false;
    if (r.data.empty()) {
        statement_error(r.line, "DATA= names no data set.");
        return false;
    }
    return true;
}

// Owns an open member. If it is still set on destruction the step failed on the way, and the
// output is abandoned before the close; setting m to null hands the close to the caller.
struct Opened {
    qor_member *m = nullptr;
    qor_observation_request rq{};
    OutputColumns columns;
    ~Opened() {
        if (!m) return;
        data::abandon_output(m);
        R->close_member(m, 0);
    }
};

// Runs one step: describe() checks names and opens the outputs, read_all() counts rows,
// finish_group() prints and writes each group, and run() closes the outputs and shows the listing
// last.
class FreqStep {
  public:
    explicit FreqStep(FreqRequest &r) : r_(r) {}

    int32_t run() {
        Opened in;
        if (data::open_data_set(r_.data, QOR_OPEN_INPUT, in.m) != QOR_OK) {
            statement_error(r_.line, "The FREQ procedure cannot read " + r_.data + ".");
            return kStepFailed;
        }
        in.rq.member = in.m;
        if (!describe(in.m)) return kStepFailed;
        if (!read_all(in)) return kStepFailed;
        // Closed by hand once the reading is done; m is cleared so that the destructor does not
        // close it again.
        R->close_member(in.m, 0);
        in.m = nullptr;
        // Outputs are closed normally only after all input was read. An earlier failure leaves
        // them to their destructors, which abandon them.
        for (size_t t = 0; t < outputs_.size(); ++t) {
            if (!outputs_[t] || !outputs_[t]->m) continue;
            qor_member *m = outputs_[t]->m;
            // Cleared before the close, so the member is closed once whatever status comes back.
            outputs_[t]->m = nullptr;
            qor_status status = R->close_member(m, 0);
            if (status != QOR_OK) {
                report_status(status);
                statement_error(r_.tables[t].line, "The FREQ procedure could not write " +
                                                       r_.tables[t].options.out + ".");
                return kStepFailed;
            }
        }
        // Written only after the outputs are closed, so a failed step shows no tables.
        if (!listing_.empty()) write_to_listing(listing_);
        return 0;
    }

  private:
    // Returns false so that callers can report and leave in one statement.
    bool fail(int line, const std::string &message) {
        statement_error(line, message);
        return false;
    }

    // The name must be in layout_, as no check is made for a failed find(); describe() has checked
    // the names used here.
    const RowVariable &variable(const std::string &name) const {
        return layout_.variables()[static_cast<size_t>(layout_.find(name))];
    }

    // Works with two layouts: all covers the whole data set and serves the checks, while layout_
    // holds only the variables the step uses, which keeps the rows small.
    bool describe(qor_member *in) {
        RowLayout all;
        qor_status status = all.describe(in);
        if (status != QOR_OK) {
            report_status(status);
            return fail(r_.line, "The FREQ procedure cannot read " + r_.data + ".");
        }
        const std::string member = kernel::upper_name(member_of(r_.data));
        std::vector<std::string> names;
        // Checks that a name exists and adds it once, however often BY, TABLES and WEIGHT mention
        // it; a repeated name shares one place in the row.
        auto take = [&](const std::string &name, int line, const char *role) {
            if (all.find(name) < 0)
                return fail(line, std::string("The ") + role + " variable " + name +
                                      " is not on the data set " + member + ".");
            bool seen = false;
            for (const std::string &n : names) seen |= data::same_name(n, name);
            if (!seen) names.push_back(name);
            return true;
        };
        for (const std::string &n : r_.by.names)
            if (!take(n, r_.by.line, "BY")) return false;
        for (const TableRequest &t : r_.tables)
            for (const std::string &n : t.variables)
                if (!take(n, t.line, "TABLES")) return false;
        if (!r_.weight.empty()) {
            if (!take(r_.weight, r_.weight_line, "WEIGHT")) return false;
            if (!all.variables()[static_cast<size_t>(all.find(r_.weight))].numeric)
                return fail(r_.weight_line, "The WEIGHT variable " + r_.weight + " is character.");
        }
        // Comes after the BY and WEIGHT checks. The added requests have default options, so they
        // print and write no data set.
        if (r_.tables.empty()) {
            // Without TABLES every variable gets its one-way table.
            for (const RowVariable &v : all.variables()) {
                TableRequest t;
                t.variables.push_back(v.name);
                t.line = r_.line;
                r_.tables.push_back(std::move(t));
                // The result is not needed, as the name comes from the data set itself.
                take(v.name, r_.line, "TABLES");
            }
        }
        std::string missing;
        layout_.describe(in, names, missing);
        // Taken from layout_, not from all, because the rows read later are packed by layout_.
        if (!r_.weight.empty()) weight_offset_ = static_cast<ptrdiff_t>(variable(r_.weight).offset);
        for (const TableRequest &t : r_.tables) {
            std::vector<RowKey> keys;
            for (const std::string &n : t.variables) {
                const RowVariable &v = variable(n);
                keys.push_back({v.offset, static_cast<size_t>(v.length), v.numeric, false, v.name});
            }
            // Each request has its own counter, in the order of r_.tables.
            counts_.push_back(std::make_unique<FrequencyCounts>(layout_.row_size(), std::move(keys),
                                                                t.options.missing));
            // A null entry is added for requests without OUT= too, so that one index serves
            // r_.tables, counts_ and outputs_.
            outputs_.push_back(nullptr);
            if (t.writes_out && !open_output(t, outputs_.back())) return false;
        }
        return true;
    }

    // Defines the BY variables, then the table variables, then COUNT and PERCENT. write_levels()
    // fills the columns by position and must keep this order.
    bool open_output(const TableRequest &t, std::unique_ptr<Opened> &out) {
        out = std::make_unique<Opened>();
        qor_status status = data::open_data_set(t.options.out, QOR_OPEN_OUTPUT, out->m);
        if (status != QOR_OK)
            return fail(t.line, "The FREQ procedure cannot write " + t.options.out + ".");
        out->rq.member = out->m;
        // With BY year and TABLES sex*region the columns are year, sex, region, COUNT, PERCENT.
        std::vector<std::string> names = r_.by.names;
        for (const std::string &n : t.variables) names.push_back(n);
        qor_vardef_context *context = nullptr;
        status = R->vardef_begin(out->m, 0, 32, &context);
        std::vector<std::string> defined;
        // Does nothing after a failure, so the calls below can follow one another and the first
        // bad status is the one reported.
        auto add = [&](const std::string &name, const RowVariable *like) {
            if (status != QOR_OK) return;
            defined.push_back(name);
            qor_variable d;
            R->vardef_init(&d);
            d.type = like && !like->numeric ? QOR_TYPE_CHARACTER : QOR_TYPE_NUMERIC;
            d.length = like ? like->length : 8;
            if (like) {
                // These pointers refer to strings held by layout_, which outlives this call.
                d.label = like->label.c_str();
                d.label_length = static_cast<int16_t>(like->label.size());
                d.format = like->format.c_str();
                d.format_length = static_cast<int16_t>(like->format.size());
                d.format_width = like->format_width;
                d.format_decimals = like->format_decimals;
            }
            int32_t number = 0;
            status = R->vardef_add(context, &d, 0, name.c_str(), 0, &number, 0);
        };
        // Takes the spelling of the name from the data set rather than from the statement.
        for (const std::string &n : names) add(variable(n).name, &variable(n));
        add("COUNT", nullptr);
        add("PERCENT", nullptr);
        if (status == QOR_OK) status = R->vardef_commit(context);
        R->vardef_end(context);
        // The columns are bound only once the definitions are committed.
        if (status == QOR_OK) status = out->columns.bind(out->m, defined);
        if (status != QOR_OK) {
            report_status(status);
            return fail(t.line, "The FREQ procedure cannot write " + t.options.out + ".");
        }
        return true;
    }

    // Passes two callbacks to read_by_groups(): one closes a group, the other counts a row.
    bool read_all(Opened &in) {
        qor_status status;
        bool any;
        auto take = [&](const unsigned char *row) {
            double weight = 1;
            if (weight_offset_ >= 0) {
                weight = row_number(row, static_cast<size_t>(weight_offset_));
                // The row is left out of all tables alike. Weights of 2, 0 and 1.5 on one value
                // give it a frequency of 3.5.
                if (expr::is_missing(weight) || weight <= 0) return;
            }
            for (auto &c : counts_) c->add(row, weight);
        };
        if (!read_by_groups(
                in.m, in.rq, layout_, r_.by, member_of(r_.data), group_row_, status, any,
                [&] { return finish_group(); }, take))
            return false;
        // Reaching the end of the data is the only good outcome; any other status means that the
        // counts are incomplete.
        if (status != QOR_END_OF_DATA) {
            report_status(status);
            return fail(r_.line, "The FREQ procedure could not read all of " + r_.data + ".");
        }
        // With BY and no rows there is no group to show. Without BY an empty data set still gets
        // its tables, with no levels.
        if (!any && r_.has_by) return true;
        // The last group has no following row to end it, so it is closed here.
        return finish_group();
    }

    // Prints and writes each request for the rows counted so far, then clears the counter so that
    // the next group starts from zero.
    bool finish_group() {
        for (size_t t = 0; t < r_.tables.size(); ++t) {
            const TableRequest &request = r_.tables[t];
            std::vector<FrequencyLevel> levels = counts_[t]->levels();
            // Either NOPRINT, on the PROC or on the TABLES statement, stops the printing; OUT= is
            // written all the same.
            if (r_.print && request.options.print)
                print_table(request, levels, counts_[t]->missing());
            if (outputs_[t] && !write_levels(request, *outputs_[t], levels)) return false;
            counts_[t]->clear();
        }
        return true;
    }

    // Writes one observation a level, with percents of the total over the levels given.
    // Frequencies 3 and 1 make a total of 4 and percents of 75 and 25.
    bool write_levels(const TableRequest &t, Opened &out,
                      const std::vector<FrequencyLevel> &levels) {
        double total = 0;
        for (const FrequencyLevel &l : levels) total += l.frequency.value();
        for (const FrequencyLevel &l : levels) {
            size_t number = 0;
            for (const std::string &n : r_.by.names) {
                const RowVariable &v = variable(n);
                // BY values come from the group's row and table values from the level's own row;
                // both are packed by layout_, so the same offsets apply.
                out.columns.put(number++, group_row_.data() + v.offset,
                                static_cast<size_t>(v.length));
            }
            for (const std::string &n : t.variables) {
                const RowVariable &v = variable(n);
                out.columns.put(number++, l.row.data() + v.offset, static_cast<size_t>(v.length));
            }
            const double count = l.frequency.value();
            // A total of zero gives a missing percent instead of a division by zero.
            const double percent = total > 0 ? 100.0 * count / total : expr::ordinary_missing();
            out.columns.put(number++, &count, 8);
            out.columns.put(number++, &percent, 8);
            qor_status status = R->append_observation(&out.rq);
            if (status != QOR_OK) {
                report_status(status);
                return fail(t.line, "The FREQ procedure could not write " + t.options.out + ".");
            }
        }
        return true;
    }

    // Appends to listing_ rather than printing, with an empty line between tables and the BY
    // heading above each one.
    void print_table(const TableRequest &t, const std::vector<FrequencyLevel> &levels,
                     double missing) {
        if (!listing_.empty()) listing_ += '\n';
        if (r_.has_by) listing_ += by_heading(r_.by, layout_, group_row_.data()) + "\n\n";
        // Two variables without LIST make a cross table; one variable, or two with LIST, make a
        // table with one line a level.
        if (t.variables.size() == 2 && !t.options.list) {
            CrossTableOptions options;
            options.percent = t.options.percent;
            options.row_percent = t.options.row_percent;
            options.column_percent = t.options.column_percent;
            render_cross_table(variable(t.variables[0]), variable(t.variables[1]), levels, options,
                               listing_);
        } else {
            double total = 0;
            for (const FrequencyLevel &l : levels) total += l.frequency.value();
            TextTable table;
            for (const std::string &n : t.variables)
                table.add_column(variable(n).name, variable(n).numeric);
            table.add_column("Frequency", true);
            // The conditions on the columns are repeated on the cells below, and the two must stay
            // the same or the values slip under wrong headings.
            if (t.options.percent) table.add_column("Percent", true);
            if (t.options.cumulative) {
                table.add_column("Cumulative Frequency", true);
                if (t.options.percent) table.add_column("Cumulative Percent", true);
            }
            double cumulative = 0;
            // Frequencies 3 and 1 give percents of 75 and 25, cumulative frequencies of 3 and 4
            // and cumulative percents of 75 and 100. With no levels the loop does not run, so the
            // zero total is never a divisor.
            for (const FrequencyLevel &l : levels) {
                const double f = l.frequency.value();
                cumulative += f;
                std::vector<std::string> cells;
                for (const std::string &n : t.variables)
                    cells.push_back(shown_value(variable(n), l.row.data()));
                cells.push_back(count_text(f));
                if (t.options.percent) cells.push_back(statistic_text(100.0 * f / total, 2));
                if (t.options.cumulative) {
                    cells.push_back(count_text(cumulative));
                    if (t.options.percent)
                        cells.push_back(statistic_text(100.0 * cumulative / total, 2));
                }
                table.add_row(std::move(cells));
            }
            table.render(listing_);
        }
        // Shown under both kinds of table, and only when something was left out.
        if (missing > 0) listing_ += "\nFrequency Missing = " + count_text(missing) + "\n";
    }

    // A reference, because describe() adds requests to it when there is no TABLES statement.
    FreqRequest &r_;
    RowLayout layout_;
    // Stays at -1 without a WEIGHT statement, and each row then counts as 1.
    ptrdiff_t weight_offset_ = -1;
    std::vector<std::unique_ptr<FrequencyCounts>> counts_;
    std::vector<std::unique_ptr<Opened>> outputs_;
    // A row of the current BY group, handed to read_by_groups() and read for the BY values of the
    // headings and the output.
    std::vector<unsigned char> group_row_;
    std::string listing_;
};

// The request lives here for the whole run, as FreqStep only refers to it.
int32_t run_freq(const lang::ProcedureCall &call) {
    FreqRequest request;
    if (!read_request(call, request)) return kStepFailed;
    return FreqStep(request).run();
}

}  // namespace

void add_freq_procedure(lang::Procedures &procedures) {
    procedures.add("FREQ", run_freq);
}

}  // namespace qor::procs
