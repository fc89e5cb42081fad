// %INCLUDE: one or more files, by quoted path or file reference, and the
// options after "/" (SOURCE2 writes the included lines to the log).

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lang/macro_processor.h"
#include "lang/macro_text.h"

namespace qor::lang {

namespace {

// Splits "'a' b "c" / options" into its file operands and its option text.
bool split_operands(std::string_view text, std::vector<std::string> &operands, std::string &options,
                    std::string &error) {
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        // A slash outside quotes ends the operands, so a path that contains one must be quoted.
        // The rest of the text is taken as options without further splitting here.
        if (c == '/') {
            options = std::string(text.substr(i + 1));
            return true;
        }
        size_t start = i;
        if (c == '\'' || c == '"') {
            // A quoted path; a doubled quote stands for one.
            for (++i;; ++i) {
                // The text ran out before the closing quote.
                if (i >= text.size()) {
                    error =
                        "The file name of the %INCLUDE statement is not a complete quoted string.";
                    return false;
                }
                if (text[i] == c) {
                    if (i + 1 < text.size() && text[i + 1] == c) {
                        // Both quotes of a doubled pair stay in the operand; read_include reduces
                        // them to one.
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            // Steps past the closing quote so that the operand includes it.
            ++i;
        } else {
            // An unquoted operand also ends at a slash, so a/source2 is the operand "a" with the
            // option text "source2".
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n' &&
                   text[i] != '\r' && text[i] != '/')
                ++i;
        }
        // Quoted operands keep their quotes, because read_include tells a path from a file
        // reference by the first character.
        operands.emplace_back(text.substr(start, i - start));
    }
    return true;
}

}  // namespace

// The operands and options are checked before a file is opened, and the files are then read whole,
// in the order written. A failure at a later file leaves the earlier ones in out, so its contents
// count only when the result is true.
bool MacroProcessor::read_include(std::string_view resolved, int line, Inclusion &out) {
    std::string text = unquote(trim(resolved));
    std::vector<std::string> operands;
    std::string options, problem;
    if (!split_operands(text, operands, options, problem)) {
        error(line, problem);
        return false;
    }
    if (operands.empty()) {
        error(line, "The %INCLUDE statement names no file.");
        return false;
    }
    // Options apply from left to right, so the last of SOURCE2 and NOSOURCE2 decides.
    for (const std::string &option : statement_words(options)) {
        std::string upper = kernel::upper_name(option);
        if (upper == "SOURCE2") {
            out.echo = true;
        } else if (upper == "NOSOURCE2") {
            out.echo = false;
        } else {
            error(line, "The option " + upper +
                            " of the %INCLUDE statement is not known; it has "
                            "SOURCE2 and NOSOURCE2.");
            return false;
        }
    }
    for (const std::string &operand : operands) {
        std::string name;
        // An operand has at least one character, and a quoted one has both its quotes, so front()
        // and the cut of size - 2 are within bounds.
        if (operand.front() == '\'' || operand.front() == '"') {
            char q = operand.front();
            name = operand.substr(1, operand.size() - 2);
            std::string doubled(2, q);
            // The search goes on after the quote that was kept. For it''s the pair is found at 2,
            // one quote is erased, and the search continues at 3 in it's.
            for (size_t at = 0; (at = name.find(doubled, at)) != std::string::npos; ++at)
                name.erase(at, 1);
        } else {
            // Without a hook no file reference can be found, which is reported like an unassigned
            // one.
            name = hooks_.fileref_path ? hooks_.fileref_path(operand) : std::string();
            if (name.empty()) {
                error(line, "The file reference " + kernel::upper_name(operand) +
                                " of the %INCLUDE statement is not assigned.");
                return false;
            }
        }
        // The error code form does not throw: a missing file simply gives false and is reported
        // when opening it fails. Directories are tested first because some platforms let a stream
        // open one.
        std::error_code ec;
        if (std::filesystem::is_directory(name, ec)) {
            error(line, "The %INCLUDE file " + name + " is a directory, not a file.");
            return false;
        }
        // Binary mode keeps the line ends as they are in the file.
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            error(line, "Cannot open the %INCLUDE file " + name +
                            ": it does not exist or cannot be read.");
            return false;
        }
        std::ostringstream buffer;
        buffer << in.rdbuf();
        out.files.push_back({std::move(name), buffer.str()});
    }
    return true;
}

}  // namespace qor::lang
