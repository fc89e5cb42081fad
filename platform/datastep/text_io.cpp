/*
 * Moves values between the frame and lines of text, for PUT in one direction and INPUT in the
 * other. Each statement is compiled once into a list of items holding columns, formats and pointer
 * moves, and run() then walks that list against a frame without parsing again. TextFile supplies
 * the lines, from memory or from a file, and holds what successive INPUT statements share: the
 * current line, the reading column and whether the line is held. Its options must be set before
 * lines are read, and open() must come before a file on disk is used. Numbers occupy 8 bytes in
 * the frame; text is padded with blanks to its column's length.
 */
#include "datastep/text_io.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "datastep/step_text.h"
#include "expr/missing.h"
#include "expr/program.h"
#include "funcs/best.h"
#include "funcs/format_apply.h"
#include "kernel/names.h"
#include "kernel/references.h"
#include "lang/language.h"
#include "lang/tokens.h"
#include "qorhost/status.h"

namespace qor::datastep {

namespace {

bool is_format_token(const lang::Token &t) {
    // A format such as 8.2 can arrive as a number token, so a number with a period counts as one
    // too; 8 without a period does not, and INPUT takes that as a column.
    return t.type == lang::TokenType::format || (t.type == lang::TokenType::number && t.text.find('.') != std::string::npos);
}

double read_number(const unsigned char *at) {
    double d;
    // Copied byte by byte, so the offset in the frame need not be aligned for a double.
    std::memcpy(&d, at, 8);
    return d;
}

// A plain number as list and column input read it: "." and blanks are missing.
bool parse_plain_number(std::string_view text, double &out) {
    text = trim(text);
    if (text.empty() || text == ".") {
        out = expr::ordinary_missing();
        return true;
    }
    // A period with one letter or an underscore, such as ".A", is a special missing value and
    // keeps its letter.
    if (text.size() == 2 && text[0] == '.' && (std::isalpha(static_cast<unsigned char>(text[1])) || text[1] == '_')) {
        out = expr::special_missing(text[1]);
        return true;
    }
    char buffer[64];
    // strtod needs a terminated string, and the view has no terminator, so the text is copied to a
    // local buffer; 63 characters is the longest it holds with the closing null.
    if (text.size() >= sizeof buffer) return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    char *end = nullptr;
    out = std::strtod(buffer, &end);
    // The whole text must be used: "12abc" stops strtod after 2 characters and is refused. The
    // words for NaN and infinity, which strtod accepts, and numbers too large for a double are
    // refused as well.
    if (end != buffer + text.size() || std::isnan(out) || std::isinf(out)) return false;
    return true;
}

}  // namespace

TextFile::~TextFile() { close(); }

bool TextFile::parse_options(std::string_view text, std::string &error) {
    std::vector<lang::Token> tokens;
    if (!lang::tokenize(text, tokens, error)) return false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        std::string word = kernel::upper_name(tokens[i].text);
        // True when the word is followed by an equals sign and one more token, the value.
        bool valued = i + 2 < tokens.size() + 0 && i + 1 < tokens.size() && tokens[i + 1].text == "=";
        if (word == "DSD") {
            dsd = delimited = true;
            // DSD brings the comma only while the delimiter still begins with a blank. With
            // DLM='|' before DSD the bar stays, and with DLM after DSD the later copy replaces the
            // comma, so either order gives the bar.
            if (delimiter[0] == ' ') std::strcpy(delimiter, ",");
            continue;
        }
        if (word == "MISSOVER") { missover = true; continue; }
        if (word == "TRUNCOVER") { truncover = true; continue; }
        if (word == "FLOWOVER") { missover = truncover = false; continue; }
        if (valued && i + 2 < tokens.size()) {
            const lang::Token &v = tokens[i + 2];
            if (word == "DLM" || word == "DELIMITER") {
                // The length must stay below the array's size to leave room for the closing null
                // that strcpy writes and that run() relies on when it searches the delimiters.
                if (v.type != lang::TokenType::quoted || v.text.empty() || v.text.size() >= sizeof delimiter) {
                    error = "DLM= takes a quoted text of 1 to 7 characters";
                    return false;
                }
                std::strcpy(delimiter, v.text.c_str());
                delimited = true;
            } else if (word == "FIRSTOBS" || word == "LRECL") {
                // Both options share one check, from 1 to 1000000000, so neither the count of
                // skipped lines nor the record length can be zero or negative.
                long long n = std::atoll(v.text.c_str());
                if (v.type != lang::TokenType::integer || n < 1 || n > 1000000000) {
                    error = word + "= takes a positive whole number";
                    return false;
                }
                if (word == "FIRSTOBS") firstobs = n;
                else lrecl = static_cast<size_t>(n);
            } else {
                error = "The option " + word + "= is not valid here";
                return false;
            }
            // Passes the equals sign and the value; the loop's ++i then reaches the next option.
            i += 2;
            continue;
        }
        error = "The option " + tokens[i].text + " is not valid here";
        return false;
    }
    return true;
}

