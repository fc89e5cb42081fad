/*
 * Collects headings and cells, then lays them out in one pass once the width of each column is
 * known. Columns must be added before rows, because add_row fits a row to the columns present at
 * that moment and render reads one cell per column from it.
 */
#include "procs/text_table.h"

#include <algorithm>

#include "procs/listing_page.h"

namespace qor::procs {

void TextTable::add_column(std::string heading, bool right_aligned) {
    columns_.push_back({std::move(heading), right_aligned});
}

void TextTable::add_row(std::vector<std::string> cells) {
    // Cells beyond the last column are dropped.
    cells.resize(columns_.size());
    rows_.push_back(std::move(cells));
}

void TextTable::render(std::string &out) const {
    std::vector<size_t> widths(columns_.size());
    for (size_t c = 0; c < columns_.size(); ++c) {
        widths[c] = columns_[c].heading.size();
        for (const auto &row : rows_) widths[c] = std::max(widths[c], row[c].size());
    }
    auto line = [&](const std::vector<std::string> &cells) {
        std::string text;
        for (size_t c = 0; c < columns_.size(); ++c) {
            if (c) text += "    ";
            // Cannot go below zero, since widths[c] is the largest size in the column, heading
            // included. With width 5, the cell `ab` gets 3 blanks, before it when right-aligned.
            const size_t fill = widths[c] - cells[c].size();
            if (columns_[c].right) text.append(fill, ' ');
            text += cells[c];
            if (!columns_[c].right) text.append(fill, ' ');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out += text;
        out += '\n';
    };
    std::vector<std::string> headings;
    for (const Column &c : columns_) headings.push_back(c.heading);
    line(headings);
    out += '\n';
    for (const auto &row : rows_) line(row);
}

void write_to_listing(const std::string &text) {
    // On a page of its own, under the titles, centred as one block while
    // CENTER is on.
    ListingWriter writer;
    writer.text_block(text);
}

}  // namespace qor::procs
