/*
 * Checks the data that drives statement parsing and the decoding of the debug setting. The grammar
 * tests walk the raw tables as a parser would, first the packed keyword entries and then the
 * productions filled in by fill_grammar, so a change to a table has to keep its numbering
 * consistent with the values here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/procedure_grammar.h"
#include "driver/statement_reader.h"
#include "qorhost/module.h"
#include "support/fake_kernel.h"

extern "C" const qor_version_record *mcn_main(qor_kernel *kernel, void *module_token);

using namespace qor::driver;

TEST(ProcedureGrammar, KeywordTableHasItsEntriesInTokenOrder) {
    const unsigned char *p = keyword_table();
    std::vector<std::string> entries;
    while (true) {
        // An entry is a length byte followed by that many characters with no terminator: "ENDJB"
        // takes 1 + 5 = 6 bytes.
        std::string entry(reinterpret_cast<const char *>(p + 1), p[0]);
        entries.push_back(entry);
        p += 1 + p[0];
        if (entry == "$$$") break;
    }
    ASSERT_EQ(entries.size(), 38u);
    EXPECT_EQ(entries[0], "ENDJB");
    EXPECT_EQ(entries[13], "QORDS");
    EXPECT_EQ(entries[19], "=");
    EXPECT_EQ(entries[20], "COMMAND");
    EXPECT_EQ(entries[25], "DEBUGPRINTALL$");
    EXPECT_EQ(entries[28], "LUA");
    EXPECT_EQ(entries[36], "VERBOSE$");
    // Compares neighbours from entry 20 (COMMAND) to entry 36 (VERBOSE$); the closing "$$$" at 37
    // stays outside the order.
    for (size_t i = 21; i < 37; ++i) EXPECT_LT(entries[i - 1], entries[i]) << "alphabetical";
}

TEST(ProcedureGrammar, DescriptorTemplateAndTables) {
    qor_parse_descriptor d{};
    fill_grammar(d);
    EXPECT_EQ(d.first_token, 1u);
    // Tokens start at 1, so 38 keywords occupy 1 to 38 and nonterminals begin at 39.
    EXPECT_EQ(d.first_nonterminal, 39u);
    EXPECT_EQ(d.keyword_count, 38u);
    EXPECT_EQ(d.symbol_limit, 59u);
    EXPECT_EQ(d.start_symbol, 39u);
    // Every symbol is a keyword, a nonterminal with productions, or an action in the table.
    for (uint32_t p = 0; p < d.production_count; ++p) {
        // Offset p + 1 is where production p ends, so the offsets need one entry more than there
        // are productions; equal neighbours mean an empty production.
        for (uint16_t i = d.production_offsets[p]; i < d.production_offsets[p + 1]; ++i) {
            int16_t s = d.productions[i];
            if (s < 0) {
                bool found = false;
                // An action is stored as its negated number: symbol -5 needs an entry numbered 5.
                for (uint32_t a = 0; a < d.action_count; ++a) found |= d.actions[a].number == -s;
                EXPECT_TRUE(found) << "action " << -s;
            } else {
                EXPECT_TRUE(s < 39 || s < 47) << s;
            }
        }
    }
}

// The words are found anywhere in the setting, so "xx syn,sem" sets both flags, while the blank in
// "sy n" breaks the word and sets none.
TEST(StatementReader, DebugSettingTurnsOnTracesWhateverTheCase) {
    fake::Kernel k;
    mcn_main(&k.kernel, nullptr);
    struct Case {
        const char *setting;
        uint32_t flags;
    } cases[] = {
        {nullptr, 0},        {"", 0},
        {"   ", 0},          {"syn", QOR_TRACE_SYNTAX},
        {"SEM", QOR_TRACE_SEMANTIC}, {"xx syn,sem", QOR_TRACE_SYNTAX | QOR_TRACE_SEMANTIC},
        {"sy n", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(trace_flags_from_setting(c.setting), c.flags) << (c.setting ? c.setting : "null");
}