bool TextFile::open(std::string &error) {
    // Lines held in memory need no file, and file_ is left as it was.
    if (lines) return true;
    file_ = std::fopen(path.c_str(), for_output ? "w" : "r");
    if (!file_) {
        error = "The file " + path + " could not be opened: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool TextFile::next_line() {
    // Repeats until a line at or after firstobs is found. With firstobs = 3 the first two lines
    // are read and dropped: they count in number_ but not in records_.
    for (;;) {
        if (lines) {
            if (next_ >= lines->size()) return has_line = false;
            line_ = (*lines)[next_++];
        } else {
            if (!file_) return has_line = false;
            line_.clear();
            int c;
            // Tells an empty line from the end of the file. A newline alone is a record with no
            // characters, and a last line without a newline is still delivered.
            bool any = false;
            while ((c = std::fgetc(file_)) != EOF) {
                any = true;
                if (c == '\n') break;
                // Characters beyond lrecl are read but not kept, so the next record starts at the
                // next line and not in the middle of this one.
                if (line_.size() < lrecl) line_ += static_cast<char>(c);
            }
            if (!any) return has_line = false;
            // Drops the carriage return of a line that ends in CR LF, which would otherwise become
            // part of the last field.
            if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        }
        ++number_;
        if (number_ < firstobs) continue;
        ++records_;
        // Reading starts at the front of each new line; the column is counted from 0.
        column = 0;
        return has_line = true;
    }
}

bool TextFile::write_line(std::string_view text) {
    if (!file_) return false;
    ++records_;
    // False when either the text or its newline could not be written.
    return std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fputc('\n', file_) != EOF;
}

void TextFile::close() {
    if (file_) std::fclose(file_);
    // Cleared so that a second close(), such as the one from the destructor, does nothing.
    file_ = nullptr;
}

bool PutStatement::compile(std::string_view text, compiler::Routine &routine, const ProgramDataVector &pdv,
                           std::string &error) {
    // Only the pointer is kept, and run() reads the variables through it for _ALL_, so the vector
    // must outlive this statement.
    pdv_ = &pdv;
    std::vector<lang::Token> tokens;
    if (!lang::tokenize(text, tokens, error)) return false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const lang::Token &t = tokens[i];
        TextItem item;
        if (t.type == lang::TokenType::quoted) {
            item.kind = TextItem::Kind::literal;
            item.text = t.text;
        } else if (t.type == lang::TokenType::symbol && (t.text == "@" || t.text == "+") && i + 1 < tokens.size() &&
                   tokens[i + 1].type == lang::TokenType::integer) {
            item.kind = t.text == "@" ? TextItem::Kind::column_at : TextItem::Kind::column_plus;
            item.move = std::atoi(tokens[++i].text.c_str());
            // Bounds how far a single move can stretch the line.
            if (item.move > 32767) item.move = 32767;
        } else if (t.type == lang::TokenType::symbol && t.text == "/") {
            item.kind = TextItem::Kind::new_line;
        } else if (t.type == lang::TokenType::name && kernel::same_name(t.text, "_ALL_")) {
            item.kind = TextItem::Kind::all;
        } else if (t.type == lang::TokenType::name || t.type == lang::TokenType::vliteral) {
            std::string name = t.type == lang::TokenType::vliteral ? t.text : t.text;
            std::optional<expr::Column> c = routine.variable(name);
            // A name not seen before becomes a numeric variable of 8 bytes, so PUT can name a
            // variable that no other statement has created.
            if (!c) c = routine.declare(name, false, 8);
            item.column = *c;
            item.name = name;
            if (i + 1 < tokens.size() && tokens[i + 1].text == "=") {
                item.kind = TextItem::Kind::name_equals;
                ++i;
            }
            // Comes after the test for the equals sign, so a format may follow either form: "x
            // 8.2" or "x= 8.2".
            if (i + 1 < tokens.size() && is_format_token(tokens[i + 1])) {
                const std::string &spec = tokens[++i].text;
                // A successful lookup is not enough, since the entry must also hold something that
                // can write a value; run() follows this pointer without testing it.
                if (funcs::lookup_format(spec, QOR_ROUTINE_FORMAT, item.format) != QOR_OK || !item.format.format) {
                    error = "The format " + spec + " is not known";
                    return false;
                }
                item.has_format = true;
            } else if (const VariableAttributes *a = pdv.find(name); a && !a->format.empty()) {
                // A variable's own format writes it, without the blanks around.
                if (funcs::lookup_format(a->format, QOR_ROUTINE_FORMAT, item.format) == QOR_OK && item.format.format)
                    item.has_format = item.list_format = true;
            }
        } else {
            error = "PUT cannot write \"" + t.text + "\"";
            return false;
        }
        items_.push_back(std::move(item));
    }
    // The line buffer is reused by each run, so space set aside here spares it from growing during
    // ordinary output.
    line_.reserve(256);
    return true;
}

