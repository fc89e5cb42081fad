// The hashed table of a macro scope: names found without regard to case,
// deleted and stored again, and listed in name order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/macro_symbol_table.h"

namespace qor::lang {

namespace {

std::vector<std::string> listed(const SymbolTable &table) {
    std::vector<std::string> names;
    for (const SymbolTable::Entry *e : table.in_name_order()) names.push_back(e->name);
    return names;
}

// Each name's value is the name itself, so a wrong entry shows.
void expect_all_found(const SymbolTable &table, const std::vector<std::string> &names) {
    for (const std::string &n : names) {
        const SymbolTable::Entry *e = table.find(n);
        ASSERT_NE(e, nullptr) << n;
        EXPECT_EQ(e->value, n);
    }
}

TEST(MacroSymbolTable, FindsANameWhateverItsCase) {
    SymbolTable table;
    table.insert("Total").value = "12";
    for (const char *spelling : {"Total", "TOTAL", "total", "tOTAL"}) {
        const SymbolTable::Entry *e = table.find(spelling);
        ASSERT_NE(e, nullptr) << spelling;
        EXPECT_EQ(e->value, "12");
        EXPECT_EQ(e->name, "Total");  // the spelling first stored
    }
    for (const char *other : {"Tota", "Totals", "Total_", ""})
        EXPECT_EQ(table.find(other), nullptr);
    EXPECT_EQ(SymbolTable::hash_name("abc_9"), SymbolTable::hash_name("ABC_9"));
    // A second insert under another case is the same entry, value kept.
    SymbolTable::Entry &again = table.insert("TOTAL");
    EXPECT_EQ(&again, table.find("total"));
    EXPECT_EQ(again.value, "12");
    EXPECT_EQ(table.size(), 1u);
}

TEST(MacroSymbolTable, AnEmptyTableFindsAndErasesNothing) {
    SymbolTable table;
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.find("x"), nullptr);
    EXPECT_FALSE(table.erase("x"));
    EXPECT_TRUE(table.in_name_order().empty());
}

TEST(MacroSymbolTable, EntriesKeepTheirAddressWhileTheTableGrows) {
    SymbolTable table;
    SymbolTable::Entry *first = &table.insert("first");
    for (int i = 0; i < 500; ++i) table.insert("v" + std::to_string(i));
    EXPECT_EQ(table.find("FIRST"), first);
}

TEST(MacroSymbolTable, DeletesAndStoresAgainAcrossGrowth) {
    SymbolTable table;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back("name" + std::to_string(i));
    for (const std::string &n : names) table.insert(n).value = n;
    expect_all_found(table, names);

    // Erase every third name, under another case: the rest stay found,
    // whatever slots the erased ones held in their probe runs.
    std::vector<std::string> kept;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i % 3 == 0) {
            EXPECT_TRUE(table.erase("NAME" + std::to_string(i))) << i;
            EXPECT_FALSE(table.erase(names[i])) << "erased twice: " << i;
            EXPECT_EQ(table.find(names[i]), nullptr) << i;
        } else {
            kept.push_back(names[i]);
        }
    }
    EXPECT_EQ(table.size(), kept.size());
    expect_all_found(table, kept);

    // Stored again, an erased name starts with an empty value.
    SymbolTable::Entry &back = table.insert("Name0");
    EXPECT_EQ(back.value, "");
    EXPECT_FALSE(back.read_only);
    back.value = "Name0";
    kept.push_back("Name0");
    expect_all_found(table, kept);
    EXPECT_EQ(table.size(), kept.size());

    // Down to nothing and up again.
    for (const std::string &n : kept) EXPECT_TRUE(table.erase(n)) << n;
    EXPECT_TRUE(table.empty());
    for (const std::string &n : names) EXPECT_EQ(table.find(n), nullptr) << n;
    for (const std::string &n : names) table.insert(n).value = n;
    expect_all_found(table, names);
}

TEST(MacroSymbolTable, ListsInNameOrderIgnoringCase) {
    SymbolTable table;
    for (const char *n : {"beta", "ALPHA", "_x", "Gamma", "alpha2", "b", "A"}) table.insert(n);
    // Case is ignored: "ALPHA" before "alpha2", "b" before "beta"; '_'
    // sorts after the letters, as its byte does after upper-case ones.
    EXPECT_EQ(listed(table),
              (std::vector<std::string>{"A", "ALPHA", "alpha2", "b", "beta", "Gamma", "_x"}));
    table.erase("alpha");
    table.insert("Alpha");
    EXPECT_EQ(listed(table),
              (std::vector<std::string>{"A", "Alpha", "alpha2", "b", "beta", "Gamma", "_x"}));
}

}  // namespace

}  // namespace qor::lang
