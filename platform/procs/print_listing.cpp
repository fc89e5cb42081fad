/*
 * Turns a print request into rows of the listing. PrintRun opens the data set and applies the
 * WHERE condition, resolves the request's names into columns and BY keys, then reads the
 * observations in order and formats each value into a cell. One reading loop serves two purposes:
 * given a table it writes rows, given a width vector it only measures cells, so both passes see
 * the same text. Opening has to come before the choice of columns, and both before reading,
 * because variable numbers, lengths and the size of the text buffer are settled there. A failure
 * at one stage returns its status and skips the later ones.
 */
#include "procs/print_listing.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "data/data_routines.h"
#include "data/data_set_text.h"
#include "data/names.h"
#include "data/value_format.h"
#include "funcs/missing.h"
#include "kernel/names.h"
#include "lang/language.h"
#include "procs/listing_table.h"
#include "qorhost/data.h"
#include "qorhost/status.h"

namespace qor::procs {

namespace {

const qor_data_routines *R = data::data_routines();

// One printed column. A variable may own several columns, since names from ID and VAR are appended
// without a check for duplicates. total runs over a whole reading, while group_total goes back to
// zero at the end of each BY group.
struct Column {
    int32_t number = 0;  // 0: the Obs column
    bool numeric = false;
    std::string name;
    std::string format;
    int width = 0, decimals = 0;
    bool summed = false;
    double total = 0, group_total = 0;
};

// A BY variable together with its value in the observation read last. Depending on numeric, either
// value or text is in use; read_keys compares the next observation with it, and by_line prints
// from it.
struct ByKey {
    int32_t number = 0;
    bool numeric = false;
    bool descending = false;
    std::string name;
    double value = 0;
    std::string text;
};

// The order of numbers in BY groups: the missing values first (._, ., .A
// to .Z), then the numbers.
int compare_numbers(double a, double b) {
    // Missing values are NaNs, for which < is false both ways, so each gets a rank instead: ._ is
    // 0, . is 1, .A is 2 and .Z is 27, all below the 30 shared by real numbers. Comparing .B with
    // 5 gives ranks 3 and 30, so -1.
    auto rank = [](double v) {
        if (!std::isnan(v)) return 30;
        char letter = funcs::missing_letter(v);
        return letter == '_' ? 0 : letter == '.' ? 1 : 2 + (letter - 'A');
    };
    int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    // With equal ranks, two missing values carry the same letter and count as equal; only real
    // numbers go on to be compared by value.
    if (ra != 30 || a == b) return 0;
    return a < b ? -1 : 1;
}

class PrintRun {
  public:
    // Both references are kept, so the request and the writer must outlive the run. Without a
    // kernel host there is no session, language_ stays null and messages are dropped, but the
    // status is still returned.
    PrintRun(const PrintRequest &request, ListingWriter &writer)
        : request_(request), writer_(writer),
          language_(kernel::Host::exists() ? &lang::Language::current() : nullptr) {}

    // Closes the data set on every way out of run, including the early returns. member_ is still
    // null when opening yielded nothing.
    ~PrintRun() {
        if (member_) R->close_member(member_, 0);
    }

    // Runs the stages in order. With UNIFORM, an observation out of BY order or a read error
    // already shows up in the measuring pass, before the table exists.
    qor_status run() {
        qor_status status = open();
        if (status != QOR_OK) return status;
        if ((status = choose_columns()) != QOR_OK) return status;
        std::vector<size_t> widths;
        if (request_.uniform) {
            // The first reading measures every value, so that every page
            // has the same columns.
            if ((status = read_all(nullptr, &widths)) != QOR_OK) return status;
            // The measuring pass stopped at the end of the data; without the rewind the second
            // reading would find no observations.
            if ((status = R->rewind(&request_rq_)) != QOR_OK) return status;
        }
        std::vector<ListingColumn> columns;
        for (size_t c = 0; c < columns_.size(); ++c) {
            ListingColumn lc;
            lc.heading = heading(columns_[c]);
            lc.right = columns_[c].numeric;
            // The leading Obs or ID columns are marked as repeated; columns_ holds them first, so
            // comparing the index with repeated_ is enough.
            lc.repeated = c < repeated_;
            if (request_.uniform) lc.width = widths[c];
            columns.push_back(std::move(lc));
        }
        ListingTableStyle style;
        style.double_spaced = request_.double_spaced;
        style.fixed_widths = request_.uniform;
        ListingTable table(writer_, std::move(columns), style);
        return read_all(&table, nullptr);
    }

