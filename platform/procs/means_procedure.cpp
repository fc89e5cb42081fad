// PROC MEANS and PROC SUMMARY: descriptive statistics of numeric
// variables, over the whole data set or by the groups the CLASS and BY
// variables make.
//
//   PROC MEANS|SUMMARY DATA=data-set [statistic ...] [NWAY] [MISSING]
//                      [MAXDEC=n] [NOPRINT] [PRINT];
//     CLASS name ...;
//     VAR name ...;
//     BY [DESCENDING] name ...;
//     OUTPUT OUT=data-set [statistic[(name ...)]=[name ...] ...];
//   RUN;
//
// MEANS prints a table of the statistics (N, MEAN, STD, MIN, MAX unless
// others are named) for the full crossing of the class variables; SUMMARY
// prints only with PRINT. OUTPUT writes one observation per group of every
// type (every subset of the class variables; with NWAY only the full
// crossing), with _TYPE_ and _FREQ_; without statistics named it writes
// the N, MIN, MAX, MEAN and STD of each variable as rows named by _STAT_.

#include <algorithm>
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
#include "procs/class_groups.h"
#include "procs/data_procedures.h"
#include "procs/host_procedures.h"
#include "procs/means_statistics.h"
#include "procs/output_columns.h"
#include "procs/rows.h"
#include "procs/step_statements.h"
#include "procs/text_table.h"
#include "procs/value_text.h"
#include "qorhost/status.h"

