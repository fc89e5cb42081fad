/*
 * Cuts an expression into the tokens the parser walks over, in one pass from left to right.
 * Operators are brought to one spelling here, so the parser has fewer forms to compare, while
 * operands keep their case.
 */
#include "lang/macro_eval_tokens.h"

#include "kernel/names.h"

namespace qor::lang {

namespace {

bool is_word_operator(std::string_view upper) {
    return upper == "EQ" || upper == "NE" || upper == "LT" || upper == "LE" || upper == "GT" ||
           upper == "GE" || upper == "AND" || upper == "OR" || upper == "NOT";
}

}  // namespace

std::vector<EvalToken> tokenize_expression(std::string_view s) {
    std::vector<EvalToken> out;
    size_t i = 0;
    // "New   York" becomes the single operand "New York" with one blank, and "12 34" becomes a
    // text, not two numbers.
    auto push_operand = [&](std::string text) {
        // Adjacent operand words form one operand (a text with blanks).
        if (!out.empty() && out.back().kind == EvalKind::operand)
            out.back().text += " " + text;
        else
            out.push_back({EvalKind::operand, std::move(text)});
    };
    while (i < s.size()) {
        char c = s[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '(') {
            out.push_back({EvalKind::open, "("});
            ++i;
            continue;
        }
        if (c == ')') {
            out.push_back({EvalKind::close, ")"});
            ++i;
            continue;
        }
        // Pairs are tried first, or "<=" would come out as "<" and "=". At the last character the
        // view holds one character and matches none of them.
        std::string_view two = s.substr(i, 2);
        if (two == "**" || two == "<=" || two == ">=" || two == "^=" || two == "~=" ||
            two == "=<" || two == "=>") {
            std::string op(two);
            if (op == "=<") op = "<=";
            if (op == "=>") op = ">=";
            if (op == "~=") op = "^=";
            out.push_back({EvalKind::op, op});
            i += 2;
            continue;
        }
        if (std::string_view("+-*/<>=&|^~").find(c) != std::string_view::npos) {
            std::string op(1, c);
            if (op == "~") op = "^";
            out.push_back({EvalKind::op, op});
            ++i;
            continue;
        }
        if (c == '\'' || c == '"') {  // a quoted operand keeps its quotes
            size_t j = i + 1;
            while (j < s.size() && s[j] != c) ++j;
            // Without a closing quote j is s.size(); substr then stops at the end of the text and
            // the loop finishes.
            push_operand(std::string(s.substr(i, j + 1 - i)));
            i = j + 1;
            continue;
        }
        // The characters that stop a word were all handled above, so a word has at least one
        // character and the loop advances.
        size_t j = i;
        while (j < s.size() &&
               std::string_view(" \t\n\r()+-*/<>=&|^~'\"").find(s[j]) == std::string_view::npos)
            ++j;
        std::string word(s.substr(i, j - i));
        // The upper-case copy only serves to recognise operators such as "and".
        std::string upper = kernel::upper_name(word);
        if (is_word_operator(upper))
            out.push_back({EvalKind::op, upper});
        else
            push_operand(word);
        i = j;
    }
    // Lets the parser look at the current token without a bounds check.
    out.push_back({EvalKind::end, ""});
    return out;
}

}  // namespace qor::lang
