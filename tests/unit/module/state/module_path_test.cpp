/*
 * Checks how the text of a path setting becomes a list of directories, and how such a list becomes
 * a Lua search path.
 */
#include "state/module_path.h"

#include <gtest/gtest.h>

using qor::state::parse_path_list;
using qor::state::path_templates;

// Text without an opening parenthesis is one directory, blanks included.
TEST(ModulePath, PathListsOfOneOrManyDirectories) {
    struct Case {
        const char *text;
        std::vector<std::string> directories;
    } cases[] = {
        {"/opt/lua mods", {"/opt/lua mods"}},
        {"('/a' \"/b\")", {"/a", "/b"}},
        {"('/a','/b')", {"/a", "/b"}},
        {"('it''s' '/b')", {"it''s", "/b"}},  // a quote not followed by a delimiter is kept
        {"('/open", {"/open"}},
        {"()", {}},
        {"(", {}},
        {"", {}},
    };
    for (const Case &c : cases) EXPECT_EQ(parse_path_list(c.text), c.directories) << c.text;
}

// The .lua template precedes the .luc one, and each ends in a semicolon.
TEST(ModulePath, TwoTemplatesPerDirectoryInOrder) {
    EXPECT_EQ(path_templates({"/a", "/b"}), "/a/?.lua;/a/?.luc;/b/?.lua;/b/?.luc;");
    EXPECT_EQ(path_templates({}), "");
}