namespace qor::procs {

namespace {

// The host's table of data routines, fetched once and used to define, append to and close members.
const qor_data_routines *R = data::data_routines();

// A type is a bit mask in 32 bits with one bit for each class variable, and finish_group() may
// visit each mask: 16 variables already make 65536 types. read_request() turns longer lists away
// before a shift can overflow.
constexpr size_t kMaxClasses = 16;

// One statistic written to the output data set: variable `source` (an
// index into the analysis variables) under the name `name`.
struct OutputStatistic {
    StatisticSpec spec;
    // The same index serves r_.variables, analysis_ and the summaries of a group, which keep one
    // order.
    size_t source = 0;
    std::string name;
};

// read_output() fills `pending` from the statement alone; match_output() turns it into
// `statistics` once the analysis variables are known, and open_output() and write_group() work
// from `statistics`.
struct OutputRequest {
    std::string data_set;
    int line = 0;
    // Named statistics before they are matched to the analysis variables.
    struct Pending {
        StatisticSpec spec;
        std::vector<std::string> variables, names;
    };
    std::vector<Pending> pending;
    std::vector<OutputStatistic> statistics;  // empty: the _STAT_ form
};

// What the statements asked for. MeansStep keeps a reference to it and completes it: describe()
// adds the variables when there is no VAR statement, and match_output() adds the output
// statistics.
struct MeansRequest {
    std::string procedure;  // MEANS or SUMMARY
    std::string data;
    bool nway = false, missing = false, print = true;
    // -1: MAXDEC= was not given.
    int maxdec = -1;
    std::vector<StatisticSpec> statistics;
    std::vector<std::string> classes, variables;
    ByList by;
    bool has_by = false, has_var = false;
    std::vector<OutputRequest> outputs;
    int line = 0;
};

// Takes OUT= or one statistic a pass. MEAN(x y)=a b N=c gives two requests: MEAN of x and y named
// a and b, then N named c, because N is followed by "=" and so ends the list of names.
bool read_output(const StepStatement &s, OutputRequest &out) {
    out.line = s.line;
    const auto &t = s.tokens;
    for (size_t i = 1; i < t.size();) {
        if (is_word(t, i, "OUT") && is_symbol(t, i + 1, "=")) {
            i += 2;
            out.data_set = data_set_at(s, i, "OUT");
            if (out.data_set.empty()) return false;
            continue;
        }
        OutputRequest::Pending p;
        if (t[i].type != lang::TokenType::name || !parse_statistic(t[i].text, p.spec) ||
            !(is_symbol(t, i + 1, "=") || is_symbol(t, i + 1, "("))) {
            unknown_option(s, i, "OUTPUT");
            return false;
        }
        ++i;
        if (is_symbol(t, i, "(")) {
            ++i;
            if (!variable_names_at(s, i, p.variables)) return false;
            if (!is_symbol(t, i, ")") || p.variables.empty()) {
                statement_error(
                    s.line, "The variables of " + p.spec.keyword + "( ) are names in parentheses.");
                return false;
            }
            ++i;
        }
        if (!is_symbol(t, i, "=")) {
            unknown_option(s, i, "OUTPUT");
            return false;
        }
        ++i;
        // Names up to the next statistic keyword followed by "=" or "(".
        while (i < t.size() && t[i].type == lang::TokenType::name && !is_symbol(t, i + 1, "=") &&
               !is_symbol(t, i + 1, "(")) {
            std::vector<std::string> one;
            size_t at = i;
            // Called to check the name alone: the position and list it fills are dropped and one
            // token is taken, since a list read from here could run on into the next statistic
            // keyword.
            if (!variable_names_at(s, at, one)) return false;
            p.names.push_back(t[i].text);
            ++i;
        }
        out.pending.push_back(std::move(p));
    }
    // OUT= may stand anywhere in the statement, so its absence shows only at the end.
    if (out.data_set.empty()) {
        statement_error(s.line, "The OUTPUT statement needs OUT=.");
        return false;
    }
    return true;
}

// An error clears `ok`, but the step's statements are still read, so mistakes in later ones are
// reported in the same run. The loop over the PROC statement's own options ends at the first bad
// one.
bool read_request(const lang::ProcedureCall &call, MeansRequest &r) {
    r.procedure = call.name;
    // MEANS prints unless told not to; among several PRINT and NOPRINT options the last wins.
    r.print = call.name == "MEANS";
    r.line = call.line;
    StepStatement p;
    bool ok = read_procedure_statement(call, p);
    const auto &t = p.tokens;
    const std::string where = "PROC " + call.name;
    for (size_t i = 0; ok && i < t.size();) {
        StatisticSpec spec;
        if (is_word(t, i, "DATA") && is_symbol(t, i + 1, "=")) {
            i += 2;
            r.data = data_set_at(p, i, "DATA");
            ok = !r.data.empty();
        } else if (is_word(t, i, "MAXDEC") && is_symbol(t, i + 1, "=")) {
            i += 2;
            // One digit is let through, so text[0] - '0' is its value: 10 is refused here for its
            // length, 9 below for its size.
            if (i >= t.size() || t[i].type != lang::TokenType::integer || t[i].text.size() > 1) {
                statement_error(p.line, "MAXDEC= takes a number of decimals from 0 to 8.");
                ok = false;
            } else {
                r.maxdec = t[i].text[0] - '0';
                ok = r.maxdec <= 8;
                if (!ok) statement_error(p.line, "MAXDEC= takes a number of decimals from 0 to 8.");
                ++i;
            }
        } else if (is_word(t, i, "NWAY")) {
            r.nway = true;
            ++i;
        } else if (is_word(t, i, "MISSING")) {
            r.missing = true;
            ++i;
        } else if (is_word(t, i, "NOPRINT")) {
            r.print = false;
            ++i;
        } else if (is_word(t, i, "PRINT")) {
            r.print = true;
            ++i;
        } else if (t[i].type == lang::TokenType::name && parse_statistic(t[i].text, spec)) {
            r.statistics.push_back(spec);
            ++i;
        } else {
            unknown_option(p, i, where);
            ok = false;
        }
    }
    std::vector<StepStatement> statements;
    if (!read_step_statements(statements)) ok = false;
    for (const StepStatement &s : statements) {
        size_t i = 1;
        if (s.keyword == "CLASS" || s.keyword == "VAR") {
            auto &names = s.keyword == "CLASS" ? r.classes : r.variables;
            if (s.keyword == "VAR") r.has_var = true;
            if (!variable_names_at(s, i, names)) {
                ok = false;
            } else if (i < s.tokens.size()) {
                unknown_option(s, i, s.keyword);
                ok = false;
            }
        } else if (s.keyword == "BY") {
            if (r.has_by) {
                statement_error(s.line, "The " + call.name + " procedure takes one BY statement.");
                ok = false;
            } else if (!read_by_statement(s, r.by)) {
                ok = false;
            }
            // Set even when the statement was bad, so a second BY is still reported as one too
            // many.
            r.has_by = true;
        } else if (s.keyword == "OUTPUT") {
            OutputRequest out;
            if (read_output(s, out))
                r.outputs.push_back(std::move(out));
            else
                ok = false;
        } else {
            unknown_statement(s, call.name);
            ok = false;
        }
    }
    if (!ok) return false;
    if (r.data.empty()) {
        statement_error(r.line, "DATA= names no data set.");
        return false;
    }
    if (r.classes.size() > kMaxClasses) {
        statement_error(r.line, "The CLASS statement names more than 16 variables.");
        return false;
    }
    // These defaults shape the printed table. An OUTPUT statement without statistics has its own
    // list in write_group(), in another order.
    if (r.statistics.empty()) {
        for (const char *word : {"N", "MEAN", "STD", "MIN", "MAX"}) {
            StatisticSpec spec;
            parse_statistic(word, spec);
            r.statistics.push_back(spec);
        }
    }
    return true;
}

bool contains(const std::vector<std::string> &names, const std::string &name) {
    for (const std::string &n : names)
        if (data::same_name(n, name)) return true;
    return false;
}

struct Opened {
    qor_member *m = nullptr;
    qor_observation_request rq{};
    OutputColumns columns;
    Opened() = default;
    Opened(const Opened &) = delete;
    // The way back out of a failed step: a member still held here is abandoned and closed. run()
    // sets m to null when it closes a member itself, which keeps it from being closed twice.
    ~Opened() {
        if (!m) return;
        data::abandon_output(m);
        R->close_member(m, 0);
    }
};

// Runs one step from a checked request: describe() plans the variables, open_output() defines the
// output members, read_all() feeds rows to groups_, and finish_group() writes out a BY group when
// it is complete. The object serves one run, because its outputs, variable lists and text are
// added to and never reset.
class MeansStep {
  public:
    explicit MeansStep(MeansRequest &r) : r_(r) {}

