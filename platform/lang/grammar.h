// A procedure's statement grammar, read from its tables and analysed for
// table-driven LL(1) parsing: which production a nonterminal takes on the
// next token, and which tokens may come next.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qorhost/parse.h"

namespace qor::lang {

class Grammar {
  public:
    // Checks and analyses the tables; null and `error` when they are not usable.
    static std::unique_ptr<Grammar> analyse(const qor_parse_descriptor &d, std::string &error);

    // The production to expand `nonterminal` with on `terminal`, or -1.
    int predict(int nonterminal, int terminal) const;
    // Terminals that can start `nonterminal` (or follow it when it can be empty).
    std::vector<int> expected(int nonterminal) const;
    // The terminal number of a keyword text (upper case), or 0.
    int keyword(std::string_view upper) const;
    // How a terminal is named in messages.
    std::string terminal_name(int terminal) const;

    bool is_terminal(int symbol) const { return symbol >= 1 && symbol < first_nonterminal_; }
    bool is_nonterminal(int symbol) const {
        return symbol >= first_nonterminal_ && symbol < limit_;
    }
    // Right-hand side of a production.
    const int16_t *rhs(int production, size_t &length) const;
    int start() const { return start_; }
    const qor_parse_descriptor &descriptor() const { return d_; }

  private:
    explicit Grammar(const qor_parse_descriptor &d) : d_(d) {}
    bool rhs_nullable(int production, size_t from, std::vector<bool> *first) const;

    qor_parse_descriptor d_;
    int first_nonterminal_ = 0, limit_ = 0, start_ = 0;
    std::vector<std::string> keywords_;  // by terminal number; "$" removed
    std::vector<bool> nullable_;         // by nonterminal index
    std::vector<std::vector<bool>> first_, follow_;
    std::vector<std::vector<int>> table_;  // [nonterminal index][terminal] -> production
};

}  // namespace qor::lang