  private:
    // Errors go to the log of the session, with the line of their statement.
    void error(int line, const std::string &message) {
        // Messages tied to a statement pass through the macro processor with their line; a line of
        // 0 means that no single statement is to blame, and the message goes straight to the log.
        if (!language_) return;
        if (line > 0)
            language_->macros().error(line, message);
        else
            language_->host().log().error(message);
    }

    // Opens the data set, narrows it by the WHERE condition and records the lengths of its
    // variables. On failure after opening, member_ stays set and the destructor closes it.
    qor_status open() {
        qor_status status = data::open_data_set(request_.data_set, QOR_OPEN_INPUT, member_);
        if (status != QOR_OK) {
            error(0, "The PRINT procedure cannot show " + request_.data_set + ".");
            return status;
        }
        char libref[8];
        qor_member_name name{};
        R->member_info(member_, QOR_INFO_LIBREF, libref);
        R->member_info(member_, QOR_INFO_MEMBER, &name);
        // The libref arrives in an 8-byte field, hence the explicit length. The combined name is
        // built before the WHERE condition is compiled because that error message already uses it.
        shown_name_ = std::string(data::field_text(libref, 8)) + "." +
                      data::upper(data::name_text(name));
        if (!request_.where.empty()) {
            qor_where *where = nullptr;
            status = R->compile_where(request_.where.data(), request_.where.size(), &where);
            if (status == QOR_OK) status = R->apply_where(member_, where, QOR_WHERE_AUGMENT);
            if (status != QOR_OK) {
                // The buffer starts out empty so that, when no explanation is written into it, the
                // message ends with a period instead of a colon and nothing after it.
                char text[512] = "";
                R->where_message(text, sizeof text);
                error(request_.where_line,
                              "The WHERE condition on data set " + shown_name_ + " cannot be used" +
                                  (text[0] ? std::string(": ") + text : std::string(".")));
                return status;
            }
        }
        request_rq_.member = member_;
        int32_t count = 0;
        R->member_nvars(member_, &count);
        // Variables are numbered from 1, so the vector gets one extra element and index 0 stays
        // unused. Three variables give four elements.
        lengths_.assign(static_cast<size_t>(count) + 1, 0);
        for (int32_t n = 1; n <= count; ++n) {
            qor_variable v;
            R->variable_info(member_, n, &v);
            lengths_[static_cast<size_t>(n)] = v.length;
        }
        return QOR_OK;
    }

    // The number of a variable the statement on `line` names; 0 (reported) when absent.
    int32_t variable(const std::string &name, int line, qor_variable &info) {
        // Callers test the returned number, not a status: 0 means that the error is already in the
        // log and info was not filled in.
        int32_t number = 0;
        qor_status status = R->find_variable(member_, name.data(), name.size(), &number, 0);
        if (status != QOR_OK || number <= 0) {
            error(line, "The variable " + kernel::upper_name(name) + " is not on the data set " +
                            shown_name_ + ".");
            // Keeps the first failure, since choose_columns goes on checking names after one is
            // missing. A lookup that succeeds but yields no positive number counts as not found.
            if (failure_ == QOR_OK) failure_ = status != QOR_OK ? status : QOR_ERR_VARIABLE_NOT_FOUND;
            return 0;
        }
        R->variable_info(member_, number, &info);
        return number;
    }

    // Appends a column with the format stored in the data set; a FORMAT statement may replace that
    // later. False means that the name was not found and nothing was appended.
    bool add_column(const std::string &name, int line) {
        qor_variable v;
        int32_t number = variable(name, line, v);
        if (!number) return false;
        Column c;
        c.number = number;
        c.numeric = v.type != QOR_TYPE_CHARACTER;
        c.name.assign(v.name, static_cast<size_t>(v.name_length));
        c.format.assign(v.format, static_cast<size_t>(v.format_length));
        c.width = v.format_width;
        c.decimals = v.format_decimals;
        if (request_.labels && v.label_length > 0) label_of_[c.number].assign(v.label, static_cast<size_t>(v.label_length));
        // Tracks the longest variable that will be shown or grouped by, so that one text buffer
        // can serve them all.
        max_length_ = std::max(max_length_, static_cast<size_t>(v.length));
        columns_.push_back(std::move(c));
        return true;
    }