    int32_t run() {
        Opened in;
        if (data::open_data_set(r_.data, QOR_OPEN_INPUT, in.m) != QOR_OK) {
            statement_error(r_.line,
                            "The " + r_.procedure + " procedure cannot read " + r_.data + ".");
            return kStepFailed;
        }
        in.rq.member = in.m;
        if (!describe(in.m)) return kStepFailed;
        for (const OutputRequest &o : r_.outputs) {
            // Kept in outputs_ before it is opened, so a failure from here on leaves it to the
            // destructor. Its place matches that of the request in r_.outputs, which
            // finish_group() relies on.
            outputs_.push_back(std::make_unique<Opened>());
            if (!open_output(o, *outputs_.back())) return kStepFailed;
        }
        if (!read_all(in)) return kStepFailed;
        R->close_member(in.m, 0);
        in.m = nullptr;
        for (size_t o = 0; o < outputs_.size(); ++o) {
            qor_member *m = outputs_[o]->m;
            // Taken away first: once closing begins, the destructor must not abandon this member.
            // If the close fails, the outputs that follow still hold theirs and are abandoned,
            // while those closed earlier stay written.
            outputs_[o]->m = nullptr;
            qor_status status = R->close_member(m, 0);
            if (status != QOR_OK) {
                report_status(status);
                statement_error(r_.outputs[o].line, "The " + r_.procedure +
                                                        " procedure could not write " +
                                                        r_.outputs[o].data_set + ".");
                return kStepFailed;
            }
        }
        // The tables wait until the outputs are closed, so a step that fails prints none of them.
        if (r_.print && !listing_.empty()) write_to_listing(listing_);
        return 0;
    }

