/*
 * Splits delimited text into records one character at a time, and quotes single fields for output.
 * CsvReader::next fills the caller's strings and sets count, which alone tells how many belong to
 * the record, as strings left from a longer one stay in the vector. Line numbers for error
 * messages come from get(), which counts each line feed it reads.
 */
#include "procs/csv_records.h"

namespace qor::procs {

int CsvReader::get() {
    int c = getc_unlocked(file_);
    if (c == '\n') ++line_;
    return c;
}

bool CsvReader::next(std::vector<std::string> &fields, size_t &count) {
    count = 0;
    int c = get();
    if (c == EOF) {
        if (std::ferror(file_)) error_ = "the file could not be read";
        return false;
    }
    // The first character is already read, so a blank record has moved line_ on by one: in a file
    // that opens with an empty line, line_ is 2 and the record began on 1.
    record_line_ = c == '\n' ? line_ - 1 : line_;
    auto field = [&]() -> std::string & {
        if (count == fields.size()) fields.emplace_back();
        std::string &f = fields[count++];
        f.clear();
        return f;
    };
    std::string *current = &field();
    for (;;) {
        if (c == EOF || c == '\n') {
            if (!current->empty() && current->back() == '\r') current->pop_back();
            return true;
        }
        if (c == delimiter_) {
            current = &field();
        } else if (c == '"' && current->empty()) {
            // A quoted field: up to the quote that is not doubled.
            for (;;) {
                c = get();
                if (c == EOF) {
                    error_ = "a quoted field that starts on line " + std::to_string(record_line_) +
                             " does not end";
                    return false;
                }
                if (c == '"') {
                    // Read without get() because the character may be pushed back; a line feed is
                    // then counted once, by the get() after the loop.
                    int d = getc_unlocked(file_);
                    if (d == '"') {
                        *current += '"';
                        continue;
                    }
                    if (d != EOF) std::ungetc(d, file_);
                    break;
                }
                *current += static_cast<char>(c);
            }
            c = get();
            if (c != delimiter_ && c != '\n' && c != EOF && c != '\r') {
                error_ = "line " + std::to_string(line_) +
                         " has text after the closing quote of a field";
                return false;
            }
            if (c == '\r') {
                int d = get();
                if (d != '\n' && d != EOF) {
                    error_ = "line " + std::to_string(line_) +
                             " has text after the closing quote of a field";
                    return false;
                }
                c = d;
            }
            // The character after the field is already in c, so the read at the bottom is skipped.
            continue;
        } else {
            *current += static_cast<char>(c);
        }
        c = get();
    }
}

void append_csv_field(std::string &out, std::string_view text, char delimiter) {
    bool quote = !text.empty() && (text.front() == ' ' || text.back() == ' ');
    for (char c : text)
        if (c == delimiter || c == '"' || c == '\n' || c == '\r') quote = true;
    if (!quote) {
        out += text;
        return;
    }
    // A quote inside is written twice: a"b becomes "a""b".
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace qor::procs