void PutStatement::append_value(const expr::Column &column, std::string_view name, const funcs::FoundFormat *format,
                                const unsigned char *frame, bool named, bool quote, char delimiter,
                                bool trim_field) {
    if (named) {
        line_ += name;
        line_ += '=';
    }
    const unsigned char *at = frame + column.offset;
    if (format) {
        char buffer[512];
        size_t length = 0;
        // Read only for numeric columns: a text column may be shorter than the 8 bytes this takes.
        double number = column.is_text ? 0 : read_number(at);
        std::string_view text = column.is_text
                                    ? std::string_view(reinterpret_cast<const char *>(at), static_cast<size_t>(column.length))
                                    : std::string_view();
        if (funcs::apply_format(*format->format, column.is_text ? nullptr : &number, text, format->width,
                                format->decimals, buffer, sizeof buffer, length) == QOR_OK) {
            // The reported length is capped at the buffer's size, so the view cannot reach past
            // it. If the format fails, nothing follows the name.
            std::string_view field(buffer, length < sizeof buffer ? length : sizeof buffer);
            line_.append(trim_field ? trim(field) : field);
        }
        return;
    }
    if (column.is_text) {
        // Text fills its whole column in the frame, so the blanks at its end are padding and are
        // not written.
        std::string_view text = expr::trim_trailing_blanks(
            std::string_view(reinterpret_cast<const char *>(at), static_cast<size_t>(column.length)));
        // DSD: a value holding the delimiter or a quote is written in quotes.
        if (quote && (text.find(delimiter) != std::string_view::npos || text.find('"') != std::string_view::npos)) {
            line_ += '"';
            for (char c : text) {
                // A quote inside the value is doubled: a"b is written as "a""b".
                if (c == '"') line_ += '"';
                line_ += c;
            }
            line_ += '"';
            return;
        }
        line_.append(text);
        return;
    }
    double value = read_number(at);
    // Missing values are caught before the numeric rendering; they print as a period, followed by
    // the letter if it is a special one.
    if (expr::is_missing(value)) {
        char letter = expr::missing_letter(value);
        line_ += '.';
        if (letter) line_ += letter;
        return;
    }
    char buffer[64];
    // Without a format a number gets its best form in at most 12 characters, with no blanks around
    // it.
    size_t n = funcs::render_best_trimmed(value, 12, buffer);
    line_.append(buffer, n);
}