  private:
    bool fail(int line, const std::string &message) {
        statement_error(line, message);
        return false;
    }

    // The layout of the variables read, the keys and the analysis variables.
    bool describe(qor_member *in) {
        // Describes the whole member for checking names; layout_ below takes just the variables
        // the step uses.
        RowLayout all;
        qor_status status = all.describe(in);
        if (status != QOR_OK) {
            report_status(status);
            return fail(r_.line, "The " + r_.procedure + " procedure cannot read " + r_.data + ".");
        }
        const std::string member = kernel::upper_name(member_of(r_.data));
        std::vector<std::string> names;
        // Checks that a variable exists and lists it once, so one named in both VAR and CLASS,
        // say, is read a single time. The role is for the message.
        auto take = [&](const std::string &name, const char *role) {
            if (all.find(name) < 0)
                return fail(r_.line, std::string("The ") + role + " variable " + name +
                                         " is not on the data set " + member + ".");
            if (!contains(names, name)) names.push_back(name);
            return true;
        };
        for (const std::string &n : r_.by.names)
            if (!take(n, "BY")) return false;
        for (const std::string &n : r_.classes)
            if (!take(n, "CLASS")) return false;
        if (!r_.has_var) {
            // Every numeric variable that is not a BY or CLASS variable.
            for (const RowVariable &v : all.variables())
                if (v.numeric && !contains(r_.by.names, v.name) && !contains(r_.classes, v.name))
                    r_.variables.push_back(v.name);
        }
        for (const std::string &n : r_.variables) {
            if (!take(n, "VAR")) return false;
            if (!all.variables()[static_cast<size_t>(all.find(n))].numeric)
                return fail(r_.line, "The VAR variable " + n +
                                         " is character; only numeric "
                                         "variables are analysed.");
        }
        if (r_.variables.empty())
            return fail(r_.line, "The data set " + member + " has no numeric variable to analyse.");
        std::string missing;
        // Each name was found by take(), so `missing` is not looked at. analysis_ and classes_
        // point into layout_ from here on, so it must not be described again.
        layout_.describe(in, names, missing);
        std::vector<size_t> analysis;
        for (const std::string &n : r_.variables) {
            const RowVariable &v = layout_.variables()[static_cast<size_t>(layout_.find(n))];
            analysis.push_back(v.offset);
            analysis_.push_back(&v);
        }
        // The keys follow the order of the CLASS statement, as classes_ does; write_group() reads
        // the bits of a type by that order.
        std::vector<RowKey> class_keys;
        for (const std::string &n : r_.classes) {
            const RowVariable &v = layout_.variables()[static_cast<size_t>(layout_.find(n))];
            class_keys.push_back(
                {v.offset, static_cast<size_t>(v.length), v.numeric, false, v.name});
            classes_.push_back(&v);
        }
        // A percentile in the PROC statement counts only when the table is printed, because
        // outputs carry their own statistics. match_output() has to run before an output's list is
        // searched.
        bool percentiles = false;
        for (const StatisticSpec &s : r_.statistics)
            percentiles |= s.kind == Statistic::percentile && r_.print;
        for (OutputRequest &o : r_.outputs) {
            if (!match_output(o)) return false;
            for (const OutputStatistic &s : o.statistics)
                percentiles |= s.spec.kind == Statistic::percentile;
        }
        groups_ = std::make_unique<ClassGroups>(layout_.row_size(), std::move(class_keys),
                                                std::move(analysis), percentiles, r_.missing);
        return true;
    }

