// A table in the listing, written a page at a time: rows are held until a
// page is full, then laid out with the widths of that page's values (or
// with widths fixed beforehand), split into panels of columns when wider
// than LINESIZE (the repeated columns, such as Obs or ID, head every
// panel), and written. It never holds more than a page of rows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "procs/listing_page.h"

namespace qor::procs {

struct ListingColumn {
    std::string heading;
    bool right = false;     // right-aligned (numbers)
    bool repeated = false;  // shown in every panel; repeated columns come first
    size_t width = 0;       // the least width
};

struct ListingTableStyle {
    size_t gap = 4;                 // blanks between columns
    bool blank_after_heading = true;
    bool double_spaced = false;     // a blank line after every row
    bool fixed_widths = false;      // the columns' widths are final: pages do not measure
};

class ListingTable {
  public:
    ListingTable(ListingWriter &writer, std::vector<ListingColumn> columns,
                 ListingTableStyle style = {});
    // Writes what is held.
    ~ListingTable();
    ListingTable(const ListingTable &) = delete;
    ListingTable &operator=(const ListingTable &) = delete;

    // A line above the table on every page until the next one (a BY group's
    // line). A new one starts a new page once rows were written, unless
    // `same_page` (an empty line ends the heading: a table's totals).
    void set_heading(std::string line, bool same_page = false);

    // The cells of a new row, one per column, to be filled (their storage is
    // reused from rows already written).
    std::vector<std::string> &add_row();
    void add_row(std::vector<std::string> cells);
    // A line of `fill` under the columns whose `marks` are true.
    void add_rule(char fill, const std::vector<bool> &marks);

    // Writes what is held; the table can go on afterwards.
    void flush();

    const std::vector<ListingColumn> &columns() const { return columns_; }

  private:
    enum class Kind { row, rule };
    struct Entry {
        Kind kind = Kind::row;
        char fill = '-';
        std::vector<std::string> cells;
    };

    Entry &next_entry(Kind kind);
    size_t entry_lines(const Entry &e) const;
    void measure(size_t count, std::vector<size_t> &widths) const;
    void panels(const std::vector<size_t> &widths,
                std::vector<std::vector<size_t>> &out) const;
    size_t fitting(size_t panel_count, size_t lines) const;
    void write_page(bool final);
    void write_entry(const Entry &e, const std::vector<size_t> &panel,
                     const std::vector<size_t> &widths, size_t width, bool spaced);

    ListingWriter &writer_;
    std::vector<ListingColumn> columns_;
    ListingTableStyle style_;
    std::string heading_;
    std::vector<Entry> entries_;  // the first `held_` are the rows held
    size_t held_ = 0;
    bool wrote_rows_ = false;
    std::string line_;
};

}  // namespace qor::procs
