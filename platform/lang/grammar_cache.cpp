/*
 * Finds the grammar for a set of tables by comparing their content with the kept entries in turn,
 * and otherwise copies the tables, analyses the copy and keeps it if there is room. A Grammar
 * points into its tables, so both live in one Entry, and the pointer handed out owns that whole
 * Entry. The list is shared by the process and takes no lock here, so calls must not overlap.
 */
#include "lang/grammar_cache.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qor::lang {

namespace {

// Grammars beyond this many are analysed but not kept.
constexpr size_t kMostEntries = 64;

// A copy of a descriptor's tables; the descriptor points into it.
struct Tables {
    // Its pointers lead into the vectors below. Moving a Tables keeps them valid because the
    // vectors hand over their buffers; a plain copy would still point into the source.
    qor_parse_descriptor descriptor{};
    std::vector<int16_t> productions;
    std::vector<uint16_t> offsets;
    std::vector<uint16_t> left_sides;
    std::vector<qor_parse_action> actions;
    std::vector<unsigned char> keywords;
};

// The bytes of the keyword entries, as the analysis reads them.
size_t keyword_bytes(const qor_parse_descriptor &d) {
    const unsigned char *k = d.keywords;
    for (uint32_t i = 0; i < d.keyword_count; ++i) {
        // The "$$$" entry is counted too, since the analysis reads it before stopping: 3 S E T 3 $
        // $ $ makes 8 bytes. The length is tested first, so shorter entries are not read beyond
        // their end.
        bool last = k[0] == 3 && k[1] == '$' && k[2] == '$' && k[3] == '$';
        k += 1 + k[0];
        if (last) break;
    }
    return static_cast<size_t>(k - d.keywords);
}

size_t production_symbols(const qor_parse_descriptor &d) {
    // Takes the greatest offset, not the last, because the order of the offsets is checked only
    // later, in the analysis.
    return *std::max_element(d.production_offsets, d.production_offsets + d.production_count + 1);
}

Tables copy_tables(const qor_parse_descriptor &d) {
    Tables t;
    t.productions.assign(d.productions, d.productions + production_symbols(d));
    t.offsets.assign(d.production_offsets, d.production_offsets + d.production_count + 1);
    t.left_sides.assign(d.left_sides, d.left_sides + d.production_count);
    if (d.actions) t.actions.assign(d.actions, d.actions + d.action_count);
    t.keywords.assign(d.keywords, d.keywords + keyword_bytes(d));
    // The whole descriptor is copied before its pointers are redirected; the other order would put
    // the caller's pointers back.
    t.descriptor = d;
    t.descriptor.productions = t.productions.data();
    t.descriptor.production_offsets = t.offsets.data();
    t.descriptor.left_sides = t.left_sides.data();
    t.descriptor.actions = d.actions ? t.actions.data() : nullptr;
    t.descriptor.keywords = t.keywords.data();
    // What belongs to one step is not part of the grammar.
    t.descriptor.callbacks[0] = t.descriptor.callbacks[1] = nullptr;
    t.descriptor.work = nullptr;
    return t;
}

bool same_action(const qor_parse_action &a, const qor_parse_action &b) {
    return a.number == b.number && a.operation == b.operation && a.argument == b.argument;
}

bool same_tables(const Tables &t, const qor_parse_descriptor &d) {
    const qor_parse_descriptor &c = t.descriptor;
    // The counts come first: once they are equal, the comparisons below read no more entries from
    // `d` than it declares. Callbacks and work are left out, so steps that differ only in those
    // share a grammar.
    if (c.first_token != d.first_token || c.first_nonterminal != d.first_nonterminal ||
        c.keyword_count != d.keyword_count || c.symbol_limit != d.symbol_limit ||
        c.production_count != d.production_count || c.action_count != d.action_count ||
        c.start_symbol != d.start_symbol || (c.actions == nullptr) != (d.actions == nullptr))
        return false;
    if (!std::equal(t.offsets.begin(), t.offsets.end(), d.production_offsets) ||
        !std::equal(t.left_sides.begin(), t.left_sides.end(), d.left_sides) ||
        t.productions.size() != production_symbols(d) ||
        !std::equal(t.productions.begin(), t.productions.end(), d.productions))
        return false;
    if (d.actions && !std::equal(t.actions.begin(), t.actions.end(), d.actions, same_action))
        return false;
    return t.keywords.size() == keyword_bytes(d) &&
           std::equal(t.keywords.begin(), t.keywords.end(), d.keywords);
}

struct Entry {
    Tables tables;
    // Declared after `tables`, so it is destroyed before the memory it points into.
    std::unique_ptr<Grammar> grammar;  // reads `tables`
};

std::vector<std::shared_ptr<Entry>> &entries() {
    static std::vector<std::shared_ptr<Entry>> list;
    return list;
}

// The entry's grammar, sharing the entry's life.
std::shared_ptr<const Grammar> grammar_of(const std::shared_ptr<Entry> &entry) {
    // The aliasing constructor: the pointer leads to the Grammar but counts as a holder of the
    // Entry, so the tables last as long as any user of the grammar.
    return std::shared_ptr<const Grammar>(entry, entry->grammar.get());
}

}  // namespace

std::shared_ptr<const Grammar> cached_grammar(const qor_parse_descriptor &d, std::string &error) {
    // Must come before the search, which already reads through these pointers.
    if (!d.productions || !d.production_offsets || !d.left_sides || !d.keywords ||
        d.production_count == 0) {
        error = "a table is missing";
        return nullptr;
    }
    auto &list = entries();
    for (const auto &entry : list)
        if (same_tables(entry->tables, d)) return grammar_of(entry);
    auto entry = std::make_shared<Entry>();
    entry->tables = copy_tables(d);
    // Analyses the copy, not `d`, so the grammar holds no pointer to the caller's tables.
    entry->grammar = Grammar::analyse(entry->tables.descriptor, error);
    // A failed analysis is not kept: the same tables are analysed again on the next call, which
    // sets `error` again.
    if (!entry->grammar) return nullptr;
    if (list.size() < kMostEntries) list.push_back(entry);
    return grammar_of(entry);
}

}  // namespace qor::lang