    // Matches the named statistics of an OUTPUT statement to the analysis
    // variables: no list means all of them; no names means their own.
    bool match_output(OutputRequest &o) {
        // With analysis variables x and y, MEAN= gives x and y, MEAN=a gives x as a and leaves y
        // out, and MEAN(y)=b gives y as b. MEAN=a b c is an error: three names for two values.
        for (const OutputRequest::Pending &p : o.pending) {
            std::vector<size_t> sources;
            if (p.variables.empty()) {
                for (size_t v = 0; v < r_.variables.size(); ++v) sources.push_back(v);
            } else {
                for (const std::string &name : p.variables) {
                    size_t v = 0;
                    while (v < r_.variables.size() && !data::same_name(r_.variables[v], name)) ++v;
                    if (v == r_.variables.size())
                        return fail(o.line, "The variable " + name + " of " + p.spec.keyword +
                                                "( ) is not an analysis variable.");
                    sources.push_back(v);
                }
            }
            if (p.names.size() > sources.size())
                return fail(o.line,
                            p.spec.keyword + "= names more variables than it has values for.");
            for (size_t k = 0; k < sources.size(); ++k) {
                if (!p.names.empty() && k >= p.names.size()) break;
                // MEAN= and MAX= in one statement give the same name twice, which the definition
                // in open_output() reports as an error.
                const std::string name = p.names.empty() ? analysis_[sources[k]]->name : p.names[k];
                o.statistics.push_back({p.spec, sources[k], name});
            }
        }
        return true;
    }

    // Defines the columns in the order write_group() fills them by position: BY variables, class
    // variables, _TYPE_, _FREQ_, then _STAT_ and the analysis variables, or the named statistics.
    // A change here needs the same change there.
    bool open_output(const OutputRequest &o, Opened &out) {
        qor_status status = data::open_data_set(o.data_set, QOR_OPEN_OUTPUT, out.m);
        if (status != QOR_OK)
            return fail(o.line,
                        "The " + r_.procedure + " procedure cannot write " + o.data_set + ".");
        out.rq.member = out.m;
        qor_vardef_context *context = nullptr;
        status = R->vardef_begin(out.m, 0, 32, &context);
        std::vector<std::string> names;
        auto add = [&](const std::string &name, bool numeric, int32_t length,
                       const RowVariable *like) {
            // After a failure the remaining calls do nothing, so the first error is the one that
            // reaches the end.
            if (status != QOR_OK) return;
            names.push_back(name);
            qor_variable d;
            R->vardef_init(&d);
            d.type = numeric ? QOR_TYPE_NUMERIC : QOR_TYPE_CHARACTER;
            d.length = length;
            // The label and format point at strings held by layout_, which outlives the
            // definition.
            if (like) {
                d.label = like->label.c_str();
                d.label_length = static_cast<int16_t>(like->label.size());
                d.format = like->format.c_str();
                d.format_length = static_cast<int16_t>(like->format.size());
                d.format_width = like->format_width;
                d.format_decimals = like->format_decimals;
            }
            int32_t number = 0;
            status = R->vardef_add(context, &d, 0, name.c_str(), 0, &number, 0);
            if (status == QOR_ERR_VARIABLE_EXISTS)
                statement_error(o.line,
                                "The output data set would have two variables named " + name + ".");
        };
        for (const std::string &n : r_.by.names) {
            const RowVariable &v = layout_.variables()[static_cast<size_t>(layout_.find(n))];
            add(v.name, v.numeric, v.length, &v);
        }
        for (const RowVariable *v : classes_) add(v->name, v->numeric, v->length, v);
        add("_TYPE_", true, 8, nullptr);
        add("_FREQ_", true, 8, nullptr);
        if (o.statistics.empty()) {
            add("_STAT_", false, 8, nullptr);
            for (const RowVariable *v : analysis_) add(v->name, true, 8, v);
        } else {
            for (const OutputStatistic &s : o.statistics) {
                // Counts, variances and coefficients of variation are not in the variable's own
                // units, so a format such as one for money would mislead; they go without its
                // label too.
                const bool keeps_format =
                    s.spec.kind != Statistic::n && s.spec.kind != Statistic::nmiss &&
                    s.spec.kind != Statistic::var && s.spec.kind != Statistic::cv;
                add(s.name, true, 8, keeps_format ? analysis_[s.source] : nullptr);
            }
        }
        // The commit runs when no add failed; vardef_end() runs either way. bind() needs the
        // finished definition, so it comes last.
        if (status == QOR_OK) status = R->vardef_commit(context);
        R->vardef_end(context);
        if (status == QOR_OK) status = out.columns.bind(out.m, names);
        if (status != QOR_OK) {
            if (status != QOR_ERR_VARIABLE_EXISTS) report_status(status);
            return fail(o.line,
                        "The " + r_.procedure + " procedure cannot write " + o.data_set + ".");
        }
        return true;
    }

