// A table of text cells laid out as aligned columns, four blanks apart,
// for the listing: a heading line, a blank line, then the rows. Lines end
// without blanks. The text goes to the listing through write_to_listing.
#pragma once

#include <string>
#include <vector>

namespace qor::procs {

class TextTable {
  public:
    // A right-aligned column holds numbers; its heading is right-aligned too.
    void add_column(std::string heading, bool right_aligned);
    // One cell per column; missing cells are blank.
    void add_row(std::vector<std::string> cells);
    bool empty() const { return rows_.empty(); }
    void render(std::string &out) const;

  private:
    struct Column {
        std::string heading;
        bool right;
    };
    std::vector<Column> columns_;
    std::vector<std::vector<std::string>> rows_;
};

// Writes `text` to the listing on a new page, with the page's titles,
// footnotes and layout.
void write_to_listing(const std::string &text);

}  // namespace qor::procs
