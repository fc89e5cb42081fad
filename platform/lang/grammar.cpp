/*
 * Turns a grammar's number tables into a prediction table for LL(1) parsing. The analysis checks
 * the numbers, reads the keywords, finds which nonterminals can be empty together with their FIRST
 * sets, then the FOLLOW sets, and last fills the table; each stage relies on the finished results
 * of the one before. Terminals, from 1 up, and nonterminals share one number range, and negative
 * numbers in a production are semantic actions. The descriptor is copied but the tables it points
 * to are not, so they must outlive the grammar.
 */
#include "lang/grammar.h"

namespace qor::lang {

const int16_t *Grammar::rhs(int p, size_t &length) const {
    // A production ends where the next begins, so the offset table needs one entry more than there
    // are productions. Offsets 0, 3, 3 give production 0 three symbols and make production 1
    // empty.
    uint16_t from = d_.production_offsets[p], to = d_.production_offsets[p + 1];
    length = to - from;
    return d_.productions + from;
}

// Whether the rest of a production from `from` can derive nothing; adds
// its first terminals to `first` on the way.
bool Grammar::rhs_nullable(int p, size_t from, std::vector<bool> *first) const {
    size_t n;
    const int16_t *s = rhs(p, n);
    // Uses the sets as they stand at the moment, which may still be growing while the analysis
    // loops. With `from` at the end of the production the result is true and nothing is added.
    for (size_t i = from; i < n; ++i) {
        int sym = s[i];
        if (sym < 0) continue;  // a semantic action derives nothing
        if (is_terminal(sym)) {
            if (first) (*first)[sym] = true;
            return false;
        }
        int k = sym - first_nonterminal_;
        if (first)
            for (int t = 1; t < first_nonterminal_; ++t)
                if (first_[k][t]) (*first)[t] = true;
        if (!nullable_[k]) return false;
    }
    return true;
}

std::unique_ptr<Grammar> Grammar::analyse(const qor_parse_descriptor &d, std::string &error) {
    // The constructor is private, so std::make_unique could not reach it.
    auto g = std::unique_ptr<Grammar>(new Grammar(d));
    g->first_nonterminal_ = static_cast<int>(d.first_nonterminal);
    g->limit_ = static_cast<int>(d.symbol_limit);
    g->start_ = static_cast<int>(d.start_symbol);
    if (!d.productions || !d.production_offsets || !d.left_sides || !d.keywords ||
        d.production_count == 0) {
        error = "a table is missing";
        return nullptr;
    }
    // Keeps the ranges in order: token classes, then keywords, then at least one nonterminal, with
    // the start symbol among the nonterminals. The sizes of the sets below are computed from these
    // bounds.
    if (g->first_nonterminal_ <= QOR_TOKEN_CLASS_COUNT || g->limit_ <= g->first_nonterminal_ ||
        !g->is_nonterminal(g->start_)) {
        error = "the symbol numbers are not consistent";
        return nullptr;
    }
    // Keywords: length-prefixed entries up to "$$$".
    g->keywords_.assign(g->first_nonterminal_, std::string());
    // An entry is a length byte and its characters: 3, S, E, T is the keyword SET, and `k` moves
    // on by 4.
    const unsigned char *k = d.keywords;
    for (uint32_t i = 0; i < d.keyword_count; ++i) {
        std::string text(reinterpret_cast<const char *>(k + 1), k[0]);
        k += 1 + k[0];
        if (text == "$$$") break;
        int number = static_cast<int>(d.first_token + i);
        if (number >= g->first_nonterminal_) {
            error = "there are more keywords than terminals";
            return nullptr;
        }
        // An entry's position gives its number, so entries in the token class range are skipped
        // but still counted. Terminals left without text are not found by keyword().
        if (number > QOR_TOKEN_CLASS_COUNT) {
            // One trailing "$" is dropped, so "SET$" becomes "SET". A keyword that is just "$"
            // stays whole.
            if (text.size() > 1 && text.back() == '$') text.pop_back();
            g->keywords_[number] = text;
        }
    }
    int nts = g->limit_ - g->first_nonterminal_;
    // The loops below index the sets by these symbols without further checks. Offsets that went
    // down would make a length wrap round, and a left side outside the nonterminals would index
    // past the sets. Zero is refused as a symbol; negative numbers pass as actions.
    for (uint32_t p = 0; p < d.production_count; ++p) {
        if (d.production_offsets[p] > d.production_offsets[p + 1] ||
            !g->is_nonterminal(d.left_sides[p])) {
            error = "production " + std::to_string(p) + " is not valid";
            return nullptr;
        }
        size_t n;
        const int16_t *s = g->rhs(static_cast<int>(p), n);
        for (size_t i = 0; i < n; ++i)
            if (s[i] == 0 || s[i] >= g->limit_) {
                error = "production " + std::to_string(p) + " names an unknown symbol";
                return nullptr;
            }
    }
    int terminals = g->first_nonterminal_;
    g->nullable_.assign(nts, false);
    g->first_.assign(nts, std::vector<bool>(terminals, false));
    g->follow_.assign(nts, std::vector<bool>(terminals, false));
    // Repeats until a whole pass adds nothing; entries only turn from false to true, so it ends.
    // Take S -> A x, A -> empty, A -> y. The first pass learns nothing for S, but finds that A can
    // be empty or start with y. The second gives S both y and x, and the third changes nothing.
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t p = 0; p < d.production_count; ++p) {
            int a = d.left_sides[p] - g->first_nonterminal_;
            std::vector<bool> first(terminals, false);
            bool nullable = g->rhs_nullable(static_cast<int>(p), 0, &first);
            for (int t = 1; t < terminals; ++t)
                if (first[t] && !g->first_[a][t]) g->first_[a][t] = changed = true;
            if (nullable && !g->nullable_[a]) g->nullable_[a] = changed = true;
        }
    }
    // What can start the rest of a production follows the nonterminal before it; if that rest can
    // be empty, whatever follows the left side does too. In S -> A x, x follows A. Nothing is
    // seeded for the start symbol, so the token that ends a statement must appear in a production
    // to be in a FOLLOW set.
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t p = 0; p < d.production_count; ++p) {
            int a = d.left_sides[p] - g->first_nonterminal_;
            size_t n;
            const int16_t *s = g->rhs(static_cast<int>(p), n);
            for (size_t i = 0; i < n; ++i) {
                if (!g->is_nonterminal(s[i])) continue;
                int b = s[i] - g->first_nonterminal_;
                std::vector<bool> first(terminals, false);
                bool rest_nullable = g->rhs_nullable(static_cast<int>(p), i + 1, &first);
                if (rest_nullable)
                    for (int t = 1; t < terminals; ++t)
                        if (g->follow_[a][t]) first[t] = true;
                for (int t = 1; t < terminals; ++t)
                    if (first[t] && !g->follow_[b][t]) g->follow_[b][t] = changed = true;
            }
        }
    }
    // The prediction table. Two productions of one nonterminal on the same
    // next token would make the choice a guess: such a grammar is refused.
    g->table_.assign(nts, std::vector<int>(terminals, -1));
    for (uint32_t p = 0; p < d.production_count; ++p) {
        int a = d.left_sides[p] - g->first_nonterminal_;
        std::vector<bool> first(terminals, false);
        bool nullable = g->rhs_nullable(static_cast<int>(p), 0, &first);
        // A production claims the terminals it can start with and, when it can be empty, those
        // that follow its left side. In the example above, A -> y takes y and A -> empty takes x.
        // Adding A -> x would make two claims on x, and the grammar would be refused.
        for (int t = 1; t < terminals; ++t) {
            if (!first[t] && !(nullable && g->follow_[a][t])) continue;
            int &entry = g->table_[a][t];
            if (entry >= 0 && entry != static_cast<int>(p)) {
                error = "productions " + std::to_string(entry) + " and " + std::to_string(p) +
                        " of nonterminal " + std::to_string(d.left_sides[p]) + " both start with " +
                        g->terminal_name(t) + " (the grammar is not LL(1))";
                return nullptr;
            }
            entry = static_cast<int>(p);
        }
    }
    return g;
}