bool PutStatement::run(const unsigned char *frame, TextFile *file) {
    line_.clear();
    // Sends the line to the file, or to the log when there is none. Only a file write can report
    // failure.
    auto flush = [&] {
        if (file) return file->write_line(line_);
        lang::Language::current().host().log().plain(line_);
        return true;
    };
    // Values are separated by a blank, or in a delimited file by its
    // delimiter (and no blank after the last).
    bool delimited = file && file->delimited;
    // Reading accepts any character of the delimiter text, but writing uses its first one alone.
    char delimiter = delimited ? file->delimiter[0] : ' ';
    bool quote = delimited && file->dsd;
    bool first_value = true;
    // Runs before each value. In a delimited file it puts the delimiter before every value but the
    // first of the line; elsewhere it adds a blank only if the line has content that does not
    // already end in one.
    auto separate = [&] {
        if (delimited) {
            if (!first_value) line_ += delimiter;
        } else if (!line_.empty() && line_.back() != ' ') {
            line_ += ' ';
        }
        first_value = false;
    };
    auto after_value = [&] {
        if (!delimited) line_ += ' ';
    };
    for (const TextItem &item : items_) {
        switch (item.kind) {
        case TextItem::Kind::literal:
            line_ += item.text;
            break;
        case TextItem::Kind::variable:
        case TextItem::Kind::name_equals:
            separate();
            append_value(item.column, item.name, item.has_format ? &item.format : nullptr, frame,
                         item.kind == TextItem::Kind::name_equals, quote, delimiter, item.list_format);
            // A value with a format given in the statement gets no blank after it, so a literal
            // that follows stands directly against it. A value written with the variable's own
            // format is treated like an unformatted one.
            if (!item.has_format || item.list_format) after_value();
            break;
        case TextItem::Kind::all:
            // Each variable is written as name=value, and its own format is not applied here.
            for (const RowVariable &v : pdv_->all()) {
                separate();
                append_value(v.column, v.name, nullptr, frame, true, quote, delimiter, false);
                after_value();
            }
            break;
        case TextItem::Kind::column_at:
            // Columns count from 1. With @10 on a line of 4 characters, 10 is greater than 5, so
            // the line is padded to 9 and the next character lands in column 10. At exactly size +
            // 1 the line is already in place.
            if (static_cast<size_t>(item.move) > line_.size() + 1) line_.resize(static_cast<size_t>(item.move) - 1, ' ');
            else if (item.move >= 1) line_.resize(static_cast<size_t>(item.move) - 1);
            break;
        case TextItem::Kind::column_plus:
            line_.append(static_cast<size_t>(item.move > 0 ? item.move : 0), ' ');
            break;
        case TextItem::Kind::new_line:
            while (!line_.empty() && line_.back() == ' ') line_.pop_back();
            // A failed write ends the statement at once, and the remaining items are not written.
            if (!flush()) return false;
            line_.clear();
            // The new line starts over, so a delimited file gets no delimiter at its front.
            first_value = true;
            break;
        }
    }
    while (!line_.empty() && line_.back() == ' ') line_.pop_back();
    // The last line is written even when it is empty, so a PUT with no items produces a blank
    // line.
    return flush();
}

