// The titles and footnotes of the listing, set by the global statements
//
//   TITLE[n] ['text' ...];     FOOTNOTE[n] ['text' ...];
//
// n is 1 to 10 (1 when left out). Setting line n clears the lines above it;
// a statement without text clears line n and those above it, so a bare
// TITLE; clears every title. The session keeps them for every page of the
// listing, with the number of the last page written.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

#include "lang/statement.h"

namespace qor::lang {

class Language;

class Headings {
  public:
    static constexpr int kLines = 10;
    using Lines = std::array<std::string, kLines>;

    const Lines &titles() const { return titles_; }
    const Lines &footnotes() const { return footnotes_; }
    // The number of lines up to the last one set (0 when none is).
    int title_count() const { return count(titles_); }
    int footnote_count() const { return count(footnotes_); }

    // Line n (1 to 10) becomes `text`; the lines above it are cleared.
    void set_title(int n, std::string text) { set(titles_, n, std::move(text)); }
    void set_footnote(int n, std::string text) { set(footnotes_, n, std::move(text)); }

    // Pages of the listing are numbered through the session.
    int64_t next_page() { return ++page_; }
    int64_t page() const { return page_; }
    // The date and time the page headers show: when the session started.
    std::time_t session_start() const { return started_; }

  private:
    static int count(const Lines &lines);
    static void set(Lines &lines, int n, std::string text);

    Lines titles_, footnotes_;
    int64_t page_ = 0;
    std::time_t started_ = std::time(nullptr);
};

// Runs a TITLE or FOOTNOTE statement (`word` is its upper-cased first word);
// false when the word names neither.
bool run_heading_statement(Language &language, const Statement &statement, const std::string &word);

}  // namespace qor::lang
