// Text in and out of a DATA step: the files INFILE reads and FILE writes
// (or the lines of DATALINES), and the compiled PUT and INPUT statements.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/routine.h"
#include "datastep/pdv.h"
#include "funcs/format_lookup.h"

namespace qor::datastep {

class TextFile {
public:
    TextFile() = default;
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;
    ~TextFile();

    std::string name;        // as written: a file reference or 'path'
    std::string path;
    char delimiter[8] = " ";
    bool dsd = false;
    bool missover = false;
    bool truncover = false;
    int64_t firstobs = 1;
    size_t lrecl = 32767;
    bool for_output = false;
    bool delimited = false;  // DLM= or DSD given: PUT separates values with the delimiter
    const std::vector<std::string> *lines = nullptr;  // DATALINES

    // Parses the options after the file's name ("DLM=',' DSD ...").
    bool parse_options(std::string_view text, std::string &error);
    bool open(std::string &error);
    // The next line (without its end); false at the end.
    bool next_line();
    const std::string &line() const { return line_; }
    int64_t line_number() const { return number_; }
    bool write_line(std::string_view text);
    void close();
    int64_t records() const { return records_; }

    // INPUT's place in the current line, and a line held by a trailing @
    // (until the iteration ends) or @@ (across iterations).
    size_t column = 0;
    bool held = false;
    bool held_across = false;
    bool has_line = false;

private:
    std::FILE *file_ = nullptr;
    std::string line_;
    int64_t number_ = 0;
    size_t next_ = 0;
    int64_t records_ = 0;
};

// One item of PUT or INPUT.
struct TextItem {
    enum class Kind : uint8_t { variable, literal, name_equals, all, column_at, column_plus, new_line };
    Kind kind = Kind::variable;
    expr::Column column;
    std::string name;
    std::string text;            // a literal
    funcs::FoundFormat format;   // formatted PUT, formatted INPUT
    bool has_format = false;
    int32_t start = 0, end = 0;  // INPUT column ranges (1-based, inclusive)
    int32_t move = 0;            // @n, +n
    bool text_value = false;     // INPUT: $
    bool list_format = false;    // list input with the variable's INFORMAT; list PUT with its FORMAT
};

class PutStatement {
public:
    // Compiles "x y= 'text' z comma10.2 _all_ @5 +2 /".
    bool compile(std::string_view text, compiler::Routine &routine, const ProgramDataVector &pdv,
                 std::string &error);
    // Writes the line(s) to `file`, or to the log when it is null.
    bool run(const unsigned char *frame, TextFile *file);

private:
    void append_value(const expr::Column &column, std::string_view name, const funcs::FoundFormat *format,
                      const unsigned char *frame, bool named, bool quote, char delimiter, bool trim_field);
    std::vector<TextItem> items_;
    const ProgramDataVector *pdv_ = nullptr;
    std::string line_;
};

class InputSpec {
public:
    // Compiles "name $ x 1-5 y 8.2 @10 z +2 w $char5. @".
    bool compile(std::string_view text, compiler::Routine &routine, ProgramDataVector &pdv, std::string &error);
    // Reads the items from the file's current line (reading one when none
    // is held). Outcome::stopped at the end of the file; an invalid value
    // becomes missing with `invalid` set to its variable's name.
    compiler::Outcome run(unsigned char *frame, TextFile &file, std::string &invalid);
private:
    std::vector<TextItem> items_;
    bool trailing_at_ = false;
    bool double_at_ = false;
};

}  // namespace qor::datastep