    // An empty label falls back to the variable's name, so a label of no characters does not leave
    // the column without a heading.
    std::string heading(const Column &c) const {
        if (c.number == 0) return "Obs";
        auto found = label_of_.find(c.number);
        return found != label_of_.end() && !found->second.empty() ? found->second : c.name;
    }

    // Resolves every name in the request before giving up, so one run reports all the bad names.
    // Order matters: Obs or ID columns come first, then the VAR columns, then added SUM columns;
    // formats are applied once all columns and keys exist.
    qor_status choose_columns() {
        bool ok = true;
        if (request_.ids.empty() && !request_.no_obs) {
            columns_.push_back(Column{});
            columns_.back().numeric = true;
        }
        // The call stands before "&& ok" so that it still runs after an earlier failure; the other
        // way round, later IDs would be neither added nor checked. The VAR loop below does the
        // same.
        for (const std::string &id : request_.ids) ok = add_column(id, request_.id_line) && ok;
        // Everything added so far belongs to the repeated part; columns from here on hold the
        // data.
        repeated_ = columns_.size();
        std::vector<int32_t> grouped;
        for (size_t b = 0; b < request_.by.size(); ++b) {
            qor_variable v;
            int32_t number = variable(request_.by[b], request_.by_line, v);
            if (!number) {
                ok = false;
                continue;
            }
            ByKey key;
            key.number = number;
            key.numeric = v.type != QOR_TYPE_CHARACTER;
            key.descending = request_.descending[b];
            key.name.assign(v.name, static_cast<size_t>(v.name_length));
            max_length_ = std::max(max_length_, static_cast<size_t>(v.length));
            keys_.push_back(std::move(key));
            grouped.push_back(number);
        }
        if (!request_.variables.empty()) {
            for (const std::string &name : request_.variables) ok = add_column(name, request_.var_line) && ok;
        } else {
            int32_t count = 0;
            R->member_nvars(member_, &count);
            for (int32_t n = 1; n <= count; ++n) {
                // Without a VAR statement, each variable is shown except those already in the BY
                // line or among the IDs. With variables 1 to 4, BY on 2 and ID on 1, columns 3 and
                // 4 are added. The Obs column has number 0 and so matches none of them.
                bool skip = std::find(grouped.begin(), grouped.end(), n) != grouped.end();
                for (size_t c = 0; c < repeated_ && !skip; ++c) skip = columns_[c].number == n;
                if (skip) continue;
                qor_variable v;
                R->variable_info(member_, n, &v);
                add_column(std::string(v.name, static_cast<size_t>(v.name_length)), request_.statement_line);
            }
        }
        for (const std::string &name : request_.sums) {
            qor_variable v;
            int32_t number = variable(name, request_.sum_line, v);
            if (!number) {
                ok = false;
                continue;
            }
            if (v.type == QOR_TYPE_CHARACTER) {
                error(request_.sum_line, "The SUM variable " + kernel::upper_name(name) +
                                                     " of data set " + shown_name_ + " is not numeric.");
                ok = false;
                continue;
            }
            Column *shown = nullptr;
            // The search starts after the repeated columns, so an ID column is never summed; a
            // variable named in both ID and SUM gets a second column. If VAR names a variable
            // twice, its last column takes the total.
            for (size_t c = repeated_; c < columns_.size(); ++c)
                if (columns_[c].number == number) shown = &columns_[c];
            if (!shown) {
                // A summed variable the VAR statement left out is shown after the others.
                if (!add_column(name, request_.sum_line)) continue;
                // This pointer is into columns_, which may move when it grows; it is used up
                // before the next column is added.
                shown = &columns_.back();
            }
            shown->summed = true;
            summing_ = true;
        }
        for (const PrintFormat &f : request_.formats) {
            qor_variable v;
            int32_t number = variable(f.variable, request_.format_line, v);
            if (!number) {
                ok = false;
                continue;
            }
            // A leading $ marks a format for character values. A format with no name, such as 8.2,
            // counts as numeric. The kinds must agree with the variable.
            const bool text_format = !f.name.empty() && f.name[0] == '$';
            if (text_format != (v.type == QOR_TYPE_CHARACTER)) {
                error(request_.format_line,
                              "The format " + f.name + (f.width ? std::to_string(f.width) : "") +
                                  ". does not fit the " +
                                  (text_format ? "numeric" : "character") + " variable " +
                                  kernel::upper_name(f.variable) + ".");
                ok = false;
                continue;
            }
            // Formats are applied in the order written, to all columns of the variable, so the
            // last one given wins. BY variables need not have a column, so theirs are kept by
            // variable number for by_line.
            for (Column &c : columns_)
                if (c.number == number) c.format = f.name, c.width = f.width, c.decimals = f.decimals;
            for (ByKey &k : keys_)
                if (k.number == number) formats_of_keys_[number] = f;
        }
        for (const auto &[name, label] : request_.variable_labels) {
            qor_variable v;
            int32_t number = variable(name, request_.label_line, v);
            if (!number) {
                ok = false;
                continue;
            }
            // Stored after the labels that came with the data set, so the statement's label
            // replaces them.
            label_of_[number] = label;
        }
        // Done once all columns and keys are known, because reading passes this buffer's size
        // along and later takes a variable's full length out of it.
        text_.resize(max_length_ + 1);
        if (ok) return QOR_OK;
        // failure_ is set only by missing names; a SUM or FORMAT of the wrong type leaves it at
        // QOR_OK, and the general status is returned instead.
        return failure_ != QOR_OK ? failure_ : QOR_ERR_BAD_ARGUMENT;
    }