bool InputSpec::compile(std::string_view text, compiler::Routine &routine, ProgramDataVector &pdv, std::string &error) {
    // Two passes: the first expands numbered ranges into `tokens`, so that the second needs to
    // know only single names.
    std::vector<lang::Token> raw, tokens;
    if (!lang::tokenize(text, raw, error)) return false;
    // A numbered range "s1-s4" reads each of its variables in turn.
    for (size_t i = 0; i < raw.size(); ++i) {
        if (i + 2 < raw.size() && raw[i].type == lang::TokenType::name && raw[i + 1].text == "-" &&
            raw[i + 2].type == lang::TokenType::name && raw[i].text != "$") {
            std::vector<std::string> names = expand_range(raw[i].text, raw[i + 2].text);
            if (names.empty()) {
                error = "The range " + raw[i].text + "-" + raw[i + 2].text + " is not valid";
                return false;
            }
            // A $ after the range belongs to every name in it: "s1-s3 $" becomes s1 $ s2 $ s3 $.
            bool text_range = i + 3 < raw.size() && raw[i + 3].text == "$";
            for (const std::string &name : names) {
                tokens.push_back({lang::TokenType::name, name, raw[i].offset});
                if (text_range) tokens.push_back(raw[i + 3]);
            }
            // Passes the range's three tokens, or four with the $; the loop's ++i accounts for the
            // last of them.
            i += text_range ? 3 : 2;
            continue;
        }
        tokens.push_back(raw[i]);
    }
    for (size_t i = 0; i < tokens.size(); ++i) {
        const lang::Token &t = tokens[i];
        TextItem item;
        // An @ as the very last token holds the line and is not a column move, so this test must
        // come before the one that asks for a number.
        if (t.type == lang::TokenType::symbol && t.text == "@" && i + 1 == tokens.size()) {
            trailing_at_ = true;
            continue;
        }
        // Seen at the first of the two closing signs, and the break keeps the second from being
        // taken as a single one.
        if (t.type == lang::TokenType::symbol && t.text == "@" && i + 2 == tokens.size() && tokens[i + 1].text == "@") {
            double_at_ = true;
            break;
        }
        if (t.type == lang::TokenType::symbol && (t.text == "@" || t.text == "+")) {
            if (i + 1 >= tokens.size() || tokens[i + 1].type != lang::TokenType::integer) {
                error = "INPUT " + t.text + " needs a whole number after it";
                return false;
            }
            item.kind = t.text == "@" ? TextItem::Kind::column_at : TextItem::Kind::column_plus;
            item.move = std::atoi(tokens[++i].text.c_str());
            // Limits a single move in the same way as PUT does.
            if (item.move > 32767) item.move = 32767;
            items_.push_back(item);
            continue;
        }
        if (t.type == lang::TokenType::symbol && t.text == "/") {
            item.kind = TextItem::Kind::new_line;
            items_.push_back(item);
            continue;
        }
        if (t.type != lang::TokenType::name || t.text == "$" || !is_valid_name(t.text)) {
            error = "INPUT cannot read into \"" + t.text + "\"";
            return false;
        }
        // What follows the name decides how it is read: whole numbers give fixed columns, an
        // informat gives a fixed width, and nothing gives the next field of the line. An optional
        // $ comes before any of these.
        item.name = t.text;
        bool text_value = false;
        int32_t length = 8;
        if (i + 1 < tokens.size() && tokens[i + 1].text == "$") {
            text_value = true;
            ++i;
        }
        if (i + 1 < tokens.size() && tokens[i + 1].type == lang::TokenType::integer) {
            item.start = std::atoi(tokens[++i].text.c_str());
            // A single number means a field of one column: "x 5" reads column 5 only.
            item.end = item.start;
            if (i + 2 < tokens.size() && tokens[i + 1].text == "-" && tokens[i + 2].type == lang::TokenType::integer) {
                item.end = std::atoi(tokens[i + 2].text.c_str());
                i += 2;
            }
            // Columns count from 1 and include both ends. A start of 0 must not get through,
            // because 0 marks an item without columns.
            if (item.start < 1 || item.end < item.start || item.end > 32767) {
                error = "The columns of " + item.name + " are not valid";
                return false;
            }
            // Columns 3-7 give 5, which becomes the length of a new text variable.
            length = item.end - item.start + 1;
        } else if (i + 1 < tokens.size() && is_format_token(tokens[i + 1])) {
            const std::string &spec = tokens[++i].text;
            if (funcs::lookup_format(spec, QOR_ROUTINE_INFORMAT, item.format) != QOR_OK || !item.format.informat) {
                error = "The informat " + spec + " is not known";
                return false;
            }
            item.has_format = true;
            if (spec[0] == '$') text_value = true;
            // In formatted input the width alone says where the field ends and how far the column
            // moves, so it cannot be left out.
            if (item.format.width <= 0) {
                error = "The informat " + spec + " needs a width here";
                return false;
            }
            length = item.format.width;
        }
        if (!item.has_format && item.start == 0) {
            // List input takes the informat an INFORMAT statement gave.
            const VariableAttributes *a = pdv.find(item.name);
            if (a && !a->informat.empty() &&
                funcs::lookup_format(a->informat, QOR_ROUTINE_INFORMAT, item.format) == QOR_OK && item.format.informat) {
                // list_format records that the informat came from the variable and not from the
                // statement: run() then still finds the field by delimiters and uses the field's
                // own length as the width.
                item.has_format = item.list_format = true;
                if (a->informat[0] == '$') text_value = true;
            }
        }
        std::optional<expr::Column> c = routine.variable(item.name);
        // Only a new variable takes its type and length from this statement; one that exists keeps
        // its own. New text read as a plain list item gets 8 bytes.
        if (!c) c = routine.declare(item.name, text_value, text_value ? length : 8);
        else if (c->is_text != text_value && !(item.has_format && !c->is_text && !text_value)) {
            error = "The variable " + item.name + " is " + (c->is_text ? "character" : "numeric") +
                    " and cannot be read as " + (text_value ? "character" : "numeric");
            return false;
        }
        item.column = *c;
        // Taken from the variable itself, whose type decides how the value is stored.
        item.text_value = c->is_text;
        items_.push_back(std::move(item));
    }
    return true;
}