    bool read_all(Opened &in) {
        qor_status status;
        bool any;
        // Rows go to groups_ one by one, and finish_group() runs when the BY values change. `any`
        // tells whether a row was read; group_row_ carries a row of the current group for its BY
        // values.
        if (!read_by_groups(
                in.m, in.rq, layout_, r_.by, member_of(r_.data), group_row_, status, any,
                [&] { return finish_group(); },
                [&](const unsigned char *row) { groups_->add(row); }))
            return false;
        // Reaching the end of the data is the normal way out; another status means the rows are
        // incomplete.
        if (status != QOR_END_OF_DATA) {
            report_status(status);
            return fail(r_.line, "The " + r_.procedure + " procedure could not read all of " +
                                     r_.data + ".");
        }
        // A data set without observations still has its one overall group;
        // without observations there are no BY groups.
        if (!any && r_.has_by) return true;
        // The last group has no following row to end it, so it is finished here.
        return finish_group();
    }

    // The statistics of one BY group: the printed table and the output rows.
    bool finish_group() {
        const size_t k = groups_->class_count();
        // The mask with every class bit set: two class variables give 3, none gives 0, which is
        // then also the overall type.
        const uint32_t full = k ? (1u << k) - 1 : 0;
        if (r_.print) print_group(groups_->groups_of(full));
        for (size_t o = 0; o < outputs_.size(); ++o) {
            // With two class variables this visits types 0, 1, 2 and 3, or 3 alone under NWAY, so
            // the output is ordered by type within a BY group.
            for (uint32_t type = r_.nway ? full : 0; type <= full; ++type) {
                std::vector<ClassGroup> groups = groups_->groups_of(type);
                // The overall group exists even without observations.
                if (groups.empty() && type == 0) {
                    // The row is not read for class values, since type 0 has no class bit set, but
                    // the summaries are indexed and need their full number. With NWAY and class
                    // variables type 0 is not visited, so an empty data set adds no row.
                    ClassGroup none;
                    none.row = group_row_;
                    none.variables.resize(analysis_.size());
                    groups.push_back(std::move(none));
                }
                for (ClassGroup &g : groups)
                    if (!write_group(r_.outputs[o], *outputs_[o], type, g)) return false;
            }
        }
        // The next BY group must start from nothing; the table and the outputs have used the
        // groups by now.
        groups_->clear();
        return true;
    }

    void put_number(Opened &out, size_t &number, double value) {
        out.columns.put(number++, &value, 8);
    }