    // The shown text of a number with the column's format.
    void format_number(const std::string &format, int width, int decimals, double value,
                       std::string &cell) {
        // Only the ordinary missing value is replaced by the layout's character. Special ones such
        // as .A go through the format like other numbers.
        if (std::isnan(value) && funcs::missing_letter(value) == '.') {
            cell.assign(1, writer_.layout().missing);
            return;
        }
        if (!data::format_number(format, width, decimals, value, scratch_)) scratch_.clear();
        // Blanks are cut from both ends because the table aligns numbers itself; padding from the
        // format would only widen the column.
        size_t first = scratch_.find_first_not_of(' ');
        size_t last = scratch_.find_last_not_of(' ');
        if (first == std::string::npos)
            cell.clear();
        else
            cell.assign(scratch_, first, last - first + 1);
    }

    void format_value(int32_t number, bool numeric, const std::string &format, int width,
                      int decimals, std::string &cell) {
        if (numeric) {
            double value = 0;
            R->get_number(member_, number, &value);
            format_number(format, width, decimals, value, cell);
            return;
        }
        R->get_text(member_, number, text_.size(), text_.data());
        // The buffer is shared and may be longer than this value, so the variable's own length
        // marks where the value ends.
        size_t length = static_cast<size_t>(lengths_[static_cast<size_t>(number)]);
        if (!data::format_text(format, width, std::string_view(text_.data(), length), scratch_))
            scratch_.clear();
        // Only trailing blanks are cut from character values; leading ones belong to the data and
        // stay visible.
        size_t last = scratch_.find_last_not_of(' ');
        if (last == std::string::npos)
            cell.clear();
        else
            cell.assign(scratch_, 0, last + 1);
    }

