#include "lang/runner.h"

#include <vector>

namespace qor::lang {

namespace {

struct Statement {
    std::string text;
    int line;
};

// Splits a program at ";" outside quotes; each statement keeps its first line.
std::vector<Statement> split_statements(std::string_view text) {
    std::vector<Statement> out;
    std::string current;
    int line = 1, start = 1;
    char quote = 0;
    for (char c : text) {
        if (c == '\n') ++line;
        if (current.empty() && (c == ' ' || c == '\n' || c == '\t' || c == '\r')) {
            start = line;
            continue;
        }
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            out.push_back({current, start});
            current.clear();
            start = line;
            continue;
        }
        current += c;
    }
    if (!current.empty()) out.push_back({current, start});
    return out;
}

std::string_view first_word(std::string_view s, std::string_view *rest) {
    size_t end = 0;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t' && s[end] != '\n') ++end;
    if (rest) {
        *rest = s.substr(end);
        while (!rest->empty() && (rest->front() == ' ' || rest->front() == '\n'))
            rest->remove_prefix(1);
    }
    return s.substr(0, end);
}

}  // namespace

void Runner::run(std::string_view text, std::string_view name) {
    for (const Statement &s : split_statements(text)) {
        std::string_view rest;
        std::string_view word = first_word(s.text, &rest);
        if (kernel::same_name(word, "run") || kernel::same_name(word, "quit")) continue;
        if (kernel::same_name(word, "proc")) {
            std::string_view args;
            std::string_view proc = first_word(rest, &args);
            run_step({std::string(proc), std::string(args), s.line});
            continue;
        }
        host_.log().error("Line " + std::to_string(s.line) + " of " + std::string(name) +
                          ": Statement is not valid or it is used out of proper order.");
        summary_.highest_code = std::max(summary_.highest_code, 1);
    }
}

void Runner::run_step(const ProcedureCall &call) {
    ++summary_.steps;
    const ProcedureHandler *handler = procedures_.find(call.name);
    if (!handler) {
        host_.log().error("Procedure " + kernel::upper_name(call.name) + " not found.");
        summary_.highest_code = std::max(summary_.highest_code, 1);
        return;
    }
    int32_t code = (*handler)(call);
    summary_.highest_code = std::max(summary_.highest_code, code);
}

}  // namespace qor::lang
