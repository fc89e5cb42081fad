// Analysed grammars are kept by the content of their tables: the same
// tables (wherever they lie) give the same analysis, changed tables a new
// one, and a kept grammar outlives the tables it was made from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/grammar_cache.h"

namespace qor::lang {

namespace {

// Keywords 1 to 19 are the host's classes, then the procedure's words.
const unsigned char kKeywords[] =
    "\5ENDJB\5NAMEX\2QS\3INT\3NBR\10COMPOUND\3FMT\4DATE\4TIME\10DATETIME\7MISSING\10VLITERAL"
    "\7CATNAME\5QORDS\11RESERVED1\11RESERVED2\11RESERVED3\11RESERVED4\11RESERVED5"
    "\3LUA\4PLUA\3$$$";
constexpr int16_t END = 1, LUA = 20, PLUA = 21, STEP = 22;

// A statement of one keyword: STEP -> word END, in tables the test owns.
struct OneWord {
    std::vector<int16_t> productions;
    std::vector<uint16_t> offsets{0, 2};
    std::vector<uint16_t> left{STEP};
    std::vector<unsigned char> keywords{kKeywords, kKeywords + sizeof kKeywords};
    explicit OneWord(int16_t word) : productions{word, END} {}
    qor_parse_descriptor descriptor() {
        qor_parse_descriptor d{};
        d.first_token = 1;
        d.first_nonterminal = STEP;
        d.keyword_count = 22;
        d.symbol_limit = STEP + 1;
        d.productions = productions.data();
        d.production_offsets = offsets.data();
        d.left_sides = left.data();
        d.production_count = 1;
        d.keywords = keywords.data();
        d.start_symbol = STEP;
        return d;
    }
};

}  // namespace

TEST(GrammarCache, TheSameTablesGiveTheSameAnalysisWhereverTheyLie) {
    OneWord first(LUA), copy(LUA);
    std::string error;
    std::shared_ptr<const Grammar> a = cached_grammar(first.descriptor(), error);
    ASSERT_TRUE(a) << error;
    EXPECT_EQ(cached_grammar(first.descriptor(), error), a);
    EXPECT_EQ(cached_grammar(copy.descriptor(), error), a);
    EXPECT_EQ(a->predict(STEP, LUA), 0);
    EXPECT_EQ(a->predict(STEP, PLUA), -1);
}

TEST(GrammarCache, ChangedTablesAtTheSameAddressAreAnalysedAgain) {
    OneWord tables(LUA);
    std::string error;
    std::shared_ptr<const Grammar> before = cached_grammar(tables.descriptor(), error);
    ASSERT_TRUE(before) << error;
    tables.productions[0] = PLUA;  // same arrays, another statement
    std::shared_ptr<const Grammar> after = cached_grammar(tables.descriptor(), error);
    ASSERT_TRUE(after) << error;
    EXPECT_NE(after, before);
    EXPECT_EQ(after->predict(STEP, PLUA), 0);
    EXPECT_EQ(after->predict(STEP, LUA), -1);
    // A keyword spelled differently is another grammar too.
    OneWord renamed(LUA);
    renamed.keywords[renamed.keywords.size() - 7] = 'X';  // "PLUA" becomes "PLXA"
    std::shared_ptr<const Grammar> other = cached_grammar(renamed.descriptor(), error);
    ASSERT_TRUE(other) << error;
    EXPECT_NE(other, before);
    EXPECT_EQ(other->keyword("PLUA"), 0);
    EXPECT_EQ(before->keyword("PLUA"), PLUA);
}

TEST(GrammarCache, AKeptGrammarOutlivesTheTablesItWasMadeFrom) {
    std::shared_ptr<const Grammar> kept;
    {
        OneWord tables(PLUA);
        tables.left[0] = STEP;
        std::string error;
        kept = cached_grammar(tables.descriptor(), error);
        ASSERT_TRUE(kept) << error;
    }
    size_t length = 0;
    const int16_t *rhs = kept->rhs(0, length);
    ASSERT_EQ(length, 2u);
    EXPECT_EQ(rhs[0], PLUA);
    EXPECT_EQ(kept->keyword("LUA"), LUA);
}

TEST(GrammarCache, UnusableTablesAreRefusedEveryTime) {
    OneWord tables(LUA);
    qor_parse_descriptor d = tables.descriptor();
    d.start_symbol = END;  // a terminal cannot start a statement
    for (int i = 0; i < 2; ++i) {
        std::string error;
        EXPECT_FALSE(cached_grammar(d, error));
        EXPECT_EQ(error, "the symbol numbers are not consistent");
    }
    d = tables.descriptor();
    d.keywords = nullptr;
    std::string error;
    EXPECT_FALSE(cached_grammar(d, error));
    EXPECT_EQ(error, "a table is missing");
}

}  // namespace qor::lang