compiler::Outcome InputSpec::run(unsigned char *frame, TextFile &file, std::string &invalid) {
    // A held line is used again from the column where the last INPUT stopped; otherwise a new one
    // is read. When the lines run out the answer is `stopped`.
    if (!file.held || !file.has_line) {
        if (!file.next_line()) return compiler::Outcome::stopped;
    }
    // Set on every run, so an INPUT without a closing @ lets go of a line that an earlier one
    // held. held_across is true only for the double sign.
    file.held = trailing_at_ || double_at_;
    file.held_across = double_at_;
    const char *delimiters = file.delimiter;
    // strchr also finds the null that ends the delimiters, so a null character in the data has to
    // be excluded separately.
    auto is_delimiter = [&](char c) { return std::strchr(delimiters, c) != nullptr && c != 0; };
    // Puts one field into the variable's place in the frame, as text or as a number. Text without
    // an informat loses its leading blanks unless it was read from fixed columns, where position
    // matters.
    auto store = [&](const TextItem &item, std::string_view value) {
        unsigned char *at = frame + item.column.offset;
        if (item.column.is_text) {
            if (item.has_format) {
                char buffer[512];
                size_t length = 0;
                int width = item.list_format ? static_cast<int>(value.size()) : item.format.width;
                if (funcs::apply_informat_text(*item.format.informat, value, width, buffer, sizeof buffer,
                                               length) != QOR_OK)
                    length = 0;
                value = std::string_view(buffer, length < sizeof buffer ? length : sizeof buffer);
                size_t n = value.size() < static_cast<size_t>(item.column.length) ? value.size() : static_cast<size_t>(item.column.length);
                std::memcpy(at, value.data(), n);
                // The rest of the column is always filled, so no part of a longer earlier value
                // remains: "abc" in a column of 8 is 3 characters and 5 blanks.
                std::memset(at + n, ' ', static_cast<size_t>(item.column.length) - n);
                return;
            }
            while (!value.empty() && value.front() == ' ' && !item.start) value.remove_prefix(1);
            size_t n = value.size() < static_cast<size_t>(item.column.length) ? value.size() : static_cast<size_t>(item.column.length);
            // A field past the end of the line is empty and may point nowhere.
            if (n) std::memcpy(at, value.data(), n);
            std::memset(at + n, ' ', static_cast<size_t>(item.column.length) - n);
            return;
        }
        double number = expr::ordinary_missing();
        int width = item.list_format ? static_cast<int>(value.size()) : item.format.width;
        // A blank field is missing and not invalid, and is settled before the informat is called.
        if (item.list_format && trim(value).empty()) {
            std::memcpy(at, &number, 8);
            return;
        }
        bool ok = item.has_format ? funcs::apply_informat_number(*item.format.informat, value, width,
                                                                 item.format.decimals, number) == QOR_OK
                                  : parse_plain_number(value, number);
        if (!ok) {
            number = expr::ordinary_missing();
            // Only the first variable that failed is named; reading goes on, with a missing value
            // for each one that fails.
            if (invalid.empty()) invalid = item.name;
        }
        std::memcpy(at, &number, 8);
    };
    // An empty field makes a plain numeric item missing and a plain text item blank.
    auto set_missing = [&](const TextItem &item) { store(item, std::string_view()); };
    for (const TextItem &item : items_) {
        // The list input loop keeps reading through this reference after next_line(), so it has to
        // show the file's current line at that point too.
        const std::string &line = file.line();
        switch (item.kind) {
        case TextItem::Kind::column_at:
            // The statement counts columns from 1 and the file from 0: @5 sets 4.
            file.column = item.move > 0 ? static_cast<size_t>(item.move - 1) : 0;
            continue;
        case TextItem::Kind::column_plus:
            file.column += static_cast<size_t>(item.move > 0 ? item.move : 0);
            continue;
        case TextItem::Kind::new_line:
            // Goes to the front of the next line. If there is none the step stops, with the items
            // before this one already stored.
            if (!file.next_line()) return compiler::Outcome::stopped;
            continue;
        default:
            break;
        }
        if (item.start > 0) {
            // A half-open range counted from 0: columns 3-5 become 2 up to 5. On a line of 4
            // characters the end is cut to 4, and the field has 2 characters.
            size_t from = static_cast<size_t>(item.start - 1), to = static_cast<size_t>(item.end);
            if (from >= line.size()) {
                set_missing(item);
            } else {
                store(item, std::string_view(line).substr(from, (to < line.size() ? to : line.size()) - from));
            }
            // Set to the position behind the field even when the line is shorter, so the next item
            // does not read these columns again.
            file.column = to;
            continue;
        }
        if (item.has_format && !item.list_format) {
            size_t from = file.column, width = static_cast<size_t>(item.format.width);
            // The test is needed because substr throws when it starts beyond the end; a field that
            // starts inside the line but runs past it is simply shorter.
            if (from >= line.size()) set_missing(item);
            else store(item, std::string_view(line).substr(from, width));
            file.column = from + width;
            continue;
        }
        // List input: the next field, between delimiters. With DSD every
        // delimiter ends a field (two in a row give a missing value) and a
        // field may be quoted; the column past the line's end means no more.
        for (;;) {
            size_t at = file.column;
            // Without DSD a run of delimiters counts as one, so those before the field are
            // skipped.
            if (!file.dsd)
                while (at < line.size() && is_delimiter(line[at])) ++at;
            // With DSD a column equal to the line's size still means one more, empty field. For
            // "a," the first field leaves the column at 2, the size, and a missing value is read;
            // then the column is 3 and the line is used up.
            bool none = file.dsd ? at > line.size() : at >= line.size();
            if (none) {
                // Either option keeps the reading on this line, and each variable left over
                // becomes missing.
                if (file.missover || file.truncover) {
                    set_missing(item);
                    break;
                }
                // Otherwise the search goes on in the next line for the same variable, and the
                // step stops if there is none.
                if (!file.next_line()) return compiler::Outcome::stopped;
                continue;
            }
            std::string_view field;
            size_t end = at;
            // Under DSD `at` may equal the line's size, so the bound is tested before the
            // character is read.
            if (file.dsd && at < line.size() && (line[at] == '"' || line[at] == '\'')) {
                char q = line[at];
                size_t close = line.find(q, at + 1);
                if (close == std::string::npos) close = line.size();
                field = std::string_view(line).substr(at + 1, close - at - 1);
                end = close + 1 < line.size() ? close + 1 : line.size();
                while (end < line.size() && !is_delimiter(line[end])) ++end;
            } else {
                while (end < line.size() && !is_delimiter(line[end])) ++end;
                field = std::string_view(line).substr(at, end - at);
            }
            store(item, field);
            // DSD steps over the delimiter that ended the field, so that the next one counts by
            // itself: in "1,,3" the column goes 0, 2, 3, 5 and the middle value is missing.
            // Without DSD it stays on the delimiter, which the next search skips.
            file.column = file.dsd ? end + 1 : end;
            break;
        }
    }
    // Every item was read; an invalid value does not change this result and is reported only
    // through `invalid`.
    return compiler::Outcome::ended;
}

}  // namespace qor::datastep
