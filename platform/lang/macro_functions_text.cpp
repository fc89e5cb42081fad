/*
 * Evaluates macro functions on argument lists that are already resolved. run_text_function chooses
 * the function by its upper-case name, and the numeric arguments go through the same evaluator as
 * %EVAL. The outcome travels back in a TextFunctionResult, so errors and warnings are handed to
 * the caller as text and nothing is logged here. No state is kept between calls. Positions in
 * texts count bytes, starting from 1.
 */
#include "lang/macro_functions_text.h"

#include <cstdint>

#include "kernel/names.h"
#include "lang/macro_eval.h"
#include "lang/macro_text.h"

namespace qor::lang {

namespace {

// Word delimiters of %SCAN when none are given.
constexpr std::string_view kScanDelimiters = " .<(+&!$*);^-/,%|";

// The flag ok keeps its default of false, which is what callers test before they read the value.
TextFunctionResult failure(std::string message) {
    TextFunctionResult r;
    r.error = std::move(message);
    return r;
}

TextFunctionResult success(std::string value) {
    TextFunctionResult r;
    r.ok = true;
    r.value = std::move(value);
    return r;
}

// For SCAN with a count of 1 and "2 or 3" the text ends in "was given 1 argument; it takes 2 or
// 3."
std::string argument_count_error(std::string_view name, size_t count, std::string_view expected) {
    return "The macro function %" + std::string(name) + " was given " + std::to_string(count) +
           " argument" + (count == 1 ? "" : "s") + "; it takes " + std::string(expected) + ".";
}

// An integer argument: an expression as %EVAL reads it.
bool integer_argument(std::string_view name, int position, const std::string &text, int64_t &out,
                      std::string &error) {
    // On failure the output number is left untouched and the message names the argument by its
    // position, counted from 1.
    EvalResult r = evaluate(text);
    if (!r.ok) {
        error = "Argument " + std::to_string(position) + " of the macro function %" +
                std::string(name) + " is not an integer: " + r.error;
        return false;
    }
    out = r.value;
    return true;
}

// Collects the words of the text and then picks one by number, so that counting from the right
// needs no second way of splitting.
TextFunctionResult scan(const std::vector<std::string> &args) {
    if (args.size() < 2 || args.size() > 3)
        return failure(argument_count_error("SCAN", args.size(), "2 or 3"));
    std::string error;
    int64_t n = 0;
    if (!integer_argument("SCAN", 2, args[1], n, error)) return failure(error);
    // The text, the delimiters and the words are views into args or the constant; the chosen word
    // is copied into the result at the end.
    std::string_view text = args[0];
    std::string_view delimiters = args.size() == 3 ? std::string_view(args[2]) : kScanDelimiters;
    // With no delimiters at all the whole text would be one word, so an empty third argument means
    // the default set.
    if (delimiters.empty()) delimiters = kScanDelimiters;
    std::vector<std::string_view> words;
    // Each pass skips a run of delimiters and then takes one word, so neighbouring delimiters do
    // not make empty words: "a..b" has two words.
    for (size_t i = 0; i < text.size();) {
        while (i < text.size() && delimiters.find(text[i]) != std::string_view::npos) ++i;
        size_t start = i;
        while (i < text.size() && delimiters.find(text[i]) == std::string_view::npos) ++i;
        // After trailing delimiters the position is already at the end, and no word is added.
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    // A negative count counts from the right; 0 or past the words is empty.
    int64_t count = static_cast<int64_t>(words.size());
    if (n == 0 || n > count || n < -count) return success({});
    // With three words, 2 gives index 1 and -1 gives 3 - 1 = 2, the last word. The range test
    // above keeps the index inside the list.
    size_t index = static_cast<size_t>(n > 0 ? n - 1 : count + n);
    return success(std::string(words[index]));
}

// A start outside the text or a negative length is an error, while a length that is too long is
// cut with a warning.
TextFunctionResult substr(const std::vector<std::string> &args) {
    if (args.size() < 2 || args.size() > 3)
        return failure(argument_count_error("SUBSTR", args.size(), "2 or 3"));
    std::string error;
    int64_t position = 0, length = 0;
    if (!integer_argument("SUBSTR", 2, args[1], position, error)) return failure(error);
    const std::string &text = args[0];
    int64_t size = static_cast<int64_t>(text.size());
    // An empty text has no valid position, so even position 1 fails for it.
    if (position < 1 || position > size)
        return failure("Argument 2 of the macro function %SUBSTR (" + std::to_string(position) +
                       ") is out of range: the text has " + std::to_string(size) + " characters.");
    // The characters from the position to the end: position 4 of 6 leaves 6 - 4 + 1 = 3.
    int64_t rest = size - position + 1;
    if (args.size() == 2) return success(text.substr(static_cast<size_t>(position - 1)));
    if (!integer_argument("SUBSTR", 3, args[2], length, error)) return failure(error);
    if (length < 0)
        return failure("Argument 3 of the macro function %SUBSTR (" + std::to_string(length) +
                       ") is out of range: a length cannot be negative.");
    TextFunctionResult r;
    // The result is built by hand because success() carries no warning. With 3 characters left, a
    // length of 5 becomes 3; a length of 0 gives an empty text without a warning.
    if (length > rest) {
        r.warning = "Argument 3 of the macro function %SUBSTR (" + std::to_string(length) +
                    ") is longer than the rest of the text; the rest is used.";
        length = rest;
    }
    r.ok = true;
    r.value = text.substr(static_cast<size_t>(position - 1), static_cast<size_t>(length));
    return r;
}

TextFunctionResult index(const std::vector<std::string> &args) {
    if (args.size() != 2) return failure(argument_count_error("INDEX", args.size(), "2"));
    // An empty search text would be found at the very start and give 1, so it is answered with 0
    // first.
    if (args[1].empty()) return success("0");
    size_t at = args[0].find(args[1]);
    // The position found counts from 0 and is moved up by one, which leaves 0 free to mean not
    // found.
    return success(at == std::string::npos ? "0" : std::to_string(at + 1));
}

TextFunctionResult lowcase(const std::vector<std::string> &args) {
    // A text with commas is several arguments to the splitter: they are one text here.
    std::string text;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) text += ',';
        text += args[i];
    }
    // Letters outside A to Z, such as the bytes of accented characters, stay as they are.
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return success(std::move(text));
}

}  // namespace

bool is_text_function(std::string_view upper) {
    return upper == "SCAN" || upper == "SUBSTR" || upper == "INDEX" || upper == "LOWCASE";
}

// A name that matches none of the three tests is run as %LOWCASE, so check it with
// is_text_function first.
TextFunctionResult run_text_function(std::string_view upper, const std::vector<std::string> &args) {
    if (upper == "SCAN") return scan(args);
    if (upper == "SUBSTR") return substr(args);
    if (upper == "INDEX") return index(args);
    return lowcase(args);
}

}  // namespace qor::lang
