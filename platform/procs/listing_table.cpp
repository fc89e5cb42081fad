/*
 * Collects rows and writes them as a table one page at a time. next_entry() calls write_page()
 * once the held rows reach the lines left on the page; write_page() sizes the columns, splits them
 * into panels, takes as many rows as fit and moves the rest to the front of entries_. Entries past
 * held_ are spare storage for later rows. The writer is borrowed and must outlive the table, whose
 * destructor writes what is still held.
 */
#include "procs/listing_table.h"

#include <algorithm>
#include <utility>

namespace qor::procs {

ListingTable::ListingTable(ListingWriter &writer, std::vector<ListingColumn> columns,
                           ListingTableStyle style)
    : writer_(writer), columns_(std::move(columns)), style_(style) {}

ListingTable::~ListingTable() { flush(); }

void ListingTable::set_heading(std::string line, bool same_page) {
    // Rows already held belong under the old heading, so they go out before it is replaced.
    flush();
    heading_ = std::move(line);
    if (!same_page && writer_.page_has_body()) writer_.new_page();
}

ListingTable::Entry &ListingTable::next_entry(Kind kind) {
    // A page's worth of rows fills the page: write it before taking more.
    if (held_ >= writer_.lines_left()) write_page(false);
    if (held_ == entries_.size()) entries_.emplace_back();
    Entry &e = entries_[held_++];
    e.kind = kind;
    // Reused cells keep their old text, so the caller has to fill them; the reference returned
    // holds until the next row or rule is added.
    e.cells.resize(columns_.size());
    return e;
}

std::vector<std::string> &ListingTable::add_row() { return next_entry(Kind::row).cells; }

void ListingTable::add_row(std::vector<std::string> cells) {
    std::vector<std::string> &row = add_row();
    for (size_t i = 0; i < row.size() && i < cells.size(); ++i) row[i] = std::move(cells[i]);
}

void ListingTable::add_rule(char fill, const std::vector<bool> &marks) {
    Entry &e = next_entry(Kind::rule);
    e.fill = fill;
    // write_entry() looks just at whether the cell is empty and draws the rule at the column's
    // full width; columns beyond the end of `marks` stay bare.
    for (size_t i = 0; i < e.cells.size(); ++i) e.cells[i].assign(i < marks.size() && marks[i] ? 1 : 0, fill);
}

size_t ListingTable::entry_lines(const Entry &e) const {
    return e.kind == Kind::row && style_.double_spaced ? 2 : 1;
}

void ListingTable::measure(size_t count, std::vector<size_t> &widths) const {
    widths.resize(columns_.size());
    for (size_t c = 0; c < columns_.size(); ++c)
        widths[c] = std::max(columns_[c].width, columns_[c].heading.size());
    if (style_.fixed_widths) return;
    for (size_t r = 0; r < count; ++r) {
        const Entry &e = entries_[r];
        if (e.kind != Kind::row) continue;
        for (size_t c = 0; c < columns_.size(); ++c) widths[c] = std::max(widths[c], e.cells[c].size());
    }
}

void ListingTable::panels(const std::vector<size_t> &widths,
                          std::vector<std::vector<size_t>> &out) const {
    out.clear();
    std::vector<size_t> repeated;
    size_t base = 0;
    for (size_t c = 0; c < columns_.size(); ++c) {
        if (!columns_[c].repeated) continue;
        base += (repeated.empty() ? 0 : style_.gap) + widths[c];
        repeated.push_back(c);
    }
    const size_t limit = writer_.layout().line_size;
    std::vector<size_t> panel = repeated;
    size_t width = base;
    bool has_own = false;
    for (size_t c = 0; c < columns_.size(); ++c) {
        if (columns_[c].repeated) continue;
        size_t added = (panel.empty() ? 0 : style_.gap) + widths[c];
        // Columns are packed greedily. In a line of 30 with a gap of 4, a repeated column of 3 and
        // two own columns of 8 reach 27; a third would make 39, so it opens a panel that begins
        // again with the repeated column. has_own gives a column too wide for the line a panel
        // instead of leaving an empty one before it.
        if (has_own && width + added > limit) {
            out.push_back(std::move(panel));
            panel = repeated;
            width = base;
            added = (panel.empty() ? 0 : style_.gap) + widths[c];
        }
        panel.push_back(c);
        width += added;
        has_own = true;
    }
    // Even a table of repeated columns alone yields one panel; fitting() divides by the panel
    // count.
    if (has_own || out.empty()) out.push_back(std::move(panel));
}

// How many held entries fit in `lines` when written in `panel_count`
// panels: each panel repeats the heading lines; panels are a blank line apart.
size_t ListingTable::fitting(size_t panel_count, size_t lines) const {
    const size_t per_panel = 1 + (style_.blank_after_heading ? 1 : 0);
    size_t fixed = (heading_.empty() ? 0 : 2) + panel_count * per_panel + (panel_count - 1);
    if (writer_.page_has_body()) ++fixed;  // the blank line before this part
    if (fixed >= lines) return 0;
    // Each panel shows the same rows, so the panels share the room: 50 lines, two panels, no
    // heading line and an empty page leave 50 - 5 = 45, which is 22 single-spaced rows.
    size_t room = (lines - fixed) / panel_count;
    size_t count = 0, used = 0;
    while (count < held_ && used + entry_lines(entries_[count]) <= room) used += entry_lines(entries_[count++]);
    return count;
}

void ListingTable::write_entry(const Entry &e, const std::vector<size_t> &panel,
                               const std::vector<size_t> &widths, size_t width, bool spaced) {
    line_.clear();
    bool first = true;
    for (size_t c : panel) {
        if (!first) line_.append(style_.gap, ' ');
        first = false;
        const std::string &cell = e.cells[c];
        if (e.kind == Kind::rule) {
            line_.append(widths[c], cell.empty() ? ' ' : e.fill);
            continue;
        }
        // A value longer than a fixed width is written whole and pushes later cells to the right.
        const size_t pad = widths[c] > cell.size() ? widths[c] - cell.size() : 0;
        if (columns_[c].right) line_.append(pad, ' ');
        line_ += cell;
        if (!columns_[c].right) line_.append(pad, ' ');
    }
    writer_.line(line_, width);
    if (e.kind == Kind::row && spaced) writer_.blank();
}

void ListingTable::write_page(bool final) {
    std::vector<size_t> widths;
    std::vector<std::vector<size_t>> parts;
    while (held_ > 0) {
        measure(held_, widths);
        panels(widths, parts);
        size_t count = fitting(parts.size(), writer_.lines_left());
        if (count == 0 && writer_.page_has_body()) {
            writer_.new_page();
            count = fitting(parts.size(), writer_.lines_left());
        }
        if (count == 0) count = 1;  // a page too small still shows every row
        // Fewer rows can only narrow the columns, so measuring again never adds a panel and the
        // chosen rows still fit.
        if (count < held_ && !style_.fixed_widths) {
            measure(count, widths);
            panels(widths, parts);
        }
        // The count was chosen for this page, so the writer must not break it between the rows.
        writer_.hold_page(true);
        if (writer_.page_has_body()) writer_.blank();
        for (size_t p = 0; p < parts.size(); ++p) {
            const std::vector<size_t> &panel = parts[p];
            size_t width = 0;
            for (size_t c : panel) width += widths[c];
            if (!panel.empty()) width += style_.gap * (panel.size() - 1);
            if (p > 0) writer_.blank();
            if (!heading_.empty()) {
                writer_.line(heading_);
                writer_.blank();
            }
            Entry head;
            head.cells.resize(columns_.size());
            for (size_t c : panel) head.cells[c] = columns_[c].heading;
            write_entry(head, panel, widths, width, false);
            if (style_.blank_after_heading) writer_.blank();
            for (size_t r = 0; r < count; ++r)
                write_entry(entries_[r], panel, widths, width, style_.double_spaced);
        }
        writer_.hold_page(false);
        wrote_rows_ = true;
        // The rows written leave; their storage stays for the rows to come.
        for (size_t r = count; r < held_; ++r) std::swap(entries_[r - count], entries_[r]);
        held_ -= count;
        // After a write that is not final a new page starts even when no rows remain; after a
        // final one the last page stays open for whatever comes next.
        if (held_ > 0 || !final) {
            writer_.new_page();
            if (!final) return;
        }
    }
}

void ListingTable::flush() {
    if (held_ > 0) write_page(true);
}

}  // namespace qor::procs