    // Reads the BY values of the observation; false (reported) when it
    // comes before the one read last in BY order. `changed` tells whether
    // it starts a new group.
    bool read_keys(int64_t position, bool &changed) {
        // The first observation of a pass always opens a group, and there is nothing to compare it
        // with.
        changed = !have_keys_;
        for (ByKey &k : keys_) {
            int order = 0;
            if (k.numeric) {
                double value = 0;
                R->get_number(member_, k.number, &value);
                // Once an earlier key has moved forward, later keys are only stored, not compared,
                // since they may start over in a new group. For keys (1,9) followed by (2,1), the
                // first key gives 1 and changed is set, so the drop from 9 to 1 is no error.
                if (have_keys_ && !changed) order = compare_numbers(value, k.value);
                k.value = value;
            } else {
                R->get_text(member_, k.number, text_.size(), text_.data());
                std::string_view value(text_.data(), static_cast<size_t>(lengths_[static_cast<size_t>(k.number)]));
                if (have_keys_ && !changed) {
                    int c = value.compare(k.text);
                    order = c < 0 ? -1 : c > 0 ? 1 : 0;
                }
                k.text.assign(value);
            }
            // Turning the sign round lets the same test serve descending keys: going from 5 to 3
            // gives -1, which becomes 1, a new group in proper order.
            if (k.descending) order = -order;
            if (order < 0) {
                error(request_.by_line,
                              "The data set " + shown_name_ + " is not sorted by the variable " +
                                  data::upper(k.name) + ": observation " + std::to_string(position) +
                                  " comes after observation " + std::to_string(last_position_) +
                                  " but belongs before it.");
                return false;
            }
            if (order > 0) changed = true;
        }
        have_keys_ = true;
        return true;
    }

    // Builds text such as "a=1 b=x" from the values kept in the keys, so read_keys must have run
    // for the group's first observation. A format from the FORMAT statement takes precedence over
    // the stored one.
    std::string by_line() {
        std::string line;
        for (const ByKey &k : keys_) {
            if (!line.empty()) line += ' ';
            line += k.name + "=";
            auto f = formats_of_keys_.find(k.number);
            qor_variable v;
            R->variable_info(member_, k.number, &v);
            std::string format(v.format, static_cast<size_t>(v.format_length));
            int width = v.format_width, decimals = v.format_decimals;
            if (f != formats_of_keys_.end()) format = f->second.name, width = f->second.width, decimals = f->second.decimals;
            std::string cell;
            if (k.numeric) {
                format_number(format, width, decimals, k.value, cell);
            } else {
                if (!data::format_text(format, width, k.text, scratch_)) scratch_.clear();
                size_t last = scratch_.find_last_not_of(' ');
                cell = last == std::string::npos ? std::string() : scratch_.substr(0, last + 1);
            }
            line += cell;
        }
        return line;
    }

    // The rule and the line of totals under the summed columns.
    void totals(ListingTable *table, std::vector<size_t> *widths, bool group) {
        if (!summing_) return;
        std::vector<std::string> local;
        std::vector<std::string> &cells = table ? local : scratch_cells_;
        cells.assign(columns_.size(), std::string());
        std::vector<bool> marks(columns_.size(), false);
        for (size_t c = 0; c < columns_.size(); ++c) {
            Column &col = columns_[c];
            if (!col.summed) continue;
            marks[c] = true;
            format_number(col.format, col.width, col.decimals, group ? col.group_total : col.total, cells[c]);
        }
        // The last BY variable's name labels the group's total. It goes into the first repeated
        // column, which holds no total, so nothing is overwritten; without repeated columns there
        // is no label.
        if (group && repeated_ > 0) cells[0] = keys_.back().name;
        if (widths) {
            for (size_t c = 0; c < cells.size(); ++c) (*widths)[c] = std::max((*widths)[c], cells[c].size());
            return;
        }
        table->add_rule(group ? '-' : '=', marks);
        table->add_row(std::move(cells));
    }

    void end_group(ListingTable *table, std::vector<size_t> *widths, int64_t count) {
        // The totals are printed before the group sums are cleared, and the count follows both.
        if (!keys_.empty()) totals(table, widths, true);
        for (Column &c : columns_) c.group_total = 0;
        if (table && request_.count && !keys_.empty()) {
            // The table holds rows back, so they are flushed first; otherwise the count would
            // appear above the rows it counts.
            table->flush();
            writer_.blank();
            writer_.line("N = " + std::to_string(count));
        }
    }

