// PROC SORT: orders the observations of a data set by the BY variables.
//
//   PROC SORT DATA=data-set [OUT=data-set] [NODUPKEY] [DUPOUT=data-set]
//             [SORTSIZE=n[K|M|G]];
//     BY [DESCENDING] name ...;
//   RUN;
//
// The sort is stable: observations with equal keys keep their order. It
// runs in SORTSIZE= bytes of memory (64M by default), writing sorted runs
// to WORK when the data set is larger and merging them. Without OUT= the
// sorted observations replace DATA=. The output replaces any member of its
// name when it is complete, and records the BY variables as its sort order
// (SORTEDBY, with SORTLVL STRONG). NODUPKEY keeps the first observation of
// each key; DUPOUT= receives the others.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/data_routines.h"
#include "data/data_set_text.h"
#include "data/libraries.h"
#include "data/open_options.h"
#include "data/output_control.h"
#include "kernel/names.h"
#include "lang/language.h"
#include "procs/by_groups.h"
#include "procs/data_procedures.h"
#include "procs/external_sort.h"
#include "procs/host_procedures.h"
#include "procs/rows.h"
#include "procs/step_statements.h"
#include "qorhost/status.h"

namespace qor::procs {

namespace {

const qor_data_routines *R = data::data_routines();

constexpr size_t kDefaultSortSize = size_t(64) << 20;
constexpr size_t kMinimumSortSize = 1024;

// What the statements ask for, filled by read_request and only read afterwards. An empty string
// means the option was not given.
struct SortRequest {
    std::string data, out, dupout;
    bool nodupkey = false;
    size_t memory = kDefaultSortSize;
    ByList by;
    bool has_by = false;
    int line = 0;
};

// Reports problems as it meets them and returns false if there was one. The checks for missing or
// conflicting parts come last and run only when everything before them was read without error, so
// one mistake does not draw a second message.
bool read_request(const lang::ProcedureCall &call, SortRequest &r) {
    StepStatement p;
    bool ok = read_procedure_statement(call, p);
    r.line = call.line;
    const auto &t = p.tokens;
    // The loop has no step of its own: each branch moves i past what it used or clears ok, which
    // ends the loop. The first bad option therefore stops the reading of options.
    for (size_t i = 0; ok && i < t.size();) {
        const bool valued = is_symbol(t, i + 1, "=");
        if (valued && (is_word(t, i, "DATA") || is_word(t, i, "OUT") || is_word(t, i, "DUPOUT"))) {
            std::string &target = is_word(t, i, "DATA")  ? r.data
                                  : is_word(t, i, "OUT") ? r.out
                                                         : r.dupout;
            const std::string option = kernel::upper_name(t[i].text);
            i += 2;
            target = data_set_at(p, i, option.c_str());
            if (target.empty()) ok = false;
        } else if (is_word(t, i, "NODUPKEY")) {
            r.nodupkey = true;
            ++i;
        } else if (valued && is_word(t, i, "SORTSIZE")) {
            i += 2;
            const std::string value = raw_word_at(p, i);
            if (!parse_memory_size(value, r.memory) || r.memory < kMinimumSortSize) {
                statement_error(p.line, "SORTSIZE= must be a size of at least 1K, such as 64M; " +
                                            (value.empty() ? std::string("none") : value) +
                                            " is not.");
                ok = false;
            }
        } else {
            unknown_option(p, i, "PROC SORT");
            ok = false;
        }
    }
    std::vector<StepStatement> statements;
    // Read even after a bad option, so mistakes in the statements are reported in the same run.
    if (!read_step_statements(statements)) ok = false;
    for (const StepStatement &s : statements) {
        if (s.keyword == "BY") {
            if (r.has_by) {
                statement_error(s.line, "The SORT procedure takes one BY statement.");
                ok = false;
            } else if (!read_by_statement(s, r.by)) {
                ok = false;
            }
            // Set even when the BY statement could not be read, so another one after it still
            // counts as a second.
            r.has_by = true;
            continue;
        }
        unknown_statement(s, "SORT");
        ok = false;
    }
    if (!ok) return false;
    if (r.data.empty()) {
        statement_error(r.line, "DATA= names no data set.");
        return false;
    }
    if (!r.has_by) {
        statement_error(r.line, "The SORT procedure needs a BY statement.");
        return false;
    }
    if (!r.dupout.empty() && !r.nodupkey) {
        statement_error(r.line, "DUPOUT= needs the NODUPKEY option.");
        return false;
    }
    return true;
}

// Closes the member on every path; an abandoned writer leaves its target
// as it was.
struct Opened {
    qor_member *m = nullptr;
    Opened() = default;
    Opened(const Opened &) = delete;
    Opened &operator=(const Opened &) = delete;
    ~Opened() { abandon(); }
    void abandon() {
        if (!m) return;
        data::abandon_output(m);
        R->close_member(m, 0);
        m = nullptr;
    }
    // m is cleared even when closing fails; otherwise the destructor would abandon and close the
    // same member again.
    qor_status close() {
        qor_status status = R->close_member(m, 0);
        m = nullptr;
        return status;
    }
};

// Works in two halves that share the members below: read_input fills layout_, keys_, label_, type_
// and sorter_, and write_output uses them, so the order in run is fixed. The request is held by
// reference and must outlive the step.
class SortStep {
  public:
    explicit SortStep(const SortRequest &r) : r_(r), log_(lang::Language::current().host().log()) {}

