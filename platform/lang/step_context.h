// What the host keeps for the step that is running: its procedure, its
// first statement, the parsed statement record and the texts handed out
// to the procedure (valid until the step ends).
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "lang/grammar.h"
#include "lang/statement.h"
#include "qorhost/parse.h"

namespace qor::lang {

class Runner;

struct StepContext {
    Runner *runner = nullptr;
    std::string procedure;  // upper case
    Statement first;        // the procedure statement after the procedure name's "PROC"
    bool first_taken = false;
    bool ended = false;  // the step's statements have all been read
    bool in_callback = false;
    qor_statement_record record{};
    bool record_used = false;
    std::deque<std::string> texts;  // storage for texts handed out
    std::vector<std::shared_ptr<const Grammar>> grammars;
    std::vector<void *> parse_blocks;  // from the kernel pool, released at the end

    const char *keep(std::string text) {
        texts.push_back(std::move(text));
        return texts.back().c_str();
    }
};

}  // namespace qor::lang