    // Reads every observation: into the table, or (without one) measuring
    // the widths of the columns.
    qor_status read_all(ListingTable *table, std::vector<size_t> *widths) {
        if (widths) widths->assign(columns_.size(), 0);
        // A second pass starts from nothing: the sums would otherwise double, and the first
        // observation would be checked for order against the last one of the measuring pass.
        for (Column &c : columns_) c.total = c.group_total = 0;
        have_keys_ = false;
        int64_t in_group = 0, read = 0;
        qor_status status;
        char digits[24];
        while ((status = member_->ops->read(&request_rq_)) == QOR_OK) {
            const int64_t position = request_rq_.position;
            if (!keys_.empty()) {
                bool changed = false;
                if (!read_keys(position, changed)) return QOR_ERR_BAD_ARGUMENT;
                if (changed) {
                    // A change of key closes the group before, with its totals and count, before
                    // the heading moves on. The first observation has no group before it.
                    if (read > 0) end_group(table, widths, in_group);
                    in_group = 0;
                    if (table) table->set_heading(by_line());
                }
            }
            // Set only after read_keys, whose message names the previous observation by this
            // number.
            last_position_ = position;
            ++read;
            ++in_group;
            // The measuring pass reuses one set of cells, which is sound because every column
            // overwrites its cell.
            std::vector<std::string> &cells = table ? table->add_row() : scratch_cells_;
            cells.resize(columns_.size());
            for (size_t c = 0; c < columns_.size(); ++c) {
                Column &col = columns_[c];
                if (col.number == 0) {
                    // Shows the position of the observation in the data set, not the count of rows
                    // printed. A 64-bit number takes at most 20 characters, so 24 suffice.
                    auto end = std::to_chars(digits, digits + sizeof digits, position).ptr;
                    cells[c].assign(digits, end);
                    continue;
                }
                format_value(col.number, col.numeric, col.format, col.width, col.decimals, cells[c]);
                if (col.summed) {
                    double value = 0;
                    R->get_number(member_, col.number, &value);
                    // Sums the stored value, not the formatted text, and leaves missing values
                    // out: 5, missing and 7 add up to 12. Adding a NaN would turn the whole total
                    // into a missing value.
                    if (!std::isnan(value)) col.total += value, col.group_total += value;
                }
            }
            if (widths)
                for (size_t c = 0; c < cells.size(); ++c) (*widths)[c] = std::max((*widths)[c], cells[c].size());
        }
        if (status != QOR_END_OF_DATA) {
            if (language_) language_->host().kernel().log->return_code(nullptr, status);
            error(0, "The PRINT procedure could not read the data set " + shown_name_ + ".");
            return status;
        }
        // No later observation closes the last group, so it is closed here; the grand total comes
        // after it.
        if (read > 0 && !keys_.empty()) end_group(table, widths, in_group);
        if (read > 0 && summing_) {
            // The grand total belongs to no group, so the last BY line is taken away first.
            if (table && !keys_.empty()) table->set_heading({}, true);
            totals(table, widths, false);
        }
        // Restricted to the writing pass, so that UNIFORM does not log the note twice.
        if (table && read == 0 && language_)
            language_->note("The data set " + shown_name_ + " gave no observations to print.");
        if (table) {
            table->flush();
            if (request_.count) {
                writer_.blank();
                writer_.line((keys_.empty() ? "N = " : "Total N = ") + std::to_string(read));
            }
        }
        return QOR_OK;
    }

    const PrintRequest &request_;
    ListingWriter &writer_;
    lang::Language *language_;
    qor_status failure_ = QOR_OK;
    qor_member *member_ = nullptr;
    // Shared by rewind and read; open sets its member, and each read leaves the observation's
    // position in it.
    qor_observation_request request_rq_{};
    std::string shown_name_;
    std::vector<Column> columns_;
    size_t repeated_ = 0;
    std::vector<ByKey> keys_;
    std::map<int32_t, std::string> label_of_;
    std::map<int32_t, PrintFormat> formats_of_keys_;
    bool summing_ = false;
    bool have_keys_ = false;
    int64_t last_position_ = 0;
    size_t max_length_ = 8;
    std::vector<char> text_;
    std::vector<int32_t> lengths_;  // of every variable, by number
    // Holds formatted text until it is trimmed into a cell; the next value formatted overwrites
    // it.
    std::string scratch_;
    std::vector<std::string> scratch_cells_;
};

}  // namespace

qor_status write_print_table(const PrintRequest &request, ListingWriter &writer) {
    return PrintRun(request, writer).run();
}

}  // namespace qor::procs