    int32_t run() {
        if (!read_input()) return kStepFailed;
        if (!write_output()) return kStepFailed;
        return 0;
    }

  private:
    bool fail(const std::string &message) {
        statement_error(r_.line, message);
        return false;
    }

    bool read_input() {
        Opened in;
        if (data::open_data_set(r_.data, QOR_OPEN_INPUT, in.m) != QOR_OK)
            return fail("The SORT procedure cannot read " + r_.data + ".");
        qor_status status = layout_.describe(in.m);
        if (status != QOR_OK) {
            report_status(status);
            return fail("The SORT procedure cannot read " + r_.data + ".");
        }
        // Checked before the keys are built from the same names and layout, so a missing variable
        // gets a message that names it.
        for (size_t i = 0; i < r_.by.names.size(); ++i) {
            if (layout_.find(r_.by.names[i]) < 0)
                return fail("The BY variable " + r_.by.names[i] + " is not on the data set " +
                            kernel::upper_name(member_of(r_.data)) + ".");
        }
        keys_ = by_keys(r_.by, layout_);
        // The sorted data set keeps the label and type of its input.
        R->member_info(in.m, QOR_INFO_LABEL, &label_);
        R->member_info(in.m, QOR_INFO_TYPE, type_);
        auto directories = data::library_directories("WORK");
        if (!directories || directories->empty()) return fail("The WORK library is not available.");
        sorter_ = std::make_unique<ExternalSort>(layout_.row_size(), keys_, r_.memory,
                                                 directories->front());
        std::vector<unsigned char> row(layout_.row_size());
        qor_observation_request rq{};
        rq.member = in.m;
        // One row buffer serves all observations, so add has to have taken the bytes before the
        // next pack overwrites them. Any status but QOR_OK ends the loop, and only QOR_END_OF_DATA
        // means the whole input was read.
        while ((status = in.m->ops->read(&rq)) == QOR_OK) {
            layout_.pack(rq.record, row.data());
            if (sorter_->add(row.data()) != QOR_OK) return run_file_failed();
        }
        if (status != QOR_END_OF_DATA) {
            report_status(status);
            return fail("The SORT procedure could not read all of " + r_.data + ".");
        }
        // The input is closed before write_output runs, which without OUT= opens a target of the
        // same name. Clearing m keeps the destructor from closing it a second time.
        R->close_member(in.m, 0);
        in.m = nullptr;
        if (sorter_->finish() != QOR_OK) return run_file_failed();
        return true;
    }

    bool run_file_failed() {
        return fail(std::string("A sorted run could not be written to or read from WORK: ") +
                    std::strerror(sorter_->error_number()) + ".");
    }

    bool open_output(const std::string &name, Opened &out, OutputColumns &columns) {
        qor_status status = data::open_data_set(name, QOR_OPEN_OUTPUT, out.m);
        if (status == QOR_OK) status = layout_.define_on(out.m, columns);
        // LABEL= and TYPE= given with the output win over the input's.
        bool label_given = false, type_given = false;
        // The text is parsed here only to see whether it carries LABEL= or TYPE=. The request is
        // released below whether or not the parse succeeded.
        qor_open_request request{};
        if (data::parse_data_set_text(name, request) == QOR_OK && request.options) {
            label_given = request.options->label.has_value();
            type_given = request.options->type.has_value();
        }
        R->release_open_request(&request, 1, 0);
        if (status == QOR_OK && !label_given)
            status = R->member_info(out.m, QOR_INFO_SET_LABEL, &label_);
        if (status == QOR_OK && !type_given)
            status = R->member_info(out.m, QOR_INFO_SET_TYPE, type_);
        if (status != QOR_OK) {
            if (out.m) report_status(status);
            out.abandon();
            return fail("The SORT procedure cannot write " + name + ".");
        }
        return true;
    }

