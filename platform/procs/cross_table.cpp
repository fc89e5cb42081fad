/*
 * Lays out two-way frequencies as fixed-width text. render_cross_table first finds the distinct
 * row and column values, then adds the levels into a dense grid with row, column and grand totals,
 * then measures the widths and appends the lines to the output string. The levels must arrive
 * sorted by the first variable, because rows are found and filled in forward passes. The row and
 * column lists point into the levels' own bytes, so these must stay unchanged during the call.
 */
#include "procs/cross_table.h"

#include <algorithm>
#include <map>

#include "procs/value_text.h"

namespace qor::procs {

namespace {

// The test on the whole avoids a division by zero: a row, column or table whose total is 0 shows
// "." instead of a percentage.
std::string percent_text(double part, double whole) {
    return whole > 0 ? statistic_text(100.0 * part / whole, 2) : ".";
}

// Pads but does not cut; the sizes are compared first because the subtraction is unsigned and
// would wrap for a longer text.
std::string right(const std::string &text, size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

std::string left(const std::string &text, size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

void put_line(std::string &out, std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
}

}  // namespace

void render_cross_table(const RowVariable &first, const RowVariable &second,
                        const std::vector<FrequencyLevel> &levels, const CrossTableOptions &options,
                        std::string &out) {
    // Row and column levels, in order, by their position in `levels`
    // (sorted by the first variable, then the second).
    RowKey column_key{second.offset, static_cast<size_t>(second.length), second.numeric, false,
                      second.name};
    RowKey row_key{first.offset, static_cast<size_t>(first.length), first.numeric, false,
                   first.name};
    std::vector<const unsigned char *> rows, columns;
    for (const FrequencyLevel &l : levels) {
        // A new row value is found by looking at the last one alone, since equal values are
        // adjacent. Column values come round again in later rows, so they need a search of the
        // whole list: (1,b) (2,a) (2,b) gives rows 1, 2 and columns b, a, which the sort below
        // turns into a, b.
        if (rows.empty() || compare_key(row_key, rows.back(), l.row.data()) != 0)
            rows.push_back(l.row.data());
        bool seen = false;
        for (const unsigned char *c : columns)
            seen |= compare_key(column_key, c, l.row.data()) == 0;
        if (!seen) columns.push_back(l.row.data());
    }
    std::stable_sort(columns.begin(), columns.end(),
                     [&](const unsigned char *a, const unsigned char *b) {
                         return compare_key(column_key, a, b) < 0;
                     });
    auto column_of = [&](const unsigned char *row) {
        // Each level's column value is in the sorted list, so lower_bound lands on its index and
        // not merely on a place to insert it.
        return static_cast<size_t>(
            std::lower_bound(columns.begin(), columns.end(), row,
                             [&](const unsigned char *a, const unsigned char *b) {
                                 return compare_key(column_key, a, b) < 0;
                             }) -
            columns.begin());
    };
    // Pairs that have no level keep the 0 set here and are printed as a count of zero.
    std::vector<std::vector<double>> cells(rows.size(), std::vector<double>(columns.size(), 0));
    std::vector<double> row_totals(rows.size(), 0), column_totals(columns.size(), 0);
    double total = 0;
    size_t r = 0;
    // The row index only moves forward, and its search ends because every row value was collected
    // from these same levels.
    for (const FrequencyLevel &l : levels) {
        while (compare_key(row_key, rows[r], l.row.data()) != 0) ++r;
        const double f = l.frequency.value();
        cells[r][column_of(l.row.data())] += f;
        row_totals[r] += f;
        column_totals[column_of(l.row.data())] += f;
        total += f;
    }

    std::vector<std::string> legend = {"Frequency"};
    if (options.percent) legend.push_back("Percent");
    if (options.row_percent) legend.push_back("Row Pct");
    if (options.column_percent) legend.push_back("Col Pct");
    std::vector<std::string> row_names, column_names;
    for (const unsigned char *row : rows) row_names.push_back(shown_value(first, row));
    for (const unsigned char *c : columns) column_names.push_back(shown_value(second, c));

    size_t label_width = std::max<size_t>(first.name.size(), 5);
    for (const std::string &s : legend) label_width = std::max(label_width, s.size());
    for (const std::string &s : row_names) label_width = std::max(label_width, s.size());
    size_t width = 7;
    for (const std::string &s : column_names) width = std::max(width, s.size());
    width = std::max(width, count_text(total).size());
    width = std::max<size_t>(width, 6);  // "100.00"

    out += "Table of " + first.name + " by " + second.name + "\n\n";
    put_line(out, left(first.name, label_width) + "  " + second.name);
    for (size_t i = 0; i < legend.size(); ++i) {
        std::string line = left(legend[i], label_width) + "|";
        // The column names share the last legend line, whichever that is: with only Percent
        // switched on they stand beside Percent.
        if (i + 1 == legend.size()) {
            for (const std::string &c : column_names) line += " " + right(c, width) + " |";
            line += " " + right("Total", width);
        }
        put_line(out, line);
    }
    std::string rule = std::string(label_width, '-') + "+";
    // Two dashes more than the width cover the blanks around a cell; the total column has no
    // closing bar and takes one more.
    for (size_t c = 0; c < columns.size(); ++c) rule += std::string(width + 2, '-') + "+";
    rule += std::string(width + 1, '-');
    out += rule + "\n";

    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t line = 0; line < legend.size(); ++line) {
            std::string text = left(line == 0 ? row_names[i] : "", label_width) + "|";
            const std::string &what = legend[line];
            for (size_t c = 0; c < columns.size(); ++c) {
                const double f = cells[i][c];
                // With counts (1,b)=2, (2,a)=3 and (2,b)=5, the cell (2,a) shows 3, then 30
                // percent of the total 10, 37.5 of its row total 8 and 100 of its column total 3.
                std::string value = what == "Frequency" ? count_text(f)
                                    : what == "Percent" ? percent_text(f, total)
                                    : what == "Row Pct" ? percent_text(f, row_totals[i])
                                                        : percent_text(f, column_totals[c]);
                text += " " + right(value, width) + " |";
            }
            // The Total column is filled on these two lines alone; the row and column percent
            // lines end at the last bar.
            if (what == "Frequency") text += " " + right(count_text(row_totals[i]), width);
            if (what == "Percent") text += " " + right(percent_text(row_totals[i], total), width);
            put_line(out, text);
        }
        out += rule + "\n";
    }
    std::string text = left("Total", label_width) + "|";
    for (double t : column_totals) text += " " + right(count_text(t), width) + " |";
    text += " " + right(count_text(total), width);
    put_line(out, text);
    if (options.percent) {
        text = left("", label_width) + "|";
        for (double t : column_totals) text += " " + right(percent_text(t, total), width) + " |";
        text += " " + right(percent_text(total, total), width);
        put_line(out, text);
    }
}

}  // namespace qor::procs
