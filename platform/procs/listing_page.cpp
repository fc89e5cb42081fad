/*
 * Turns body lines into pages, written to a file or appended to a string. line() opens a page when
 * none is open or the current one is full, and new_page() runs end_page() and then start_page(),
 * so the footnotes of one page come before the header of the next. Header, body and footnote lines
 * go through emit(), which counts them in page_lines_; body_lines_ counts body lines alone and
 * tells a fresh page from a used one. finish(), which the destructor also calls, writes the last
 * footnotes.
 */
#include "procs/listing_page.h"

#include <algorithm>

#include "lang/language.h"

namespace qor::procs {

namespace {

lang::Language *session() {
    // The procedures run inside a session; unit code may format without one.
    return kernel::Host::exists() ? &lang::Language::current() : nullptr;
}

const char *const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};
const char *const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// The date of the session, as the page header shows it.
std::string date_text(std::time_t when) {
    std::tm t{};
    localtime_r(&when, &t);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s %d %s %d %02d:%02d", kDays[t.tm_wday], t.tm_mday,
                  kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min);
    return buffer;
}

// Blanks to put before a block of `width` characters: 50 in a line of 132 gives (132 - 50) / 2 =
// 41. A block as wide as the line or wider starts at 0, which also keeps the unsigned subtraction
// from wrapping.
size_t offset_for(const ListingLayout &layout, size_t width) {
    if (!layout.center || width >= layout.line_size) return 0;
    return (layout.line_size - width) / 2;
}

}  // namespace

ListingLayout ListingLayout::of_session() {
    ListingLayout layout;
    lang::Language *language = session();
    if (!language) return layout;
    const lang::OptionTable &options = language->options();
    layout.line_size = static_cast<size_t>(options.number("LINESIZE"));
    layout.page_size = static_cast<size_t>(options.number("PAGESIZE"));
    layout.center = options.flag("CENTER");
    layout.date = options.flag("DATE");
    layout.number = options.flag("NUMBER");
    // Just the first character counts; an empty option shows missing numbers as a blank.
    const std::string missing = options.text("MISSING");
    layout.missing = missing.empty() ? ' ' : missing[0];
    return layout;
}

ListingWriter::ListingWriter() : layout_(ListingLayout::of_session()) {
    lang::Language *language = session();
    if (language) {
        file_ = language->host().listing();
        headings_ = &language->headings();
    } else {
        file_ = stdout;
    }
}

// `out` is appended to and must outlive the writer, whose destructor may still add footnotes to
// it.
ListingWriter::ListingWriter(std::string &out) : layout_(ListingLayout::of_session()), text_(&out) {
    if (lang::Language *language = session()) headings_ = &language->headings();
}

ListingWriter::ListingWriter(std::string &out, const ListingLayout &layout,
                             lang::Headings *headings)
    : layout_(layout), text_(&out), headings_(headings), page_headers_(headings != nullptr) {}

ListingWriter::~ListingWriter() { finish(); }

void ListingWriter::emit(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    ++page_lines_;
    if (text_) {
        text_->append(text);
        text_->push_back('\n');
        return;
    }
    if (!file_) return;
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
}

// A page ends with a blank line, then the footnotes.
size_t ListingWriter::footer_lines() const {
    if (!page_headers_) return 0;
    const int n = headings_ ? headings_->footnote_count() : 0;
    return static_cast<size_t>(n) + 1;
}

std::string ListingWriter::first_header_line(const std::string &title) const {
    std::string right;
    if (layout_.date) right = date_text(headings_ ? headings_->session_start() : std::time(nullptr));
    if (layout_.number) {
        if (!right.empty()) right += "    ";
        right += "Page " + std::to_string(headings_ ? headings_->page() : 1);
    }
    const size_t size = layout_.line_size;
    std::string line(size, ' ');
    // The title keeps four blanks from the date and page number.
    size_t title_room = right.empty() ? size : (size > right.size() + 4 ? size - right.size() - 4 : 0);
    std::string shown = title.substr(0, std::min(title.size(), title_room));
    size_t at = offset_for(layout_, shown.size());
    // A centred title that would run into the date is moved left. In a line of 80 with 37
    // characters at the right, title_room is 39; a 20-character title would start at 30 and end at
    // 50, so it starts at 19.
    if (at + shown.size() > title_room) at = title_room - shown.size();
    line.replace(at, shown.size(), shown);
    if (!right.empty()) {
        if (right.size() > size) line.resize(right.size(), ' ');
        line.replace(line.size() - right.size(), right.size(), right);
    }
    return line;
}

void ListingWriter::start_page() {
    open_ = true;
    page_lines_ = 0;
    body_lines_ = 0;
    // Comes before first_header_line(), which reads page() for the number it shows.
    if (headings_) headings_->next_page();
    if (!page_headers_) return;
    const int titles = headings_ ? headings_->title_count() : 0;
    if (titles == 0 && !layout_.date && !layout_.number) return;
    static const std::string none;
    emit(first_header_line(titles ? headings_->titles()[0] : none));
    for (int n = 1; n < titles; ++n) {
        const std::string &title = headings_->titles()[static_cast<size_t>(n)];
        scratch_.assign(offset_for(layout_, title.size()), ' ');
        scratch_ += title;
        emit(scratch_);
    }
    emit({});
}

void ListingWriter::end_page() {
    if (!open_) return;
    open_ = false;
    if (!page_headers_) return;
    emit({});
    const int notes = headings_ ? headings_->footnote_count() : 0;
    for (int n = 0; n < notes; ++n) {
        const std::string &note = headings_->footnotes()[static_cast<size_t>(n)];
        scratch_.assign(offset_for(layout_, note.size()), ' ');
        scratch_ += note;
        emit(scratch_);
    }
}

void ListingWriter::new_page() {
    if (finished_) return;
    end_page();
    start_page();
}

size_t ListingWriter::lines_left() {
    if (!open_) start_page();
    const size_t used = page_lines_ + footer_lines();
    return used < layout_.page_size ? layout_.page_size - used : 1;
}

void ListingWriter::keep_together(size_t lines) {
    // open_ is tested first because body_lines_ keeps its count after a page ends and lines_left()
    // would open a page. A block taller than a page starts no further page when this one has no
    // body yet.
    if (open_ && body_lines_ > 0 && lines_left() < lines) new_page();
}

void ListingWriter::line(std::string_view text, size_t block_width) {
    if (finished_) return;
    // The body_lines_ test lets one line onto a page whose header and footnotes already fill it;
    // without it, a line after new_page() would leave that page empty.
    if (!open_ ||
        (!held_ && body_lines_ > 0 && page_lines_ + footer_lines() >= layout_.page_size))
        new_page();
    if (body_lines_ == 0 && text.empty() && page_lines_ > 0) {
        // A page's body does not start with a blank line after the header's own.
        return;
    }
    ++body_lines_;
    size_t width = block_width ? block_width : text.size();
    scratch_.assign(offset_for(layout_, width), ' ');
    scratch_ += text;
    emit(scratch_);
}

void ListingWriter::text_block(std::string_view text) {
    // The widest line, without trailing blanks, sets the offset of the whole block, so its lines
    // keep their left edge. "ab\nabcd\n" gives a width of 4 and two lines: the closing newline
    // starts no third one.
    size_t width = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(at, end - at);
        while (!l.empty() && l.back() == ' ') l.remove_suffix(1);
        width = std::max(width, l.size());
        at = end + 1;
    }
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        line(text.substr(at, end - at), width);
        at = end + 1;
    }
}

void ListingWriter::finish() {
    if (finished_) return;
    end_page();
    finished_ = true;
}

}  // namespace qor::procs