    bool write_output() {
        const std::string target = r_.out.empty() ? member_of(r_.data) : r_.out;
        // Whatever is still open at a return is abandoned by the destructors. So if DUPOUT= cannot
        // be opened, or a row cannot be written, the target keeps its old content.
        Opened out, dup;
        OutputColumns out_columns, dup_columns;
        if (!open_output(target, out, out_columns)) return false;
        if (!r_.dupout.empty() && !open_output(r_.dupout, dup, dup_columns)) return false;
        qor_observation_request out_rq{}, dup_rq{};
        out_rq.member = out.m;
        dup_rq.member = dup.m;
        std::vector<unsigned char> last(layout_.row_size());
        int64_t written = 0, duplicates = 0;
        // Sorting brings equal keys together, so comparing with the last row kept is enough. With
        // NODUPKEY and keys 1, 1, 2 the first row is written, the second matches it and counts as
        // a duplicate, and the third is written: written is 2 and duplicates is 1. Because the
        // sort is stable, the row kept is the first of its key in the input.
        while (const unsigned char *row = sorter_->next()) {
            qor_status status;
            // last starts as zero bytes, which read as the number 0; without the test on written,
            // a first row whose only key is 0 would be taken for a duplicate.
            if (r_.nodupkey && written > 0 && compare_rows(keys_, last.data(), row) == 0) {
                ++duplicates;
                status = dup.m ? layout_.append(dup_columns, dup_rq, row) : QOR_OK;
            } else {
                if (r_.nodupkey) std::memcpy(last.data(), row, last.size());
                ++written;
                status = layout_.append(out_columns, out_rq, row);
            }
            if (status != QOR_OK) {
                report_status(status);
                return fail("The SORT procedure could not write all of its output.");
            }
        }
        // next returns null at the end and on a failure alike, so the status is asked before
        // anything is closed; otherwise a cut-off result would replace the target.
        if (sorter_->status() != QOR_OK) return run_file_failed();
        std::vector<std::string> order;
        // A descending key is recorded with a leading minus: BY DESCENDING a b gives -a, then b.
        for (const RowKey &k : keys_) order.push_back((k.descending ? "-" : "") + k.name);
        data::record_sort_order(out.m, order);
        if (dup.m) data::record_sort_order(dup.m, order);
        // DUPOUT= is closed first: if that fails, out is still open and gets abandoned, so the
        // target is left alone.
        qor_status status = dup.m ? dup.close() : QOR_OK;
        if (status != QOR_OK) {
            report_status(status);
            return fail("The SORT procedure could not write " + r_.dupout + ".");
        }
        status = out.close();
        if (status != QOR_OK) {
            report_status(status);
            return fail("The SORT procedure could not write " + target + ".");
        }
        // The notes come after both closes have succeeded, so the log does not count observations
        // of an output that was lost.
        if (sorter_->runs_written() > 0)
            log_.note("The sort of " + std::to_string(sorter_->rows()) + " observations wrote " +
                      std::to_string(sorter_->runs_written()) +
                      " sorted runs to WORK and merged them in " +
                      std::to_string(sorter_->merge_passes()) +
                      (sorter_->merge_passes() == 1 ? " pass." : " passes."));
        if (r_.nodupkey)
            log_.note(std::to_string(duplicates) +
                      (duplicates == 1 ? " observation with a duplicate key value was deleted."
                                       : " observations with duplicate key values were deleted."));
        return true;
    }

    const SortRequest &r_;
    kernel::Log &log_;
    RowLayout layout_;
    std::vector<RowKey> keys_;
    qor_label_record label_{};
    char type_[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::unique_ptr<ExternalSort> sorter_;
};

int32_t run_sort(const lang::ProcedureCall &call) {
    SortRequest request;
    if (!read_request(call, request)) return kStepFailed;
    // The step is a temporary that refers to request, which lives until this function returns.
    return SortStep(request).run();
}

}  // namespace

void add_sort_procedure(lang::Procedures &procedures) {
    procedures.add("SORT", run_sort);
}

}  // namespace qor::procs
