// Delimited text files as records of fields: RFC 4180 quoting (a field in
// double quotes may hold the delimiter, line breaks and doubled quotes),
// records ended by LF or CRLF. Read and written a record at a time, so
// memory does not grow with the file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qor::procs {

class CsvReader {
  public:
    CsvReader(std::FILE *file, char delimiter) : file_(file), delimiter_(delimiter) {}

    // The next record into `fields` (their strings are reused); false at the
    // end of the file or after an error (error() then says what). A blank
    // line is a record of one empty field.
    bool next(std::vector<std::string> &fields, size_t &count);
    // The line the last record began on (1-based).
    size_t line() const { return record_line_; }
    const std::string &error() const { return error_; }

  private:
    int get();

    std::FILE *file_;
    char delimiter_;
    size_t line_ = 1;
    size_t record_line_ = 0;
    std::string error_;
};

// Appends `text` as one field: quoted (quotes doubled) when it holds the
// delimiter, a quote, a line break, or starts or ends with a blank.
void append_csv_field(std::string &out, std::string_view text, char delimiter);

}  // namespace qor::procs
