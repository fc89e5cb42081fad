/*
 * Turns a BY statement into row keys and uses them to cut an already ordered input into groups.
 * read_by_statement fills a ByList, by_keys binds its names to offsets in a packed row, and
 * ByGroups::next compares each row with a kept copy of its predecessor. A row that breaks the
 * order is left to the caller, which reports it through report_unsorted. by_heading labels a group
 * from one packed row of it.
 */
#include "procs/by_groups.h"

#include <cstring>

#include "kernel/names.h"
#include "procs/value_text.h"

namespace qor::procs {

bool read_by_statement(const StepStatement &s, ByList &out) {
    out = ByList();
    out.line = s.line;
    bool descending = false;
    for (size_t i = 1; i < s.tokens.size(); ++i) {
        if (is_word(s.tokens, i, "DESCENDING")) {
            // Holds for the next name alone: BY DESCENDING a b gives the flags true, false.
            descending = true;
            continue;
        }
        if (s.tokens[i].type != lang::TokenType::name) {
            unknown_option(s, i, "BY");
            return false;
        }
        size_t at = i;
        std::vector<std::string> one;
        if (!variable_names_at(s, at, one)) return false;
        out.names.push_back(s.tokens[i].text);
        out.descending.push_back(descending);
        descending = false;
    }
    if (out.names.empty()) {
        statement_error(s.line, "The BY statement names no variable.");
        return false;
    }
    return true;
}

std::vector<RowKey> by_keys(const ByList &by, const RowLayout &layout) {
    std::vector<RowKey> keys;
    for (size_t i = 0; i < by.names.size(); ++i) {
        const RowVariable &v = layout.variables()[static_cast<size_t>(layout.find(by.names[i]))];
        keys.push_back({v.offset, static_cast<size_t>(v.length), v.numeric,
                        static_cast<bool>(by.descending[i]), v.name});
    }
    return keys;
}

bool ByGroups::next(const unsigned char *row, bool &out_of_order) {
    out_of_order = false;
    // Counted before the order check, so after a break rows() is the 1-based number of the
    // offending row.
    const bool first = rows_++ == 0;
    if (keys_.empty()) return first;
    bool starts = first;
    if (!first) {
        for (size_t i = 0; i < keys_.size(); ++i) {
            const int c = compare_key(keys_[i], previous_.data(), row);
            // The first key that differs decides and later keys are not looked at: with ascending
            // keys x y, (1,9) then (2,3) starts a group, while (1,9) then (1,3) is out of order on
            // y.
            if (c == 0) continue;
            if (c > 0) {
                out_of_order = true;
                broken_ = static_cast<int>(i);
                return false;
            }
            starts = true;
            break;
        }
    }
    if (!previous_.empty()) std::memcpy(previous_.data(), row, previous_.size());
    return starts;
}

void report_unsorted(int line, const std::string &data_set, int64_t observation,
                     const RowKey &key) {
    statement_error(line, "The data set " + kernel::upper_name(data_set) +
                              " is not sorted by the BY variables: observation " +
                              std::to_string(observation) + " has a " +
                              (key.descending ? "higher" : "lower") + " value of " + key.name +
                              " than the one before it.");
}

std::string by_heading(const ByList &by, const RowLayout &layout, const unsigned char *row) {
    std::string text;
    for (const std::string &name : by.names) {
        const RowVariable &v = layout.variables()[static_cast<size_t>(layout.find(name))];
        if (!text.empty()) text += ' ';
        text += v.name + "=" + shown_value(v, row);
    }
    return text;
}

}  // namespace qor::procs