    bool write_group(const OutputRequest &o, Opened &out, uint32_t type, ClassGroup &g) {
        const size_t k = classes_.size();
        // Leaves `number` at the first column after _FREQ_, where the code below goes on.
        auto head = [&](size_t &number) {
            for (const std::string &n : r_.by.names) {
                const RowVariable &v = layout_.variables()[static_cast<size_t>(layout_.find(n))];
                out.columns.put(number++, group_row_.data() + v.offset,
                                static_cast<size_t>(v.length));
            }
            for (size_t i = 0; i < k; ++i) {
                const RowVariable &v = *classes_[i];
                // The first class variable has the highest bit. With two, type 2 is binary 10: the
                // first variable keeps its value and the second is left without one; type 1 is the
                // other way round.
                if (type & (1u << (k - 1 - i))) {
                    out.columns.put(number++, g.row.data() + v.offset,
                                    static_cast<size_t>(v.length));
                } else if (v.numeric) {
                    put_number(out, number, expr::ordinary_missing());
                } else {
                    out.columns.put(number++, nullptr, 0);
                }
            }
            put_number(out, number, static_cast<double>(type));
            put_number(out, number, static_cast<double>(g.frequency));
        };
        auto append = [&]() {
            qor_status status = R->append_observation(&out.rq);
            if (status == QOR_OK) return true;
            report_status(status);
            return fail(o.line,
                        "The " + r_.procedure + " procedure could not write " + o.data_set + ".");
        };
        if (o.statistics.empty()) {
            for (const char *word : {"N", "MIN", "MAX", "MEAN", "STD"}) {
                StatisticSpec spec;
                parse_statistic(word, spec);
                // Each word needs a whole observation, so the position starts again at 0 and the
                // key columns are filled anew. The longest word has four characters and fits the
                // eight of _STAT_.
                size_t number = 0;
                head(number);
                out.columns.put(number++, word, std::char_traits<char>::length(word));
                for (VariableSummary &s : g.variables)
                    put_number(out, number, statistic_value(spec, s));
                if (!append()) return false;
            }
            return true;
        }
        size_t number = 0;
        head(number);
        for (const OutputStatistic &s : o.statistics)
            put_number(out, number, statistic_value(s.spec, g.variables[s.source]));
        return append();
    }

    void print_group(std::vector<ClassGroup> groups) {
        // With class variables an empty list prints nothing; without them a table still appears
        // for the analysis variables, made from the empty group below.
        if (groups.empty() && !classes_.empty()) return;
        if (!listing_.empty()) listing_ += '\n';
        if (r_.has_by) listing_ += by_heading(r_.by, layout_, group_row_.data()) + "\n\n";
        TextTable table;
        for (const RowVariable *v : classes_) table.add_column(v->name, v->numeric);
        if (!classes_.empty()) table.add_column("N Obs", true);
        table.add_column("Variable", false);
        for (const StatisticSpec &s : r_.statistics) table.add_column(statistic_heading(s), true);
        if (groups.empty()) {
            ClassGroup none;
            none.variables.resize(analysis_.size());
            groups.push_back(std::move(none));
        }
        for (ClassGroup &g : groups) {
            // A row for each analysis variable, with the class values and N Obs on the group's
            // first row alone: two groups and three variables make six rows.
            for (size_t v = 0; v < analysis_.size(); ++v) {
                std::vector<std::string> cells;
                for (const RowVariable *c : classes_)
                    cells.push_back(v == 0 ? shown_value(*c, g.row.data()) : std::string());
                if (!classes_.empty()) cells.push_back(v == 0 ? std::to_string(g.frequency) : "");
                cells.push_back(analysis_[v]->name);
                for (const StatisticSpec &s : r_.statistics) {
                    const double value = statistic_value(s, g.variables[v]);
                    // Counts are whole numbers and do not follow MAXDEC=.
                    const bool count = s.kind == Statistic::n || s.kind == Statistic::nmiss;
                    cells.push_back(count ? count_text(value) : statistic_text(value, r_.maxdec));
                }
                table.add_row(std::move(cells));
            }
        }
        table.render(listing_);
    }

    // Borrowed: the request must outlive the step, as it does in run_means().
    MeansRequest &r_;
    RowLayout layout_;
    std::vector<const RowVariable *> analysis_, classes_;
    std::unique_ptr<ClassGroups> groups_;
    std::vector<std::unique_ptr<Opened>> outputs_;
    std::vector<unsigned char> group_row_;
    std::string listing_;
};

// Both procedures share this entry; read_request() tells them apart by the name in the call.
int32_t run_means(const lang::ProcedureCall &call) {
    MeansRequest request;
    if (!read_request(call, request)) return kStepFailed;
    return MeansStep(request).run();
}

}  // namespace

void add_means_procedure(lang::Procedures &procedures) {
    procedures.add("MEANS", run_means);
    procedures.add("SUMMARY", run_means);
}

}  // namespace qor::procs