int Grammar::predict(int nonterminal, int terminal) const {
    // A semantic action or a number out of range also gives -1, just like a token that no
    // production accepts.
    if (!is_nonterminal(nonterminal) || !is_terminal(terminal)) return -1;
    return table_[nonterminal - first_nonterminal_][terminal];
}

std::vector<int> Grammar::expected(int nonterminal) const {
    std::vector<int> out;
    if (!is_nonterminal(nonterminal)) return out;
    // Claimed entries of the table row, in rising order of terminal number.
    const std::vector<int> &row = table_[nonterminal - first_nonterminal_];
    for (int t = 1; t < first_nonterminal_; ++t)
        if (row[t] >= 0) out.push_back(t);
    return out;
}

int Grammar::keyword(std::string_view upper) const {
    // Starts past the token classes and compares exactly, so the caller must pass upper case. Zero
    // can mean "not found" because terminals start at 1.
    for (int t = QOR_TOKEN_CLASS_COUNT + 1; t < first_nonterminal_; ++t)
        if (!keywords_[t].empty() && keywords_[t] == upper) return t;
    return 0;
}

std::string Grammar::terminal_name(int t) const {
    switch (t) {
        case QOR_TOKEN_END:
            return "';'";
        case QOR_TOKEN_NAME:
            return "a name";
        case QOR_TOKEN_QUOTED:
            return "a quoted string";
        case QOR_TOKEN_INTEGER:
            return "an integer";
        case QOR_TOKEN_NUMBER:
            return "a number";
        case QOR_TOKEN_COMPOUND:
            return "a two-level name";
        case QOR_TOKEN_FORMAT:
            return "a format";
        case QOR_TOKEN_DATE:
            return "a date constant";
        case QOR_TOKEN_TIME:
            return "a time constant";
        case QOR_TOKEN_DATETIME:
            return "a datetime constant";
        case QOR_TOKEN_MISSING:
            return "a missing value";
        case QOR_TOKEN_VLITERAL:
            return "a name literal";
        case QOR_TOKEN_CATNAME:
            return "a three-level name";
        case QOR_TOKEN_DSNAME:
            return "a data set name";
        default:
            break;
    }
    if (t > QOR_TOKEN_CLASS_COUNT && t < first_nonterminal_ && !keywords_[t].empty()) {
        const std::string &k = keywords_[t];
        // Keywords that begin with a capital letter or an underscore are shown bare and others in
        // quotes: SET stays SET, while = becomes '='.
        bool word = !k.empty() && ((k[0] >= 'A' && k[0] <= 'Z') || k[0] == '_');
        return word ? k : "'" + k + "'";
    }
    return "token " + std::to_string(t);
}

}  // namespace qor::lang
