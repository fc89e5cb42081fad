// The pages of the listing. Every procedure writes its output through a
// ListingWriter: it starts the procedure's output on a new page, heads each
// page with the titles (the first title line also holds the date and the
// page number while DATE and NUMBER are on), breaks pages after PAGESIZE
// lines, ends each page with the footnotes, and centres blocks of lines in
// LINESIZE while CENTER is on. Lines go out as they are written: nothing
// holds more than the line being written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace qor::lang {
class Headings;
}

namespace qor::procs {

// The listing options a writer follows, read from the session when it is made.
struct ListingLayout {
    size_t line_size = 132;
    size_t page_size = 60;
    bool center = true;
    bool date = true;
    bool number = true;
    char missing = '.';  // shown for the ordinary missing number

    // The session's options (the defaults when no session runs).
    static ListingLayout of_session();
};

class ListingWriter {
  public:
    // Writes to the session's listing with its options and headings.
    ListingWriter();
    // Writes into `out`, with the session's options and headings.
    explicit ListingWriter(std::string &out);
    // Writes into `out` with `layout` and the titles and footnotes of
    // `headings`; null leaves out the page headers and footnotes (a table
    // alone).
    ListingWriter(std::string &out, const ListingLayout &layout, lang::Headings *headings);
    // Ends the last page.
    ~ListingWriter();
    ListingWriter(const ListingWriter &) = delete;
    ListingWriter &operator=(const ListingWriter &) = delete;

    const ListingLayout &layout() const { return layout_; }

    // Ends the page being written (its footnotes) and starts the next one.
    void new_page();
    // Whether the page being written holds body lines.
    bool page_has_body() const { return open_ && body_lines_ > 0; }
    // Body lines left on the page being written (a page is started when
    // none is open); at least 1.
    size_t lines_left();
    // Starts a new page when fewer than `lines` are left on this one.
    void keep_together(size_t lines);
    // While held, lines stay on the page being written however many there
    // are: a block laid out for the page (a table's rows under their
    // heading) is not split, even on a page too small for it.
    void hold_page(bool held) { held_ = held; }

    // One body line. Centering places the block of lines it belongs to,
    // `block_width` wide (0: the line alone), in the middle of the line.
    void line(std::string_view text, size_t block_width = 0);
    void blank() { line({}); }
    // Lines ended by newlines, centred as one block.
    void text_block(std::string_view text);

    // Ends the last page: its footnotes. Nothing is written after it.
    void finish();

  private:
    void emit(std::string_view text);
    void start_page();
    void end_page();
    size_t footer_lines() const;
    std::string first_header_line(const std::string &title) const;

    ListingLayout layout_;
    std::FILE *file_ = nullptr;
    std::string *text_ = nullptr;
    lang::Headings *headings_ = nullptr;
    bool page_headers_ = true;
    bool open_ = false;
    bool finished_ = false;
    bool held_ = false;
    size_t page_lines_ = 0;  // lines written on this page
    size_t body_lines_ = 0;
    std::string scratch_;
};

}  // namespace qor::procs
